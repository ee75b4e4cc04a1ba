// Opening a folder: xdg-open must receive the path as exactly one argument, whatever the path
// holds, and never take it for an option. Observed through a recording xdg-open first on PATH.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "search/search.h"
#include "search_test_support.h"

namespace {

using search_test::AwaitFile;
using search_test::CScopedEnv;
using search_test::CTempDir;
using search_test::SplitNul;

class OpenFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        search_test::MakeFolder(m_dir / "bin");
        search_test::WriteRecordingStub(m_dir / "bin/xdg-open");
    }

    // Opens the path and returns the arguments the stub was started with.
    std::vector<std::string> ArgumentsFor(const std::string& strPath, int nRun)
    {
        const std::string strOut = m_dir / ("args" + std::to_string(nRun));
        CScopedEnv out("TV_STUB_OUT", strOut);
        OpenFolder(strPath);
        const auto bytes = AwaitFile(strOut);
        if (!bytes) return {"<the stub never ran>"};
        return SplitNul(*bytes);
    }

    CTempDir m_dir;
    CScopedEnv m_path{"PATH", m_dir.Path() + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
};

TEST_F(OpenFolderTest, PassesThePathAsOneArgument)
{
    const std::string strTrap = m_dir / "trap";
    struct Case {
        std::string strPath, strArgument;
    };
    const Case cases[] = {
        {"/home/user/My Documents", "/home/user/My Documents"},
        {"/srv/it's \"quoted\"", "/srv/it's \"quoted\""},
        {"/srv/$(touch " + strTrap + ")", "/srv/$(touch " + strTrap + ")"},
        {"/srv/`touch " + strTrap + "`", "/srv/`touch " + strTrap + "`"},
        {"/srv/a;b|c&d>e<f", "/srv/a;b|c&d>e<f"},
        {"/srv/*?[ab]~", "/srv/*?[ab]~"},
        {"/srv/back\\slash", "/srv/back\\slash"},
        {"/srv/new\nline\ttab", "/srv/new\nline\ttab"},
        {"/srv/Ünïcødé \xFF", "/srv/Ünïcødé \xFF"},
        {"/", "/"},
        // Not absolute (only a hand-made store holds such entries): handed over as "./" + path,
        // since xdg-open rejects any argument starting with "-", "--" included.
        {"-rf", "./-rf"},
        {"--help", "./--help"},
        {"relative dir", "./relative dir"},
        {"mailto:someone", "./mailto:someone"},
    };
    int nRun = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strPath);
        EXPECT_EQ(ArgumentsFor(c.strPath, ++nRun), std::vector<std::string>{c.strArgument});
    }
    struct stat st {};
    EXPECT_NE(::stat(strTrap.c_str(), &st), 0) << "a shell interpreted the path";
    // Detached: the ended stubs were reaped.
    EXPECT_TRUE(search_test::NoZombieChildrenLeft());
}

TEST_F(OpenFolderTest, AMissingBrowserIsNotReported)
{
    CScopedEnv path("PATH", m_dir / "empty");
    OpenFolder("/tmp");  // neither throws nor blocks
    EXPECT_TRUE(search_test::NoZombieChildrenLeft());
}

}  // namespace
