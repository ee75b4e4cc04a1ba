/*
 * Tests that a worker thread's changes to the main window's controls are carried out on the
 * window's own thread. The worker calls the CWnd that AfxGetMainWnd gives it, the calls arrive as
 * functions in QueuePoster's queue, and the test thread runs them against FakeMain. The main
 * window must be set through AfxSetThread before the worker starts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kit/thread.h"
#include "kit/wnd.h"

namespace {

// A window with child controls that records what is done to it.
class FakeControl : public CWnd {
public:
    void SetWindowText(LPCTSTR psz) override { text = psz; }
    CString GetWindowText() const override { return text; }
    BOOL EnableWindow(BOOL b) override
    {
        // Returns whether the control was disabled before: on a fresh one, EnableWindow(FALSE)
        // returns FALSE and leaves enabled FALSE.
        BOOL was = !enabled;
        enabled = b;
        return was;
    }
    BOOL IsWindowEnabled() const override { return enabled; }
    CString text;
    BOOL enabled = TRUE;
};

class QueuePoster : public CWndPoster {
public:
    void Post(std::function<void(CWnd&)> fn) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(fn));
    }
    void Drain(CWnd& wnd)
    {
        // Swapping the whole queue out lets the functions run with the mutex free, so one that
        // posts again does not deadlock; what it posts waits for the next Drain.
        std::deque<std::function<void(CWnd&)>> work;
        {
            std::lock_guard<std::mutex> lock(mutex);
            work.swap(queue);
        }
        for (auto& fn : work) fn(wnd);
    }
    std::mutex mutex;
    std::deque<std::function<void(CWnd&)>> queue;
};

class FakeMain : public CWnd {
public:
    FakeMain()
    {
        // operator[] creates the two controls here; GetDlgItem uses find, so an unknown id gives
        // null and adds nothing.
        controls[1003];
        controls[1001];
    }
    CWnd* GetDlgItem(int nID) const override
    {
        auto it = controls.find(nID);
        return it == controls.end() ? nullptr : const_cast<FakeControl*>(&it->second);
    }
    std::unique_ptr<CWnd> CreateRemote() override { return std::make_unique<CRemoteWnd>(poster); }
    std::map<int, FakeControl> controls;
    std::shared_ptr<QueuePoster> poster = std::make_shared<QueuePoster>();
};

struct WorkerArgs {
    std::atomic<int> done{0};
    bool sawMainWnd = false;
};

void Worker(WorkerArgs* args)
{
    CWnd* pMain = AfxGetMainWnd();
    args->sawMainWnd = pMain != nullptr;
    if (pMain != nullptr) {
        pMain->GetDlgItem(1003)->SetWindowText("Scanning /");
        pMain->GetDlgItem(1003)->SetWindowText("");
        pMain->GetDlgItem(1001)->EnableWindow(FALSE);
        pMain->GetDlgItem(4242)->SetWindowText("nobody");  // no such control: dropped
    }
    // Stored last, so that a test that has read 1 may also read sawMainWnd, a plain bool.
    args->done.store(1);
}

}  // namespace

TEST(WorkerThread, InheritsARemoteMainWindowWhoseChangesArriveInOrder)
{
    FakeMain main;
    CWinThread ui;
    ui.m_pMainWnd = &main;
    AfxSetThread(&ui);

    WorkerArgs args;
    StartWorkerThread([&args](std::stop_token) { Worker(&args); });
    while (args.done.load() == 0) std::this_thread::yield();
    // Nothing reaches the window until its own thread processes the queue.
    EXPECT_EQ(main.controls[1003].text, "");
    EXPECT_EQ(main.controls[1001].enabled, TRUE);
    {
        std::lock_guard<std::mutex> lock(main.poster->mutex);
        // The worker's four calls make four entries, the one for the missing control 4242
        // included.
        EXPECT_EQ(main.poster->queue.size(), 4u);
    }
    // Apply the first change alone, then the rest: order is kept.
    std::function<void(CWnd&)> first;
    {
        std::lock_guard<std::mutex> lock(main.poster->mutex);
        first = main.poster->queue.front();
        main.poster->queue.pop_front();
    }
    first(main);
    // The text ends empty, as it began, so only a look after the first change shows that "Scanning
    // /" arrived before the clearing.
    EXPECT_EQ(main.controls[1003].text, "Scanning /");
    main.poster->Drain(main);
    EXPECT_EQ(main.controls[1003].text, "");
    EXPECT_EQ(main.controls[1001].enabled, FALSE);
    EXPECT_TRUE(args.sawMainWnd);
    // The worker may still be ending; the test ends after it (on Windows a thread still
    // unwinding while the process exits is cut off with terminate).
    EXPECT_EQ(AfxWaitForWorkers(std::chrono::seconds(60)), CWorkerWait::allEnded);
    // ui is a local, so the thread must let go of its address before the test returns.
    AfxSetThread(nullptr);
}

TEST(WorkerThread, WithoutAMainWindowTheWorkerHasNone)
{
    WorkerArgs args;
    // Starts as true, so that the false expected below has to come from the worker's own write.
    args.sawMainWnd = true;
    StartWorkerThread([&args](std::stop_token) { Worker(&args); });
    while (args.done.load() == 0) std::this_thread::yield();
    EXPECT_FALSE(args.sawMainWnd);
    EXPECT_EQ(AfxWaitForWorkers(std::chrono::seconds(60)), CWorkerWait::allEnded);
}
