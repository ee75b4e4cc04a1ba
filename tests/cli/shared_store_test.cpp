// The store shared between processes, with real tarnvale-find processes on a temporary store:
// readers, reloads, prunes and a window's index at once; a store path that holds no file;
// signals during a walk and during a write; what killed writers leave; folders beyond PATH_MAX
// and entries that cannot be tested.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../common/deep_path.h"
#include "../common/folder_watch.h"
#include "../common/temp_dir.h"
#include "child_process.h"
#include "index/archive.h"
#include "index/folder_index.h"
#include "index/folder_list.h"
#include "kit/file.h"
#include "search/search.h"
#include "store_bytes.h"

namespace {

using cli_test::CChild;
using cli_test::CChildResult;
using cli_test::Entries;
using cli_test::FolderNames;
using cli_test::ReadFileBytes;
using cli_test::StoreBytes;
using cli_test::Strings;
using cli_test::WriteFileBytes;
using test_watch::CFolderWatch;

bool IsTempName(const std::string& strName)
{
    return strName.rfind("folders.dat.tmp-", 0) == 0;
}
bool IsIndexTempName(const std::string& strName)
{
    return strName.rfind("folders.dat.grams.tmp-", 0) == 0;
}

class SharedStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        m_strDir = m_dir.Path();
        m_strState = m_strDir + "/state";
        Make("state");
    }

    void Make(const std::string& strRelative) const { ::mkdir((m_strDir + "/" + strRelative).c_str(), 0755); }
    std::string Path(const std::string& strRelative) const { return m_strDir + "/" + strRelative; }
    std::string Store() const { return m_strState + "/tarnvale/folders.dat"; }
    std::string StoreFolder() const { return m_strState + "/tarnvale"; }
    std::map<std::string, std::string> Env() const { return {{"XDG_STATE_HOME", m_strState}, {"HOME", m_strDir}}; }
    CChildResult Run(const Strings& args) const { return cli_test::RunChild(TV_FIND_BIN, args, Env()); }
    // A's store whose first target is gone, big enough that its rewrite takes a while: a prune's
    // work.
    std::string BigStoreGone() const
    {
        Strings big = Entries(m_strStoreAGone);
        for (int i = 0; i < 300000; ++i)
            big.push_back(Path("tree-a/filler-") + std::to_string(i) + std::string(40, 'x'));
        return StoreBytes(big);
    }

    Strings TempFiles() const
    {
        Strings out;
        for (const std::string& s : FolderNames(StoreFolder()))
            if (IsTempName(s)) out.push_back(s);
        return out;
    }

    // Two trees whose first "target" differs, with nExtra more folders each; A's store as a
    // reload writes it, also with a vanished match of "target" ahead of A's (a prune's work),
    // and B's.
    void MakeTrees(int nExtra = 40)
    {
        for (const char* pszTree : {"tree-a", "tree-b"}) {
            Make(pszTree);
            Make(std::string(pszTree) + "/target-" + std::string(1, pszTree[5]));
            for (int i = 0; i < nExtra; ++i) Make(std::string(pszTree) + "/f" + std::to_string(i));
        }
        m_strStoreA = ReloadElsewhere(Path("tree-a"));
        m_strStoreB = ReloadElsewhere(Path("tree-b"));
        Strings entries = Entries(m_strStoreA);
        entries.insert(entries.begin() + 1, Path("tree-a/target-gone"));
        m_strStoreAGone = StoreBytes(entries);
        m_strAnswerA = Path("tree-a/target-a") + "\n";
        m_strAnswerB = Path("tree-b/target-b") + "\n";
    }

    // The store a reload of strRoot writes (in a state folder of its own).
    std::string ReloadElsewhere(const std::string& strRoot)
    {
        const std::string strState = m_strDir + "/ref-" + std::to_string(m_nRefs++);
        std::map<std::string, std::string> env = Env();
        env["XDG_STATE_HOME"] = strState;
        const CChildResult r = cli_test::RunChild(TV_FIND_BIN, {"--reload", "--root", strRoot}, env);
        EXPECT_TRUE(r.Exited(0)) << r.strErr;
        return ReadFileBytes(strState + "/tarnvale/folders.dat");
    }

    // Puts a store in place as a writer does: a whole file renamed over it.
    void PutStore(const std::string& strBytes) const
    {
        ::mkdir(StoreFolder().c_str(), 0700);
        const std::string strAside = StoreFolder() + "/put.part";
        WriteFileBytes(strAside, strBytes);
        ASSERT_EQ(::rename(strAside.c_str(), Store().c_str()), 0);
    }

    test_trees::CTempDir m_dir;
    std::string m_strDir, m_strState;
    std::string m_strStoreA, m_strStoreB, m_strStoreAGone, m_strAnswerA, m_strAnswerB;
    int m_nRefs = 0;
};

