// The scan worker on temporary trees: the walk order, what the window shows at each step, the
// stop flag's protocol, the store after each way a scan ends, and failures on the worker.
#include <algorithm>
#include <cerrno>
#include <new>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include "kit/exceptions.h"
#include "search/search.h"
#include "worker_fixture.h"

namespace worker_test {
namespace {

using ScanWorker = ScanWorkerTest;

// How deep a folder lies below the root it was reached from.
int Depth(const std::string& strRoot, const std::string& strPath)
{
    return static_cast<int>(std::count(strPath.begin() + static_cast<long>(strRoot.size()), strPath.end(), '/'));
}

TEST_F(ScanWorker, ACompletedScanIndexesEachRootBreadthFirstAndWritesTheStore)
{
    CHold& atRootB = Hold(CScanStep::beforeStopRead, m_strRootB);
    CHold& atSave = Hold(CScanStep::beforeSave);
    StartScan();

    atRootB.reached.Wait();
    m_main.Drain();
    EXPECT_EQ(m_main.Status(), "Scanning " + m_strRootB);
    EXPECT_EQ(m_main.Buttons(), "frS");
    atRootB.release.Open();

    atSave.reached.Wait();
    m_main.Drain();
    EXPECT_EQ(m_main.Status(), "");
    EXPECT_EQ(m_main.Buttons(), "frS");  // still Scanning while the store is written
    EXPECT_FALSE(ReadFile(m_strStore).has_value());
    atSave.release.Open();
    FinishScan();

    EXPECT_EQ(m_main.Drain(), Concat(ScanningLog({m_strRootA, m_strRootB}), EndLog()));
    EXPECT_EQ(m_main.Buttons(), "FRs");

    const Strings walk = FullWalk();
    EXPECT_EQ(Items(g_folderIndex), walk);
    EXPECT_EQ(StoredEntries(), walk);

    // What the walk holds, whatever order the file system lists siblings in: files, symbolic
    // links and names with a leading dot are no folders of the index, and case is kept.
    Strings sorted = walk;
    std::sort(sorted.begin(), sorted.end());
    const std::string a = m_strRootA;
    const std::string b = m_strRootB;
    EXPECT_EQ(sorted, (Strings{a, a + "/one", a + "/one/deep", a + "/one/deep/deeper", a + "/three", a + "/two",
                               a + "/two/sub", b, b + "/Mixed Case", b + "/x", b + "/y", b + "/y/z"}));
    // Each root first, then its folders level by level.
    ASSERT_EQ(walk.size(), 12u);
    EXPECT_EQ(walk[0], a);
    EXPECT_EQ(walk[7], b);
    for (std::size_t i = 1; i < 7; ++i) EXPECT_LE(Depth(a, walk[i - 1]), Depth(a, walk[i])) << walk[i];
    for (std::size_t i = 8; i < 12; ++i) EXPECT_LE(Depth(b, walk[i - 1]), Depth(b, walk[i])) << walk[i];
}

// Where Stop is pressed, counted in folders of the full walk: the stop is seen at the read before
// folder nSeenBefore is taken (the full walk's length: never seen).
enum class CAt { beforeStopRead, afterFolderListed };

struct StopCase {
    const char* pszName;
    CAt at;
    int nFolder;      // index into the full walk; negative counts from the end of the first root
    bool bWithStore;  // a store from an earlier completed scan exists
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.pszName;
}

class StopDuringScan : public ScanWorkerTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopDuringScan, GathersUpToTheStopThenAppendsTheStoreAndWritesNothing)
{
    const StopCase& c = GetParam();
    Strings stored;
    std::optional<std::string> storeBytes;
    std::size_t nLogBefore = 0;
    if (c.bWithStore) {
        RunScan();
        stored = StoredEntries();
        storeBytes = ReadFile(m_strStore);
        nLogBefore = m_main.Drain().size();
    }

    const Strings walk = FullWalk();
    const Strings walkA = BreadthFirst(m_strRootA);
    const int nFolder = c.nFolder < 0 ? static_cast<int>(walkA.size()) + c.nFolder : c.nFolder;
    const int nTaken = c.at == CAt::beforeStopRead ? nFolder : nFolder + 1;
    const bool bCompletes = nTaken == static_cast<int>(walk.size());
    const std::string strRootShown = nTaken < static_cast<int>(walkA.size()) ? m_strRootA : m_strRootB;

