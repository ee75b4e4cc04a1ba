// The window with a machine-sized store (paths of about 100 bytes, some non-ASCII, in
// breadth-first order as a scan stores them; 1,000,000 entries, or the sizes TV_WINDOW_ENTRIES
// lists, e.g. "1000000,10000000"), each measured in a fresh process:
//   Startup/N             from launch until the main window shows (offscreen platform)
//   StartupAgainstFloor/N the same beside a store of 1,000 entries (the toolkit's own start),
//                         in turn in one run: the ratio of the two
//   StartupMappedAgainstFloor/N
//                         from launch until the display server has the main window mapped and
//                         exposed, beside the floor's store (with a display only: DISPLAY set, as
//                         under xvfb-run; the X platform)
//   Load/N                LoadFolderIndex alone, the whole store
//   StopAgainstLoad/N/K   the stop path's load (AppendStoredFolders) behind the store's first K
//                         entries as a stopped walk gathered them, beside Load/N in turn: the
//                         ratio of the two
//   StopToIdleAgainstLoad/N  the window as a user stops a scan: once the store is loaded, Reload
//                         pressed, Stop pressed as soon as the status line shows the first root
//                         (the walk has read a few folders of this machine), and the time until
//                         Find can be pressed again, beside Load/N in turn
//   FirstSearch/N/...     the first search after the load, for a term that matches nothing and
//                         for one that matches near the end
//   Session/N             the window as a user meets it: shown, Find pressed for a term that
//                         matches nothing once Find can be pressed (until its message box shows),
//                         the window closed; counters: the search, the time from closing the
//                         window until the process has ended, and the process's peak memory
//                         beside the store's bytes
// When TV_BASELINE_WINDOW_BENCH names this benchmark built from other sources (the code before a
// change), the paired benchmarks run both in turn and print the ratio of their times.
//
// The process runs itself as the probe: `window_bench --startup-probe FD`,
// `window_bench --first-search-probe FD TERM found|none ENTRIES`, `--load-probe FD ENTRIES` and
// `--stop-probe FD ENTRIES GATHERED`, `--stop-idle-probe FD`, `--session-probe FD TERM` (an exit status of 2 means a
// wrong answer).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include "../common/generated_index.h"
#include "../common/remove_folder.h"
#include "app/folder_search_app.h"
#include "index/folder_index.h"
#include "search/search.h"

extern char** environ;

namespace {

constexpr const char* kNearEndName = "/Projekt-Übersicht-NearEnd";

using Clock = std::chrono::steady_clock;

// ---- The probes (child processes)

// Signals on fd the moment the first top-level window shows, or with bExposed the moment one is
// first exposed (the display server has mapped it and it can be drawn), and ends the process
// there: what comes after (the user's session, the exit) is not part of the start-up.
class CShowProbe : public QObject {
public:
    CShowProbe(int fd, bool bExposed) : m_fd(fd), m_bExposed(bExposed) {}
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        const bool bShown = m_bExposed ? pEvent->type() == QEvent::Expose && pObject->isWindowType() &&
                                             static_cast<QWindow*>(pObject)->isExposed()
                                       : pEvent->type() == QEvent::Show && pObject->isWidgetType() &&
                                             static_cast<QWidget*>(pObject)->isWindow();
        if (bShown) {
            const char c = 's';
            if (::write(m_fd, &c, 1) != 1) ::_exit(3);
            ::_exit(0);
        }
        return false;
    }

private:
    int m_fd;
    bool m_bExposed;
};

int StartupProbe(int fd, bool bMapped)
{
    int argc = 1;
    char szName[] = "tarnvale";
    char* argv[] = {szName, nullptr};
    QApplication app(argc, argv);
    CShowProbe probe(fd, bMapped);
    app.installEventFilter(&probe);
    TarnvaleMain(1, argv);
    return 4;  // the window never showed
}

void WriteAll(int fd, const std::string& str)
{
    if (::write(fd, str.data(), str.size()) != static_cast<ssize_t>(str.size())) ::_exit(3);
}

