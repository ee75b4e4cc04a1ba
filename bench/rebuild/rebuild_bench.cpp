// A whole rebuild of the folder index (ScanAllDrives: collect the roots, walk, save the store)
// over a generated tree of 200,000 folders, with and without listing ahead, against
// `fdfind -HI -t d` (/usr/bin/fdfind, Debian's fd-find) over the same tree in the same run; and
// the walk alone (the take loop), to show what the store's write adds. The peak resident memory of
// a whole `tarnvale-find --reload` (the walk, the store and its term index) beside the store's
// size, over the tree or over the roots named in TV_RELOAD_ROOTS ("DIR:DIR:...", such as copies
// of /usr, whose paths are a real tree's), and the baseline's beside it.
// Warm cache: every contender runs once before anything is timed. No window: the volume table's
// test seam makes the tree the one fixed filesystem, and the store goes to a temporary
// XDG_STATE_HOME. The tree is built under $TMPDIR (or /tmp) and removed at exit.
//
// Run it under `taskset -c 0,1` to see a two-core machine: the pool size and fd's thread count
// both follow the processors the process may use.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "../common/generated_tree.h"
#include "../common/remove_folder.h"
#include "../common/run_program.h"
#include "index/folder_index.h"
#include "index/folder_list.h"
#include "kit/fs.h"
#include "kit/helper_thread.h"
#include "kit/volumes.h"
#include "scan/walk.h"
#include "scan/worker.h"
#include "support/volume_fixture.h"

extern char** environ;

namespace {

// TV_REBUILD_FOLDERS sets another size; TV_REBUILD_TREE names a folder for the tree that is kept
// for the next run (and used as it is when it already holds a tree, which must be of that size).
int g_nFolders = 200000;
constexpr int kFanout = 10;
bool g_bKeepTree = false;
constexpr const char* kFd = "/usr/bin/fdfind";

std::string g_strBase;  // holds the tree and the state folder
std::string g_strRoot;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BuildTree()
{
    g_strBase = bench_tree::MakeTempFolder("tv-rebuild");
    mkdir((g_strBase + "/state").c_str(), 0700);
    if (const char* pszTree = std::getenv("TV_REBUILD_TREE"); pszTree != nullptr && *pszTree != '\0') {
        g_strRoot = pszTree;
        g_bKeepTree = true;
        struct stat st {};
        if (stat((g_strRoot + "/" + bench_tree::SubfolderName(0)).c_str(), &st) == 0) return;
    } else {
        g_strRoot = g_strBase + "/tree";
    }
    mkdir(g_strRoot.c_str(), 0755);
    bench_tree::Build(g_strRoot, g_nFolders, kFanout);
}

// The tree, then the store and the base.
void RemoveTree()
{
    if (!g_bKeepTree) bench_tree::Remove(g_strRoot, kFanout);
    // The state folder holds what the store's writers leave beside it (its lock) too.
    bench_folder::RemoveFolder(g_strBase + "/state");
    rmdir(g_strBase.c_str());
}

CScanOptions WithThreads(int nThreads)
{
    CScanOptions options;
    options.walk.lookahead.nThreads = nThreads;
    return options;
}

// One rebuild as the worker runs it; the folders indexed.
int Rebuild(int nThreads)
{
    ScanAllDrives(std::stop_token(), nullptr, WithThreads(nThreads));
    return g_folderIndex.GetCount();
}

// The walk alone, without the store: the worker's walk over the collected roots, listing ahead
// as it does; the folders taken.
long TakeLoop(int nThreads)
{
    std::vector<std::string> drives;
    CFolderList index;
    CollectDrives(&drives);
    CFolderWalk(WithThreads(nThreads).walk).Run(&drives, &index, std::stop_token());
    return index.GetCount();
}

using bench_program::RunProgram;

// fd over the same tree; false when it cannot be run.
bool RunFd()
{
    return RunProgram(kFd, {"fdfind", "-HI", "-t", "d", ".", g_strRoot});
}

// A whole `tarnvale-find --reload` process over the tree, as a user rebuilds from a shell: the
// walk, the save and the process's end.
std::string g_strBaselineFind;  // TV_BASELINE_FIND: the same tool built from other sources
bool RunFindReload(const char* pszBin = TV_FIND_BIN)
{
    return RunProgram(pszBin, {"tarnvale-find", "--reload", "--root", g_strRoot});
}

void SetCounters(benchmark::State& state)
{
    state.counters["cpus"] = GetUsableProcessorCount();
    state.counters["pool"] = GetLookaheadThreadCount(-1);
}

void BM_RebuildOneThread(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(Rebuild(0));
    state.counters["folders"] = g_folderIndex.GetCount();
}

void BM_RebuildParallel(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(Rebuild(-1));
    state.counters["folders"] = g_folderIndex.GetCount();
    SetCounters(state);
}

void BM_TakeLoopOneThread(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(TakeLoop(0));
}

void BM_TakeLoopParallel(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(TakeLoop(-1));
    SetCounters(state);
}

void BM_Fd(benchmark::State& state)
{
    for (auto _ : state)
        if (!RunFd()) {
            state.SkipWithError("fdfind cannot be run");
            return;
        }
}

// Both contenders in turn within each iteration, so drift in the machine hits both alike; the
// counter is the parallel rebuild's time over the other's.
template <class Other>
void RunAgainst(benchmark::State& state, Other other)
{
    Clock::duration tOther{}, tParallel{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!other()) {
            state.SkipWithError("fdfind cannot be run");
            return;
        }
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(Rebuild(-1));
        const auto t2 = Clock::now();
        tOther += t1 - t0;
        tParallel += t2 - t1;
    }
    state.counters["ratio"] = Seconds(tParallel) / Seconds(tOther);
    SetCounters(state);
}

