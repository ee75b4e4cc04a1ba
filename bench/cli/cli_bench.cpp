// The cost of a whole `tarnvale-find TERM` process on a 1,000,000-entry store (paths of about
// 100 bytes, some non-ASCII, in breadth-first order as a scan stores them), next to
// `grep -F -i -c TERM` over the same paths as a text file, one per line, and next to the locate
// tool `plocate -i -l 1 TERM` over a trigram database of the same paths (Debian's plocate, when
// /usr/sbin/plocate-build is there; its pairs are skipped otherwise). The paired benchmarks run the
// two processes in turn and report their ratio. And 100 runs started together against the same
// 100 one after another.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../common/generated_index.h"
#include "../common/remove_folder.h"
#include "../common/usr_folders.h"
#include "index/folder_index.h"
#include "index/term_index.h"
#include "kit/file.h"

extern char** environ;

namespace {

constexpr std::size_t kEntries = 1000000;
constexpr std::size_t kNearEnd = kEntries - 5000;

constexpr const char* kLocateBuild = "/usr/sbin/plocate-build";
constexpr const char* kLocate = "/usr/bin/plocate";

// The trees: generated ones of 1M and 3M entries, and this machine's /usr folders copied under
// kUsrRoots roots (as real folders, so that `--all` tests folders that exist).
enum class CTree { generated1M, generated3M, generated10M, usr };

// The 10M tree takes some 3 GB of memory and 2 GB of disk while it is made: only on request.
bool Wants10M()
{
    const char* p = std::getenv("TV_CLI_10M");
    return p != nullptr && *p == '1';
}
constexpr std::size_t kUsrRoots = 34;

// A term of two bytes whose first match in the generated trees is entry kEarlyEntry + 1.
constexpr const char* kEarlyTerm = "qe";
constexpr std::size_t kEarlyEntry = 1035;

// A miss each of whose grams lies in every block of the generated trees' term index.
#define TV_WORST_MISS "erinonal"

struct CFixture {
    std::string strTemp, strState, strText, strNearEnd, strEarly, strIndex;
    double dAverageLength = 0, dNonAsciiShare = 0;
    std::size_t nEntries = 0, nStoreBytes = 0, nIndexBytes = 0;
    double dSaveMs = 0, dBuildMs = 0;

