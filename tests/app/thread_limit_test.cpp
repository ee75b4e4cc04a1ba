// Both programs where the system starts no thread (the user's process limit at 0): each says so,
// naming the limit, and ends with its failure status, the window before it would show (Qt's
// session-bus connection would wait for ever for a thread of its own), tarnvale-find --reload
// with the store untouched. Run through setpriv and prlimit: root's processes are not held to the
// process limit, so as root the programs run as nobody.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cli/child_process.h"

namespace {

using Strings = std::vector<std::string>;

struct CLimitCase {
    const char* pszName;
    Strings command;
    int nStatus;
    const char* pszErr;  // the whole of standard error
};

TEST(ThreadLimit, BothProgramsSayNoThreadCanStartAndEnd)
{
    std::string strDir = (std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    strDir += "/tv-thread-limit-XXXXXX";
    ASSERT_NE(::mkdtemp(strDir.data()), nullptr);
    ASSERT_EQ(::mkdir((strDir + "/tree").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(strDir.c_str(), 0777), 0);
    ASSERT_EQ(::chmod((strDir + "/tree").c_str(), 0777), 0);
    const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", strDir + "/state"},
                                                    {"HOME", strDir},
                                                    {"QT_QPA_PLATFORM", "offscreen"},
                                                    {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},
                                                    // The leak checker needs a thread of its own at the end.
                                                    {"ASAN_OPTIONS", "detect_leaks=0"}};
    const std::string strLimit =
        "A new thread could not be started: at most 0 processes and threads per user (ulimit -u).\n";
    const CLimitCase cases[] = {
        {"the window", {TV_WINDOW_BIN}, 1, "tarnvale: "},
        {"tarnvale-find --reload", {TV_FIND_BIN, "--reload", "--root", strDir + "/tree"}, 2, "tarnvale-find: "},
    };
    for (const CLimitCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        Strings args;
        if (::geteuid() == 0) args = {"--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        args.insert(args.end(), {"/usr/bin/prlimit", "--nproc=0:0", "--"});
        args.insert(args.end(), c.command.begin(), c.command.end());
        cli_test::CChild child(::geteuid() == 0 ? "/usr/bin/setpriv" : args[0],
                               ::geteuid() == 0 ? args : Strings(args.begin() + 1, args.end()), env);
        const std::string strWant = c.pszErr + strLimit;
        // The message, or else a program that hangs, within a minute.
        EXPECT_TRUE(child.WaitForErr([&](const std::string& str) { return str.size() >= strWant.size(); },
                                     std::chrono::seconds(60)))
            << child.Err();
        if (child.Err().size() < strWant.size()) continue;  // the child is killed as it goes
        const cli_test::CChildResult r = child.Wait();
        EXPECT_EQ(r.strErr, strWant);
        EXPECT_TRUE(r.Exited(c.nStatus)) << r.nStatus;
    }
    EXPECT_FALSE(std::filesystem::exists(strDir + "/state/tarnvale/folders.dat"));
    std::filesystem::remove_all(strDir);
}

}  // namespace