// ---- Concurrent use

struct CRace {
    std::vector<CChildResult> readers;  // each answers "target" with one of answers, exit 0
    std::vector<CChildResult> writers;  // each completes, exit 0
    std::set<std::string> answers;
    std::vector<std::string> stores;  // the store at each round's end: each one of finals
    std::set<std::string> finals;
};

// Runs the program as the window would, in a child process: loads the store, says so on the
// pipe, waits for a byte, then runs the window's Find of "target" (with its check for a replaced
// store first when bFresh) and writes the path it would open.
CChildResult WindowFind(const std::string& strState, bool bFresh, const std::function<void()>& meanwhile)
{
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("XDG_STATE_HOME", strState.c_str(), 1);
        int nStatus = 0;
        try {
            g_folderIndex.RemoveAll();
            LoadFolderIndex();
            (void)::write(fromChild[1], "l", 1);
            char c;
            (void)::read(toChild[0], &c, 1);
            if (bFresh) ReloadReplacedFolderIndex();
            CFindResult result;
            std::exception_ptr saveFailure;
            SearchAndSaveIndex(
                [&] {
                    result = FindFolder("target");
                    return result.nRemoved;
                },
                saveFailure);
            if (saveFailure) std::rethrow_exception(saveFailure);
            const std::string strOut = result.strPath + "\n";
            (void)::write(fromChild[1], strOut.data(), strOut.size());
        } catch (...) {
            nStatus = 2;
        }
        ::_exit(nStatus);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    CChildResult r;
    char c;
    if (::read(fromChild[0], &c, 1) == 1) {
        meanwhile();
        (void)::write(toChild[1], "g", 1);
        char buf[4096];
        for (ssize_t n; (n = ::read(fromChild[0], buf, sizeof buf)) > 0;)
            r.strOut.append(buf, static_cast<std::size_t>(n));
    }
    ::waitpid(pid, &r.nStatus, 0);
    ::close(toChild[1]);
    ::close(fromChild[0]);
    return r;
}

