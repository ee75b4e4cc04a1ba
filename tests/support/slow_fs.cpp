// A read-only FUSE file system of folders, for tests and benchmarks that need a slow, hung or
// lying mount.
//
//   tv_slow_fs MOUNTPOINT [--fanout F] [--depth D] [--delay-us N] [--hang NAME] [--deaf] [--deaf-root]
//              [--links2] [--threads N]
//
// The tree: F folders d0 .. d<F-1> in the root and in each folder down to D levels below it (so
// F + F^2 + ... + F^D folders), nothing else. --delay-us: each listing is answered after that
// long, as a server far away answers. --hang NAME: one more folder NAME in the root whose
// listing never comes: each one begun says "hung listing" on standard error and is answered
// only when its caller gives up (an interrupt: the caller's process ends, or a signal meets
// the waiting thread), as a server does that stops answering but honours interrupts. --deaf: the
// hung listing is never answered at all, interrupts or not, as a server that has taken the
// request and lost it: the kernel then holds the caller's thread, beyond any signal, until the
// server ends. --deaf-root: opening the root folder itself, or asking for its file system's
// figures, is never answered either (each says "hung root" on standard error). --links2:
// every folder reports 2 links, as if it held no subfolder. --threads: at most N requests are
// answered at once (libfuse's default otherwise, 10). Runs in the foreground,
// multi-threaded, until it is unmounted or killed; says "mounted" on standard error once it
// serves.
#define FUSE_USE_VERSION 31

#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

static unsigned g_nFanout = 3;
static unsigned g_nDepth = 2;
static long g_nDelayUs = 0;
static const char* g_pszHang = nullptr;
static int g_bLinks2 = 0;
static int g_bDeaf = 0;
static int g_bDeafRoot = 0;
static const char* g_pszThreads = nullptr;

enum { kNone, kFolder, kHung };

// What the path names: kFolder with its depth in *pnDepth, kHung, or kNone.
static int Classify(const char* pszPath, unsigned* pnDepth)
{
    unsigned nDepth = 0;
    const char* p = pszPath;
    if (strcmp(p, "/") == 0) {
        *pnDepth = 0;
        return kFolder;
    }
    if (g_pszHang != nullptr && p[0] == '/' && strcmp(p + 1, g_pszHang) == 0) return kHung;
    while (*p == '/') {
        ++p;
        if (*p != 'd') return kNone;
        ++p;
        char* pEnd = nullptr;
        const unsigned long n = strtoul(p, &pEnd, 10);
        if (pEnd == p || n >= g_nFanout || (*pEnd != '/' && *pEnd != '\0')) return kNone;
        if (++nDepth > g_nDepth) return kNone;
        p = pEnd;
    }
    if (*p != '\0') return kNone;
    *pnDepth = nDepth;
    return kFolder;
}

static void FolderStat(struct stat* st, unsigned nDepth)
{
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = g_bLinks2 || nDepth >= g_nDepth ? 2 : 2 + g_nFanout;
}

static int SlowGetattr(const char* pszPath, struct stat* st, fuse_file_info*)
{
    unsigned nDepth = 0;
    switch (Classify(pszPath, &nDepth)) {
    case kFolder: FolderStat(st, nDepth); return 0;
    case kHung: FolderStat(st, g_nDepth); return 0;
    default: return -ENOENT;
    }
}

static int SlowReaddir(const char* pszPath, void* buf, fuse_fill_dir_t filler, off_t, fuse_file_info*,
                       fuse_readdir_flags)
{
    unsigned nDepth = 0;
    const int nKind = Classify(pszPath, &nDepth);
    if (nKind == kNone) return -ENOENT;
    if (nKind == kHung) {
        std::fputs("hung listing\n", stderr);
        if (g_bDeaf)
            for (;;) pause();
        // The kernel sends an interrupt when the caller gives up; it is looked for now and then.
        while (!fuse_interrupted()) usleep(10000);
        return -EINTR;
    }
    if (g_nDelayUs > 0) {
        struct timespec ts = {g_nDelayUs / 1000000, (g_nDelayUs % 1000000) * 1000};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
    }
    filler(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    filler(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    if (nDepth < g_nDepth) {
        struct stat st;
        FolderStat(&st, nDepth + 1);
        char szName[32];
        for (unsigned i = 0; i < g_nFanout; ++i) {
            snprintf(szName, sizeof szName, "d%u", i);
            filler(buf, szName, &st, 0, static_cast<fuse_fill_dir_flags>(0));
        }
    }
    if (nDepth == 0 && g_pszHang != nullptr) {
        struct stat st;
        FolderStat(&st, g_nDepth);
        filler(buf, g_pszHang, &st, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    return 0;
}

// Never returns: a request taken and never answered, interrupts or not.
[[noreturn]] static void HangRoot()
{
    std::fputs("hung root\n", stderr);
    for (;;) pause();
}

static int SlowOpendir(const char* pszPath, fuse_file_info*)
{
    if (g_bDeafRoot && strcmp(pszPath, "/") == 0) HangRoot();
    return 0;
}

static int SlowStatfs(const char* pszPath, struct statvfs* st)
{
    if (g_bDeafRoot) HangRoot();
    (void)pszPath;
    memset(st, 0, sizeof *st);
    st->f_bsize = 4096;
    st->f_namemax = 255;
    return 0;
}

static void* SlowInit(fuse_conn_info*, fuse_config* cfg)
{
    cfg->entry_timeout = 60;
    cfg->attr_timeout = 60;
    std::fputs("mounted\n", stderr);
    return nullptr;
}

static const fuse_operations g_ops = [] {
    fuse_operations ops{};
    ops.getattr = SlowGetattr;
    ops.readdir = SlowReaddir;
    ops.opendir = SlowOpendir;
    ops.statfs = SlowStatfs;
    ops.init = SlowInit;
    return ops;
}();

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s MOUNTPOINT [--fanout F] [--depth D] [--delay-us N] [--hang NAME] [--deaf] "
                     "[--deaf-root] [--links2]\n",
                     argv[0]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--fanout") == 0 && i + 1 < argc)
            g_nFanout = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (strcmp(argv[i], "--depth") == 0 && i + 1 < argc)
            g_nDepth = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (strcmp(argv[i], "--delay-us") == 0 && i + 1 < argc)
            g_nDelayUs = atol(argv[++i]);
        else if (strcmp(argv[i], "--hang") == 0 && i + 1 < argc)
            g_pszHang = argv[++i];
        else if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            g_pszThreads = argv[++i];
        else if (strcmp(argv[i], "--deaf") == 0)
            g_bDeaf = 1;
        else if (strcmp(argv[i], "--deaf-root") == 0)
            g_bDeafRoot = 1;
        else if (strcmp(argv[i], "--links2") == 0)
            g_bLinks2 = 1;
        else {
            std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    std::string strOptions = "ro,default_permissions";
    if (g_pszThreads != nullptr) strOptions += std::string(",max_threads=") + g_pszThreads;
    char szForeground[] = "-f", szOption[] = "-o";
    char* fuseArgv[] = {argv[0], argv[1], szForeground, szOption, strOptions.data(), nullptr};
    return fuse_main(5, fuseArgv, &g_ops, nullptr);
}