int FirstSearchProbe(int fd, const char* pszTerm, bool bWantFound, long nEntries)
{
    LoadFolderIndex();
    const auto t0 = Clock::now();
    const CFindResult r = FindFolder(pszTerm);
    const double dMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (r.bFound != bWantFound || static_cast<long>(g_folderIndex.GetCount()) != nEntries) ::_exit(2);
    WriteAll(fd, std::to_string(dMs));
    ::_exit(0);  // the index is not freed: no part of the search
}

int LoadProbe(int fd, long nEntries)
{
    const auto t0 = Clock::now();
    LoadFolderIndex();
    const double dMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (static_cast<long>(g_folderIndex.GetCount()) != nEntries) ::_exit(2);
    WriteAll(fd, std::to_string(dMs));
    ::_exit(0);
}

// The stop path after a walk gathered the first nGathered entries of the store: their own copies
// first (the walk's), then the store's entries behind them.
int StopProbe(int fd, long nEntries, long nGathered)
{
    LoadFolderIndex();
    std::vector<std::string> gathered;
    for (auto it = g_folderIndex.begin(); it != g_folderIndex.end() && static_cast<long>(gathered.size()) < nGathered;
         ++it)
        gathered.emplace_back(*it);
    g_folderIndex.RemoveAll();
    for (const std::string& str : gathered) g_folderIndex.Append(str);
    const auto t0 = Clock::now();
    AppendStoredFolders();
    const double dMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // The generated store may hold a path twice (two siblings of one name).
    if (static_cast<long>(g_folderIndex.GetCount()) < nEntries / 2 ||
        static_cast<long>(g_folderIndex.GetCount()) > nEntries)
        ::_exit(2);
    WriteAll(fd, std::to_string(dMs));
    ::_exit(0);
}

// The session: once the main window shows and its Find button can be pressed, types the term,
// presses Find and writes the time until the message box shows ("S" and milliseconds, then a
// newline), closes the box, writes "c" and closes the window.
class CSessionProbe : public QObject {
public:
    CSessionProbe(int fd, const char* pszTerm) : m_fd(fd), m_strTerm(pszTerm) {}
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() != QEvent::Show || !pObject->isWidgetType() || !static_cast<QWidget*>(pObject)->isWindow())
            return false;
        auto* pWindow = static_cast<QWidget*>(pObject);
        if (m_pMain == nullptr) {
            m_pMain = pWindow;
            QTimer::singleShot(0, this, [this] { PressFindWhenEnabled(); });
        } else if (m_bPressed && pWindow != m_pMain) {
            const double dMs = std::chrono::duration<double, std::milli>(Clock::now() - m_t0).count();
            WriteAll(m_fd, "S" + std::to_string(dMs) + "\n");
            QTimer::singleShot(0, pWindow, [pWindow] { pWindow->close(); });
        }
        return false;
    }

private:
    void PressFindWhenEnabled()
    {
        QPushButton* pFind = nullptr;
        for (QPushButton* p : m_pMain->findChildren<QPushButton*>())
            if (p->text().remove('&') == "Find") pFind = p;
        QLineEdit* pEdit = m_pMain->findChild<QLineEdit*>();
        if (pFind == nullptr || pEdit == nullptr) ::_exit(2);
        if (!pFind->isEnabled()) {
            QTimer::singleShot(1, this, [this] { PressFindWhenEnabled(); });
            return;
        }
        pEdit->setText(QString::fromUtf8(m_strTerm.c_str()));
        m_bPressed = true;
        m_t0 = Clock::now();
        pFind->click();  // returns once the message box is closed
        WriteAll(m_fd, "c");
        m_pMain->close();
    }

    int m_fd;
    std::string m_strTerm;
    QWidget* m_pMain = nullptr;
    bool m_bPressed = false;
    Clock::time_point m_t0;
};