// For each way of using the store at once: no reader fails, no answer comes from a partial
// file, the final store is a whole one, and no completed walk is lost.
TEST_F(SharedStore, ConcurrentUseNeverFailsAndLosesNoWalk)
{
    MakeTrees();
    const Strings reloadA = {"--reload", "--root", Path("tree-a")};
    const Strings reloadB = {"--reload", "--root", Path("tree-b")};

    // Readers of "target" from nThreads threads, one after another in each, until done is set
    // and each thread has run at least nAtLeast.
    auto readWhile = [&](CRace& race, int nThreads, int nAtLeast, const std::atomic<bool>& done) {
        auto pResults = std::make_shared<std::vector<std::vector<CChildResult>>>(static_cast<std::size_t>(nThreads));
        auto pThreads = std::make_shared<std::vector<std::thread>>();
        for (int t = 0; t < nThreads; ++t)
            pThreads->emplace_back([this, &done, pResults, nAtLeast, t] {
                std::vector<CChildResult>& mine = (*pResults)[static_cast<std::size_t>(t)];
                for (int i = 0; i < nAtLeast || !done.load(); ++i) mine.push_back(Run({"target"}));
            });
        return [&race, pResults, pThreads] {
            for (std::thread& th : *pThreads) th.join();
            for (auto& v : *pResults) race.readers.insert(race.readers.end(), v.begin(), v.end());
        };
    };

    // The window, holding the store with a vanished match, while a reload replaces it; it finds
    // with its check for a replaced store first (bFresh) or straight away (its prune's save then
    // finds the store replaced).
    auto windowAfterReload = [&](bool bFresh) {
        CRace race;
        race.readers.push_back(WindowFind(m_strState, bFresh, [&] { race.writers.push_back(Run(reloadB)); }));
        race.answers = {m_strAnswerB};
        race.stores = {ReadFileBytes(Store())};
        race.finals = {m_strStoreB};
        return race;
    };

    struct Case {
        const char* name;
        std::string strStart;  // the store before
        std::function<CRace()> run;
    };
    const Case cases[] = {
        {"many readers at once", m_strStoreA,
         [&] {
             CRace race;
             std::vector<std::unique_ptr<CChild>> children;
             for (int i = 0; i < 50; ++i)
                 children.push_back(std::make_unique<CChild>(TV_FIND_BIN, Strings{"target"}, Env()));
             for (auto& child : children) race.readers.push_back(child->Wait());
             race.answers = {m_strAnswerA};
             race.stores = {ReadFileBytes(Store())};
             race.finals = {m_strStoreA};
             return race;
         }},
        {"readers while reloads replace the store", m_strStoreA,
         [&] {
             CRace race;
             std::atomic<bool> done{false};
             auto join = readWhile(race, 4, 10, done);
             for (int i = 0; i < 7; ++i) race.writers.push_back(Run(i % 2 == 0 ? reloadB : reloadA));
             done = true;
             join();
             race.answers = {m_strAnswerA, m_strAnswerB};
             race.stores = {ReadFileBytes(Store())};
             race.finals = {m_strStoreB};  // the last reload's
             return race;
         }},
        {"two reloads at once, with readers", m_strStoreA,
         [&] {
             CRace race;
             std::atomic<bool> done{false};
             auto join = readWhile(race, 2, 5, done);
             for (int i = 0; i < 5; ++i) {
                 CChild a(TV_FIND_BIN, reloadA, Env()), b(TV_FIND_BIN, reloadB, Env());
                 race.writers.push_back(a.Wait());
                 race.writers.push_back(b.Wait());
                 race.stores.push_back(ReadFileBytes(Store()));
             }
             done = true;
             join();
             race.answers = {m_strAnswerA, m_strAnswerB};
             race.finals = {m_strStoreA, m_strStoreB};
             return race;
         }},
        {"a prune racing a reload", m_strStoreAGone,
         [&] {
             CRace race;
             for (int i = 0; i < 10; ++i) {
                 PutStore(m_strStoreAGone);
                 CChild prune(TV_FIND_BIN, {"target"}, Env()), reload(TV_FIND_BIN, reloadB, Env());
                 race.readers.push_back(prune.Wait());
                 race.writers.push_back(reload.Wait());
                 race.stores.push_back(ReadFileBytes(Store()));
             }
             race.answers = {m_strAnswerA, m_strAnswerB};
             race.finals = {m_strStoreB};  // the walk's, whichever came first
             return race;
         }},
        {"a prune whose store is replaced while it waits for the writers' lock", m_strStoreAGone,
         [&] {
             CRace race;
             CFile writer;  // another writer, holding the lock
             EXPECT_TRUE(writer.Open(Store().c_str(), CFile::modeCreate | CFile::modeWrite));
             CFolderWatch watch(StoreFolder(), IN_OPEN);
             CChild prune(TV_FIND_BIN, {"target"}, Env());
             EXPECT_TRUE(watch.WaitFor("folders.dat.lock", IN_OPEN));  // the prune is about to save
             writer.Write(m_strStoreB.data(), static_cast<UINT>(m_strStoreB.size()));
             writer.Close();
             race.readers.push_back(prune.Wait());
             // Answered from the store it opened; the newer one is left as its writer wrote it.
             race.answers = {m_strAnswerA};
             race.stores = {ReadFileBytes(Store())};
             race.finals = {m_strStoreB};
             return race;
         }},
        {"the window's next search after a reload replaced its store", m_strStoreAGone,
         [&] { return windowAfterReload(true); }},
        {"the window's prune after a reload replaced its store", m_strStoreAGone,
         [&] { return windowAfterReload(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutStore(c.strStart);
        const CRace race = c.run();
        for (const CChildResult& r : race.readers) {
            EXPECT_TRUE(r.Exited(0)) << r.nStatus << " " << r.strErr;
            EXPECT_EQ(race.answers.count(r.strOut), 1u) << r.strOut;
            EXPECT_EQ(r.strErr, "");
        }
        for (const CChildResult& r : race.writers) {
            EXPECT_TRUE(r.Exited(0)) << r.nStatus << " " << r.strErr;
            EXPECT_EQ(r.strErr, "");
        }
        ASSERT_FALSE(race.stores.empty());
        for (const std::string& strStore : race.stores)
            EXPECT_EQ(race.finals.count(strStore), 1u) << Entries(strStore).size();
        EXPECT_EQ(TempFiles(), Strings{});
    }
}

// A run of many terms answers every one of them from the one store it opened, while another
// process replaces the store with another tree's over and over.
// A run of many terms answers every one of them from the one store it opened, while another
// process replaces the store with another tree's over and over; also when a vanished match has the
// run load that store whole (and prune it, where it is still in place).
TEST_F(SharedStore, ARunOfManyTermsAnswersThemAllFromOneStore)
{
    MakeTrees(8);
    Strings terms;
    for (int i = 0; i < 8; ++i) terms.push_back("/f" + std::to_string(i));
    terms.push_back("target");  // after the others: its vanished match comes late in the run
    for (const std::string* pStoreA : {&m_strStoreA, &m_strStoreAGone}) {
        SCOPED_TRACE(pStoreA == &m_strStoreA ? "every match present" : "a vanished match");
        PutStore(*pStoreA);
        std::atomic<bool> done{false};
        std::atomic<int> nPut{0};
        std::thread replacer([&] {
            const std::string strAside = StoreFolder() + "/put.part";
            for (int i = 0; !done.load(); ++i) {
                WriteFileBytes(strAside, i % 2 == 0 ? m_strStoreB : *pStoreA);
                if (::rename(strAside.c_str(), Store().c_str()) == 0) ++nPut;
            }
        });
        int nRuns = 0, nMixed = 0;
        for (; nRuns < 300 && (nRuns < 100 || nPut.load() < 2 * nRuns); ++nRuns) {
            const CChildResult r = Run(terms);
            EXPECT_TRUE(r.Exited(0)) << r.nStatus << " " << r.strErr;
            std::set<std::string> trees;
            std::size_t nLines = 0;
            for (std::size_t at = 0, nl; (nl = r.strOut.find('\n', at)) != std::string::npos; at = nl + 1, ++nLines)
                trees.insert(r.strOut.substr(at, nl - at).find("/tree-a/") != std::string::npos ? "a" : "b");
            EXPECT_EQ(nLines, terms.size()) << r.strOut;
            if (trees.size() != 1) ++nMixed;
            if (HasFailure()) break;
        }
        done = true;
        replacer.join();
        EXPECT_GT(nPut.load(), nRuns) << "the store was replaced during the runs";
        EXPECT_EQ(nMixed, 0) << "of " << nRuns << " runs";
        EXPECT_EQ(TempFiles(), Strings{});
    }
}

// ---- Stores that cannot be read

TEST_F(SharedStore, AStorePathThatHoldsNoFileIsReportedAndLeftAlone)
{
    MakeTrees(2);
    // The system's words for what the kit refuses, then what it is and what to do: a reload
    // never replaces it either.
    const auto message = [&](const std::string& strKind, bool bReload) {
        return "tarnvale-find: Access to " + Store() + " was denied.\ntarnvale-find: " + Store() + " is " + strKind +
               ", not a regular file" +
               (bReload ? ", and --reload does not replace it; move it out of the way, then run tarnvale-find --reload "
                          "again\n"
                        : "; move it out of the way, then rebuild the index with: tarnvale-find --reload\n");
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        mode_t type;
        const char* pszKind;
    };
    const Case cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(Store().c_str(), 0600), 0); }, S_IFIFO, "a FIFO"},
        {"folder", [&] { ASSERT_EQ(::mkdir(Store().c_str(), 0700), 0); }, S_IFDIR, "a folder"},
        {"socket",
         [&] {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             ASSERT_LT(Store().size(), sizeof addr.sun_path);
             std::memcpy(addr.sun_path, Store().c_str(), Store().size() + 1);
             ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
             ::close(fd);
         },
         S_IFSOCK, "a socket"},
        {"device, through a symbolic link", [&] { ASSERT_EQ(::symlink("/dev/null", Store().c_str()), 0); }, S_IFCHR,
         "a device"},
    };
    ::mkdir(StoreFolder().c_str(), 0700);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        // Each ends at once, says what is wrong with which path, and writes nothing over it.
        for (const Strings& args :
             {Strings{"target"}, Strings{"--stats"}, Strings{"--reload", "--root", Path("tree-a")}}) {
            SCOPED_TRACE(args.front());
            const CChildResult r = Run(args);
            EXPECT_TRUE(r.Exited(2)) << r.nStatus;
            EXPECT_EQ(r.strOut, "");
            EXPECT_EQ(r.strErr, message(c.pszKind, args.front() == "--reload"));
            struct stat st {};
            ASSERT_EQ(::stat(Store().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, c.type);
            EXPECT_EQ(TempFiles(), Strings{});
        }
        ::unlink(Store().c_str());
        ::rmdir(Store().c_str());
    }
    // A store this user may not read (a test run as root reads everything).
    if (::geteuid() != 0) {
        PutStore(m_strStoreA);
        ASSERT_EQ(::chmod(Store().c_str(), 0), 0);
        const CChildResult r = Run({"target"});
        EXPECT_TRUE(r.Exited(2));
        EXPECT_EQ(r.strErr, "tarnvale-find: Access to " + Store() + " was denied.\n");
        ::chmod(Store().c_str(), 0600);
    }
}