void BM_ParallelOverFd(benchmark::State& state)
{
    RunAgainst(state, RunFd);
}

// Two whole processes in turn within each iteration; the counter is the first's time over the
// second's.
template <class First, class Second>
void RunPair(benchmark::State& state, First first, Second second)
{
    Clock::duration tFirst{}, tSecond{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool bFirst = first();
        const auto t1 = Clock::now();
        const bool bSecond = second();
        const auto t2 = Clock::now();
        if (!bFirst || !bSecond) {
            state.SkipWithError("a program could not be run");
            return;
        }
        tFirst += t1 - t0;
        tSecond += t2 - t1;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["first_ms"] = 1000 * Seconds(tFirst) / n;
    state.counters["second_ms"] = 1000 * Seconds(tSecond) / n;
    state.counters["ratio"] = Seconds(tFirst) / Seconds(tSecond);
    SetCounters(state);
}

// tarnvale-find --reload over fd, both whole processes.
void BM_FindReloadOverFd(benchmark::State& state)
{
    RunPair(
        state, [] { return RunFindReload(); }, RunFd);
}

// This build's tarnvale-find --reload over the baseline's.
void BM_FindReloadOverBaseline(benchmark::State& state)
{
    if (g_strBaselineFind.empty()) {
        state.SkipWithError("TV_BASELINE_FIND is not set");
        return;
    }
    RunPair(
        state, [] { return RunFindReload(); }, [] { return RunFindReload(g_strBaselineFind.c_str()); });
}

// The roots of the peak-memory reload: TV_RELOAD_ROOTS, else the generated tree.
std::vector<std::string> ReloadRoots()
{
    std::vector<std::string> roots;
    if (const char* psz = std::getenv("TV_RELOAD_ROOTS"); psz != nullptr && *psz != '\0') {
        const std::string strList = psz;
        for (std::size_t nPos = 0; nPos <= strList.size();) {
            const std::size_t nEnd = std::min(strList.find(':', nPos), strList.size());
            if (nEnd > nPos) roots.push_back(strList.substr(nPos, nEnd - nPos));
            nPos = nEnd + 1;
        }
    }
    if (roots.empty()) roots.push_back(g_strRoot);
    return roots;
}

// This process's resident memory now, in bytes (0 when it cannot be read).
double OwnResidentBytes()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    double dBytes = 0;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, "VmRSS:", 6) == 0) dBytes = 1024.0 * std::atof(line + 6);
    std::fclose(f);
    return dBytes;
}