    CHold& press = Hold(c.at == CAt::beforeStopRead ? CScanStep::beforeStopRead : CScanStep::afterFolderListed,
                        walk[static_cast<std::size_t>(nFolder)]);
    CHold& atLoad = Hold(CScanStep::beforeLoad);
    if (bCompletes) atLoad.bHit = true;  // never reached
    StartScan();

    press.reached.Wait();
    m_main.Drain();
    EXPECT_EQ(m_main.Status(), "Scanning " + (nFolder < static_cast<int>(walkA.size()) ? m_strRootA : m_strRootB));
    EXPECT_EQ(m_main.Buttons(), "frS");
    m_bStop.request_stop();  // OnStop
    press.release.Open();

    if (!bCompletes) {
        atLoad.reached.Wait();
        m_main.Drain();
        EXPECT_EQ(m_main.Status(), "");
        EXPECT_EQ(m_main.Buttons(), "frS");  // Stop changes no button; the worker does, at its end
        atLoad.release.Open();
    }
    FinishScan();

    const Strings& log = m_main.Drain();
    const Strings scanLog(log.begin() + static_cast<long>(nLogBefore), log.end());
    if (strRootShown == m_strRootA)
        EXPECT_EQ(scanLog, Concat(ScanningLog({m_strRootA}), EndLog()));
    else
        EXPECT_EQ(scanLog, Concat(ScanningLog({m_strRootA, m_strRootB}), EndLog()));
    EXPECT_EQ(m_main.Buttons(), "FRs");
    EXPECT_TRUE(m_bStop.stop_requested());  // stays raised until the next Reload clears it

    if (bCompletes) {
        EXPECT_EQ(Items(g_folderIndex), walk);
        EXPECT_EQ(StoredEntries(), walk);
        return;
    }
    const Strings gathered(walk.begin(), walk.begin() + nTaken);
    EXPECT_EQ(Items(g_folderIndex), BehindStop(gathered, stored));
    EXPECT_EQ(ReadFile(m_strStore), storeBytes);  // unchanged, or still absent
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopDuringScan,
    ::testing::Values(StopCase{"BeforeTheFirstFolderWithoutAStore", CAt::beforeStopRead, 0, false},
                      StopCase{"BeforeTheFirstFolderWithAStore", CAt::beforeStopRead, 0, true},
                      StopCase{"DuringTheFirstScan", CAt::beforeStopRead, 3, false},
                      StopCase{"DuringALaterScan", CAt::beforeStopRead, 3, true},
                      StopCase{"WhileTheFirstRootsLastFolderIsListed", CAt::afterFolderListed, -1, true},
                      StopCase{"DuringTheSecondRoot", CAt::afterFolderListed, 8, true},
                      StopCase{"AfterTheLastFolderOfTheLastRoot", CAt::afterFolderListed, 11, true}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.pszName); });

TEST_F(ScanWorker, StopPressedSeveralTimesActsAsOnce)
{
    RunScan();
    const Strings stored = StoredEntries();
    const std::size_t nLogBefore = m_main.Drain().size();

    Hold(CScanStep::afterFolderListed, m_strRootA).onReach = [this] {
        m_bStop.request_stop();
        m_bStop.request_stop();
    };
    Hold(CScanStep::beforeLoad).onReach = [this] { m_bStop.request_stop(); };
    RunScan();

    const Strings& log = m_main.Drain();
    EXPECT_EQ(Strings(log.begin() + static_cast<long>(nLogBefore), log.end()),
              Concat(ScanningLog({m_strRootA}), EndLog()));
    EXPECT_EQ(Items(g_folderIndex), BehindStop({m_strRootA}, stored));
}

TEST_F(ScanWorker, ReloadAfterAStopDiscardsTheMixedIndexAndWalksEverything)
{
    RunScan();
    Hold(CScanStep::afterFolderListed, m_strRootA).onReach = [this] { m_bStop.request_stop(); };
    RunScan();
    ASSERT_EQ(Items(g_folderIndex), BehindStop({m_strRootA}, FullWalk()));

    m_bStop = std::stop_source();  // OnReload
    const std::size_t nLogBefore = m_main.Drain().size();
    RunScan();

    const Strings& log = m_main.Drain();
    EXPECT_EQ(Strings(log.begin() + static_cast<long>(nLogBefore), log.end()),
              Concat(ScanningLog({m_strRootA, m_strRootB}), EndLog()));
    EXPECT_EQ(Items(g_folderIndex), FullWalk());
    EXPECT_EQ(StoredEntries(), FullWalk());
}