TEST_F(SharedStore, ReadOnlyUsesLeaveNoTrace)
{
    MakeTrees(2);
    for (const Strings& args : {Strings{"target"}, Strings{"--stats"}}) {
        const CChildResult r = Run(args);
        EXPECT_TRUE(r.Exited(2));
        EXPECT_EQ(FolderNames(m_strState), Strings{});  // no store yet, and no folder made for one
    }
    PutStore(m_strStoreA);
    for (const Strings& args : {Strings{"target"}, Strings{"--stats"}, Strings{"--all", "f"}}) {
        const CChildResult r = Run(args);
        EXPECT_TRUE(r.Exited(0)) << r.strErr;
        EXPECT_EQ(FolderNames(StoreFolder()), Strings{"folders.dat"});  // not even the writers' lock
    }
}

// A writer that keeps the writers' lock longer than the wait makes another writer give up with
// the sharing violation's text; the store stays as it was, and readers go on meanwhile. The
// writers are the test variant, which waits 100 ms for the lock.
TEST_F(SharedStore, AWriterThatWaitsTooLongReportsASharingViolation)
{
    MakeTrees(2);
    PutStore(m_strStoreAGone);
    CFile holder;
    ASSERT_TRUE(holder.Open(Store().c_str(), CFile::modeCreate | CFile::modeWrite));
    const CChildResult reader = Run({"--all", "f1"});
    EXPECT_TRUE(reader.Exited(0)) << reader.strErr;
    const std::string strSharing = "tarnvale-find: A sharing violation occurred while accessing " + Store() + ".\n";
    std::map<std::string, std::string> env = Env();
    env["TV_FIND_TEST_LOCK_WAIT_MS"] = "100";
    // A prune's answer is given all the same, before the failed rewrite is reported.
    const std::string strStand =
        "tarnvale-find: the answers above stand; only the rewrite of the store without the vanished folders failed\n";
    for (const Strings& args : {Strings{"--reload", "--root", Path("tree-b")}, Strings{"target"}}) {
        SCOPED_TRACE(args.front());
        const bool bPrune = args.front() == "target";
        const CChildResult r = cli_test::RunChild(TV_FIND_HOOKED_BIN, args, env);
        EXPECT_TRUE(r.Exited(2)) << r.nStatus;
        EXPECT_EQ(r.strErr, bPrune ? strSharing + strStand : strSharing);
        EXPECT_EQ(r.strOut.empty(), !bPrune) << r.strOut;
        EXPECT_EQ(ReadFileBytes(Store()), m_strStoreAGone);
    }
    holder.Abort();
    EXPECT_EQ(TempFiles(), Strings{});
}