// One whole reload over those roots: its peak resident memory in bytes, and the store's size
// (0 when it could not be run). A child's peak starts at its parent's high-water mark (Linux
// keeps it across exec), so this process first gives back its own index and resets its mark to
// what it holds now; a peak not above that says nothing and is reported as 0.
std::pair<double, double> ReloadPeak(const char* pszBin)
{
    g_folderIndex.RemoveAll();
    malloc_trim(0);
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    const double dOwn = OwnResidentBytes();
    std::vector<std::string> args{"tarnvale-find", "--reload"};
    for (const std::string& strRoot : ReloadRoots()) {
        args.push_back("--root");
        args.push_back(strRoot);
    }
    struct rusage usage {};
    if (!RunProgram(pszBin, args, &usage)) return {0, 0};
    struct stat st {};
    if (::stat(GetStorePath().c_str(), &st) != 0) return {0, 0};
    const double dPeak = 1024.0 * static_cast<double>(usage.ru_maxrss);
    if (dPeak <= dOwn * 1.05) return {0, 0};
    return {dPeak, static_cast<double>(st.st_size)};
}

// Peak memory of tarnvale-find --reload: peak_MiB, and peak_ratio, its ratio to the store's
// size (the lowest of the iterations: other processes only add to it); with TV_BASELINE_FIND the
// baseline's too, run in turn.
void BM_FindReloadPeakMemory(benchmark::State& state)
{
    double dPeak = 0, dBaselinePeak = 0, dStore = 0;
    for (auto _ : state) {
        const auto [dThis, dThisStore] = ReloadPeak(TV_FIND_BIN);
        if (dThisStore == 0) {
            state.SkipWithError("tarnvale-find --reload failed, or its peak could not be told from this process's");
            return;
        }
        dPeak = dPeak == 0 ? dThis : std::min(dPeak, dThis);
        dStore = dThisStore;
        if (!g_strBaselineFind.empty()) {
            const double dOther = ReloadPeak(g_strBaselineFind.c_str()).first;
            dBaselinePeak = dBaselinePeak == 0 ? dOther : std::min(dBaselinePeak, dOther);
        }
    }
    constexpr double kMiB = 1024 * 1024;
    state.counters["store_MiB"] = dStore / kMiB;
    state.counters["peak_MiB"] = dPeak / kMiB;
    state.counters["peak_ratio"] = dPeak / dStore;
    if (!g_strBaselineFind.empty()) {
        state.counters["baseline_peak_MiB"] = dBaselinePeak / kMiB;
        state.counters["baseline_ratio"] = dBaselinePeak / dStore;
    }
}

void BM_ParallelOverOneThread(benchmark::State& state)
{
    RunAgainst(state, [] { return Rebuild(0) == g_nFolders + 1; });
}

BENCHMARK(BM_RebuildOneThread)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RebuildParallel)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TakeLoopOneThread)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TakeLoopParallel)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Fd)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ParallelOverFd)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_FindReloadOverFd)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_FindReloadOverBaseline)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_FindReloadPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParallelOverOneThread)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (const char* psz = std::getenv("TV_REBUILD_FOLDERS")) g_nFolders = std::atoi(psz);
    if (const char* psz = std::getenv("TV_BASELINE_FIND")) g_strBaselineFind = psz;
    const auto tStart = Clock::now();
    BuildTree();
    std::fprintf(stderr, "tree of %d folders built in %.1f s under %s; %u processors usable, %d listing ahead\n",
                 g_nFolders, Seconds(Clock::now() - tStart), g_strRoot.c_str(), GetUsableProcessorCount(),
                 GetLookaheadThreadCount(-1));
    setenv("XDG_STATE_HOME", (g_strBase + "/state").c_str(), 1);
    SetVolumeTableForTesting("1 0 8:1 / " + g_strRoot + " rw - ext4 /dev/sda1 rw\n",
                             [](dev_t, const std::string&) { return false; });

    // Warms the cache, and checks that both walks give the same index (the copies are gone
    // before anything is measured).
    int nResult = 0;
    const int nOne = Rebuild(0);
    std::vector<std::string> one;
    for (const std::string_view entry : g_folderIndex) one.emplace_back(entry);
    const int nParallel = Rebuild(-1);
    bool bSame = nOne == g_nFolders + 1 && nParallel == nOne;
    std::size_t i = 0;
    for (auto it = g_folderIndex.begin(); it != g_folderIndex.end() && bSame; ++it, ++i) bSame = one[i] == *it;
    std::vector<std::string>().swap(one);
    if (!bSame) {
        std::fprintf(stderr, "the walks disagree (%d and %d folders)\n", nOne, nParallel);
        nResult = 1;
    } else {
        if (!RunFd()) std::fprintf(stderr, "%s cannot be run; its benchmarks are skipped\n", kFd);
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    RemoveTree();
    return nResult;
}
