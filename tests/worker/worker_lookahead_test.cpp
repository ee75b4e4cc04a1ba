// The scan worker with folders listed ahead on a pool of threads: on generated trees its index
// and store are byte for byte those of the one-thread walk; a stop still leaves a prefix of that
// walk followed by the store; the lookahead stays within its bounds; and neither the stop nor the
// application's end waits for a listing ahead.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "../common/remove_tree.h"
#include "kit/helper_thread.h"
#include "worker_fixture.h"

namespace worker_test {
namespace {

namespace fs = std::filesystem;

// How the pool is set up for a run: 0 threads is the one-thread walk.
struct PoolSetup {
    const char* pszName;
    int nThreads;          // -1: as many as the machine suggests
    std::size_t nFolders;  // 0: the default limits
    std::size_t nBytes;
};

constexpr PoolSetup kOneThread{"the one-thread walk", 0, 0, 0};

// With fewer threads than processors the worker watches a listing under way for a moment before
// it sleeps until the listing is done; with more, it sleeps at once. Both are among these.
std::vector<PoolSetup> Pools()
{
    const int nMore = static_cast<int>(GetUsableProcessorCount()) + 2;
    return {
        {"as the machine suggests", -1, 0, 0},
        {"one thread ahead", 1, 0, 0},
        {"three threads, two folders ahead", 3, 2, 0},
        {"four threads, a few paths' bytes ahead", 4, 0, 300},
        {"more threads than processors", nMore, 0, 0},
        {"more threads than processors, five folders ahead", nMore, 5, 0},
    };
}

void RemoveTree(const fs::path& root)
{
    test_trees::RemoveTree(root.string());
}

// nFanout folders in each folder, nDepth levels below dir, and a file in each folder.
void MakeTree(const fs::path& dir, int nFanout, int nDepth)
{
    fs::create_directories(dir);
    WriteFile((dir / "notes.txt").string(), "x");
    if (nDepth == 0) return;
    for (int i = 0; i < nFanout; ++i) MakeTree(dir / ("d" + std::to_string(i)), nFanout, nDepth - 1);
}

// A chain of nLevels folders with long names below dir, each level with a leaf beside the next,
// deeper in the end than PATH_MAX allows a path to be.
void MakeChain(const fs::path& dir, int nLevels)
{
    fs::create_directories(dir);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < nLevels; ++i) {
        char szName[64];
        std::snprintf(szName, sizeof szName, "level_%03d_of_a_chain_deeper_than_paths_go", i);
        ASSERT_EQ(mkdirat(fd, "leaf", 0755), 0);
        ASSERT_EQ(mkdirat(fd, szName, 0755), 0);
        const int fdNext = openat(fd, szName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = fdNext;
        ASSERT_GE(fd, 0);
    }
    close(fd);
}

// The calling thread's power as root to pass over permissions, which the threads it starts
// inherit; dropped while this lives, so that a folder without permissions really cannot be
// listed by the worker and its pool.
class CNoPermissionOverride {
public:
    CNoPermissionOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_bLowered = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~CNoPermissionOverride()
    {
        if (m_bLowered) syscall(SYS_capset, &m_header, m_saved);
    }
    CNoPermissionOverride(const CNoPermissionOverride&) = delete;
    CNoPermissionOverride& operator=(const CNoPermissionOverride&) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_bLowered = false;
};

class ListingAhead : public ScanWorkerTest {
public:
    void SetUp() override
    {
        ScanWorkerTest::SetUp();
        m_trees = m_base / "trees";
    }

    void TearDown() override
    {
        // No worker may still walk the trees when they go.
        ReleaseAll();
        EXPECT_EQ(AfxWaitForWorkers(kForever), CWorkerWait::allEnded);
        RemoveTree(m_trees);
        ScanWorkerTest::TearDown();
    }

    void UsePool(const PoolSetup& s) { m_options.walk.lookahead = {s.nThreads, s.nFolders, s.nBytes}; }
    void SetListingHook(CListingHook hook) { m_options.walk.onListing = std::move(hook); }