// The stop as a user meets it: once Find can be pressed (the store is loaded), presses Reload,
// then Stop as soon as the status line shows a root, and writes the time from Stop until Find
// can be pressed again; then closes the window.
class CStopProbe : public QObject {
public:
    explicit CStopProbe(int fd) : m_fd(fd) {}
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Show && m_pMain == nullptr && pObject->isWidgetType() &&
            static_cast<QWidget*>(pObject)->isWindow()) {
            m_pMain = static_cast<QWidget*>(pObject);
            QTimer::singleShot(0, this, [this] { Step(); });
        }
        return false;
    }

private:
    QPushButton* Button(const char* pszText) const
    {
        for (QPushButton* p : m_pMain->findChildren<QPushButton*>())
            if (p->text().remove('&') == pszText) return p;
        ::_exit(2);
    }
    bool Scanning() const
    {
        for (QLabel* p : m_pMain->findChildren<QLabel*>())
            if (p->text().startsWith("Scanning ")) return true;
        return false;
    }
    void Step()
    {
        switch (m_nStage) {
        case 0:  // the store loaded
            if (!Button("Find")->isEnabled()) break;
            Button("Reload")->click();
            m_nStage = 1;
            break;
        case 1:  // the walk begun
            if (!Scanning()) break;
            m_t0 = Clock::now();
            Button("Stop")->click();
            m_nStage = 2;
            break;
        default:  // back to Idle
            if (!Button("Find")->isEnabled()) break;
            WriteAll(m_fd, std::to_string(std::chrono::duration<double, std::milli>(Clock::now() - m_t0).count()));
            m_pMain->close();
            return;
        }
        QTimer::singleShot(1, this, [this] { Step(); });
    }

    int m_fd;
    QWidget* m_pMain = nullptr;
    int m_nStage = 0;
    Clock::time_point m_t0;
};

int StopIdleProbe(int fd)
{
    int argc = 1;
    char szName[] = "tarnvale";
    char* argv[] = {szName, nullptr};
    QApplication app(argc, argv);
    CStopProbe probe(fd);
    app.installEventFilter(&probe);
    return TarnvaleMain(1, argv);
}

int SessionProbe(int fd, const char* pszTerm)
{
    int argc = 1;
    char szName[] = "tarnvale";
    char* argv[] = {szName, nullptr};
    QApplication app(argc, argv);
    CSessionProbe probe(fd, pszTerm);
    app.installEventFilter(&probe);
    return TarnvaleMain(1, argv);
}

// ---- The stores, each written by a child process into a folder of its own

struct CStore {
    std::string strTemp;
    std::size_t nEntries = 0;
    std::uint64_t nBytes = 0;
};

class CStores {
public:
    ~CStores()
    {
        for (auto& [n, store] : m_stores) bench_folder::RemoveFolder(store.strTemp);
    }
    const CStore& Get(std::size_t nEntries)
    {
        CStore& store = m_stores[nEntries];
        if (store.nEntries != 0) return store;
        char tmpl[] = "/tmp/tv-window-bench-XXXXXX";
        store.strTemp = ::mkdtemp(tmpl);
        store.nEntries = nEntries;
        const std::size_t nNearEnd = nEntries > 10000 ? nEntries - 5000 : nEntries / 2;
        const std::string strNearEnd = store.strTemp + kNearEndName;
        ::mkdir(strNearEnd.c_str(), 0700);
        ::setenv("XDG_STATE_HOME", store.strTemp.c_str(), 1);
        bench_index::StoreWindowIndexInChild(nEntries, nNearEnd, strNearEnd);
        struct stat st {};
        if (::stat((store.strTemp + "/tarnvale/folders.dat").c_str(), &st) != 0) std::abort();
        store.nBytes = static_cast<std::uint64_t>(st.st_size);
        return store;
    }

private:
    std::map<std::size_t, CStore> m_stores;
};

CStores& Stores()
{
    static CStores s_stores;
    return s_stores;
}

