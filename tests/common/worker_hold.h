// Holding the scan worker at a step of its scan, from a test on another thread, until released.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "kit/thread.h"
#include "support/scan_hooks.h"

// Holds the worker at the first step it reaches of the kind given (of any kind when none is),
// and lets every later step through once released. Waits for the worker to end on the way out.
class CWorkerHold {
public:
    explicit CWorkerHold(std::optional<CScanStep> step = std::nullopt)
    {
        SetScanStepHookForTest([this, step](CScanStep reached, const CString&) {
            if (step && reached != *step) return;
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_nSteps;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_bReleased; });
        });
    }
    ~CWorkerHold()
    {
        Release();
        AfxWaitForWorkers(std::chrono::seconds(30));
        SetScanStepHookForTest({});
    }
    CWorkerHold(const CWorkerHold&) = delete;
    CWorkerHold& operator=(const CWorkerHold&) = delete;

    // How many of the steps held for the worker has reached; it waits at the first of them.
    int Steps()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nSteps;
    }
    bool Reached() { return Steps() > 0; }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bReleased = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_nSteps = 0;
    bool m_bReleased = false;
};