    std::string T(const std::string& strRelative) const { return (m_trees / strRelative).string(); }

    // A scan of the one-thread walk over a tree of 6 folders in each of 3 levels, the only root.
    struct CEarlier {
        Strings walk;                      // its index
        std::optional<std::string> store;  // the store it wrote
        std::size_t nLogBefore;            // the window's log so far
    };
    CEarlier ScanTheTree()
    {
        MakeTree(T("tree"), 6, 3);
        UseRoots({T("tree")});
        CEarlier earlier;
        earlier.walk = Scan(kOneThread).index;
        earlier.store = ReadFile(m_strStore);
        earlier.nLogBefore = m_main.Drain().size();
        return earlier;
    }

    struct Result {
        Strings index;
        std::optional<std::string> store;
    };

    // A completed scan with the pool set up so.
    Result Scan(const PoolSetup& setup)
    {
        UsePool(setup);
        RunScan();
        UsePool({"default", -1, 0, 0});
        m_main.Drain();
        return {Items(g_folderIndex), ReadFile(m_strStore)};
    }

    // The one-thread walk, then every pool setup: the same index and the same store bytes.
    // prepare runs before each scan (to rebuild what a scan changes), with the setup to come.
    Result ExpectSameAsOneThread(const std::function<void(const PoolSetup&)>& prepare = {})
    {
        if (prepare) prepare(kOneThread);
        const Result one = Scan(kOneThread);
        EXPECT_TRUE(one.store.has_value());
        for (const PoolSetup& setup : Pools()) {
            if (prepare) prepare(setup);
            const Result parallel = Scan(setup);
            EXPECT_EQ(parallel.index, one.index) << setup.pszName;
            EXPECT_EQ(parallel.store, one.store) << setup.pszName;
        }
        return one;
    }