// Makes the store the one the next probe uses.
const CStore& UseStore(std::size_t nEntries)
{
    const CStore& store = Stores().Get(nEntries);
    ::setenv("XDG_STATE_HOME", store.strTemp.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return store;
}

std::string g_strSelf;      // this benchmark
std::string g_strBaseline;  // the same benchmark from other sources, or empty

struct CProbeRun {
    bool bOk = false;
    std::string strOut;       // what it wrote to its pipe up to its end
    double dFirstByte = -1;   // seconds from launch until its first byte arrived
    double dAfterClose = -1;  // seconds from its "c" until it had ended (the session)
    double dPeakBytes = 0;    // its peak resident memory
};

CProbeRun RunProbe(const std::string& strBin, std::vector<std::string> args)
{
    CProbeRun run;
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
    Clock::time_point tClose{};
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) continue;
        if (run.dFirstByte < 0) run.dFirstByte = std::chrono::duration<double>(Clock::now() - t0).count();
        run.strOut.append(buf, static_cast<std::size_t>(n));
        if (!run.strOut.empty() && run.strOut.back() == 'c') tClose = Clock::now();
    }
    ::close(fds[0]);
    int nStatus = 0;
    struct rusage usage {};
    ::wait4(pid, &nStatus, 0, &usage);
    const auto tEnd = Clock::now();
    if (tClose != Clock::time_point{}) run.dAfterClose = std::chrono::duration<double>(tEnd - tClose).count();
    run.dPeakBytes = 1024.0 * static_cast<double>(usage.ru_maxrss);
    run.bOk = WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0 && run.dFirstByte >= 0;
    return run;
}

// One measurement of a probe in seconds: the start-up's wall time, or the probe's own time.
double Measure(const std::string& strBin, const std::vector<std::string>& args)
{
    const CProbeRun run = RunProbe(strBin, args);
    if (!run.bOk) return -1;
    return args[0] == "--startup-probe" || args[0] == "--mapped-probe" ? run.dFirstByte
                                                                       : std::atof(run.strOut.c_str()) / 1000;
}

void BM_Probe(benchmark::State& state, std::size_t nEntries, std::vector<std::string> args)
{
    const CStore& store = UseStore(nEntries);
    state.counters["store_MB"] = static_cast<double>(store.nBytes) / 1e6;
    for (auto _ : state) {
        const double d = Measure(g_strSelf, args);
        if (d < 0) {
            state.SkipWithError("the probe failed");
            return;
        }
        state.SetIterationTime(d);
    }
}

// Two measurements in turn, so that both meet the same machine: fnOther (the yardstick) and
// fnThis; their mean times as this_ms and strOther + "_ms", and the ratio.
void RunPaired(benchmark::State& state, const char* pszOther, const std::function<double()>& fnOther,
               const std::function<double()>& fnThis)
{
    double dThis = 0, dOther = 0;
    for (auto _ : state) {
        const double dO = fnOther();
        const double dT = fnThis();
        if (dO < 0 || dT < 0) {
            state.SkipWithError("a probe failed");
            return;
        }
        dOther += dO;
        dThis += dT;
        state.SetIterationTime(dT);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["this_ms"] = 1000 * dThis / n;
    state.counters[std::string(pszOther) + "_ms"] = 1000 * dOther / n;
    state.counters["ratio"] = dThis / dOther;
}

// The start-up with the store and with the floor's store of 1,000 entries, in turn.
void BM_StartupAgainstFloor(benchmark::State& state, std::size_t nEntries)
{
    const std::vector<std::string> args = {"--startup-probe"};
    RunPaired(
        state, "floor",
        [&] {
            UseStore(1000);
            return Measure(g_strSelf, args);
        },
        [&] {
            UseStore(nEntries);
            return Measure(g_strSelf, args);
        });
}

// The same until the window is mapped, on the display of DISPLAY through the X platform.
void BM_StartupMappedAgainstFloor(benchmark::State& state, std::size_t nEntries)
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    const std::vector<std::string> args = {"--mapped-probe"};
    RunPaired(
        state, "floor",
        [&] {
            UseStore(1000);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            return Measure(g_strSelf, args);
        },
        [&] {
            UseStore(nEntries);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            return Measure(g_strSelf, args);
        });
}

