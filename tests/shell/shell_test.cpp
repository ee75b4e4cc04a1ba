// Starting a program detached: its arguments arrive untouched, the result says whether it could
// be started, and the started process owes us nothing (no zombie, no descriptor, no signal
// setting of ours, not in our session).
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../search/search_test_support.h"
#include "kit/shell.h"

namespace {

using search_test::AwaitFile;
using search_test::CScopedEnv;
using search_test::CTempDir;
using search_test::SplitNul;

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override { search_test::MakeFolder(m_dir / "bin"); }

    CTempDir m_dir;
    CScopedEnv m_path{"PATH", m_dir.Path() + "/bin:/usr/bin:/bin"};
    CScopedEnv m_out{"TV_STUB_OUT", m_dir / "out"};
};

TEST_F(LaunchTest, HandsOverEveryArgumentAsItIs)
{
    search_test::WriteRecordingStub(m_dir / "bin/stub");
    const std::vector<std::string> args = {"", "two words", "-x", "--", "$HOME", "'\"", "a\nb", "\xC3\xA9\xFF"};
    ASSERT_TRUE(LaunchDetached("stub", args));
    const auto bytes = AwaitFile(m_dir / "out");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(SplitNul(*bytes), args);
    EXPECT_TRUE(search_test::NoZombieChildrenLeft());
}

TEST_F(LaunchTest, TakesAPathAsItIs)
{
    search_test::WriteRecordingStub(m_dir / "elsewhere");
    ASSERT_TRUE(LaunchDetached((m_dir / "elsewhere").c_str(), {"x"}));
    const auto bytes = AwaitFile(m_dir / "out");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(SplitNul(*bytes), std::vector<std::string>{"x"});
}

TEST_F(LaunchTest, SaysWhenTheProgramCannotBeStarted)
{
    // Found on PATH but not executable, and a later directory has nothing either.
    search_test::WriteRecordingStub(m_dir / "bin/plain");
    ::chmod((m_dir / "bin/plain").c_str(), 0644);
    EXPECT_FALSE(LaunchDetached("tarnvale-no-such-program", {}));
    EXPECT_FALSE(LaunchDetached("plain", {}));
    EXPECT_FALSE(LaunchDetached((m_dir / "bin/plain").c_str(), {}));
    EXPECT_FALSE(LaunchDetached((m_dir / "missing").c_str(), {}));
    EXPECT_FALSE(LaunchDetached("", {}));
    EXPECT_TRUE(search_test::NoZombieChildrenLeft());
}

TEST_F(LaunchTest, LaterPathEntriesAreTriedAfterANonExecutableOne)
{
    search_test::MakeFolder(m_dir / "bin2");
    search_test::WriteRecordingStub(m_dir / "bin/tool");
    ::chmod((m_dir / "bin/tool").c_str(), 0644);
    search_test::WriteRecordingStub(m_dir / "bin2/tool");
    CScopedEnv path("PATH", m_dir / "bin:" + m_dir / "bin2:/usr/bin:/bin");
    ASSERT_TRUE(LaunchDetached("tool", {"ok"}));
    const auto bytes = AwaitFile(m_dir / "out");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(SplitNul(*bytes), std::vector<std::string>{"ok"});
}

// The program keeps none of our descriptors, gets default signal handling and an empty mask,
// and runs in a session of its own.
TEST_F(LaunchTest, StartsCleanAndDetached)
{
    search_test::WriteRecordingStub(
        m_dir / "bin/probe",
        "set -- \"$(ls /proc/$$/fd | tr '\\n' ' ')\" \"$(grep -E '^Sig(Blk|Ign)' /proc/$$/status | tr '\\n' ' ')\" "
        "\"$(cut -d' ' -f6 /proc/$$/stat)\"\n");

    // A descriptor without close-on-exec, and a signal ignored and one blocked.
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(fd, 77), 77);
    struct sigaction ignore {
    }, oldPipe{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &oldPipe);
    sigset_t usr1, oldMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &oldMask);

    const bool bStarted = LaunchDetached("probe", {});

    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGPIPE, &oldPipe, nullptr);
    ::close(77);
    ::close(fd);

    ASSERT_TRUE(bStarted);
    const auto bytes = AwaitFile(m_dir / "out");
    ASSERT_TRUE(bytes);
    const auto fields = SplitNul(*bytes);
    ASSERT_EQ(fields.size(), 3u);
    // The shell holds descriptors of its own (the script, a pipe); ours, 77, must not be there.
    EXPECT_EQ((" " + fields[0]).find(" 77 "), std::string::npos) << fields[0];
    EXPECT_NE(fields[1].find("SigBlk:\t0000000000000000"), std::string::npos) << fields[1];
    const auto ign = fields[1].substr(fields[1].find("SigIgn:\t") + 8, 16);
    EXPECT_EQ(std::stoull(ign, nullptr, 16) & (1ULL << (SIGPIPE - 1)), 0u) << fields[1];
    EXPECT_NE(std::stol(fields[2]), static_cast<long>(::getsid(0))) << "still in our session";
}

TEST_F(LaunchTest, OpenInDesktopStartsXdgOpen)
{
    search_test::WriteRecordingStub(m_dir / "bin/xdg-open");
    ASSERT_TRUE(OpenInDesktop("/usr/share/doc"));
    auto bytes = AwaitFile(m_dir / "out");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(SplitNul(*bytes), std::vector<std::string>{"/usr/share/doc"});

    CScopedEnv path("PATH", m_dir / "nothing-here");
    EXPECT_FALSE(OpenInDesktop("/usr/share/doc"));
}

}  // namespace
