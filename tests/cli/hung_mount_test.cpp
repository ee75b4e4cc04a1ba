// tarnvale-find --reload over a mount whose server stops answering in the middle of a listing
// (support/slow_fs.cpp), whether it honours interrupts or never answers at all (the kernel then
// holds the listing's thread beyond any signal): a signal ends the tool at once, the store as it
// was, the tool's output closed, and the hung folder is listed once, never again by the walk
// while a thread listing ahead waits on it.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "../common/remove_tree.h"
#include "child_process.h"

namespace {

using cli_test::CChild;
using cli_test::CChildResult;

std::string ReadFileBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t CountOf(const std::string& str, const std::string& strPart)
{
    std::size_t n = 0;
    for (std::size_t nPos = str.find(strPart); nPos != std::string::npos; nPos = str.find(strPart, nPos + 1)) ++n;
    return n;
}

class HungMount : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string strTemplate = "/tmp/tv-hung-XXXXXX";
        ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
        m_strDir = strTemplate;
        m_strMount = m_strDir + "/mnt";
        m_strState = m_strDir + "/state";
        ASSERT_EQ(::mkdir(m_strMount.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((m_strDir + "/tree").c_str(), 0755), 0);
    }
    void TearDown() override
    {
        if (m_pServer) Unmount();
        test_trees::RemoveTree(m_strDir);
    }

    // Mounts the file system with a folder "slow" in its root whose listing hangs, never to be
    // answered when bDeaf; false when it cannot be mounted here.
    // With nFanout 0 the hung folder is the mount's only subfolder, the last the walk meets.
    bool MountHung(bool bDeaf, int nFanout = 3)
    {
        std::vector<std::string> args{m_strMount, "--fanout", std::to_string(nFanout), "--depth", "2",
                                      "--hang",   "slow"};
        if (bDeaf) args.push_back("--deaf");
        m_pServer = std::make_unique<CChild>(TV_SLOW_FS_BIN, args, std::map<std::string, std::string>{});
        return m_pServer->WaitForErr([](const std::string& s) { return s.find("mounted") != std::string::npos; });
    }

    // Kills the server and unmounts its file system: the listings it holds fail.
    void Unmount()
    {
        m_pServer->Signal(SIGKILL);
        m_pServer->Wait();
        m_pServer.reset();
        ::umount2(m_strMount.c_str(), MNT_DETACH);
    }

    void SignalsEndTheReload(bool bDeaf, int nFanout = 3);

    std::map<std::string, std::string> Env(int nThreads) const
    {
        return {{"XDG_STATE_HOME", m_strState}, {"HOME", m_strDir}, {"TV_FIND_TEST_THREADS", std::to_string(nThreads)}};
    }

    std::string StorePath() const { return m_strState + "/tarnvale/folders.dat"; }

    std::string m_strDir, m_strMount, m_strState;
    std::unique_ptr<CChild> m_pServer;
};

// How long the tool may take to end after a signal while a listing hangs: it ends within a few
// tens of milliseconds; the rest is room for a loaded machine. A tool held by the listing ends
// only when the server goes, which the test makes happen at this deadline.
constexpr std::chrono::seconds kDeadline{3};

