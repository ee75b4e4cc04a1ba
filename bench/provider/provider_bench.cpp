// The search provider on a 1,000,000-entry store with its term index (generated paths of about
// 100 bytes in breadth-first order, as a scan stores them), and on this machine's /usr folders
// under 34 roots: GetInitialResultSet as GNOME Shell calls it, over a session bus of the
// benchmark's own (a dbus-daemon it starts) to the real service process, warm (the store's pages
// in the page cache); and the same answer in this process, without the bus. Each iteration asks
// two spellings of the query in turn, so that the service's answer kept for an unchanged store is
// never what is measured. Counters: the service's resident memory (VmRSS) and its peak (VmHWM)
// after the queries, and the store's and term index's sizes.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>

#include "../common/generated_index.h"
#include "../common/remove_folder.h"
#include "../common/usr_folders.h"
#include "index/folder_index.h"
#include "index/term_index.h"
#include "kit/fs.h"
#include "provider/folder_query.h"

extern char** environ;

namespace {

constexpr std::size_t kEntries = 1000000;
constexpr std::size_t kUsrRoots = 34;

enum class CTree { generated1M, usr };

// A process started with its standard output on a pipe; killed and reaped at the end.
struct CChild {
    pid_t pid = -1;
    int fdOut = -1;

    CChild(const std::vector<std::string>& args)
    {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        std::vector<std::string> copy = args;
        for (std::string& s : copy) argv.push_back(s.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        fdOut = fds[0];
    }
    ~CChild()
    {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        ::close(fdOut);
    }

    std::string ReadLine() const
    {
        std::string strLine;
        char c;
        while (::read(fdOut, &c, 1) == 1 && c != '\n') strLine += c;
        return strLine;
    }
};

// A field of /proc/PID/status in KiB.
double StatusKiB(pid_t pid, const char* pszField)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string strLine;
    while (std::getline(status, strLine))
        if (strLine.rfind(pszField, 0) == 0) return std::stod(strLine.substr(std::string(pszField).size()));
    return 0;
}

struct CFixture {
    std::string strTemp, strState;
    double dStoreBytes = 0, dIndexBytes = 0, dEntries = 0;