// A stop leaves the gathered folders and the stored ones the walk did not reach, each once, so
// the prune that follows writes a store that holds every folder once (a stop no longer doubles
// the store each time).
TEST_F(ScanWorker, AStopThenAPruneStoresEachFolderOnce)
{
    RunScan();
    const Strings stored = StoredEntries();
    for (int nRound = 0; nRound < 2; ++nRound) {
        SCOPED_TRACE(nRound);
        Hold(CScanStep::afterFolderListed, BreadthFirst(m_strRootA)[1]).onReach = [this] { m_bStop.request_stop(); };
        m_bStop = std::stop_source();
        RunScan();
        m_holds.clear();
        // A folder of the second root vanishes; Find prunes it and saves.
        const std::string strGone = StoredEntries()[stored.size() - 1 - static_cast<std::size_t>(nRound)];
        std::filesystem::remove_all(strGone);
        std::exception_ptr saveFailure;
        SearchAndSaveIndex([&] { return FindFolder(strGone).nRemoved; }, saveFailure);
        EXPECT_FALSE(saveFailure);
        const Strings after = StoredEntries();
        EXPECT_EQ(std::set<std::string>(after.begin(), after.end()).size(), after.size());
        EXPECT_EQ(after.size(), stored.size() - 1 - static_cast<std::size_t>(nRound));
        EXPECT_EQ(Items(g_folderIndex), after);
    }
}

// The scan returns to its caller by either end, the stop path too, on any thread (here the
// test's own, which is no worker): nothing is thrown out of it to end the thread.
TEST_F(ScanWorker, BothEndsReturnToTheCallerOnAnyThread)
{
    RunScan();
    const Strings walk = FullWalk();
    const std::optional<std::string> storeBytes = ReadFile(m_strStore);

    m_bStop.request_stop();  // before the first folder is taken
    EXPECT_NO_THROW(ScanAllDrives(m_bStop.get_token(), nullptr, m_options));
    EXPECT_EQ(Items(g_folderIndex), walk);  // nothing gathered; the store's entries behind it
    EXPECT_EQ(ReadFile(m_strStore), storeBytes);

    m_bStop = std::stop_source();  // OnReload
    EXPECT_NO_THROW(ScanAllDrives(m_bStop.get_token(), nullptr, m_options));
    EXPECT_EQ(Items(g_folderIndex), walk);
    EXPECT_EQ(StoredEntries(), walk);
}

// A stop requested on another thread at the moment a completed scan returns (the window's Stop
// or Exit pressed as the scan ends): the worker ends all the same, each time. The scan registers
// nothing on its stop token, so its return never waits for a request under way on another thread.
TEST_F(ScanWorker, AStopRequestedAsTheScanReturnsLetsTheWorkerEnd)
{
    // The view's last call comes just before the scan returns: it lets the other thread request.
    class CEndView : public CScanView {
    public:
        explicit CEndView(CGate& ended) : m_ended(ended) {}
        void SetStatusText(std::string_view) override {}
        void EnableIdleButtons() override { m_ended.Open(); }
        void ReportScanFailure(std::string_view) override {}

    private:
        CGate& m_ended;
    };
    for (int nRound = 0; nRound < 20; ++nRound) {
        SCOPED_TRACE(nRound);
        m_bStop = std::stop_source();
        CGate ended;
        std::thread requester([&ended, stop = m_bStop]() mutable {
            ended.Wait();
            stop.request_stop();
        });
        StartWorkerThread([this, &ended, token = m_bStop.get_token()](std::stop_token) {
            CEndView view(ended);
            ScanAllDrives(token, &view, m_options);
        });
        // The worker's end is the event: a worker held in its return never counts as ended.
        EXPECT_EQ(AfxWaitForWorkers(kForever), CWorkerWait::allEnded);
        requester.join();
        EXPECT_EQ(StoredEntries(), FullWalk());
    }
}