void BM_Session(benchmark::State& state, std::size_t nEntries)
{
    const CStore& store = UseStore(nEntries);
    double dSearch = 0, dExit = 0, dExitMax = 0, dPeak = 0;
    for (auto _ : state) {
        const CProbeRun run = RunProbe(g_strSelf, {"--session-probe", "tarnvale-nothing"});
        if (!run.bOk || run.strOut.empty() || run.strOut[0] != 'S' || run.dAfterClose < 0) {
            state.SkipWithError("the probe failed");
            return;
        }
        const double d = std::atof(run.strOut.c_str() + 1) / 1000;
        dSearch += d;
        dExit += run.dAfterClose;
        dExitMax = std::max(dExitMax, run.dAfterClose);
        dPeak = std::max(dPeak, run.dPeakBytes);
        state.SetIterationTime(d);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["search_ms"] = 1000 * dSearch / n;
    state.counters["exit_ms"] = 1000 * dExit / n;
    state.counters["exit_max_ms"] = 1000 * dExitMax;
    state.counters["peak_MiB"] = dPeak / (1024 * 1024);
    state.counters["store_MiB"] = static_cast<double>(store.nBytes) / (1024 * 1024);
    state.counters["peak_ratio"] = dPeak / static_cast<double>(store.nBytes);
}

// The stop path's load beside the window's load of the same store, in turn.
void BM_StopAgainstLoad(benchmark::State& state, std::size_t nEntries, std::size_t nGathered)
{
    UseStore(nEntries);
    const std::string strN = std::to_string(nEntries);
    RunPaired(
        state, "load",
        [&] {
            return Measure(g_strSelf, {"--load-probe", strN});
        },
        [&] {
            return Measure(g_strSelf, {"--stop-probe", strN, std::to_string(nGathered)});
        });
}

// The stop as a user meets it beside the window's load of the same store, in turn.
void BM_StopToIdleAgainstLoad(benchmark::State& state, std::size_t nEntries)
{
    UseStore(nEntries);
    const std::string strN = std::to_string(nEntries);
    RunPaired(
        state, "load",
        [&] {
            return Measure(g_strSelf, {"--load-probe", strN});
        },
        [&] { return Measure(g_strSelf, {"--stop-idle-probe"}); });
}

// This build and the baseline in turn, so that both meet the same machine; their mean times and
// the ratio.
void BM_AgainstBaseline(benchmark::State& state, std::size_t nEntries, std::vector<std::string> args)
{
    UseStore(nEntries);
    if (g_strBaseline.empty()) {
        state.SkipWithError("TV_BASELINE_WINDOW_BENCH is not set");
        return;
    }
    RunPaired(
        state, "baseline", [&] { return Measure(g_strBaseline, args); }, [&] { return Measure(g_strSelf, args); });
}

std::vector<std::size_t> EntryCounts()
{
    std::vector<std::size_t> counts;
    const char* p = std::getenv("TV_WINDOW_ENTRIES");
    std::string str = p != nullptr && *p != '\0' ? p : "1000000";
    for (std::size_t at = 0; at < str.size();) {
        const std::size_t comma = std::min(str.find(',', at), str.size());
        const long n = std::atol(str.substr(at, comma - at).c_str());
        if (n > 0) counts.push_back(static_cast<std::size_t>(n));
        at = comma + 1;
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--startup-probe") == 0) return StartupProbe(std::atoi(argv[2]), false);
    if (argc >= 3 && std::strcmp(argv[1], "--mapped-probe") == 0) return StartupProbe(std::atoi(argv[2]), true);
    if (argc >= 6 && std::strcmp(argv[1], "--first-search-probe") == 0)
        return FirstSearchProbe(std::atoi(argv[2]), argv[3], std::strcmp(argv[4], "found") == 0, std::atol(argv[5]));
    if (argc >= 4 && std::strcmp(argv[1], "--load-probe") == 0)
        return LoadProbe(std::atoi(argv[2]), std::atol(argv[3]));
    if (argc >= 5 && std::strcmp(argv[1], "--stop-probe") == 0)
        return StopProbe(std::atoi(argv[2]), std::atol(argv[3]), std::atol(argv[4]));
    if (argc >= 3 && std::strcmp(argv[1], "--stop-idle-probe") == 0) return StopIdleProbe(std::atoi(argv[2]));
    if (argc >= 4 && std::strcmp(argv[1], "--session-probe") == 0) return SessionProbe(std::atoi(argv[2]), argv[3]);

    char szSelf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", szSelf, sizeof szSelf - 1);
    if (n <= 0) return 1;
    g_strSelf.assign(szSelf, static_cast<std::size_t>(n));
    if (const char* p = std::getenv("TV_BASELINE_WINDOW_BENCH")) g_strBaseline = p;

    const auto ms = benchmark::kMillisecond;
    for (const std::size_t nEntries : EntryCounts()) {
        const std::string strN = std::to_string(nEntries);
        const std::vector<std::string> startup = {"--startup-probe"};
        const std::vector<std::string> load = {"--load-probe", strN};
        const std::vector<std::string> none = {"--first-search-probe", "tarnvale-nothing", "none", strN};
        const std::vector<std::string> nearEnd = {"--first-search-probe", "übersicht-nearend", "found", strN};
        const int nRuns = nEntries > 2000000 ? 5 : 7;
        benchmark::RegisterBenchmark(("Startup/" + strN).c_str(), BM_Probe, nEntries, startup)
            ->UseManualTime()
            ->Unit(ms)
            ->Iterations(nRuns);
        benchmark::RegisterBenchmark(("StartupAgainstFloor/" + strN).c_str(), BM_StartupAgainstFloor, nEntries)
            ->UseManualTime()
            ->Unit(ms)
            ->Iterations(2 * nRuns + 1);
        benchmark::RegisterBenchmark(("StartupMappedAgainstFloor/" + strN).c_str(), BM_StartupMappedAgainstFloor,
                                     nEntries)
            ->UseManualTime()
            ->Unit(ms)
            ->Iterations(2 * nRuns + 1);
        benchmark::RegisterBenchmark(("Load/" + strN).c_str(), BM_Probe, nEntries, load)
            ->UseManualTime()
            ->Unit(ms)
            ->Iterations(nRuns);
        for (const std::size_t nGathered : {std::size_t{1000}, nEntries / 10})
            benchmark::RegisterBenchmark(("StopAgainstLoad/" + strN + "/" + std::to_string(nGathered)).c_str(),
                                         BM_StopAgainstLoad, nEntries, nGathered)
                ->UseManualTime()
                ->Unit(ms)
                ->Iterations(nRuns);
        benchmark::RegisterBenchmark(("StopToIdleAgainstLoad/" + strN).c_str(), BM_StopToIdleAgainstLoad, nEntries)
            ->UseManualTime()
            ->Unit(ms)
            ->Iterations(nRuns);
        benchmark::RegisterBenchmark(("FirstSearch/" + strN + "/none").c_str(), BM_Probe, nEntries, none)
            ->UseManualTime()
            ->Unit(ms)
            ->Iterations(nRuns);
        benchmark::RegisterBenchmark(("FirstSearch/" + strN + "/near_end").c_str(), BM_Probe, nEntries, nearEnd)
            ->UseManualTime()
            ->Unit(ms)
            ->Iterations(nRuns);
        benchmark::RegisterBenchmark(("Session/" + strN).c_str(), BM_Session, nEntries)
            ->UseManualTime()
            ->Unit(ms)
            ->Iterations(nRuns);
        benchmark::RegisterBenchmark(("StartupAgainstBaseline/" + strN).c_str(), BM_AgainstBaseline, nEntries, startup)
            ->UseManualTime()
            ->Unit(ms)
            ->Iterations(2 * nRuns + 1);
        benchmark::RegisterBenchmark(("FirstSearchAgainstBaseline/" + strN + "/none").c_str(), BM_AgainstBaseline,
                                     nEntries, none)
            ->UseManualTime()
            ->Unit(ms)
            ->Iterations(nRuns);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
