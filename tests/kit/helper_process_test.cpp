// The helper process (kit/helper_process.h): it answers calls from any number of threads at
// once, those with a descriptor table of their own included; it holds none of the caller's
// descriptors, so that a pipe or a lock of the caller's is free once the caller lets it go; a call
// whose answer never comes is given up on a stop while other calls go on; and the helper ends
// when its object goes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "kit/helper_process.h"
#include "kit/helper_thread.h"

namespace {

// Answers "pid" with the helper's process id, "hang" never, anything else with itself reversed.
std::unique_ptr<CHelperProcess> StartEchoHelper()
{
    return CHelperProcess::Start([](std::string_view request, std::string& reply) {
        if (request == "pid") {
            reply = std::to_string(::getpid());
            return;
        }
        if (request == "hang")
            for (;;) ::pause();
        reply.assign(request.rbegin(), request.rend());
    });
}

// Whether the descriptor becomes readable (or closed) within the timeout.
bool Readable(int fd, int nTimeoutMs)
{
    pollfd pfd{fd, POLLIN, 0};
    return ::poll(&pfd, 1, nTimeoutMs) == 1;
}

class HelperProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pHelper = StartEchoHelper();
        if (!m_pHelper) GTEST_SKIP() << "no helper process on this build (a sanitizer's)";
    }

    std::unique_ptr<CHelperProcess> m_pHelper;
};

TEST_F(HelperProcess, AnswersManyThreadsAtOnceWhateverTheirDescriptorTables)
{
    constexpr int kThreads = 8;
    constexpr int kCalls = 200;
    std::atomic<int> nWrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            if (t % 2 == 1) UseOwnDescriptorTable();
            for (int i = 0; i < kCalls; ++i) {
                // Requests of every size, past what one read of a socket takes.
                const std::string strRequest = std::to_string(t) + ":" +
                                               std::string(static_cast<std::size_t>(i * 997 % 300000), 'x') +
                                               std::to_string(i);
                std::string strReply;
                if (m_pHelper->Call(strRequest, strReply, std::stop_token()) != CHelperProcess::CCall::answered ||
                    strReply != std::string(strRequest.rbegin(), strRequest.rend()))
                    ++nWrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(nWrong.load(), 0);
    std::string strReply;
    EXPECT_EQ(m_pHelper->Call("", strReply, std::stop_token()), CHelperProcess::CCall::answered);
    EXPECT_EQ(strReply, "");
}

// Started while the caller holds a pipe's write end and a lock, both inheritable: once the caller
// closes them, the pipe reads its end and another may take the lock, the helper running on.
TEST(HelperProcessDescriptors, HoldsNoneOfTheCallersDescriptors)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    char szLock[] = "/tmp/tv-helper-lock-XXXXXX";
    const int fdLock = ::mkstemp(szLock);
    ASSERT_GE(fdLock, 0);
    ASSERT_EQ(::flock(fdLock, LOCK_EX), 0);
    auto pHelper = StartEchoHelper();
    if (!pHelper) GTEST_SKIP() << "no helper process on this build (a sanitizer's)";
    std::string strReply;
    ASSERT_EQ(pHelper->Call("pid", strReply, std::stop_token()), CHelperProcess::CCall::answered);
    ::close(pipeFds[1]);
    ::close(fdLock);
    EXPECT_TRUE(Readable(pipeFds[0], 10000));
    char c;
    EXPECT_EQ(::read(pipeFds[0], &c, 1), 0) << "the pipe's write end is still open somewhere";
    const int fdAgain = ::open(szLock, O_RDWR);
    EXPECT_EQ(::flock(fdAgain, LOCK_EX | LOCK_NB), 0) << "the lock is still held";
    ::close(fdAgain);
    ::close(pipeFds[0]);
    ::unlink(szLock);
    EXPECT_EQ(pHelper->Call("ab", strReply, std::stop_token()), CHelperProcess::CCall::answered);
    EXPECT_EQ(strReply, "ba");
}

TEST_F(HelperProcess, ACallThatHangsIsGivenUpOnAStopAndTheOthersGoOn)
{
    std::stop_source stop;
    std::atomic<bool> bHanging{false};
    CHelperProcess::CCall hung = CHelperProcess::CCall::answered;
    std::thread caller([&] {
        std::string strReply;
        bHanging = true;
        hung = m_pHelper->Call("hang", strReply, stop.get_token());
    });
    // Other threads, and this one, are answered while one call hangs.
    std::string strReply;
    EXPECT_EQ(m_pHelper->Call("abc", strReply, std::stop_token()), CHelperProcess::CCall::answered);
    EXPECT_EQ(strReply, "cba");
    while (!bHanging) std::this_thread::yield();
    stop.request_stop();
    caller.join();
    EXPECT_EQ(hung, CHelperProcess::CCall::stopped);
    // The thread's next call, on a channel of its own again, is answered.
    std::thread again([&] {
        std::string strAgain;
        EXPECT_EQ(m_pHelper->Call("hang", strAgain, stop.get_token()), CHelperProcess::CCall::stopped);
        std::stop_source fresh;
        EXPECT_EQ(m_pHelper->Call("xy", strAgain, fresh.get_token()), CHelperProcess::CCall::answered);
        EXPECT_EQ(strAgain, "yx");
    });
    again.join();
}

// The helper ends when its object goes, even with a call of it hanging.
TEST_F(HelperProcess, EndsWhenItsObjectGoes)
{
    std::string strReply;
    ASSERT_EQ(m_pHelper->Call("pid", strReply, std::stop_token()), CHelperProcess::CCall::answered);
    const pid_t pid = static_cast<pid_t>(std::atol(strReply.c_str()));
    ASSERT_GT(pid, 0);
    const int fdPid = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fdPid < 0) GTEST_SKIP() << "no pidfd_open here";
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(m_pHelper->Call("hang", strReply, stop.get_token()), CHelperProcess::CCall::stopped);
    EXPECT_FALSE(Readable(fdPid, 0));
    m_pHelper.reset();
    // A pidfd reads as readable once its process has ended.
    EXPECT_TRUE(Readable(fdPid, 10000));
    ::close(fdPid);
}

}  // namespace