// ---- Signals and leftovers

// A signal during a reload's walk or a prune's wait for the lock ends the tool with nothing to
// clean; during a write, the temporary file is removed and the tool says that the store keeps
// its previous contents. A reload's Ctrl-C lets the write finish (the new store is whole).
TEST_F(SharedStore, SignalsLeaveNoTemporaryFile)
{
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer delivers a process's signals itself, deferred to its own points, and
    // under load has let one go unhandled for seconds: what is measured here is then its timing.
    GTEST_SKIP() << "signal delivery is the thread sanitizer's own in this build";
#endif
    MakeTrees(400);
    const std::string strBig = BigStoreGone();

    enum class EPhase { walk, lock, write };
    struct Case {
        const char* name;
        bool bReload;  // else a prune
        EPhase phase;
        int nSignal;
        bool bNewStore;      // the store afterwards is the new one
        bool bTerm = false;  // a reload with a term to answer after it
    };
    std::vector<Case> cases;
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
        cases.push_back({"reload, walking", true, EPhase::walk, nSignal, false});
        cases.push_back({"reload, writing", true, EPhase::write, nSignal, nSignal == SIGINT});
        cases.push_back({"prune, waiting for the lock", false, EPhase::lock, nSignal, false});
        cases.push_back({"prune, writing", false, EPhase::write, nSignal, false});
    }
    cases.push_back({"reload with a term, writing", true, EPhase::write, SIGINT, true, true});
    const std::string strKept = "Interrupted while writing " + Store() + ": it keeps its previous contents.\n";
    // Ctrl-C lets a reload's write finish: the reload is done, and the tool says so; it ends
    // there, with success unless terms are left unanswered.
    const std::string strInPlace =
        "tarnvale-find: Ctrl-C came after the walk was complete; the new folder index was written and is in place\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", signal " << c.nSignal);
        const std::string strBefore = c.bReload ? m_strStoreB : strBig;
        bool bCaught = false;  // the signal met the phase wanted
        for (int nAttempt = 0; nAttempt < 10 && !bCaught; ++nAttempt) {
            PutStore(strBefore);
            std::map<std::string, std::string> env = Env();
            if (c.phase == EPhase::walk) env["TV_FIND_TEST_HOLD_AFTER"] = "3";
            Strings args = c.bReload ? Strings{"--reload", "--root", Path("tree-a")} : Strings{"target"};
            if (c.bTerm) args.push_back("target");
            std::optional<CFile> holder;
            if (c.phase == EPhase::lock) {
                holder.emplace();
                ASSERT_TRUE(holder->Open(Store().c_str(), CFile::modeCreate | CFile::modeWrite));
            }
            CFolderWatch watch(StoreFolder(), IN_OPEN | IN_CREATE);
            CChild child(c.phase == EPhase::walk ? TV_FIND_HOOKED_BIN : TV_FIND_BIN, args, env,
                         c.phase == EPhase::walk);
            if (c.phase == EPhase::walk) {
                bCaught =
                    child.WaitForErr([](const std::string& s) { return s.find("3 folders") != std::string::npos; });
                child.Signal(c.nSignal);
            } else if (c.phase == EPhase::lock) {
                bCaught = watch.WaitFor("folders.dat.lock", IN_OPEN);
                child.Signal(c.nSignal);
            } else {
                ASSERT_TRUE(watch.WaitFor(IsTempName, IN_CREATE));
                child.Stop();
                bCaught = !TempFiles().empty();  // stopped before the rename
                child.Signal(c.nSignal);
                child.Signal(SIGCONT);
            }
            const CChildResult r = child.Wait();
            holder.reset();
            EXPECT_EQ(TempFiles(), Strings{});
            if (!bCaught) continue;  // the write was over before the stop: again
            const bool bWrittenOnCtrlC = c.bReload && c.phase == EPhase::write && c.nSignal == SIGINT;
            if (bWrittenOnCtrlC && !c.bTerm) {
                EXPECT_TRUE(r.Exited(0)) << r.nStatus << " " << r.strErr;
                EXPECT_EQ(r.strErr, strInPlace);
            } else {
                EXPECT_TRUE(r.KilledBy(c.nSignal)) << r.nStatus << " " << r.strErr;
            }
            if (bWrittenOnCtrlC && c.bTerm) {
                EXPECT_EQ(r.strErr, strInPlace + "tarnvale-find: the terms were not answered\n");
                EXPECT_EQ(r.strOut, "");
            }
            const std::string strAfter = ReadFileBytes(Store());
            if (c.bNewStore) {
                EXPECT_EQ(strAfter, m_strStoreA);
            } else {
                EXPECT_EQ(strAfter, strBefore);
            }
            const bool bSaysKept = r.strErr.find(strKept) != std::string::npos;
            EXPECT_EQ(bSaysKept, c.phase == EPhase::write && !c.bNewStore) << r.strErr;
        }
        EXPECT_TRUE(bCaught);
        if (HasFailure()) break;
    }
}

