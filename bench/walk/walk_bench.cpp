// The walk's routines against the floor: a loop that does nothing but open, getdents64 and
// close over the same folders in the same order. Single thread, warm cache (a walk runs before
// the timed ones). The tree is built in a temporary folder ($TMPDIR or /tmp) and removed at exit.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stop_token>
#include <string>
#include <vector>

#include "../common/generated_tree.h"
#include "index/folder_list.h"
#include "scan/walk.h"

namespace {

constexpr int kFolders = 200000;
constexpr int kFanout = 10;
std::string g_strRoot;

void BuildTree()
{
    g_strRoot = bench_tree::MakeTempFolder("tv-bench");
    bench_tree::Build(g_strRoot, kFolders, kFanout);
}

void RemoveTree()
{
    bench_tree::Remove(g_strRoot, kFanout);
}

// The floor: paths in a vector, the cheapest queue there is.
long WalkFloor()
{
    static char* pBuffer = new char[64 * 1024];
    std::vector<std::string> queue;
    queue.reserve(kFolders + 1);
    queue.push_back(g_strRoot);
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const int fd = open(queue[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        for (;;) {
            const ssize_t n = getdents64(fd, pBuffer, 64 * 1024);
            if (n <= 0) break;
            for (ssize_t nPos = 0; nPos < n;) {
                const auto* pEntry = reinterpret_cast<const dirent64*>(pBuffer + nPos);
                nPos += pEntry->d_reclen;
                if (pEntry->d_type != DT_DIR || pEntry->d_name[0] == '.') continue;
                const std::string& strParent = queue[i];
                const std::size_t nName = std::strlen(pEntry->d_name);
                std::string strPath;
                strPath.reserve(strParent.size() + 1 + nName);
                strPath.append(strParent).append(1, '/').append(pEntry->d_name, nName);
                queue.push_back(std::move(strPath));
            }
        }
        close(fd);
    }
    return static_cast<long>(queue.size());
}

// The walk as the scan worker runs it, on its own thread only: take the head, list it, repeat.
long WalkScan()
{
    std::vector<std::string> roots;
    roots.emplace_back(g_strRoot);
    CFolderList index;
    CWalkOptions options;
    options.lookahead.nThreads = 0;
    CFolderWalk(options).Run(&roots, &index, std::stop_token());
    return index.GetCount();
}

void BM_Floor(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(WalkFloor());
    state.counters["folders"] = static_cast<double>(WalkFloor());
}

void BM_ScanFolderWalk(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(WalkScan());
    state.counters["folders"] = static_cast<double>(WalkScan());
}

// Both walks in turn within each iteration, so drift in the machine hits both alike; the
// counter is the walk's time over the floor's.
void BM_WalkOverFloor(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration floor{}, walk{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(WalkFloor());
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(WalkScan());
        auto t2 = Clock::now();
        floor += t1 - t0;
        walk += t2 - t1;
    }
    state.counters["ratio"] =
        std::chrono::duration<double>(walk).count() / std::chrono::duration<double>(floor).count();
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ScanFolderWalk)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WalkOverFloor)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const auto tStart = std::chrono::steady_clock::now();
    BuildTree();
    std::fprintf(stderr, "tree of %d folders built in %.1f s under %s\n", kFolders,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count(), g_strRoot.c_str());
    if (WalkFloor() != WalkScan()) {  // also warms the cache
        std::fprintf(stderr, "the walks disagree\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveTree();
    return 0;
}
