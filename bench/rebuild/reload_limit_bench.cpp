// The address space of a whole `tarnvale-find --reload` (what `ulimit -v` limits) over a generated
// tree of 1,000,000 folders: the least limit under which it still succeeds, found by bisection
// to within 4 MiB, beside the store's size, and whether it succeeds under four times that size;
// with TV_BASELINE_FIND (another build's tarnvale-find) the baseline's too. TV_REBUILD_FOLDERS sets
// another size; TV_REBUILD_TREE names a folder for the tree that is kept for the next run (and
// used as it is when it already holds a tree, which must be of that size). The tree is built under
// $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/generated_tree.h"
#include "../common/remove_folder.h"

extern char** environ;

namespace {

int g_nFolders = 1000000;
constexpr int kFanout = 10;
constexpr rlim_t kMiB = rlim_t{1} << 20;
constexpr rlim_t kStep = 4 * kMiB;
bool g_bKeepTree = false;
std::string g_strBase, g_strRoot, g_strBaselineFind;

std::string StorePath()
{
    return g_strBase + "/state/tarnvale/folders.dat";
}

// One reload over the tree with the address space limited to nLimit bytes (none for 0); whether
// it succeeded.
bool ReloadUnder(const char* pszBin, rlim_t nLimit)
{
    std::vector<std::string> args{pszBin, "--reload", "--root", g_strRoot};
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fdNull = ::open("/dev/null", O_RDWR);
        ::dup2(fdNull, 1);
        ::dup2(fdNull, 2);
        const rlimit limit{nLimit == 0 ? RLIM_INFINITY : nLimit, nLimit == 0 ? RLIM_INFINITY : nLimit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    int nStatus = 0;
    while (pid > 0 && ::waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {}
    return pid > 0 && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

// The least limit, to within kStep, under which a reload succeeds; 0 when none up to 16 GiB does.
rlim_t LeastLimit(const char* pszBin)
{
    rlim_t nLow = 0, nHigh = 16384 * kMiB;  // fails at nLow, succeeds at nHigh
    if (!ReloadUnder(pszBin, nHigh)) return 0;
    while (nHigh - nLow > kStep) {
        const rlim_t nMid = (nLow + nHigh) / 2 / kMiB * kMiB;
        (ReloadUnder(pszBin, nMid) ? nHigh : nLow) = nMid;
    }
    return nHigh;
}

void Measure(benchmark::State& state, const char* pszBin, const char* pszPrefix)
{
    rlim_t nLeast = 0;
    for (auto _ : state) nLeast = LeastLimit(pszBin);
    struct stat st {};
    if (nLeast == 0 || ::stat(StorePath().c_str(), &st) != 0) {
        state.SkipWithError("tarnvale-find --reload failed under every limit");
        return;
    }
    const double dStore = static_cast<double>(st.st_size);
    const std::string strPrefix = pszPrefix;
    state.counters[strPrefix + "least_limit_MiB"] = static_cast<double>(nLeast) / static_cast<double>(kMiB);
    state.counters[strPrefix + "store_MiB"] = dStore / static_cast<double>(kMiB);
    state.counters[strPrefix + "limit_ratio"] = static_cast<double>(nLeast) / dStore;
    state.counters[strPrefix + "fits_4x"] = ReloadUnder(pszBin, static_cast<rlim_t>(4 * dStore)) ? 1 : 0;
}

void BM_ReloadAddressSpace(benchmark::State& state)
{
    Measure(state, TV_FIND_BIN, "");
}

void BM_BaselineReloadAddressSpace(benchmark::State& state)
{
    if (g_strBaselineFind.empty()) {
        state.SkipWithError("TV_BASELINE_FIND is not set");
        return;
    }
    Measure(state, g_strBaselineFind.c_str(), "baseline_");
}

BENCHMARK(BM_ReloadAddressSpace)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_BaselineReloadAddressSpace)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (const char* psz = std::getenv("TV_REBUILD_FOLDERS")) g_nFolders = std::atoi(psz);
    if (const char* psz = std::getenv("TV_BASELINE_FIND")) g_strBaselineFind = psz;
    g_strBase = bench_tree::MakeTempFolder("tv-reload-limit");
    ::mkdir((g_strBase + "/state").c_str(), 0700);
    if (const char* pszTree = std::getenv("TV_REBUILD_TREE"); pszTree != nullptr && *pszTree != '\0') {
        g_strRoot = pszTree;
        g_bKeepTree = true;
    } else {
        g_strRoot = g_strBase + "/tree";
    }
    struct stat st {};
    if (::stat((g_strRoot + "/" + bench_tree::SubfolderName(0)).c_str(), &st) != 0) {
        ::mkdir(g_strRoot.c_str(), 0755);
        bench_tree::Build(g_strRoot, g_nFolders, kFanout);
    }
    ::setenv("XDG_STATE_HOME", (g_strBase + "/state").c_str(), 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_bKeepTree) bench_tree::Remove(g_strRoot, kFanout);
    bench_folder::RemoveFolder(g_strBase);
    return 0;
}