// The term index is written after the store, under its lock: a signal then removes the index's
// temporary file and says so; the store is the new one already, and the index of the old store
// is gone (a reader would pass it over, but it must not stand beside the new store).
TEST_F(SharedStore, ASignalWhileTheTermIndexIsWrittenLeavesNoTemporaryFile)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "signal delivery is the thread sanitizer's own in this build";
#endif
    MakeTrees(400);
    const std::string strBig = BigStoreGone();
    const std::string strKept = "Interrupted while writing " + Store() + ".grams: it was not written.\n";
    auto indexTemps = [&] {
        Strings out;
        for (const std::string& s : FolderNames(StoreFolder()))
            if (IsIndexTempName(s)) out.push_back(s);
        return out;
    };
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(nSignal);
        bool bCaught = false;
        for (int nAttempt = 0; nAttempt < 10 && !bCaught; ++nAttempt) {
            PutStore(strBig);
            // An index that a writer of the store before left (what it holds does not matter
            // here: it describes only that store).
            WriteFileBytes(Store() + ".grams", "the old store's index");
            CFolderWatch watch(StoreFolder(), IN_CREATE);
            CChild child(TV_FIND_BIN, Strings{"target"}, Env(), false);
            ASSERT_TRUE(watch.WaitFor(IsIndexTempName, IN_CREATE));
            child.Stop();
            bCaught = !indexTemps().empty();  // stopped before the rename
            child.Signal(nSignal);
            child.Signal(SIGCONT);
            const CChildResult r = child.Wait();
            EXPECT_EQ(indexTemps(), Strings{});
            EXPECT_EQ(TempFiles(), Strings{});
            if (!bCaught) continue;
            EXPECT_TRUE(r.KilledBy(nSignal)) << r.nStatus << " " << r.strErr;
            EXPECT_NE(r.strErr.find(strKept), std::string::npos) << r.strErr;
            EXPECT_NE(ReadFileBytes(Store()), strBig);  // the pruned store is in place
            EXPECT_EQ(::access((Store() + ".grams").c_str(), F_OK), -1) << "the old store's index is left";
        }
        EXPECT_TRUE(bCaught);
        if (HasFailure()) break;
    }
}