    fs::path m_trees;
};

bool Contains(const Strings& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

bool AnyBelow(const Strings& v, const std::string& strFolder)
{
    return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(strFolder + "/", 0) == 0; });
}

TEST_F(ListingAhead, WideDeepAndBushyTreesGiveTheOneThreadIndexAndStore)
{
    // Wide: one level of many leaves, and a few folders with children among them.
    for (int i = 0; i < 900; ++i) fs::create_directories(T("wide/leaf" + std::to_string(i)));
    for (int i = 0; i < 30; ++i) MakeTree(T("wide/bush" + std::to_string(i)), 6, 1);
    MakeChain(T("deep"), 110);
    MakeTree(T("bushy"), 5, 4);
    UseRoots({T("bushy"), T("deep"), T("wide")});

    const Result one = ExpectSameAsOneThread();
    ASSERT_EQ(one.index.size(), 781u + (1 + 2 * 110) + (1 + 900 + 30 * 7));
    EXPECT_EQ(Strings(one.index.begin(), one.index.begin() + 781), BreadthFirst(T("bushy")));
    EXPECT_EQ(Strings(one.index.end() - 1111, one.index.end()), BreadthFirst(T("wide")));
    EXPECT_GT(std::max_element(one.index.begin(), one.index.end(),
                               [](const std::string& a, const std::string& b) { return a.size() < b.size(); })
                  ->size(),
              static_cast<std::size_t>(PATH_MAX));
}

TEST_F(ListingAhead, MountPointsInsideTheWalkAreIndexedButNotListed)
{
    MakeTree(T("root"), 4, 2);
    for (const char* psz : {"proc", "tmp", "net", "d1/inner"}) MakeTree(T(std::string("root/") + psz), 3, 2);
    // root and root/d1/inner are fixed disks and root/net a network mount, each a root of its
    // own; /proc and the tmpfs are no roots; all four are mount points inside root's walk.
    SetVolumeTableForTesting("20 1 0:21 / " + T("root/proc") + " rw - proc proc rw\n" + "21 1 8:16 / " + T("root") +
                                 " rw - ext4 /dev/sdb rw\n" + "22 21 8:32 / " + T("root/d1/inner") +
                                 " rw - ext4 /dev/sdc rw\n" + "23 21 0:40 / " + T("root/net") +
                                 " rw - nfs4 server:/export rw\n" + "24 21 0:30 / " + T("root/tmp") +
                                 " rw - tmpfs tmpfs rw\n",
                             [](dev_t, const std::string&) { return false; });

    const Result one = ExpectSameAsOneThread();
    for (const char* psz : {"proc", "tmp", "net", "d1/inner"}) {
        const std::string strMount = T(std::string("root/") + psz);
        EXPECT_TRUE(Contains(one.index, strMount)) << strMount;
    }
    // The walk of root ends at its own filesystem's edge; the other roots follow, each whole.
    const Strings rootWalk(one.index.begin(), one.index.begin() + 1 + 7 + 17);
    EXPECT_FALSE(AnyBelow(rootWalk, T("root/proc")));
    EXPECT_FALSE(AnyBelow(rootWalk, T("root/tmp")));
    EXPECT_FALSE(AnyBelow(rootWalk, T("root/net")));
    EXPECT_FALSE(AnyBelow(rootWalk, T("root/d1/inner")));
    EXPECT_EQ(Strings(one.index.begin() + static_cast<long>(rootWalk.size()), one.index.end()),
              Concat(BreadthFirst(T("root/d1/inner")), BreadthFirst(T("root/net"))));
}

TEST_F(ListingAhead, NamesWithAnyBytesKeepTheirSpelling)
{
    const Strings names{"line\nbreak",         "\xff\xfe not utf-8 \xe9",
                        "tab\there",           " leading space",
                        "back\\slash",         "quote\"d",
                        std::string(255, 'n'), "\xe2\x80\x8b zero width",
                        "Mixed Case"};
    for (const std::string& a : names)
        for (const std::string& b : names) fs::create_directories(m_trees / "odd" / a / b);
    fs::create_directories(T("odd/.hidden/inside"));
    fs::create_directory_symlink(T("odd/Mixed Case"), T("odd/link"));
    WriteFile(T("odd/a file"), "not a folder");
    UseRoots({T("odd")});

    const Result one = ExpectSameAsOneThread();
    EXPECT_EQ(one.index, BreadthFirst(T("odd")));
    EXPECT_EQ(one.index.size(), 1 + names.size() + names.size() * names.size());
}

TEST_F(ListingAhead, FoldersThatCannotBeListedAreIndexedWithoutTheirContents)
{
    MakeTree(T("locks"), 4, 3);
    for (const char* psz : {"locks/d0", "locks/d2/d1", "locks/d3/d3/d0"}) ASSERT_EQ(chmod(T(psz).c_str(), 0), 0);
    UseRoots({T("locks")});

    CNoPermissionOverride lowered;  // the worker and its pool inherit it
    if (DIR* pDir = opendir(T("locks/d0").c_str())) {
        closedir(pDir);
        GTEST_SKIP() << "this process may list folders whatever their permissions";
    }
    const Result one = ExpectSameAsOneThread();
    for (const char* psz : {"locks/d0", "locks/d2/d1", "locks/d3/d3/d0"}) {
        EXPECT_TRUE(Contains(one.index, T(psz))) << psz;
        EXPECT_FALSE(AnyBelow(one.index, T(psz))) << psz;
    }
    EXPECT_EQ(one.index.size(), 85u - 20 - 4);
}

TEST_F(ListingAhead, AFolderThatVanishesJustBeforeItIsListedAddsNothing)
{
    // The folders vanish at the same point of the walk on every run: for the one-thread walk just
    // before the worker takes them, with a pool just before whichever thread lists them does.
    // Each holds subfolders: a folder known to hold none is not listed at all.
    const Strings vanishing{T("tree/d1"), T("tree/d2/d0"), T("tree/d3/d3")};
    std::atomic<int> nVanished{0};
    std::mutex mutex;
    std::set<std::string> gone;
    const Result one = ExpectSameAsOneThread([&](const PoolSetup& setup) {
        RemoveTree(T("tree"));
        MakeTree(T("tree"), 4, 3);
        UseRoots({T("tree")});
        nVanished = 0;
        gone.clear();
        if (setup.nThreads == 0) {
            for (const std::string& strFolder : vanishing)
                Hold(CScanStep::beforeStopRead, strFolder).onReach = [strFolder, &nVanished] {
                    fs::remove_all(strFolder);
                    ++nVanished;
                };
        } else {
            // Whichever thread lists the folder makes it vanish first.
            SetListingHook([vanishing, &nVanished, &mutex, &gone](std::string_view strFolder, bool) {
                if (std::find(vanishing.begin(), vanishing.end(), std::string(strFolder)) == vanishing.end()) return;
                std::lock_guard<std::mutex> lock(mutex);
                if (!gone.insert(std::string(strFolder)).second) return;
                fs::remove_all(std::string(strFolder));
                ++nVanished;
            });
        }
    });
    SetListingHook({});
    EXPECT_EQ(nVanished.load(), 3);
    for (const std::string& strFolder : vanishing) {
        EXPECT_TRUE(Contains(one.index, strFolder)) << strFolder;
        EXPECT_FALSE(AnyBelow(one.index, strFolder)) << strFolder;
    }
    EXPECT_EQ(one.index.size(), 85u - 20 - 4 - 4);
}

TEST_F(ListingAhead, AListingAheadThatFailsIsListedByTheWorker)
{
    MakeTree(T("tree"), 5, 3);
    UseRoots({T("tree")});
    std::atomic<int> nFailed{0};
    SetListingHook([&nFailed](std::string_view strFolder, bool bAhead) {
        if (bAhead && std::hash<std::string>()(std::string(strFolder)) % 3 == 0) {
            ++nFailed;
            throw std::bad_alloc();
        }
    });
    const Result one = ExpectSameAsOneThread();
    EXPECT_GT(nFailed.load(), 0);
    EXPECT_EQ(one.index, BreadthFirst(T("tree")));
}

// A listing ahead that is slow to come (a server taking its time) is waited for, never made a
// second time by the worker, with a processor to spare for it or not.
TEST_F(ListingAhead, ASlowListingAheadIsWaitedForAndNotMadeAgain)
{
    MakeTree(T("tree"), 6, 3);
    UseRoots({T("tree")});
    const Result one = Scan(kOneThread);
    const std::string strSlow = one.index[30];

    // Few folders ahead, so that the slow folder's slot comes round again while it is listed.
    // With so few, a pool thread that loses its processor can leave the worker to go on alone
    // until nothing is queued; the folder is then not the pool's when the worker gets to it,
    // and the scan is made again until it is.
    UsePool({"one thread, eight folders ahead", 1, 8, 0});
    bool bQueued = false;
    for (int nTry = 0; nTry < 20 && !bQueued; ++nTry) {
        std::atomic<int> nAhead{0}, nByWorker{0};
        CGate heldAhead;
        SetListingHook([&](std::string_view strFolder, bool bAhead) {
            if (std::string(strFolder) != strSlow) return;
            ++(bAhead ? nAhead : nByWorker);
            if (!bAhead) return;
            heldAhead.Open();
            std::this_thread::sleep_for(300ms);  // the server's answer takes this long
        });
        // Held before it is taken, the worker leaves the pool free to begin the folder's listing
        // ahead if the folder is the pool's; one that is not is never begun there, and the scan is
        // made again.
        Hold(CScanStep::beforeStopRead, strSlow).onReach = [&] { bQueued = heldAhead.WaitFor(2s); };
        RunScan();
        SetListingHook({});
        if (bQueued) {
            EXPECT_EQ(nAhead.load(), 1);
            EXPECT_EQ(nByWorker.load(), 0) << "listed again while its listing ahead was under way";
        }
        EXPECT_EQ(Items(g_folderIndex), one.index);
        EXPECT_EQ(ReadFile(m_strStore), one.store);
    }
    EXPECT_TRUE(bQueued) << "the folder's listing never began ahead when the worker got to it";
}

TEST_F(ListingAhead, AnExceptionNotOfTheToolkitInAListingAheadEndsTheScanAsAFailureDoes)
{
    const CEarlier earlier = ScanTheTree();
    const Strings& walk = earlier.walk;
    const auto& storeBytes = earlier.store;
    const std::size_t nLogBefore = earlier.nLogBefore;

    // The pool claims the first folder queued behind the root first; the worker is held until
    // the pool's one thread is done with that listing (it has begun the next).
    UsePool({"one thread", 1, 0, 0});
    std::atomic<bool> bRaised{false};
    CGate movedOn;
    SetListingHook([&](std::string_view strFolder, bool bAhead) {
        if (!bAhead) return;
        if (std::string(strFolder) == walk[1]) {
            bRaised = true;
            throw std::runtime_error("not the toolkit's");
        }
        if (bRaised) movedOn.Open();
    });
    Hold(CScanStep::beforeStopRead, walk[1]).onReach = [&] { EXPECT_TRUE(movedOn.WaitFor(kForever)); };
    RunScan();

    const Strings& log = m_main.Drain();
    EXPECT_EQ(Strings(log.begin() + static_cast<long>(nLogBefore), log.end()),
              Concat(Concat(ScanningLog({T("tree")}), EndLog()), {"failure \"Internal application error.\""}));
    EXPECT_EQ(m_main.Buttons(), "FRs");
    EXPECT_EQ(Items(g_folderIndex), BehindStop({walk[0], walk[1]}, walk));
    EXPECT_EQ(ReadFile(m_strStore), storeBytes);
}

// A listing ahead that hangs (a server that stopped answering) holds the worker, which never
// lists the folder itself; Stop ends the scan at once all the same: the window is back in Idle,
// the store untouched, and only the worker's very end waits for the hung thread.
TEST_F(ListingAhead, StopEndsAScanHeldByAHungListingAhead)
{
    MakeTree(T("tree"), 6, 3);
    UseRoots({T("tree")});
    const Strings walk = Scan(kOneThread).index;
    const std::optional<std::string> storeBytes = ReadFile(m_strStore);
    fs::create_directories(T("tree/new"));
    const Strings newWalk = BreadthFirst(T("tree"));
    const std::size_t nLogBefore = m_main.Drain().size();

    UsePool({"one thread", 1, 0, 0});
    CGate hung;
    CGate unhang;
    std::atomic<int> nByWorker{0};
    SetListingHook([&](std::string_view strFolder, bool bAhead) {
        if (std::string(strFolder) != newWalk[1]) return;
        if (!bAhead) {
            ++nByWorker;
            return;
        }
        hung.Open();
        unhang.Wait();
    });
    // The pool claims the first folder behind the root first.
    Hold(CScanStep::beforeStopRead, newWalk[1]).onReach = [&] { EXPECT_TRUE(hung.WaitFor(kForever)); };
    StartScan();
    ASSERT_TRUE(hung.WaitFor(kForever));
    m_bStop.request_stop();

    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (m_main.Drain(), m_main.Buttons() != "FRs" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(m_main.Buttons(), "FRs");
    EXPECT_FALSE(unhang.IsOpen());
    EXPECT_EQ(ReadFile(m_strStore), storeBytes);
    unhang.Open();
    FinishScan();
    m_bStop = std::stop_source();

    EXPECT_EQ(nByWorker.load(), 0);
    const Strings& log = m_main.Drain();
    EXPECT_EQ(Strings(log.begin() + static_cast<long>(nLogBefore), log.end()),
              Concat(ScanningLog({T("tree")}), EndLog()));
    // Stopped before the folder was taken, or while its listing was waited for.
    const Strings index = Items(g_folderIndex);
    EXPECT_TRUE(index == BehindStop({newWalk[0]}, walk) || index == BehindStop({newWalk[0], newWalk[1]}, walk));
}

// How far ahead of the folder being taken the pool lists, by folders and by bytes.
struct Bound {
    const char* pszName;
    std::size_t nFolders;
    std::size_t nPathsOfBytes;  // the byte limit in paths of the tree's shortest length; 0: none
};

void PrintTo(const Bound& b, std::ostream* os)
{
    *os << b.pszName;
}

class LookaheadBound : public ListingAhead, public ::testing::WithParamInterface<Bound> {};

TEST_P(LookaheadBound, NoFolderIsListedFurtherAheadThanTheLimits)
{
    const Bound& b = GetParam();
    MakeTree(T("tree"), 6, 3);
    UseRoots({T("tree")});
    const Strings walk = Scan(kOneThread).index;
    std::unordered_map<std::string, long> place;
    std::size_t nShortest = SIZE_MAX;
    for (std::size_t i = 0; i < walk.size(); ++i) {
        place[walk[i]] = static_cast<long>(i);
        nShortest = std::min(nShortest, walk[i].size());
    }
    // Room for n paths of the shortest length, and so for at most n.
    const std::size_t nBytes = b.nPathsOfBytes * nShortest;
    const long nBound = static_cast<long>(b.nPathsOfBytes != 0 ? std::min(b.nFolders, b.nPathsOfBytes) : b.nFolders);

    std::atomic<long> nTaking{0};
    std::atomic<long> nFurthest{0};
    std::atomic<int> nAhead{0};
    CGate poolAtWork;
    SetListingHook([&](std::string_view strFolder, bool bAhead) {
        if (!bAhead) return;
        ++nAhead;
        poolAtWork.Open();
        const long nBeyond = place.at(std::string(strFolder)) - nTaking.load();
        long nSoFar = nFurthest.load();
        while (nBeyond > nSoFar && !nFurthest.compare_exchange_weak(nSoFar, nBeyond)) {}
    });
    UsePool({b.pszName, 4, b.nFolders, nBytes});
    onStep = [&](CScanStep step, std::string_view strFolder) {
        if (step != CScanStep::beforeStopRead) return;
        nTaking = place.at(std::string(strFolder));
        // Once, early: held until the pool has begun a listing, however the threads are run.
        if (strFolder == walk[5]) {
            EXPECT_TRUE(poolAtWork.WaitFor(kForever));
        }
    };
    RunScan();

    EXPECT_EQ(Items(g_folderIndex), walk);
    EXPECT_GT(nAhead.load(), 0);
    EXPECT_LE(nFurthest.load(), nBound);
}

INSTANTIATE_TEST_SUITE_P(Limits, LookaheadBound,
                         ::testing::Values(Bound{"OneFolder", 1, 0}, Bound{"FourFolders", 4, 0},
                                           Bound{"SixteenFolders", 16, 0}, Bound{"ThreePathsOfBytes", 4096, 3}),
                         [](const ::testing::TestParamInfo<Bound>& info) { return std::string(info.param.pszName); });

// Stops with the pool at work: the worker is held early in the walk until the pool has begun
// listings ahead of it, and sees the flag before it takes a chosen folder.

struct PoolStop {
    const char* pszName;
    int nTaken;       // folders of the full walk taken before the stop is seen; -1: all of the first root
    bool bWithStore;  // a store from an earlier completed scan exists
};

void PrintTo(const PoolStop& c, std::ostream* os)
{
    *os << c.pszName;
}

class StopWithThePoolAhead : public ListingAhead, public ::testing::WithParamInterface<PoolStop> {};

TEST_P(StopWithThePoolAhead, GathersAPrefixOfTheWalkThenTheStoreAndWritesNothing)
{
    const PoolStop& c = GetParam();
    MakeTree(T("first"), 8, 3);
    MakeTree(T("second"), 4, 2);
    UseRoots({T("first"), T("second")});
    const Strings walk = Scan(kOneThread).index;
    Strings stored = walk;
    if (!c.bWithStore) {
        fs::remove(m_strStore);
        stored.clear();
    }
    const auto storeBytes = ReadFile(m_strStore);
    const std::size_t nLogBefore = m_main.Drain().size();
    const std::size_t nTaken = c.nTaken < 0 ? BreadthFirst(T("first")).size() : static_cast<std::size_t>(c.nTaken);

    CGate poolAtWork;
    std::atomic<int> nAhead{0};
    std::atomic<bool> bStopSeen{false};
    std::atomic<int> nBegunAfterStop{0};
    SetListingHook([&](std::string_view, bool bAhead) {
        if (!bAhead) return;
        if (bStopSeen) ++nBegunAfterStop;
        if (++nAhead == 20) poolAtWork.Open();
    });
    // Held early in the walk, while plenty is queued ahead, until the pool is at work: a worker
    // that outran a starved pool to the second root would find only that root to list ahead.
    // Holds on one folder are reached in the order they were made.
    Hold(CScanStep::beforeStopRead, walk[std::min<std::size_t>(nTaken, 9)]).onReach = [&] {
        EXPECT_TRUE(poolAtWork.WaitFor(kForever));
    };
    Hold(CScanStep::beforeStopRead, walk[nTaken]).onReach = [&] { m_bStop.request_stop(); };  // OnStop
    Hold(CScanStep::beforeLoad).onReach = [&] { bStopSeen = true; };
    RunScan();

    EXPECT_EQ(Items(g_folderIndex),
              BehindStop(Strings(walk.begin(), walk.begin() + static_cast<long>(nTaken)), stored));
    EXPECT_EQ(ReadFile(m_strStore), storeBytes);
    const Strings& log = m_main.Drain();
    const Strings roots =
        nTaken < BreadthFirst(T("first")).size() ? Strings{T("first")} : Strings{T("first"), T("second")};
    EXPECT_EQ(Strings(log.begin() + static_cast<long>(nLogBefore), log.end()), Concat(ScanningLog(roots), EndLog()));
    // Only listings begun before the stop may still have been under way after it.
    EXPECT_LE(nBegunAfterStop.load(), GetLookaheadThreadCount(-1));
}

INSTANTIATE_TEST_SUITE_P(Cases, StopWithThePoolAhead,
                         ::testing::Values(PoolStop{"EarlyInTheFirstScan", 9, false},
                                           PoolStop{"EarlyInALaterScan", 9, true}, PoolStop{"DeepInTheWalk", 300, true},
                                           PoolStop{"BeforeTheSecondRoot", -1, true}),
                         [](const ::testing::TestParamInfo<PoolStop>& info) {
                             return std::string(info.param.pszName);
                         });

TEST_F(ListingAhead, NoListingAheadBeginsOnceTheStopIsSeen)
{
    MakeTree(T("tree"), 6, 3);
    UseRoots({T("tree")});
    const Strings walk = Scan(kOneThread).index;

    // Two threads, each held in its first listing until the stop is seen; plenty is queued
    // behind them that a pool still at work would go on with.
    m_options.walk.lookahead.nThreads = 2;
    CGate atWork;
    CGate paused;
    CGate begunAfterStop;
    std::atomic<int> nAhead{0};
    std::atomic<bool> bStopSeen{false};
    SetListingHook([&](std::string_view, bool bAhead) {
        if (!bAhead) return;
        if (bStopSeen) {
            begunAfterStop.Open();
            return;
        }
        if (++nAhead == 2) atWork.Open();
        paused.Wait();
    });
    Hold(CScanStep::beforeStopRead, walk[1]).onReach = [&] {
        EXPECT_TRUE(atWork.WaitFor(kForever));
        m_bStop.request_stop();
    };
    Hold(CScanStep::beforeLoad).onReach = [&] {
        bStopSeen = true;
        paused.Open();
    };
    RunScan();
    // The worker has ended, and with it the pool, joined: a listing begun after the stop would
    // have shown by now.
    EXPECT_FALSE(begunAfterStop.IsOpen());
    EXPECT_EQ(Items(g_folderIndex), BehindStop({walk[0]}, walk));
}

TEST_F(ListingAhead, AStopIsNotHeldUpByASlowListingAhead)
{
    MakeTree(T("tree"), 6, 3);
    UseRoots({T("tree")});
    const Strings walk = Scan(kOneThread).index;
    const std::size_t nLogBefore = m_main.Drain().size();

    // A listing ahead that hangs, as on a server that has stopped answering.
    CGate hung;
    CGate unhang;
    const std::string strSlow = walk[40];
    SetListingHook([&](std::string_view strFolder, bool bAhead) {
        if (!bAhead || std::string(strFolder) != strSlow) return;
        hung.Open();
        unhang.Wait();
    });
    Hold(CScanStep::beforeStopRead, walk[10]).onReach = [&] {
        EXPECT_TRUE(hung.WaitFor(kForever));
        m_bStop.request_stop();
    };
    StartScan();

    // The window returns to Idle while the listing still hangs; the worker then only waits to
    // join its pool before it ends.
    const auto deadline = std::chrono::steady_clock::now() + kForever;
    while (m_main.Drain(), m_main.Buttons() != "FRs" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(m_main.Buttons(), "FRs");
    EXPECT_FALSE(unhang.IsOpen());
    EXPECT_EQ(AfxWaitForWorkers(20ms), CWorkerWait::stillRunning);
    unhang.Open();
    FinishScan();

    const Strings& log = m_main.Drain();
    EXPECT_EQ(Strings(log.begin() + static_cast<long>(nLogBefore), log.end()),
              Concat(ScanningLog({T("tree")}), EndLog()));
    EXPECT_EQ(Items(g_folderIndex), BehindStop(Strings(walk.begin(), walk.begin() + 10), walk));
}

TEST_F(ListingAhead, MemoryExhaustedWithThePoolAheadEndsTheScanAsAStopWould)
{
    const CEarlier earlier = ScanTheTree();
    const Strings& walk = earlier.walk;
    const auto& storeBytes = earlier.store;
    const std::size_t nLogBefore = earlier.nLogBefore;

    CGate poolAtWork;
    std::atomic<int> nAhead{0};
    SetListingHook([&](std::string_view, bool bAhead) {
        if (bAhead && ++nAhead == 20) poolAtWork.Open();
    });
    Hold(CScanStep::afterFolderListed, walk[12]).onReach = [&] {
        EXPECT_TRUE(poolAtWork.WaitFor(kForever));
        throw std::bad_alloc();
    };
    RunScan();

    const Strings& log = m_main.Drain();
    EXPECT_EQ(Strings(log.begin() + static_cast<long>(nLogBefore), log.end()),
              Concat(Concat(ScanningLog({T("tree")}), EndLog()), {"failure \"Out of memory.\""}));
    EXPECT_EQ(Items(g_folderIndex), BehindStop(Strings(walk.begin(), walk.begin() + 13), walk));
    EXPECT_EQ(ReadFile(m_strStore), storeBytes);
}

// The child process of the death test: ends the application while a listing ahead hangs, with
// the worker stopped and waiting to join its pool.
[[noreturn]] void ExitWhileAListingAheadHangs(ListingAhead& t, const std::string& strSlow)
{
    static CGate hung;
    static CGate stopped;
    static CGate never;
    t.SetListingHook([strSlow](std::string_view strFolder, bool bAhead) {
        if (!bAhead || std::string(strFolder) != strSlow) return;
        hung.Open();
        never.Wait();
    });
    // Held before it takes the folder until the pool has begun it, so that the worker cannot
    // list it first, and until the window is closed, so that the worker sees the flag there
    // (rather than going on without the hung listing to complete the scan).
    t.Hold(CScanStep::beforeStopRead, strSlow).onReach = [] {
        hung.Wait();
        stopped.Wait();
    };
    t.StartScan();
    hung.Wait();
    t.m_bStop.request_stop();  // OnCancel
    t.m_main.Close();
    stopped.Open();
    AfxEndWorkersForExit(50ms);
    std::fputs("AfxEndWorkersForExit returned while the worker ran\n", stderr);
    std::_Exit(3);
}

using ListingAheadDeathTest = ListingAhead;

TEST_F(ListingAheadDeathTest, ExitWhileAListingAheadHangsEndsTheProcessAndWritesNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MakeTree(T("tree"), 6, 3);
    UseRoots({T("tree")});
    const Strings walk = Scan(kOneThread).index;
    fs::create_directories(T("tree/new"));
    EXPECT_EXIT(ExitWhileAListingAheadHangs(*this, walk[30]), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(StoredEntries(), walk);
}

}  // namespace
}  // namespace worker_test
