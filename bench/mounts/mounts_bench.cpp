// Whole `tarnvale-find --reload --root TREE` processes against `fdfind -HI -t d . TREE`, paired
// in each run, over the trees that matter where the leaf rule cannot help or the disk is cold:
//
//   TV_MOUNT_TREES="ext4=/tmp/usr-copy,btrfs=/mnt/b/usr-copy,..."  the trees, one per file system
//   TV_BASELINE_FIND=/path/to/tarnvale-find                       another build to set against
//
// Warm/NAME: both with the tree in the cache. Cold/NAME: the caches dropped before each program
// (as root; skipped otherwise). SlowMount/US: a FUSE file system of 111,110 folders (ten in each,
// five deep) that answers each listing after US microseconds, as a server far away does, up to
// 1,000 at once (skipped where it cannot be mounted). Each counter: the milliseconds of each program and the ratio of
// this build's to fd's (and to the baseline's). Run under `taskset -c 0,1` for two cores.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/remove_folder.h"
#include "../common/run_program.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kFd = "/usr/bin/fdfind";

std::string g_strState;     // the store's folder for the runs
std::string g_strBaseline;  // TV_BASELINE_FIND

using bench_program::RunProgram;

bool DropCaches()
{
    ::sync();
    std::ofstream out("/proc/sys/vm/drop_caches");
    out << "3\n";
    out.flush();
    return static_cast<bool>(out);
}

// The programs over strRoot, each timed alone; bCold drops the caches before each.
void Pair(benchmark::State& state, const std::string& strRoot, bool bCold)
{
    if (bCold && ::geteuid() != 0) {
        state.SkipWithError("dropping the caches needs root");
        return;
    }
    struct CProgram {
        const char* pszCounter;
        std::string strPath;
        std::vector<std::string> args;
        double dSeconds = 0;
    };
    std::vector<CProgram> programs = {
        {"find_ms", TV_FIND_BIN, {"tarnvale-find", "--reload", "--root", strRoot}},
        {"fd_ms", kFd, {"fdfind", "-HI", "-t", "d", ".", strRoot}},
    };
    if (!g_strBaseline.empty())
        programs.push_back({"baseline_ms", g_strBaseline, {"tarnvale-find", "--reload", "--root", strRoot}});
    // The tree in the cache for a warm run, whatever ran before.
    if (!bCold) RunProgram(kFd, {"fdfind", "-HI", "-t", "d", ".", strRoot});
    for (auto _ : state) {
        for (CProgram& program : programs) {
            if (bCold && !DropCaches()) {
                state.SkipWithError("the caches cannot be dropped");
                return;
            }
            const auto t0 = Clock::now();
            if (!RunProgram(program.strPath, program.args)) {
                state.SkipWithError(("cannot run " + program.strPath).c_str());
                return;
            }
            program.dSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        }
    }
    const double n = static_cast<double>(state.iterations());
    for (const CProgram& program : programs) state.counters[program.pszCounter] = 1000 * program.dSeconds / n;
    state.counters["ratio"] = programs[0].dSeconds / programs[1].dSeconds;
    if (programs.size() > 2) state.counters["over_baseline"] = programs[0].dSeconds / programs[2].dSeconds;
    // The processors the programs may run on (what `taskset` leaves), not the machine's.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    state.counters["cpus"] = sched_getaffinity(0, sizeof cpus, &cpus) == 0
                                 ? CPU_COUNT(&cpus)
                                 : static_cast<double>(std::thread::hardware_concurrency());
}

#ifdef TV_SLOW_FS_BIN
// A mount of the slow file system, gone with the object.
class CSlowMount {
public:
    explicit CSlowMount(long nDelayUs)
    {
        char szTemplate[] = "/tmp/tv-slow-mount-XXXXXX";
        if (::mkdtemp(szTemplate) == nullptr) return;
        m_strPath = szTemplate;
        const std::string strDelay = std::to_string(nDelayUs);
        char* argv[] = {const_cast<char*>("tv_slow_fs"),
                        m_strPath.data(),
                        const_cast<char*>("--fanout"),
                        const_cast<char*>("10"),
                        const_cast<char*>("--depth"),
                        const_cast<char*>("5"),
                        const_cast<char*>("--delay-us"),
                        const_cast<char*>(strDelay.c_str()),
                        const_cast<char*>("--threads"),
                        const_cast<char*>("1000"),
                        nullptr};
        if (posix_spawn(&m_pid, TV_SLOW_FS_BIN, nullptr, nullptr, argv, environ) != 0) {
            m_pid = -1;
            return;
        }
        // Mounted once the folder is on another device than its parent.
        struct stat parent {};
        ::stat("/tmp", &parent);
        for (int i = 0; i < 500; ++i) {
            struct stat st {};
            if (::stat(m_strPath.c_str(), &st) == 0 && st.st_dev != parent.st_dev) {
                m_bMounted = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~CSlowMount()
    {
        if (m_pid > 0) {
            ::umount2(m_strPath.c_str(), MNT_DETACH);
            ::kill(m_pid, SIGTERM);
            int nStatus = 0;
            ::waitpid(m_pid, &nStatus, 0);
        }
        if (!m_strPath.empty()) ::rmdir(m_strPath.c_str());
    }
    bool Mounted() const { return m_bMounted; }
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
    pid_t m_pid = -1;
    bool m_bMounted = false;
};
#endif

void BM_SlowMount(benchmark::State& state)
{
#ifdef TV_SLOW_FS_BIN
    CSlowMount mount(state.range(0));
    if (!mount.Mounted()) {
        state.SkipWithError("cannot mount the slow file system here");
        return;
    }
    Pair(state, mount.Path(), false);
#else
    state.SkipWithError("built without libfuse3");
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (const char* psz = std::getenv("TV_BASELINE_FIND")) g_strBaseline = psz;
    char szState[] = "/tmp/tv-mounts-bench-XXXXXX";
    if (::mkdtemp(szState) == nullptr) return 1;
    g_strState = szState;
    ::setenv("XDG_STATE_HOME", g_strState.c_str(), 1);

    std::vector<std::pair<std::string, std::string>> trees;
    if (const char* psz = std::getenv("TV_MOUNT_TREES")) {
        std::string strList = psz;
        for (std::size_t nPos = 0; nPos < strList.size();) {
            std::size_t nEnd = strList.find(',', nPos);
            if (nEnd == std::string::npos) nEnd = strList.size();
            const std::string strItem = strList.substr(nPos, nEnd - nPos);
            const std::size_t nEq = strItem.find('=');
            if (nEq != std::string::npos) trees.emplace_back(strItem.substr(0, nEq), strItem.substr(nEq + 1));
            nPos = nEnd + 1;
        }
    }
    if (trees.empty()) std::fprintf(stderr, "TV_MOUNT_TREES names no tree: only the slow mount is measured\n");
    for (const auto& [strName, strRoot] : trees) {
        const std::string strRootCopy = strRoot;
        benchmark::RegisterBenchmark(("Warm/" + strName).c_str(),
                                     [strRootCopy](benchmark::State& s) { Pair(s, strRootCopy, false); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(("Cold/" + strName).c_str(),
                                     [strRootCopy](benchmark::State& s) { Pair(s, strRootCopy, true); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark("SlowMount", BM_SlowMount)
        ->Arg(1000)
        ->Arg(5000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_folder::RemoveFolder(g_strState);
    return 0;
}