    explicit CFixture(CTree tree)
    {
        char tmpl[] = "/tmp/tv-cli-bench-XXXXXX";
        strTemp = ::mkdtemp(tmpl);
        strState = strTemp + "/state";
        strText = strTemp + "/paths.txt";
        strNearEnd = strTemp + "/Projekt-Übersicht-NearEnd";
        strEarly = strTemp + "/Early-qe";
        ::mkdir(strState.c_str(), 0700);
        ::mkdir(strNearEnd.c_str(), 0700);
        ::mkdir(strEarly.c_str(), 0700);

        std::mt19937 rng(2024);
        g_folderIndex.RemoveAll();
        if (tree == CTree::usr) {
            const std::vector<std::string> usr = bench_usr::ListUsrFolders();
            for (std::size_t r = 0; r < kUsrRoots; ++r) {
                const std::string strRoot = strTemp + "/r" + std::to_string(r);
                ::mkdir(strRoot.c_str(), 0700);
                g_folderIndex.Append(strRoot);
                for (const std::string& s : usr) {
                    ::mkdir((strRoot + s).c_str(), 0700);  // parents come first
                    g_folderIndex.Append(CString(strRoot + s).View());
                }
                if (r == kUsrRoots - 1) g_folderIndex.Append(strNearEnd);
            }
        } else {
            const std::size_t n = tree == CTree::generated3M    ? 3 * kEntries
                                  : tree == CTree::generated10M ? 10 * kEntries
                                                                : kEntries;
            const auto names = bench_index::MakeNames(rng, bench_index::kShellMix);
            bench_index::FillBreadthFirst(g_folderIndex, names, rng, n, n - 5000, strNearEnd, 6);
            // The first match of kEarlyTerm, an existing folder, where the first match of a
            // short term lay (no generated name holds a 'q').
            std::vector<std::string> entries(g_folderIndex.begin(), g_folderIndex.end());
            entries[kEarlyEntry] = strEarly;
            g_folderIndex.RemoveAll();
            for (const std::string& s : entries) g_folderIndex.Append(s);
        }
        nEntries = static_cast<std::size_t>(g_folderIndex.GetCount());
        std::size_t nBytes = 0, nNonAscii = 0;
        std::ofstream text(strText, std::ios::binary | std::ios::trunc);
        for (const std::string_view s : g_folderIndex) {
            nBytes += s.size();
            nNonAscii += std::any_of(s.begin(), s.end(), [](char c) { return (c & 0x80) != 0; });
            text << s << '\n';
        }
        dAverageLength = static_cast<double>(nBytes) / static_cast<double>(nEntries);
        dNonAsciiShare = static_cast<double>(nNonAscii) / static_cast<double>(nEntries);
        ::setenv("XDG_STATE_HOME", strState.c_str(), 1);
        // The save with its term index, and the index's part of it made once more alone.
        auto start = std::chrono::steady_clock::now();
        SaveFolderIndex();
        dSaveMs = 1000 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string strStore = strState + "/tarnvale/folders.dat";
        start = std::chrono::steady_clock::now();
        const std::string strBytes = term_index::Build(g_folderIndex, *GetFileIdentity(strStore.c_str()));
        dBuildMs = 1000 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_folderIndex.RemoveAll();
        struct stat st {};
        ::stat(strStore.c_str(), &st);
        nStoreBytes = static_cast<std::size_t>(st.st_size);
        strIndex = term_index::PathFor(strStore);
        if (::stat(strIndex.c_str(), &st) == 0) nIndexBytes = static_cast<std::size_t>(st.st_size);
    }

    // TV_CLI_KEEP=1 keeps the trees, their stores and databases for a look afterwards.
    ~CFixture()
    {
        if (const char* p = std::getenv("TV_CLI_KEEP"); p != nullptr && *p == '1') {
            std::fprintf(stderr, "kept %s\n", strTemp.c_str());
            return;
        }
        bench_folder::RemoveFolder(strTemp);
    }
};

CFixture*& Current()
{
    static CFixture* s_pCurrent = nullptr;
    return s_pCurrent;
}

// The fixture of a tree, made at its first use; its store becomes the one tarnvale-find reads.
CFixture& Fixture(CTree tree = CTree::generated1M)
{
    static std::map<CTree, std::unique_ptr<CFixture>> s_fixtures;
    std::unique_ptr<CFixture>& p = s_fixtures[tree];
    if (!p) p = std::make_unique<CFixture>(tree);
    ::setenv("XDG_STATE_HOME", p->strState.c_str(), 1);
    Current() = p.get();
    return *p;
}

// Starts a program with its output thrown away, in a UTF-8 locale (as a user's shell runs it;
// grep's -i then folds letters outside ASCII too) or the C locale.
pid_t StartProcess(const std::vector<std::string>& args, bool bCLocale = false)
{
    std::vector<std::string> env;
    for (char** p = environ; *p != nullptr; ++p)
        if (std::string(*p).rfind("LC_ALL=", 0) != 0) env.emplace_back(*p);
    env.emplace_back(bCLocale ? "LC_ALL=C" : "LC_ALL=C.UTF-8");
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for a started program; its exit status (aborts on anything but 0 found, 1 not found).
int AwaitProcess(pid_t pid)
{
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) > 1) std::abort();
    return WEXITSTATUS(nStatus);
}

