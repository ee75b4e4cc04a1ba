// The window program's command line, run as a shell runs it: --help, -h and --version answer on
// standard output and end with 0 before any window or walk (the text of --search is no option);
// anything else starts the program as before. The platform plugin named in the environment does not exist, so a start
// that would open a window ends the process at once: the proof that the program did try to start.
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cli/child_process.h"

namespace {

using cli_test::CChildResult;
using Strings = std::vector<std::string>;

struct COptionCase {
    const char* pszName;
    Strings args;
    const char* pszOut;  // the start of standard output; nullptr: the program starts
};

TEST(WindowProgramOptions, HelpAndVersionAnswerWithoutAWindow)
{
    std::string strDir = (std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    strDir += "/tv-options-XXXXXX";
    ASSERT_NE(::mkdtemp(strDir.data()), nullptr);
    const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", strDir},
                                                    {"HOME", strDir},
                                                    {"QT_QPA_PLATFORM", "tv-no-such-platform"},
                                                    {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""}};
    const std::string strVersion = "tarnvale " TARNVALE_VERSION "\n";
    const COptionCase cases[] = {
        {"--help", {"--help"}, "Usage: tarnvale [--search TEXT | -h | --help | --version]\n"},
        {"-h", {"-h"}, "Usage: tarnvale [--search TEXT | -h | --help | --version]\n"},
        {"--version", {"--version"}, strVersion.c_str()},
        {"after an ignored argument", {"fonts", "--version"}, strVersion.c_str()},
        {"the first of two", {"--version", "--help"}, strVersion.c_str()},
        {"no argument", {}, nullptr},
        {"an argument the program ignores", {"fonts"}, nullptr},
        {"a look-alike", {"--helpme"}, nullptr},
        {"after --", {"--", "--help"}, nullptr},
        {"the text of --search", {"--search", "--help"}, nullptr},
        {"the text of --search=", {"--search=--version"}, nullptr},
        {"after the text of --search", {"--search", "x", "--version"}, strVersion.c_str()},
    };
    for (const COptionCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const CChildResult r = cli_test::RunChild(TV_WINDOW_BIN, c.args, env);
        if (c.pszOut != nullptr) {
            EXPECT_TRUE(r.Exited(0)) << r.nStatus << r.strErr;
            EXPECT_EQ(r.strOut.rfind(c.pszOut, 0), 0u) << r.strOut;
            EXPECT_EQ(r.strErr, "");
        } else {
            // Qt's start found no platform to open the window on.
            EXPECT_FALSE(r.Exited(0)) << r.strOut;
            EXPECT_NE(r.strErr.find("tv-no-such-platform"), std::string::npos) << r.strErr;
        }
        // No store, no folder for one: nothing was walked or written.
        struct stat st {};
        EXPECT_NE(::stat((strDir + "/tarnvale").c_str(), &st), 0);
    }
    const CChildResult help = cli_test::RunChild(TV_WINDOW_BIN, {"--help"}, env);
    EXPECT_EQ(cli_test::RunChild(TV_WINDOW_BIN, {"-h"}, env).strOut, help.strOut);
    for (const char* psz : {"--version", "--search TEXT", "F1", "tarnvale.HLP", "tarnvale-find"})
        EXPECT_NE(help.strOut.find(psz), std::string::npos) << psz;
    ::rmdir(strDir.c_str());
}

}  // namespace
