// The cost of one search term on a machine-sized index (1,000,000 folders, paths of about 100
// bytes, some non-ASCII, loaded from a store as the window loads it), next to the plain byte scan
// of the same entries; a walk of the list; noting the entries' positions, which the first search
// after a load or scan does on the way, and what they take; the first search after a change; and
// starting a program detached while such an index is resident.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../common/generated_index.h"
#include "../common/remove_folder.h"
#include "index/folder_index.h"
#include "kit/lower.h"
#include "kit/shell.h"
#include "search/find_bytes.h"
#include "search/index_slots.h"
#include "search/search.h"

namespace {

constexpr std::size_t kEntries = 1000000;
constexpr std::size_t kNearEnd = kEntries - 5000;

struct CFixture {
    std::string strTemp;
    std::string strNearEnd;
    std::string strContiguous;   // the raw entries, each followed by a NUL
    std::size_t nIndexHeap = 0;  // heap bytes the index itself holds
    double dAverageLength = 0;
    double dNonAsciiShare = 0;  // share of entries holding a non-ASCII byte

    CFixture()
    {
        char tmpl[] = "/tmp/tv-search-bench-XXXXXX";
        strTemp = ::mkdtemp(tmpl);
        strNearEnd = strTemp + "/Projekt-Übersicht-NearEnd";
        ::mkdir(strNearEnd.c_str(), 0700);

        // The index is generated and stored by a child process, and loaded here into a heap
        // that has held nothing else: the entries lie in memory as the window's load at start-up
        // leaves them (a heap that held the generated list first would scatter them).
        ::setenv("XDG_STATE_HOME", strTemp.c_str(), 1);
        bench_index::StoreWindowIndexInChild(kEntries, kNearEnd, strNearEnd);
        const std::size_t nHeapBefore = mallinfo2().uordblks;
        LoadFolderIndex();
        nIndexHeap = mallinfo2().uordblks - nHeapBefore;
        std::size_t nBytes = 0;
        for (const std::string_view s : g_folderIndex) nBytes += s.size();
        dAverageLength = static_cast<double>(nBytes) / static_cast<double>(kEntries);
        std::size_t nNonAscii = 0;
        for (const std::string_view s : g_folderIndex) {
            nNonAscii += std::any_of(s.begin(), s.end(), [](char c) { return (c & 0x80) != 0; });
            strContiguous += s;
            strContiguous += '\0';
        }
        dNonAsciiShare = static_cast<double>(nNonAscii) / static_cast<double>(kEntries);
    }
    ~CFixture() { bench_folder::RemoveFolder(strTemp); }
};

CFixture& Fixture()
{
    static CFixture s_fixture;
    return s_fixture;
}

void AddCommonCounters(benchmark::State& state)
{
    state.counters["entries"] = static_cast<double>(g_folderIndex.GetCount());
    state.counters["avg_path_bytes"] = Fixture().dAverageLength;
    state.counters["non_ascii_share"] = Fixture().dNonAsciiShare;
}

// The search as the window runs it, with the positions already noted.
void BM_FindFolder(benchmark::State& state, const char* pszTerm, bool bWantFound)
{
    Fixture();
    FindFolder("warm the slots");
    for (auto _ : state) {
        const CFindResult r = FindFolder(pszTerm);
        if (r.bFound != bWantFound || r.nRemoved != 0) state.SkipWithError("unexpected result");
        benchmark::DoNotOptimize(r);
    }
    AddCommonCounters(state);
}

// The plain byte scan of the same entries: glibc's memmem over each entry's own bytes, as a walk
// of the list does (no lowering at all, so it is a floor, not a working search).
void BM_PlainMemmemPerEntry(benchmark::State& state, const char* pszTerm)
{
    Fixture();
    const std::string key = ToLower(pszTerm);
    for (auto _ : state) {
        std::size_t nHits = 0;
        for (const std::string_view s : g_folderIndex) {
            if (memmem(s.data(), s.size(), key.data(), key.size()) != nullptr) {
                ++nHits;
                break;
            }
        }
        benchmark::DoNotOptimize(nHits);
    }
    AddCommonCounters(state);
}

// The same entries in one contiguous buffer, one memmem call.
void BM_PlainMemmemContiguous(benchmark::State& state, const char* pszTerm)
{
    const std::string& text = Fixture().strContiguous;
    const std::string key = ToLower(pszTerm);
    for (auto _ : state) benchmark::DoNotOptimize(memmem(text.data(), text.size(), key.data(), key.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    AddCommonCounters(state);
}

// The same contiguous buffer scanned with the search's own vectorised byte search: the floor for
// any plain byte scan of these entries.
void BM_PlainVectorContiguous(benchmark::State& state, const char* pszTerm)
{
    const std::string& text = Fixture().strContiguous;
    const std::string key = ToLower(pszTerm);
    for (auto _ : state) benchmark::DoNotOptimize(FindBytes(text, key));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    AddCommonCounters(state);
}

// What a search without the slots' lowering on demand would do: lower every entry for every term.
void BM_LowerEveryEntry(benchmark::State& state, const char* pszTerm)
{
    Fixture();
    const std::string key = ToLower(pszTerm);
    std::string lowered;
    for (auto _ : state) {
        bool bHit = false;
        for (auto it = g_folderIndex.begin(); it != g_folderIndex.end() && !bHit; ++it) {
            lowered.clear();
            AppendLower(*it, lowered);
            bHit = lowered.find(key) != std::string::npos;
        }
        benchmark::DoNotOptimize(bHit);
    }
    AddCommonCounters(state);
}

// One walk of the list from head to tail, touching only the records: what any search that starts
// from the list alone pays before it looks at a byte.
void BM_WalkList(benchmark::State& state)
{
    Fixture();
    for (auto _ : state) {
        std::size_t n = 0;
        for (auto it = g_folderIndex.begin(); it != g_folderIndex.end(); ++it) ++n;
        benchmark::DoNotOptimize(n);
    }
    AddCommonCounters(state);
}

// Noting the positions of the whole list, as a search for a term that no entry holds does (it
// searches them too), and their size.
void BM_NotePositions(benchmark::State& state)
{
    Fixture();
    std::size_t nBytes = 0;
    for (auto _ : state) {
        CIndexSlots slots;
        slots.Sync(g_folderIndex);
        if (slots.FindFrom("\x01", 0) != CIndexSlots::npos) state.SkipWithError("unexpected result");
        nBytes = slots.GetMemoryBytes();
        benchmark::DoNotOptimize(slots);
    }
    state.counters["positions_MB"] = static_cast<double>(nBytes) / 1e6;
    state.counters["index_heap_MB"] = static_cast<double>(Fixture().nIndexHeap) / 1e6;
    AddCommonCounters(state);
}

// The first search after the index changed (a load, a scan): the positions are noted afresh, as
// far as this term needs. (In a fresh process, right after a load: bench/window.)
void BM_FirstSearchAfterChange(benchmark::State& state, const char* pszTerm, bool bWantFound)
{
    Fixture();
    for (auto _ : state) {
        state.PauseTiming();
        g_folderIndex.Remove(g_folderIndex.Append("/x"));  // membership changed: the slots are stale
        state.ResumeTiming();
        const CFindResult r = FindFolder(pszTerm);
        if (r.bFound != bWantFound) state.SkipWithError("unexpected result");
    }
    AddCommonCounters(state);
}

// Starting a program detached (fork of this process with the index resident, then exec).
void BM_LaunchDetached(benchmark::State& state)
{
    Fixture();
    for (auto _ : state)
        if (!LaunchDetached("true", {})) state.SkipWithError("could not start true");
}

}  // namespace

int main(int argc, char** argv)
{
    struct CTerm {
        const char* pszName;
        const char* pszTerm;
        bool bFound;
    };
    const CTerm terms[] = {
        {"ascii_none", "tarnvale-nothing", false},   {"ascii_none_short", "zq", false},
        {"ascii_none_common_bytes", "e/s/e", false}, {"ascii_near_end", "NearEnd", true},
        {"nonascii_none", "ÄÖÜ-NICHTS", false},      {"nonascii_near_end", "ÜBERSICHT-NEAREND", true},
    };
    for (const CTerm& t : terms) {
        const std::string name = t.pszName;
        benchmark::RegisterBenchmark(("FindFolder/" + name).c_str(), BM_FindFolder, t.pszTerm, t.bFound)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("PlainMemmemPerEntry/" + name).c_str(), BM_PlainMemmemPerEntry, t.pszTerm)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("PlainMemmemContiguous/" + name).c_str(), BM_PlainMemmemContiguous, t.pszTerm)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("PlainVectorContiguous/" + name).c_str(), BM_PlainVectorContiguous, t.pszTerm)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("LowerEveryEntry/ascii_none", BM_LowerEveryEntry, "tarnvale-nothing")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WalkList", BM_WalkList)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("NotePositions", BM_NotePositions)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FirstSearchAfterChange/ascii_none", BM_FirstSearchAfterChange, "tarnvale-nothing",
                                 false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FirstSearchAfterChange/early_match", BM_FirstSearchAfterChange, "/", true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LaunchDetached/true", BM_LaunchDetached)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