// What a kill -9 leaves in a write is removed by the next save, and nothing else is.
TEST_F(SharedStore, TheNextSaveRemovesWhatAKilledSaveLeft)
{
    MakeTrees(400);
    PutStore(m_strStoreA);
    for (const char* pszName : {"folders.dat.tmp-q1W2e3", "folders.dat.tmp-keep", "notes.txt"})
        WriteFileBytes(StoreFolder() + "/" + pszName, m_strStoreA);
    EXPECT_TRUE(Run({"target"}).Exited(0));
    EXPECT_EQ(TempFiles().size(), 2u);  // reading removes nothing

    // A reload stopped while it writes, then killed.
    std::string strLeft;
    for (int nAttempt = 0; nAttempt < 10 && strLeft.empty(); ++nAttempt) {
        PutStore(m_strStoreA);
        std::string strCreated;
        CFolderWatch watch(StoreFolder(), IN_CREATE);
        CChild child(TV_FIND_BIN, {"--reload", "--root", Path("tree-b")}, Env());
        ASSERT_TRUE(watch.WaitFor(
            [&](const std::string& s) {
                if (!IsTempName(s) || s == "folders.dat.tmp-q1W2e3") return false;
                strCreated = s;
                return true;
            },
            IN_CREATE));
        child.Stop();
        if (::access((StoreFolder() + "/" + strCreated).c_str(), F_OK) == 0) strLeft = strCreated;
        child.Signal(SIGKILL);
        const CChildResult r = child.Wait();
        if (!strLeft.empty()) {
            EXPECT_TRUE(r.KilledBy(SIGKILL)) << r.nStatus;
        }
    }
    ASSERT_FALSE(strLeft.empty());
    EXPECT_EQ(ReadFileBytes(Store()), m_strStoreA);
    Strings expected = {"folders.dat.tmp-keep", strLeft};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TempFiles(), expected);  // the older leftover went with that save

    // The next save removes what the killed one left, and only that.
    EXPECT_TRUE(Run({"--reload", "--root", Path("tree-b")}).Exited(0));
    EXPECT_EQ(FolderNames(StoreFolder()),
              (Strings{"folders.dat", "folders.dat.lock", "folders.dat.tmp-keep", "notes.txt"}));
    EXPECT_EQ(ReadFileBytes(Store()), m_strStoreB);
}

