// The application's end while workers run: how long it waits, when it ends the process, and that
// it never ends it inside a store write.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>

#include "gate.h"
#include "kit/thread.h"

namespace {

using namespace std::chrono_literals;

// Long enough never to run out on a loaded machine; only reached if a worker fails to end.
constexpr auto kForever = 60s;

std::stop_source StartWorker(std::function<void()> fn)
{
    return StartWorkerThread([fn = std::move(fn)](std::stop_token) { fn(); });
}

CGate* g_pHookGate = nullptr;
std::atomic<int> g_nHookCalls{0};
void OpenHookGate()
{
    ++g_nHookCalls;
    g_pHookGate->Open();
}

class WorkerShutdown : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(AfxWaitForWorkers(kForever), CWorkerWait::allEnded); }
};

TEST_F(WorkerShutdown, WithoutWorkersNothingWaits)
{
    EXPECT_EQ(AfxWaitForWorkers(0ms), CWorkerWait::allEnded);
    AfxEndWorkersForExit(0ms);  // returns: nothing runs
}

TEST_F(WorkerShutdown, AWorkerThatEndsIsWaitedFor)
{
    CGate release;
    StartWorker([&] { release.Wait(); });
    release.Open();
    EXPECT_EQ(AfxWaitForWorkers(kForever), CWorkerWait::allEnded);
    AfxEndWorkersForExit(0ms);
}

TEST_F(WorkerShutdown, AWorkerEndedByItsStopRequestCountsAsEnded)
{
    std::stop_source stop = StartWorkerThread([](std::stop_token token) {
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock<std::mutex> lock(mutex);
        stopped.wait(lock, token, [] { return false; });  // until the stop is requested
    });
    EXPECT_EQ(AfxWaitForWorkers(0ms), CWorkerWait::stillRunning);
    EXPECT_TRUE(stop.request_stop());
    EXPECT_EQ(AfxWaitForWorkers(kForever), CWorkerWait::allEnded);
}

TEST_F(WorkerShutdown, AWorkerStillBusyWhenTheTimeIsUpIsReported)
{
    CGate release;
    StartWorker([&] { release.Wait(); });
    EXPECT_EQ(AfxWaitForWorkers(5ms), CWorkerWait::stillRunning);
    release.Open();
    EXPECT_EQ(AfxWaitForWorkers(kForever), CWorkerWait::allEnded);  // before the gate goes
}

TEST_F(WorkerShutdown, TheWaitOutlastsTheTimeWhileAWorkerIsInsideACriticalSection)
{
    CGate inside, hook, release;
    std::atomic<bool> bWritten{false};
    g_pHookGate = &hook;
    g_nHookCalls = 0;
    StartWorker([&] {
        {
            CWorkerCriticalSection writing;
            inside.Open();
            hook.Wait();  // still writing when the waiter's time is up
            bWritten = true;
        }
        release.Wait();  // then busy elsewhere, where it may be cut off
    });
    inside.Wait();
    EXPECT_EQ(AfxWaitForWorkers(0ms, OpenHookGate), CWorkerWait::stillRunning);
    EXPECT_EQ(g_nHookCalls.load(), 1);
    EXPECT_TRUE(bWritten.load());
    hook.Open();  // lets the worker go on should the wait have missed it
    release.Open();
    EXPECT_EQ(AfxWaitForWorkers(kForever), CWorkerWait::allEnded);  // before the gates go
}

// The child processes of the death tests below.
[[noreturn]] void EndWhileAWorkerIsBusy()
{
    static CGate never;
    StartWorker([] { never.Wait(); });
    AfxEndWorkersForExit(20ms);
    std::fputs("returned with a worker running\n", stderr);
    std::_Exit(3);  // no destructors: a worker still waits on a gate
}

[[noreturn]] void EndWhileAWorkerWrites(const std::string& strMarker)
{
    static CGate inside;
    static CGate hook;
    static CGate never;
    g_pHookGate = &hook;
    StartWorker([strMarker] {
        {
            CWorkerCriticalSection writing;
            inside.Open();
            hook.Wait();  // the waiter's time is up before the write is done
            std::ofstream(strMarker) << "complete";
        }
        never.Wait();
    });
    inside.Wait();
    AfxEndWorkersForExit(0ms, OpenHookGate);
    std::fputs("returned with a worker running\n", stderr);
    std::_Exit(3);  // no destructors: a worker still waits on a gate
}

using WorkerShutdownDeathTest = WorkerShutdown;

TEST_F(WorkerShutdownDeathTest, ABusyWorkerDoesNotHoldTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EndWhileAWorkerIsBusy(), ::testing::ExitedWithCode(0), "");
}

TEST_F(WorkerShutdownDeathTest, TheProcessEndsOnlyAfterTheCriticalSectionIsLeft)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string strMarker = ::testing::TempDir() + "tarnvale_worker_shutdown_marker";
    std::remove(strMarker.c_str());
    EXPECT_EXIT(EndWhileAWorkerWrites(strMarker), ::testing::ExitedWithCode(0), "");
    std::ifstream marker(strMarker);
    std::string strContent;
    marker >> strContent;
    EXPECT_EQ(strContent, "complete");
    std::remove(strMarker.c_str());
}

}  // namespace