// A stop is seen by the walk as soon as it is requested, even while the requesting thread is
// still busy with it (here in a callback of its own registered on the same source, which runs
// first): the scan's stop never waits for another thread to run anything for it.
TEST_F(ScanWorker, AStopIsSeenWhileTheRequestingThreadIsStillAtIt)
{
    RunScan();
    const Strings stored = StoredEntries();
    const std::size_t nLogBefore = m_main.Drain().size();
    CHold& atFirst = Hold(CScanStep::afterFolderListed, m_strRootA);
    StartScan();
    atFirst.reached.Wait();

    CGate inCallback;
    CGate releaseCallback;
    const std::stop_callback busy(m_bStop.get_token(), [&] {
        inCallback.Open();
        releaseCallback.Wait();
    });
    std::thread requester([this] { m_bStop.request_stop(); });
    inCallback.Wait();
    atFirst.release.Open();
    // The worker's end is the event: the walk stops before its next folder.
    EXPECT_EQ(AfxWaitForWorkers(kForever), CWorkerWait::allEnded);
    releaseCallback.Open();
    requester.join();
    const Strings& log = m_main.Drain();
    EXPECT_EQ(Strings(log.begin() + static_cast<long>(nLogBefore), log.end()),
              Concat(ScanningLog({m_strRootA}), EndLog()));
    EXPECT_EQ(Items(g_folderIndex), BehindStop({m_strRootA}, stored));
}

TEST_F(ScanWorker, WithoutAQualifyingRootTheStoreIsRewrittenEmptyEvenWithStopPressed)
{
    RunScan();
    ASSERT_GT(StoredEntries().size(), 0u);
    UseRoots({});
    const std::size_t nLogBefore = m_main.Drain().size();
    m_bStop.request_stop();  // no folder is taken, so the flag is never read
    RunScan();

    const Strings& log = m_main.Drain();
    EXPECT_EQ(Strings(log.begin() + static_cast<long>(nLogBefore), log.end()), EndLog());
    EXPECT_EQ(g_folderIndex.GetCount(), 0);
    EXPECT_EQ(ReadFile(m_strStore), std::string("\0\0", 2));
}

TEST_F(ScanWorker, ARootThatCannotBeListedIsStillIndexed)
{
    std::filesystem::remove_all(m_strRootA);
    RunScan();
    EXPECT_EQ(Items(g_folderIndex), Concat({m_strRootA}, BreadthFirst(m_strRootB)));
    EXPECT_EQ(m_main.Drain(), Concat(ScanningLog({m_strRootA, m_strRootB}), EndLog()));
}

// Failures on the worker: the window always returns to Idle with an empty status line, the user
// is told once, after that, and what was in memory stays.

struct SaveFault {
    const char* pszName;
    CFaultCall call;
    int nErrno;
    const char* pszBefore;  // the message around the store's path
    const char* pszAfter;
};

class FailingSave : public ScanWorkerTest, public ::testing::WithParamInterface<SaveFault> {};

TEST_P(FailingSave, KeepsTheNewIndexInMemoryAndTheOldStoreWhole)
{
    const SaveFault& f = GetParam();
    RunScan();
    const Strings stored = StoredEntries();
    const auto storeBytes = ReadFile(m_strStore);
    std::filesystem::create_directories(m_strRootB + "/new");
    const std::size_t nLogBefore = m_main.Drain().size();

    SetFault(f.call, 1, f.nErrno);
    RunScan();
    ClearFaults();

    const Strings& log = m_main.Drain();
    EXPECT_EQ(Strings(log.begin() + static_cast<long>(nLogBefore), log.end()),
              Concat(Concat(ScanningLog({m_strRootA, m_strRootB}), EndLog()),
                     {"failure \"" + std::string(f.pszBefore) + m_strStore + f.pszAfter + "\""}));
    EXPECT_EQ(m_main.Status(), "");
    EXPECT_EQ(m_main.Buttons(), "FRs");
    EXPECT_EQ(Items(g_folderIndex), FullWalk());
    EXPECT_EQ(ReadFile(m_strStore), storeBytes);
    EXPECT_EQ(StoredEntries(), stored);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailingSave,
    ::testing::Values(SaveFault{"DiskFull", CFaultCall::write, ENOSPC, "Disk full while accessing ", "."},
                      SaveFault{"RenameFails", CFaultCall::rename, EIO,
                                "A hardware I/O error was reported while accessing ", "."}),
    [](const ::testing::TestParamInfo<SaveFault>& info) { return std::string(info.param.pszName); });

