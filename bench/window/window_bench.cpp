// The window with a store of 1,000,000 entries (paths of about 100 bytes, some non-ASCII, in
// breadth-first order as a scan stores them), each measured in a fresh process:
//   Startup      from launch until the main window shows (offscreen platform), the store loaded
//   FirstSearch  the first search after the load, for a term that matches nothing and for one
//                that matches near the end: what a user meets on the first Enter
// When TV_BASELINE_WINDOW_BENCH names this benchmark built from other sources (the code before a
// change), the paired benchmarks run both in turn and print the ratio of their times.
//
// The process runs itself as the probe: `window_bench --startup-probe FD` and
// `window_bench --first-search-probe FD TERM` (an exit status of 2 means a wrong answer).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include "../common/remove_folder.h"
#include "../common/generated_index.h"
#include "app/folder_search_app.h"
#include "index/folder_index.h"
#include "search/search.h"

extern char** environ;

namespace {

constexpr std::size_t kEntries = 1000000;
constexpr std::size_t kNearEnd = kEntries - 5000;
constexpr const char* kNearEndName = "/Projekt-Übersicht-NearEnd";

using Clock = std::chrono::steady_clock;

// ---- The probes (child processes)

// Signals on fd the moment the first top-level window shows, and ends the process there: what
// comes after (the user's session, the exit) is not part of the start-up.
class CShowProbe : public QObject {
public:
    explicit CShowProbe(int fd) : m_fd(fd) {}
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Show && pObject->isWidgetType() && static_cast<QWidget*>(pObject)->isWindow()) {
            const char c = 's';
            if (::write(m_fd, &c, 1) != 1) ::_exit(3);
            ::_exit(0);
        }
        return false;
    }

private:
    int m_fd;
};

int StartupProbe(int fd)
{
    int argc = 1;
    char szName[] = "tarnvale";
    char* argv[] = {szName, nullptr};
    QApplication app(argc, argv);
    CShowProbe probe(fd);
    app.installEventFilter(&probe);
    TarnvaleMain(1, argv);
    return 4;  // the window never showed
}

int FirstSearchProbe(int fd, const char* pszTerm, bool bWantFound)
{
    LoadFolderIndex();
    const auto t0 = Clock::now();
    const CFindResult r = FindFolder(pszTerm);
    const double dMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (r.bFound != bWantFound || g_folderIndex.GetCount() != static_cast<int>(kEntries)) ::_exit(2);
    const std::string str = std::to_string(dMs);
    if (::write(fd, str.data(), str.size()) != static_cast<ssize_t>(str.size())) ::_exit(3);
    ::_exit(0);  // the index is not freed: no part of the search
}

// ---- The fixture: the store, written by a child process

struct CFixture {
    std::string strTemp, strNearEnd;

    CFixture()
    {
        char tmpl[] = "/tmp/tv-window-bench-XXXXXX";
        strTemp = ::mkdtemp(tmpl);
        strNearEnd = strTemp + kNearEndName;
        ::mkdir(strNearEnd.c_str(), 0700);
        ::setenv("XDG_STATE_HOME", strTemp.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        bench_index::StoreWindowIndexInChild(kEntries, kNearEnd, strNearEnd);
    }
    ~CFixture()
    {
        bench_folder::RemoveFolder(strTemp);
    }
};

CFixture& Fixture()
{
    static CFixture s_fixture;
    return s_fixture;
}

std::string g_strSelf;      // this benchmark
std::string g_strBaseline;  // the same benchmark from other sources, or empty

// Runs a probe; what it wrote to its pipe up to its end, and the wall time from its launch until
// its first byte arrived, in seconds.
double RunProbe(const std::string& strBin, std::vector<std::string> args, std::string& strOut)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    args.insert(args.begin() + 1, std::to_string(fds[1]));
    args.insert(args.begin(), strBin);
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], fds[1]);  // clears close-on-exec for the child
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto t0 = Clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, strBin.c_str(), &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    double dSeconds = -1;
    strOut.clear();
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) continue;
        if (dSeconds < 0) dSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        strOut.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0 || dSeconds < 0) return -1;
    return dSeconds;
}

// One measurement of a probe in seconds: the start-up's wall time, or the search's own time.
double Measure(const std::string& strBin, const std::vector<std::string>& args)
{
    std::string strOut;
    const double d = RunProbe(strBin, args, strOut);
    if (d < 0) return -1;
    return args[0] == "--startup-probe" ? d : std::atof(strOut.c_str()) / 1000;
}

void BM_Probe(benchmark::State& state, std::vector<std::string> args)
{
    Fixture();
    for (auto _ : state) {
        const double d = Measure(g_strSelf, args);
        if (d < 0) {
            state.SkipWithError("the probe failed");
            return;
        }
        state.SetIterationTime(d);
    }
}

// This build and the baseline in turn, so that both meet the same machine; their mean times and
// the ratio.
void BM_AgainstBaseline(benchmark::State& state, std::vector<std::string> args)
{
    Fixture();
    if (g_strBaseline.empty()) {
        state.SkipWithError("TV_BASELINE_WINDOW_BENCH is not set");
        return;
    }
    double dNew = 0, dOld = 0;
    for (auto _ : state) {
        const double dBase = Measure(g_strBaseline, args);
        const double dThis = Measure(g_strSelf, args);
        if (dBase < 0 || dThis < 0) {
            state.SkipWithError("a probe failed");
            return;
        }
        dOld += dBase;
        dNew += dThis;
        state.SetIterationTime(dThis);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["this_ms"] = 1000 * dNew / n;
    state.counters["baseline_ms"] = 1000 * dOld / n;
    state.counters["ratio"] = dNew / dOld;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--startup-probe") == 0) return StartupProbe(std::atoi(argv[2]));
    if (argc >= 5 && std::strcmp(argv[1], "--first-search-probe") == 0)
        return FirstSearchProbe(std::atoi(argv[2]), argv[3], std::strcmp(argv[4], "found") == 0);

    char szSelf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", szSelf, sizeof szSelf - 1);
    if (n <= 0) return 1;
    g_strSelf.assign(szSelf, static_cast<std::size_t>(n));
    if (const char* p = std::getenv("TV_BASELINE_WINDOW_BENCH")) g_strBaseline = p;

    const std::vector<std::string> startup = {"--startup-probe"};
    const std::vector<std::string> none = {"--first-search-probe", "tarnvale-nothing", "none"};
    const std::vector<std::string> nearEnd = {"--first-search-probe", "übersicht-nearend", "found"};
    benchmark::RegisterBenchmark("Startup", BM_Probe, startup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
    benchmark::RegisterBenchmark("FirstSearch/none", BM_Probe, none)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
    benchmark::RegisterBenchmark("FirstSearch/near_end", BM_Probe, nearEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
    benchmark::RegisterBenchmark("StartupAgainstBaseline", BM_AgainstBaseline, startup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);
    benchmark::RegisterBenchmark("FirstSearchAgainstBaseline/none", BM_AgainstBaseline, none)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
