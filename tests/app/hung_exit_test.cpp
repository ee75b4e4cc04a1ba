// The window's Exit while the scan waits on a FUSE mount whose server never answers
// (tests/support/slow_fs.cpp --deaf and --deaf-root, where the kernel holds the waiting thread
// beyond any signal): the program ends at once all the same, having written nothing.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../cli/child_process.h"
#include "../common/remove_tree.h"

namespace {

using cli_test::CChild;
using cli_test::CChildResult;

// How long the program may take to end after Exit: it ends within a few tens of milliseconds;
// the rest is room for a loaded machine. A program held by the listing ends only when the
// server goes, which the test makes happen at this deadline.
constexpr std::chrono::seconds kDeadline{3};

// Where the server stops: at a folder's listing inside the mount, or at the mount's root itself,
// whose very opening hangs (the walk must not touch it in the program).
struct CHang {
    const char* pszWhere;
    std::vector<std::string> serverArgs;
    const char* pszSign;  // what the server says once the request hangs
};

TEST(HungExit, ExitEndsTheProgramWhileAServerNeverAnswers)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under the sanitizers listings are made in the program itself (no helper process)";
#endif
    const CHang hangs[] = {
        {"a listing inside the mount", {"--hang", "slow", "--deaf"}, "hung listing"},
        {"the mount's root", {"--deaf-root"}, "hung root"},
    };
    for (const CHang& hang : hangs) {
        SCOPED_TRACE(hang.pszWhere);
        std::string strTemplate = "/tmp/tv-hungexit-XXXXXX";
        ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
        const std::string strDir = strTemplate, strMount = strDir + "/mnt", strState = strDir + "/state";
        ASSERT_EQ(::mkdir(strMount.c_str(), 0755), 0);
        std::vector<std::string> args{strMount, "--fanout", "3", "--depth", "2"};
        args.insert(args.end(), hang.serverArgs.begin(), hang.serverArgs.end());
        auto pServer = std::make_unique<CChild>(TV_SLOW_FS_BIN, args, std::map<std::string, std::string>{});
        if (!pServer->WaitForErr([](const std::string& s) { return s.find("mounted") != std::string::npos; })) {
            test_trees::RemoveTree(strDir);
            GTEST_SKIP() << "cannot mount a FUSE file system here";
        }
        {
            CChild program(TV_HUNG_EXIT_PROGRAM, {},
                           {{"QT_QPA_PLATFORM", "offscreen"},
                            {"XDG_STATE_HOME", strState},
                            {"HOME", strDir},
                            {"TV_HUNG_MOUNT", strMount}});
            const std::string strSign = hang.pszSign;
            ASSERT_TRUE(
                pServer->WaitForErr([&](const std::string& s) { return s.find(strSign) != std::string::npos; }));
            const auto sent = std::chrono::steady_clock::now();
            program.Signal(SIGUSR1);
            const cli_test::CTimedEnd end =
                cli_test::WaitUntil(program, sent, kDeadline, [&] { pServer->Signal(SIGKILL); });
            const CChildResult& r = end.result;
            EXPECT_FALSE(end.bLate) << "the program did not end while the server held its request";
            RecordProperty(std::string("ms_to_end_") + (hang.serverArgs[0] == "--hang" ? "listing" : "root"),
                           static_cast<int>(end.took.count()));
            EXPECT_TRUE(r.Exited(0)) << r.nStatus << " " << r.strErr;
            struct stat st {};
            EXPECT_NE(::stat((strState + "/tarnvale/folders.dat").c_str(), &st), 0) << "a store was written";
        }
        pServer->Signal(SIGKILL);
        pServer->Wait();
        ::umount2(strMount.c_str(), MNT_DETACH);
        test_trees::RemoveTree(strDir);
    }
}

}  // namespace