TEST_F(ScanWorker, AStoreThatCannotBeWrittenAtAllIsReported)
{
    // The store's folder cannot exist: a file is in its way.
    std::filesystem::remove_all(m_base / "state");
    WriteFile((m_base / "state").string(), "in the way");
    RunScan();

    const Strings& log = m_main.Drain();
    ASSERT_EQ(log.size(), ScanningLog({m_strRootA, m_strRootB}).size() + EndLog().size() + 1);
    EXPECT_EQ(log.back().rfind("failure \"", 0), 0u) << log.back();
    EXPECT_NE(log.back().find(m_strStore), std::string::npos) << log.back();
    EXPECT_EQ(m_main.Buttons(), "FRs");
    EXPECT_EQ(Items(g_folderIndex), FullWalk());
}

struct LoadFault {
    const char* pszName;
    bool bTruncate;  // the store loses its last byte
    int nReadErrno;  // else the first read fails with this
    const char* pszBefore;
    const char* pszAfter;
};

class FailingLoadAfterStop : public ScanWorkerTest, public ::testing::WithParamInterface<LoadFault> {};

TEST_P(FailingLoadAfterStop, KeepsTheGatheredFoldersAndWhatWasRead)
{
    const LoadFault& f = GetParam();
    RunScan();
    Strings stored = StoredEntries();
    if (f.bTruncate) {
        std::string bytes = *ReadFile(m_strStore);
        bytes.pop_back();
        WriteFile(m_strStore, bytes);
        stored.pop_back();  // the entry cut by the end is not appended
    } else {
        stored.clear();
    }
    const auto storeBytes = ReadFile(m_strStore);
    const std::size_t nLogBefore = m_main.Drain().size();
    const Strings walk = FullWalk();

    Hold(CScanStep::beforeStopRead, walk[2]).onReach = [this] { m_bStop.request_stop(); };
    if (!f.bTruncate) SetFault(CFaultCall::read, 1, f.nReadErrno);
    RunScan();
    ClearFaults();

    const Strings& log = m_main.Drain();
    EXPECT_EQ(Strings(log.begin() + static_cast<long>(nLogBefore), log.end()),
              Concat(Concat(ScanningLog({m_strRootA}), EndLog()),
                     {"failure \"" + std::string(f.pszBefore) + m_strStore + f.pszAfter + "\""}));
    EXPECT_EQ(m_main.Buttons(), "FRs");
    EXPECT_EQ(Items(g_folderIndex), BehindStop({walk[0], walk[1]}, stored));
    EXPECT_EQ(ReadFile(m_strStore), storeBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailingLoadAfterStop,
    ::testing::Values(LoadFault{"DamagedStore", true, 0, "An attempt was made to access ", " past its end."},
                      LoadFault{"ReadFails", false, EIO, "A hardware I/O error was reported while accessing ", "."}),
    [](const ::testing::TestParamInfo<LoadFault>& info) { return std::string(info.param.pszName); });

// A failure in the middle of the walk, whatever was thrown.
struct WalkFault {
    const char* pszName;
    void (*pfnThrow)();
    const char* pszShown;  // the failure's text in the window
};

class FailingWalk : public ScanWorkerTest, public ::testing::WithParamInterface<WalkFault> {};

TEST_P(FailingWalk, EndsTheScanAsAStopWould)
{
    const WalkFault& f = GetParam();
    RunScan();
    const Strings stored = StoredEntries();
    const auto storeBytes = ReadFile(m_strStore);
    const std::size_t nLogBefore = m_main.Drain().size();
    const Strings walk = FullWalk();

    Hold(CScanStep::afterFolderListed, walk[1]).onReach = f.pfnThrow;
    RunScan();

    const Strings& log = m_main.Drain();
    EXPECT_EQ(Strings(log.begin() + static_cast<long>(nLogBefore), log.end()),
              Concat(Concat(ScanningLog({m_strRootA}), EndLog()), {"failure \"" + std::string(f.pszShown) + "\""}));
    EXPECT_EQ(m_main.Buttons(), "FRs");
    // The store, which holds the last complete walk, is not replaced by a partial one.
    EXPECT_EQ(Items(g_folderIndex), BehindStop({walk[0], walk[1]}, stored));
    EXPECT_EQ(ReadFile(m_strStore), storeBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailingWalk,
    ::testing::Values(WalkFault{"MemoryExhausted", [] { throw std::bad_alloc(); }, "Out of memory."},
                      WalkFault{"AnExceptionNotOfTheToolkit", [] { throw std::runtime_error("not the toolkit's"); },
                                "Internal application error."}),
    [](const ::testing::TestParamInfo<WalkFault>& info) { return std::string(info.param.pszName); });

TEST_F(ScanWorker, MemoryExhaustedWhileSavingKeepsTheNewIndex)
{
    RunScan();
    const auto storeBytes = ReadFile(m_strStore);
    std::filesystem::create_directories(m_strRootA + "/new");
    const std::size_t nLogBefore = m_main.Drain().size();

    Hold(CScanStep::beforeSave).onReach = [] { throw std::bad_alloc(); };
    RunScan();

    const Strings& log = m_main.Drain();
    EXPECT_EQ(Strings(log.begin() + static_cast<long>(nLogBefore), log.end()),
              Concat(Concat(ScanningLog({m_strRootA, m_strRootB}), EndLog()), {"failure \"Out of memory.\""}));
    EXPECT_EQ(Items(g_folderIndex), FullWalk());
    EXPECT_EQ(ReadFile(m_strStore), storeBytes);
}

TEST_F(ScanWorker, AFailureAlreadyShownIsNotShownAgain)
{
    Hold(CScanStep::beforeSave).onReach = [] { throw CUserException(); };
    RunScan();
    EXPECT_EQ(m_main.Drain(), Concat(ScanningLog({m_strRootA, m_strRootB}), EndLog()));
}

// Ending the application during a scan. The window closes at once (its poster drops what the
// worker still posts); the dialog, with the stop flag, lives until the workers are dealt with.

TEST_F(ScanWorker, ExitBetweenFoldersLetsTheWorkerEndWithoutWriting)
{
    RunScan();
    const auto storeBytes = ReadFile(m_strStore);
    const std::size_t nLogBefore = m_main.Drain().size();
    const Strings walk = FullWalk();

    CHold& busy = Hold(CScanStep::afterFolderListed, walk[1]);
    StartScan();
    busy.reached.Wait();
    m_bStop.request_stop();  // OnCancel
    m_main.Close();          // the window is gone
    busy.release.Open();
    EXPECT_EQ(AfxWaitForWorkers(kForever), CWorkerWait::allEnded);

    EXPECT_EQ(m_main.Drain().size(), nLogBefore);
    EXPECT_EQ(ReadFile(m_strStore), storeBytes);
    FinishScan();
}

// The child processes of the death tests: each runs a scan, ends the application while the
// worker is at a chosen step, and must leave the process with exit code 0.
[[noreturn]] void ExitWhileListing(ScanWorkerTest& t, std::stop_source& bStop, CFakeMain& main)
{
    CHold& busy = t.Hold(CScanStep::afterFolderListed, t.m_strRootA);
    t.StartScan();
    busy.reached.Wait();  // the worker now lists a folder that never ends
    bStop.request_stop();
    main.Close();
    AfxEndWorkersForExit(50ms);
    std::fputs("AfxEndWorkersForExit returned while the worker ran\n", stderr);
    std::_Exit(3);
}

CGate* g_pWriteGate = nullptr;
void OpenWriteGate()
{
    g_pWriteGate->Open();
}

[[noreturn]] void ExitWhileWriting(ScanWorkerTest& t, std::stop_source& bStop, CFakeMain& main)
{
    CHold& writing = t.Hold(CScanStep::beforeSave);
    g_pWriteGate = &writing.release;
    t.StartScan();
    writing.reached.Wait();
    bStop.request_stop();  // too late: the last folder was taken
    main.Close();
    AfxEndWorkersForExit(0ms, OpenWriteGate);  // the hook lets the write go on once the time is up
    std::_Exit(0);  // the worker may have ended after its write, or have been cut off after it
}

using ScanWorkerDeathTest = ScanWorkerTest;

TEST_F(ScanWorkerDeathTest, ExitDuringAHugeListingEndsTheProcessAndWritesNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RunScan();
    const Strings before = StoredEntries();
    std::filesystem::create_directories(m_strRootB + "/new");
    EXPECT_EXIT(ExitWhileListing(*this, m_bStop, m_main), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(StoredEntries(), before);
}

TEST_F(ScanWorkerDeathTest, ExitWhileTheStoreIsWrittenWaitsForTheWrite)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RunScan();
    std::filesystem::create_directories(m_strRootB + "/new");
    EXPECT_EXIT(ExitWhileWriting(*this, m_bStop, m_main), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(StoredEntries(), FullWalk());  // the new walk, whole
}

}  // namespace
}  // namespace worker_test
