// The pool threads' contract: a std::jthread's (a stop token for the routine, a stop and a join
// at the object's end) on a small stack of the kit's own.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "gate.h"
#include "kit/helper_thread.h"

namespace {

// Waits on the calling thread until a stop is requested through token.
void WaitForStop(const std::stop_token& token)
{
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock<std::mutex> lock(mutex);
    stopped.wait(lock, token, [] { return false; });
}

TEST(HelperThread, ItsEndRequestsTheStopAndJoins)
{
    std::atomic<bool> bEnded{false};
    CGate started;
    {
        CHelperThread thread([&](std::stop_token stop) {
            started.Open();
            WaitForStop(stop);
            bEnded = true;
        });
        EXPECT_TRUE(thread.Joinable());
        started.Wait();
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
    // Shared with the thread, which may still be opening the last one when the test ends.
    const auto pRan = std::make_shared<CGate>(), pRelease = std::make_shared<CGate>(),
               pEnded = std::make_shared<CGate>();
    CHelperThread thread([pRan, pRelease, pEnded] {
        pRan->Open();
        pRelease->Wait();
        pEnded->Open();
    });
    pRan->Wait();
    thread.Detach();
    EXPECT_FALSE(thread.Joinable());
    pRelease->Open();
    pEnded->Wait();  // ran on by itself after its object let it go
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