// ---- The search's existence test

// A folder whose path is longer than PATH_MAX is indexed by the walk, found, and never pruned
// while it exists, whether the term is answered from the store or by the pruning search.
TEST_F(SharedStore, FoldersBeyondPathMaxAreFoundAndKept)
{
    Make("tree");
    const std::string strNeedle = test_trees::MakeDeepFolder(Path("tree"));
    ASSERT_GT(strNeedle.size(), 4096u);
    const CChildResult reload = Run({"--reload", "--root", Path("tree")});
    ASSERT_TRUE(reload.Exited(0)) << reload.strErr;
    const Strings entries = Entries(ReadFileBytes(Store()));
    ASSERT_EQ(entries.back(), strNeedle);
    const std::string strTerm = strNeedle.substr(strNeedle.size() - 260);  // across the last separator

    CChildResult r = Run({strTerm});
    EXPECT_TRUE(r.Exited(0)) << r.strErr;
    EXPECT_EQ(r.strOut, strNeedle + "\n");
    EXPECT_EQ(Entries(ReadFileBytes(Store())), entries);

    // A vanished match ahead of it makes the search load, prune and rewrite the store: the deep
    // folder stays.
    Strings withGone = entries;
    withGone.insert(withGone.begin() + 1, strNeedle + "-gone");
    PutStore(StoreBytes(withGone));
    r = Run({strTerm});
    EXPECT_TRUE(r.Exited(0)) << r.strErr;
    EXPECT_EQ(r.strOut, strNeedle + "\n");
    EXPECT_EQ(Entries(ReadFileBytes(Store())), entries);
}

// An entry the system cannot tell about (a symbolic link loop on the way, a name longer than any
// a folder may have) is neither printed nor opened nor removed; the search goes on to the next.
TEST_F(SharedStore, EntriesThatCannotBeTestedAreNeitherTakenNorRemoved)
{
    Make("tree");
    Make("tree/real-match");
    ASSERT_EQ(::symlink("loop", Path("tree/loop").c_str()), 0);
    const std::string strLooped = Path("tree/loop/match-looped");
    const std::string strTooLong = Path("tree/match-" + std::string(300, 'n'));
    const Strings entries = {Path("tree"), strLooped, strTooLong, Path("tree/real-match")};
    struct Case {
        const char* name;
        Strings store;
        Strings args;
        std::string strOut;
        Strings after;
    };
    const Case cases[] = {
        {"answered from the store", entries, {"match"}, Path("tree/real-match") + "\n", entries},
        {"every match", entries, {"--all", "match"}, Path("tree/real-match") + "\n", entries},
        {"by the pruning search",
         Strings{Path("tree"), Path("tree/match-gone"), strLooped, strTooLong, Path("tree/real-match")},
         {"match"},
         Path("tree/real-match") + "\n",
         entries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutStore(StoreBytes(c.store));
        const CChildResult r = Run(c.args);
        EXPECT_TRUE(r.Exited(0)) << r.strErr;
        EXPECT_EQ(r.strOut, c.strOut);
        EXPECT_EQ(Entries(ReadFileBytes(Store())), c.after);
    }
    // Only such entries: not found, and still kept.
    PutStore(StoreBytes(entries));
    const CChildResult r = Run({"looped"});
    EXPECT_TRUE(r.Exited(1));
    EXPECT_EQ(r.strErr, "looped not found.\n");
    EXPECT_EQ(Entries(ReadFileBytes(Store())), entries);
}

}  // namespace