    explicit CFixture(CTree tree)
    {
        char tmpl[] = "/tmp/tv-provider-bench-XXXXXX";
        strTemp = ::mkdtemp(tmpl);
        strState = strTemp + "/" + (tree == CTree::usr ? "usr" : "generated");
        ::mkdir(strState.c_str(), 0700);
        ::setenv("XDG_STATE_HOME", strState.c_str(), 1);
        g_folderIndex.RemoveAll();
        if (tree == CTree::usr) {
            const std::vector<std::string> usr = bench_usr::ListUsrFolders();
            for (std::size_t r = 0; r < kUsrRoots; ++r)
                for (const std::string& s : usr) g_folderIndex.Append(CString("/r" + std::to_string(r) + s).View());
        } else {
            std::mt19937 rng(2024);
            const auto names = bench_index::MakeNames(rng, bench_index::kShellMix);
            bench_index::FillBreadthFirst(g_folderIndex, names, rng, kEntries, kEntries - 5000,
                                          "/srv/share/Projekt-Übersicht-NearEnd", 6);
        }
        dEntries = static_cast<double>(g_folderIndex.GetCount());
        SaveFolderIndex();
        g_folderIndex.RemoveAll();
        struct stat st {};
        const std::string strStore(GetStorePath());
        if (::stat(strStore.c_str(), &st) == 0) dStoreBytes = static_cast<double>(st.st_size);
        if (::stat(term_index::PathFor(strStore).c_str(), &st) == 0) dIndexBytes = static_cast<double>(st.st_size);
    }
    ~CFixture() { bench_folder::RemoveFolder(strTemp); }
};

CFixture& Fixture(CTree tree)
{
    static std::map<CTree, std::unique_ptr<CFixture>> fixtures;
    auto& p = fixtures[tree];
    if (!p) p = std::make_unique<CFixture>(tree);
    ::setenv("XDG_STATE_HOME", p->strState.c_str(), 1);
    return *p;
}

// The bus of the benchmark's own, started once.
void StartBus()
{
    static std::unique_ptr<CChild> bus;
    if (bus) return;
    bus = std::make_unique<CChild>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
    const std::string strAddress = bus->ReadLine();
    if (strAddress.empty()) std::abort();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", strAddress.c_str(), 1);
}

void SetCounters(benchmark::State& state, const CFixture& fixture)
{
    state.counters["entries"] = fixture.dEntries;
    state.counters["store_MiB"] = fixture.dStoreBytes / (1 << 20);
    state.counters["terms_MiB"] = fixture.dIndexBytes / (1 << 20);
}

// The query as the shell sends it, in two spellings that give the same answer.
struct CQuery {
    std::vector<std::string> terms, other;
};

const std::vector<CQuery>& Queries()
{
    static const std::vector<CQuery> queries = {
        {{"kilo"}, {"KILO"}},                                          // 0: many matches
        {{"node_modules"}, {"Node_Modules"}},                          // 1: a common name
        {{"NearEnd"}, {"nearend"}},                                    // 2: one match near the end
        {{"zzqzz"}, {"ZZQZZ"}},                                        // 3: none
        {{"doc", "cache"}, {"DOC", "Cache"}},                          // 4: two words
        {{"übersicht", "nearend"}, {"ÜBERSICHT", "NEAREND"}},          // 5: two words, non-ASCII
        {{"share", "python3", "dist"}, {"SHARE", "Python3", "DIST"}},  // 6: three words (/usr)
        {{"ba"}, {"BA"}},                                              // 7: too short for the index
        {{"zq"}, {"ZQ"}},                                              // 8: the same, none
    };
    return queries;
}

QStringList ToList(const std::vector<std::string>& terms)
{
    QStringList out;
    for (const std::string& s : terms) out.push_back(QString::fromStdString(s));
    return out;
}

void BM_InitialResultSetOverTheBus(benchmark::State& state, CTree tree)
{
    CFixture& fixture = Fixture(tree);
    StartBus();
    // The service started by hand, not by the bus: the store it reads is the fixture's.
    CChild provider({TV_PROVIDER_BIN, "--idle-seconds", "3600"});
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "bench-" + QString::number(provider.pid));
    for (int i = 0; i < 1000 && !bus.interface()->isServiceRegistered("org.tarnvale.SearchProvider").value(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QDBusInterface shell("org.tarnvale.SearchProvider", "/org/tarnvale/SearchProvider",
                         "org.gnome.Shell.SearchProvider2", bus);
    const CQuery& query = Queries()[static_cast<std::size_t>(state.range(0))];
    const QStringList a = ToList(query.terms), b = ToList(query.other);
    std::size_t nResults = 0;
    for (int i = 0; i < 3; ++i) shell.call("GetInitialResultSet", a);  // warm
    bool bOther = false;
    for (auto _ : state) {
        const QDBusReply<QStringList> reply = shell.call("GetInitialResultSet", bOther ? b : a);
        if (!reply.isValid()) {
            state.SkipWithError(reply.error().message().toStdString().c_str());
            break;
        }
        nResults = static_cast<std::size_t>(reply.value().size());
        bOther = !bOther;
    }
    SetCounters(state, fixture);
    state.counters["results"] = static_cast<double>(nResults);
    state.counters["rss_MiB"] = StatusKiB(provider.pid, "VmRSS:") / 1024;
    state.counters["peak_rss_MiB"] = StatusKiB(provider.pid, "VmHWM:") / 1024;
}

void BM_MatchInProcess(benchmark::State& state, CTree tree)
{
    CFixture& fixture = Fixture(tree);
    CFolderQuery folders(GetStorePath());
    const CQuery& query = Queries()[static_cast<std::size_t>(state.range(0))];
    std::size_t nResults = 0;
    bool bOther = false;
    for (auto _ : state) {
        nResults = folders.Match(bOther ? query.other : query.terms).paths.size();
        bOther = !bOther;
    }
    SetCounters(state, fixture);
    state.counters["results"] = static_cast<double>(nResults);
}

BENCHMARK_CAPTURE(BM_InitialResultSetOverTheBus, generated1M, CTree::generated1M)
    ->DenseRange(0, 8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(BM_InitialResultSetOverTheBus, usr, CTree::usr)
    ->DenseRange(0, 8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(BM_MatchInProcess, generated1M, CTree::generated1M)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchInProcess, usr, CTree::usr)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
