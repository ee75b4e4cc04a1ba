// The pool threads' contract: a std::jthread's (a stop token for the routine, a stop and a join
// at the object's end) on a small stack of the kit's own.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stop_token>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "kit/helper_thread.h"

namespace {

// Waits on the calling thread until a stop is requested through token. It looks at the token
// rather than register a callback: with the MinGW-w64 GCC 12 library under Wine, a callback's
// removal racing the request that runs it was seen to wait for ever (the library's atomic wait
// without a futex), which is the library's fault and no part of this contract.
void WaitForStop(const std::stop_token& token)
{
    while (!token.stop_requested()) std::this_thread::yield();
}

TEST(HelperThread, ItsEndRequestsTheStopAndJoins)
{
    std::atomic<bool> bEnded{false};
    std::promise<void> started;
    {
        CHelperThread thread([&](std::stop_token stop) {
            started.set_value();
            WaitForStop(stop);
            bEnded = true;
        });
        EXPECT_TRUE(thread.Joinable());
        started.get_future().wait();
    }
    EXPECT_TRUE(bEnded.load());
}

TEST(HelperThread, RequestStopReachesTheRoutineOnce)
{
    std::atomic<bool> bSawStop{false};
    CHelperThread thread([&](std::stop_token stop) {
        WaitForStop(stop);
        bSawStop = stop.stop_requested();
    });
    EXPECT_TRUE(thread.RequestStop());
    EXPECT_FALSE(thread.RequestStop());  // already requested
    thread.Join();
    EXPECT_FALSE(thread.Joinable());
    EXPECT_TRUE(bSawStop.load());
    EXPECT_FALSE(thread.RequestStop());  // no thread: nothing to request
}

TEST(HelperThread, AnAssignmentOverARunningThreadStopsAndJoinsIt)
{
    std::atomic<int> nEnded{0};
    const auto routine = [&](std::stop_token stop) {
        WaitForStop(stop);
        ++nEnded;
    };
    CHelperThread first(routine);
    CHelperThread second(routine);
    first = std::move(second);  // the first thread is stopped and joined here
    EXPECT_EQ(nEnded.load(), 1);
    EXPECT_FALSE(second.Joinable());
    EXPECT_TRUE(first.Joinable());
    CHelperThread moved(std::move(first));
    EXPECT_FALSE(first.Joinable());
    EXPECT_TRUE(moved.RequestStop());  // the moved thread's stop moved with it
    moved.Join();
    EXPECT_EQ(nEnded.load(), 2);
}

TEST(HelperThread, ARoutineWithoutATokenRunsAndMayBeLetGo)
{
    // Shared with the thread, which may still be in set_value when the test ends.
    const auto pRan = std::make_shared<std::promise<void>>(), pEnded = std::make_shared<std::promise<void>>();
    std::promise<void> release;
    CHelperThread thread([pRan, pEnded, released = release.get_future().share()] {
        pRan->set_value();
        released.wait();
        pEnded->set_value();
    });
    pRan->get_future().wait();
    thread.Detach();
    EXPECT_FALSE(thread.Joinable());
    release.set_value();
    pEnded->get_future().wait();  // ran on by itself after its object let it go
}

#if defined(__linux__)
// A pool may hold hundreds of these: each keeps the small stack it was started with, not the
// system's default of 8 MiB.
TEST(HelperThread, RunsOnASmallStack)
{
    std::size_t nStack = 0;
    CHelperThread thread([&nStack] {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
        pthread_attr_getstacksize(&attr, &nStack);
        pthread_attr_destroy(&attr);
    });
    thread.Join();
    EXPECT_GE(nStack, std::size_t{256} << 10);
    EXPECT_LE(nStack, std::size_t{2} << 20);  // the sanitizers' larger frames get 2 MiB
}
#endif

}  // namespace