// Each signal, with listing ahead and without: the tool ends while the listing still hangs, its
// standard output and error closed with it (a helper that held them would keep a shell's pipe
// open), the store untouched. A server that never answers is mounted afresh for each case: the
// kernel lets no other listing of the hung folder begin while one is held, even in another
// process.
void HungMount::SignalsEndTheReload(bool bDeaf, int nFanout)
{
    if (!MountHung(bDeaf, nFanout)) GTEST_SKIP() << "cannot mount a FUSE file system here";
    {
        const CChildResult r = cli_test::RunChild(TV_FIND_BIN, {"--reload", "--root", m_strDir + "/tree"}, Env(0));
        ASSERT_TRUE(r.Exited(0)) << r.strErr;
    }
    const std::string strStore = ReadFileBytes(StorePath());
    ASSERT_FALSE(strStore.empty());

    struct Case {
        int nSignal;
        int nThreads;
    };
    for (const Case c : {Case{SIGINT, 0}, Case{SIGINT, 4}, Case{SIGTERM, 0}, Case{SIGTERM, 4}, Case{SIGHUP, 4}}) {
        SCOPED_TRACE(testing::Message() << "signal " << c.nSignal << ", " << c.nThreads << " threads ahead");
        if (!m_pServer) {
            ASSERT_TRUE(MountHung(bDeaf, nFanout));
        }
        const std::size_t nHungBefore = CountOf(m_pServer->Err(), "hung listing");
        CChild child(TV_FIND_HOOKED_BIN, {"--reload", "--root", m_strMount}, Env(c.nThreads));
        ASSERT_TRUE(
            m_pServer->WaitForErr([&](const std::string& s) { return CountOf(s, "hung listing") > nHungBefore; }));
        const auto sent = std::chrono::steady_clock::now();
        child.Signal(c.nSignal);
        // A tool that does not end holds the test until the server goes: the connection then
        // fails every listing and the tool ends, too late.
        const cli_test::CTimedEnd end =
            cli_test::WaitUntil(child, sent, kDeadline, [&] { m_pServer->Signal(SIGKILL); });
        const CChildResult& r = end.result;
        ASSERT_FALSE(end.bLate) << "the tool did not end while the listing hung";
        RecordProperty("ms_to_end_" + std::to_string(c.nSignal) + "_" + std::to_string(c.nThreads),
                       static_cast<int>(end.took.count()));
        EXPECT_TRUE(r.KilledBy(c.nSignal)) << r.nStatus << " " << r.strErr;
        EXPECT_EQ(ReadFileBytes(StorePath()), strStore);
        // The folder was listed once: the walk waited for the listing ahead rather than list it.
        m_pServer->WaitForErr([](const std::string&) { return false; }, std::chrono::milliseconds(0));
        EXPECT_EQ(CountOf(m_pServer->Err(), "hung listing"), nHungBefore + 1);
        if (bDeaf) Unmount();
    }
}

// A walk of the mount, with listing ahead and without, stores the folders the file system holds,
// each once and in the order of the walk here: its listings, made in the helper process, give
// the same subfolders as listing here does.
TEST_F(HungMount, AMountIsWalkedWholeThroughTheHelper)
{
    m_pServer = std::make_unique<CChild>(TV_SLOW_FS_BIN,
                                         std::vector<std::string>{m_strMount, "--fanout", "3", "--depth", "3",
                                                                  "--delay-us", "300"},
                                         std::map<std::string, std::string>{});
    if (!m_pServer->WaitForErr([](const std::string& s) { return s.find("mounted") != std::string::npos; }))
        GTEST_SKIP() << "cannot mount a FUSE file system here";
    // Breadth-first, each folder's subfolders in the order the server lists them.
    std::string strExpected = m_strMount + "\n";
    std::vector<std::string> level{m_strMount};
    for (int nDepth = 0; nDepth < 3; ++nDepth) {
        std::vector<std::string> next;
        for (const std::string& strParent : level)
            for (int i = 0; i < 3; ++i) next.push_back(strParent + "/d" + std::to_string(i));
        for (const std::string& strFolder : next) strExpected += strFolder + "\n";
        level.swap(next);
    }
    for (const int nThreads : {0, 4}) {
        SCOPED_TRACE(testing::Message() << nThreads << " threads ahead");
        const CChildResult reload =
            cli_test::RunChild(TV_FIND_HOOKED_BIN, {"--reload", "--root", m_strMount}, Env(nThreads));
        ASSERT_TRUE(reload.Exited(0)) << reload.strErr;
        const CChildResult all = cli_test::RunChild(TV_FIND_BIN, {"--all", "--", m_strMount}, Env(nThreads));
        EXPECT_TRUE(all.Exited(0)) << all.strErr;
        EXPECT_EQ(all.strOut, strExpected);
    }
}

// The server answers the interrupt that the tool's end sends.
TEST_F(HungMount, ASignalEndsTheReloadWhileAListingHangs)
{
    SignalsEndTheReload(false);
}

// The server has taken the listing and never answers, interrupts or not: only the thread that
// waits for it in the kernel may stay, and never one of the tool's.
TEST_F(HungMount, ASignalEndsTheReloadWhileAServerNeverAnswers)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under the sanitizers listings are made in the tool itself (no helper process)";
#endif
    SignalsEndTheReload(true);
}

// The same with the hung folder the last of the walk: a listing given up is no walk completed,
// and nothing is written.
TEST_F(HungMount, ASignalEndsTheReloadWhileTheLastListingIsNeverAnswered)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under the sanitizers listings are made in the tool itself (no helper process)";
#endif
    SignalsEndTheReload(true, 0);
}

}  // namespace