// Runs a program to its end as StartProcess starts it; its wall time in seconds.
double RunProcess(const std::vector<std::string>& args, bool bCLocale = false)
{
    const auto start = std::chrono::steady_clock::now();
    AwaitProcess(StartProcess(args, bCLocale));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> FindArgs(const char* pszTerm)
{
    return {TV_FIND_BIN, "--", pszTerm};
}
std::vector<std::string> GrepArgs(const char* pszTerm)
{
    return {"grep", "-F", "-i", "-c", "--", pszTerm, Current()->strText};
}

// The locate tool's database of the same paths in the same order, built once; the paths are
// generated, so it reports them without checking that they can be seen. Empty when plocate is
// not installed or cannot build it.
const std::string& LocateDb()
{
    static std::map<CFixture*, std::string> s_dbs;
    if (const auto it = s_dbs.find(Current()); it != s_dbs.end()) return it->second;
    std::string& strDb = s_dbs[Current()];
    if (::access(kLocateBuild, X_OK) != 0 || ::access(kLocate, X_OK) != 0) return strDb;
    const std::string strPath = Current()->strTemp + "/plocate.db";
    if (AwaitProcess(StartProcess({kLocateBuild, "-p", "-l", "no", Current()->strText, strPath})) == 0) strDb = strPath;
    return strDb;
}

std::vector<std::string> LocateArgs(const char* pszTerm)
{
    return {kLocate, "-d", LocateDb(), "-i", "-l", "1", "--", pszTerm};
}
std::vector<std::string> LocateAllArgs(const char* pszTerm)
{
    return {kLocate, "-d", LocateDb(), "-i", "--", pszTerm};
}

void AddCounters(benchmark::State& state)
{
    const CFixture& f = *Current();
    state.counters["entries"] = static_cast<double>(f.nEntries);
    state.counters["avg_path_bytes"] = f.dAverageLength;
    state.counters["non_ascii_share"] = f.dNonAsciiShare;
    state.counters["store_MB"] = static_cast<double>(f.nStoreBytes) / 1e6;
    state.counters["index_MB"] = static_cast<double>(f.nIndexBytes) / 1e6;
    state.counters["index_over_store"] = static_cast<double>(f.nIndexBytes) / static_cast<double>(f.nStoreBytes);
    state.counters["save_ms"] = f.dSaveMs;
    state.counters["index_build_ms"] = f.dBuildMs;
}

void BM_FindProcess(benchmark::State& state, const char* pszTerm)
{
    Fixture();
    for (auto _ : state) state.SetIterationTime(RunProcess(FindArgs(pszTerm)));
    AddCounters(state);
}

void BM_GrepProcess(benchmark::State& state, const char* pszTerm)
{
    Fixture();
    for (auto _ : state) state.SetIterationTime(RunProcess(GrepArgs(pszTerm)));
    AddCounters(state);
}

// tarnvale-find and another program in turn, so that both meet the same machine: their mean
// times (find_ms and <other>_ms) and the ratio of those.
void RunPaired(benchmark::State& state, const std::vector<std::string>& find, const std::vector<std::string>& other,
               const char* pszOther, bool bOtherInCLocale = false)
{
    double dFind = 0, dOther = 0;
    for (auto _ : state) {
        const double f = RunProcess(find);
        const double o = RunProcess(other, bOtherInCLocale);
        dFind += f;
        dOther += o;
        state.SetIterationTime(f + o);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["find_ms"] = 1000 * dFind / n;
    state.counters[std::string(pszOther) + "_ms"] = 1000 * dOther / n;
    state.counters["ratio"] = dFind / dOther;
    AddCounters(state);
}

void BM_FindOverGrep(benchmark::State& state, const char* pszTerm, bool bGrepInCLocale = false)
{
    Fixture();
    RunPaired(state, FindArgs(pszTerm), GrepArgs(pszTerm), "grep", bGrepInCLocale);
}

void BM_FindOverLocate(benchmark::State& state, const char* pszTerm)
{
    Fixture();
    if (LocateDb().empty()) {
        state.SkipWithError("plocate is not installed (Debian's package plocate)");
        return;
    }
    RunPaired(state, FindArgs(pszTerm), LocateArgs(pszTerm), "locate");
}

// Against the locate tool on each tree: a miss, a miss whose grams are all common, a match near
// the end; every match of a common term (`--all`, each tested for existence; "lib" matches about
// 445,000 entries of the /usr tree) against all of the
// locate tool's.
void BM_TreeOverLocate(benchmark::State& state, CTree tree, const char* pszTerm, bool bAll)
{
    Fixture(tree);
    if (LocateDb().empty()) {
        state.SkipWithError("plocate is not installed (Debian's package plocate)");
        return;
    }
    if (bAll)
        RunPaired(state, {TV_FIND_BIN, "--all", "--", pszTerm}, LocateAllArgs(pszTerm), "locate");
    else
        RunPaired(state, FindArgs(pszTerm), LocateArgs(pszTerm), "locate");
}

// The plain scan alone, the term index moved away: a miss.
void BM_PlainScanProcess(benchmark::State& state, CTree tree, const char* pszTerm)
{
    const CFixture& f = Fixture(tree);
    const std::string strAway = f.strIndex + ".away";
    ::rename(f.strIndex.c_str(), strAway.c_str());
    for (auto _ : state) state.SetIterationTime(RunProcess(FindArgs(pszTerm)));
    ::rename(strAway.c_str(), f.strIndex.c_str());
    AddCounters(state);
}

// The place (counted from 1) of the first path that holds the term, by grep -i over the paths;
// 0 when none does.
double FirstMatchLine(const char* pszTerm)
{
    const std::string strCommand =
        "LC_ALL=C.UTF-8 grep -n -i -m1 -F -- '" + std::string(pszTerm) + "' " + Current()->strText;
    FILE* pipe = ::popen(strCommand.c_str(), "r");
    long nLine = 0;
    if (pipe == nullptr || std::fscanf(pipe, "%ld", &nLine) != 1) nLine = 0;
    if (pipe != nullptr) ::pclose(pipe);
    return static_cast<double>(nLine);
}

// The time one thread takes to run memchr over the store's bytes held in memory (a byte that is
// not in them), the best of a few: the memory-bandwidth time of a scan of the store.
double MemchrMs()
{
    static std::map<CFixture*, double> s_ms;
    if (const auto it = s_ms.find(Current()); it != s_ms.end()) return it->second;
    const std::string strStore = Current()->strState + "/tarnvale/folders.dat";
    std::string strBytes;
    {
        std::ifstream in(strStore, std::ios::binary);
        strBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool seen[256] = {};
    for (unsigned char c : strBytes) seen[c] = true;
    int nAbsent = 0;
    while (nAbsent < 255 && seen[nAbsent]) ++nAbsent;
    double dBest = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const void* p = std::memchr(strBytes.data(), nAbsent, strBytes.size());
        benchmark::DoNotOptimize(p);
        dBest = std::min(dBest, 1000 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return s_ms[Current()] = dBest;
}

bool TreeWanted(benchmark::State& state, CTree tree)
{
    if (tree == CTree::generated10M && !Wants10M()) {
        state.SkipWithError("the 10M tree is made only with TV_CLI_10M=1");
        return false;
    }
    Fixture(tree);
    if (LocateDb().empty()) {
        state.SkipWithError("plocate is not installed (Debian's package plocate)");
        return false;
    }
    return true;
}

// A term of two bytes whose first match comes early, against the locate tool's first match.
void BM_ShortTermOverLocate(benchmark::State& state, CTree tree, const char* pszTerm)
{
    if (!TreeWanted(state, tree)) return;
    RunPaired(state, FindArgs(pszTerm), LocateArgs(pszTerm), "locate");
    state.counters["first_match_entry"] = FirstMatchLine(pszTerm);
}

// A miss that every block of the term index may hold (each of its grams is in every block):
// the whole store is matched. Against reading the store once with cat, and against the
// memory-bandwidth time of its bytes (one thread's memchr over them in memory).
void BM_WorstMissOverCat(benchmark::State& state, CTree tree, const char* pszTerm)
{
    if (tree == CTree::generated10M && !Wants10M()) {
        state.SkipWithError("the 10M tree is made only with TV_CLI_10M=1");
        return;
    }
    const CFixture& f = Fixture(tree);
    RunPaired(state, FindArgs(pszTerm), {"cat", f.strState + "/tarnvale/folders.dat"}, "cat");
    const double dMemchr = MemchrMs();
    state.counters["memchr_ms"] = dMemchr;
    state.counters["find_over_memchr"] = state.counters["find_ms"] / dMemchr;
}

// Starting the tool and nothing more (`--version`), against starting cat on an empty file, and
// against the same start of TV_BASELINE_FIND when it is set: what a shell pays before any store
// is read.
void BM_StartupOverCat(benchmark::State& state)
{
    const char* pszBaseline = std::getenv("TV_BASELINE_FIND");
    double dFind = 0, dCat = 0, dBaseline = 0;
    for (auto _ : state) {
        const double f = RunProcess({TV_FIND_BIN, "--version"});
        const double c = RunProcess({"cat", "/dev/null"});
        const double b = pszBaseline != nullptr ? RunProcess({pszBaseline, "--version"}) : 0;
        dFind += f;
        dCat += c;
        dBaseline += b;
        state.SetIterationTime(f + c + b);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["find_ms"] = 1000 * dFind / n;
    state.counters["cat_ms"] = 1000 * dCat / n;
    state.counters["ratio"] = dFind / dCat;
    if (pszBaseline != nullptr) {
        state.counters["baseline_ms"] = 1000 * dBaseline / n;
        state.counters["find_over_baseline"] = dFind / dBaseline;
    }
}

// tarnvale-find beside the same tool built from other sources (TV_BASELINE_FIND).
void BM_OverBaseline(benchmark::State& state, CTree tree, const char* pszTerm, bool bAll)
{
    const char* pszBaseline = std::getenv("TV_BASELINE_FIND");
    if (pszBaseline == nullptr) {
        state.SkipWithError("TV_BASELINE_FIND is not set");
        return;
    }
    if (tree == CTree::generated10M && !Wants10M()) {
        state.SkipWithError("the 10M tree is made only with TV_CLI_10M=1");
        return;
    }
    Fixture(tree);
    std::vector<std::string> find = FindArgs(pszTerm), baseline = {pszBaseline, "--", pszTerm};
    if (bAll) {
        find.insert(find.begin() + 1, "--all");
        baseline.insert(baseline.begin() + 1, "--all");
    }
    RunPaired(state, find, baseline, "baseline");
}

#define TV_TREE_PAIRS(tree, name)                                                                 \
    BENCHMARK_CAPTURE(BM_TreeOverLocate, name##_miss, tree, "zqxvw", false)                       \
        ->UseManualTime()                                                                         \
        ->Unit(benchmark::kMillisecond)                                                           \
        ->MinTime(2);                                                                             \
    BENCHMARK_CAPTURE(BM_TreeOverLocate, name##_miss_common_grams, tree, "usr/doc/share", false)  \
        ->UseManualTime()                                                                         \
        ->Unit(benchmark::kMillisecond)                                                           \
        ->MinTime(2);                                                                             \
    BENCHMARK_CAPTURE(BM_TreeOverLocate, name##_match_near_end, tree, "übersicht-nearend", false) \
        ->UseManualTime()                                                                         \
        ->Unit(benchmark::kMillisecond)                                                           \
        ->MinTime(2);                                                                             \
    BENCHMARK_CAPTURE(BM_PlainScanProcess, name##_plain_scan_miss, tree, "zqxvw")                 \
        ->UseManualTime()                                                                         \
        ->Unit(benchmark::kMillisecond)                                                           \
        ->MinTime(1)

#define TV_SPEED_PAIRS(tree, name)                                                      \
    BENCHMARK_CAPTURE(BM_ShortTermOverLocate, name##_two_bytes_early, tree, kEarlyTerm) \
        ->UseManualTime()                                                               \
        ->Unit(benchmark::kMillisecond)                                                 \
        ->MinTime(1);                                                                   \
    BENCHMARK_CAPTURE(BM_WorstMissOverCat, name##_worst_miss, tree, TV_WORST_MISS)      \
        ->UseManualTime()                                                               \
        ->Unit(benchmark::kMillisecond)                                                 \
        ->MinTime(1);                                                                   \
    BENCHMARK_CAPTURE(BM_OverBaseline, name##_two_bytes_early, tree, kEarlyTerm, false) \
        ->UseManualTime()                                                               \
        ->Unit(benchmark::kMillisecond)                                                 \
        ->MinTime(1);                                                                   \
    BENCHMARK_CAPTURE(BM_OverBaseline, name##_worst_miss, tree, TV_WORST_MISS, false)   \
        ->UseManualTime()                                                               \
        ->Unit(benchmark::kMillisecond)                                                 \
        ->MinTime(1)

BENCHMARK(BM_StartupOverCat)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
TV_TREE_PAIRS(CTree::usr, usr);
BENCHMARK_CAPTURE(BM_TreeOverLocate, usr_all_lib, CTree::usr, "lib", true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_OverBaseline, usr_all_lib, CTree::usr, "lib", true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);
TV_TREE_PAIRS(CTree::generated1M, generated_1m);
TV_TREE_PAIRS(CTree::generated3M, generated_3m);
TV_SPEED_PAIRS(CTree::generated1M, generated_1m);
TV_SPEED_PAIRS(CTree::generated3M, generated_3m);
TV_SPEED_PAIRS(CTree::generated10M, generated_10m);

// Many shells asking at once: kRuns tarnvale-find processes started together on the one store,
// every one of which must answer (the store is shared: readers neither wait for nor fail because
// of each other), against the same runs one after another. Wall times of the kRuns runs.
constexpr int kRuns = 100;

void BM_ManyFindsAtOnceAndInTurn(benchmark::State& state, const char* pszTerm)
{
    Fixture();
    const std::vector<std::string> args = FindArgs(pszTerm);
    double dTogether = 0, dInTurn = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::vector<pid_t> pids;
        for (int i = 0; i < kRuns; ++i) pids.push_back(StartProcess(args));
        for (pid_t pid : pids)
            if (AwaitProcess(pid) != 0) std::abort();  // every run answers
        const double dAtOnce = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRuns; ++i)
            if (AwaitProcess(StartProcess(args)) != 0) std::abort();
        const double dSerial = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        dTogether += dAtOnce;
        dInTurn += dSerial;
        state.SetIterationTime(dAtOnce + dSerial);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["runs"] = kRuns;
    state.counters["together_s"] = dTogether / n;
    state.counters["in_turn_s"] = dInTurn / n;
    state.counters["in_turn_over_together"] = dInTurn / dTogether;
    AddCounters(state);
}

// A term that matches nothing, plain ASCII; with the letters whose other spellings lie outside
// ASCII (i, k); with a part outside ASCII; wholly outside ASCII.
BENCHMARK_CAPTURE(BM_FindOverGrep, no_match_ascii, "zqxvw")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
// grep in the C locale, where its -i folds ASCII letters only (and is quicker for it).
BENCHMARK_CAPTURE(BM_FindOverGrep, no_match_ascii_grep_c_locale, "zqxvw", true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_FindOverGrep, no_match_ik, "kiqik")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_FindOverGrep, no_match_mixed, "Übersicht-q")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_FindOverGrep, no_match_non_ascii, "ЖЖЖ")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
// A match near the end (its folder exists), and one among the first entries.
BENCHMARK_CAPTURE(BM_FindOverGrep, match_near_end, "übersicht-nearend")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
// Against the locate tool: a miss, a match among the first entries, and a miss outside ASCII.
BENCHMARK_CAPTURE(BM_FindOverLocate, no_match_ascii, "zqxvw")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_FindOverLocate, match_first, "home")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_FindOverLocate, no_match_non_ascii, "ФОТОГРАФИИ")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_FindProcess, match_first, "home")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(BM_GrepProcess, no_match_ascii, "zqxvw")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
// The whole store read by each run: a match near its end.
BENCHMARK_CAPTURE(BM_ManyFindsAtOnceAndInTurn, match_near_end, "übersicht-nearend")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
