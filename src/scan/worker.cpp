// The scan worker: empties the folder index, walks every root breadth-first, and then either
// saves the new index (completed) or appends the stored one behind what it gathered (stopped).
#include "scan/worker.h"

#include <exception>
#include <string>
#include <utility>

#include "index/folder_index.h"
#include "kit/exceptions.h"
#include "kit/thread.h"
#include "kit/translate.h"

namespace {

// The first failure among the worker's last steps. A failure must not keep the later steps from
// running: the window always returns to Idle, and the user is told once, after that.
class CFailure {
public:
    template <class Fn>
    void Run(Fn&& fn)
    {
        try {
            std::forward<Fn>(fn)();
        } catch (...) {
            if (m_bFailed) return;
            m_bFailed = true;
            try {
                m_text = DescribeCurrentException();
            } catch (...) {
                m_text = CFailureText{};  // nothing is left to tell the user with
            }
        }
    }

    bool Failed() const { return m_bFailed; }

    // Tells the view of the failure.
    void Report(CScanView* pView) const
    {
        if (!m_text.bShow || pView == nullptr) return;
        try {
            pView->ReportScanFailure(std::string_view(m_text.strText));
        } catch (...) {
            // Nothing is left to tell the user with; the window is already back in Idle.
        }
    }

private:
    bool m_bFailed = false;
    CFailureText m_text;
};

// What the window shows of the walk, and the scan's steps.
class CScanObserver : public CWalkObserver {
public:
    CScanObserver(const CScanOptions& options, const CFolderWalk& walk, CScanView* pView)
        : m_options(options), m_walk(walk), m_pView(pView)
    {
    }

    void OnRootBegun(std::string_view strRoot) override
    {
        m_strStatus = FormatText(TranslateText("CScanView", "Scanning %1"), strRoot).View();
        ShowStatus(m_strStatus);
    }
    void OnBeforeTake(std::string_view strHead) override { Reach(CScanStep::beforeStopRead, strHead); }
    void OnFolderListed(std::string_view strFolder) override { Reach(CScanStep::afterFolderListed, strFolder); }

    void Reach(CScanStep step, std::string_view strFolder = {}) const
    {
        if (m_options.onStep) m_options.onStep(step, strFolder, m_walk);
    }

    void ShowStatus(std::string_view strText) const
    {
        if (m_pView != nullptr) m_pView->SetStatusText(strText);
    }
    void ShowEnded() const
    {
        if (m_pView != nullptr) m_pView->EnableIdleButtons();
    }
    CScanView* View() const { return m_pView; }

private:
    const CScanOptions& m_options;
    const CFolderWalk& m_walk;
    CScanView* m_pView;
    std::string m_strStatus;
};

// The stop path: nothing of the walk runs after it, and nothing is written. The store's entries
// that this scan did not gather go behind what it gathered; if reading them fails, what was read
// so far stays. The walk's threads are joined as the scan returns, after the window is back in
// Idle.
void StopScan(CFailure& failure, const CScanObserver& observer)
{
    failure.Run([&observer] { observer.ShowStatus({}); });
    failure.Run([&observer] {
        observer.Reach(CScanStep::beforeLoad);
        AppendStoredFolders();
    });
    failure.Run([&observer] { observer.ShowEnded(); });
    failure.Report(observer.View());
}

}  // namespace

void ScanAllDrives(std::stop_token stop, CScanView* pView, const CScanOptions& options)
{
    // The walk and its listings poll stop; no callback is registered on it, so a request made
    // while the scan returns never has to wait for one to be removed.
    // The working state: the drive list and the walk with its pending queue, released when the
    // scan returns either way. The walk goes last, joining its threads.
    CFolderWalk walk(options.walk);
    std::vector<std::string> drives;
    CScanObserver observer(options, walk, pView);
    CFailure failure;

    CWalkEnd end = CWalkEnd::stopped;
    failure.Run([&] {
        g_folderIndex.RemoveAll();
        CollectDrives(&drives);
        end = walk.Run(&drives, &g_folderIndex, stop, &observer);
    });
    // A walk cut short by a failure ends as a stopped one does: the gathered folders and then
    // the store's, and the store, which holds the last complete walk, untouched.
    if (failure.Failed() || end == CWalkEnd::stopped) {
        StopScan(failure, observer);
        return;
    }

    // Completion path.
    failure.Run([&observer] { observer.ShowStatus({}); });
    failure.Run([&observer] {
        // The store is replaced as a whole (temporary file and rename); the application's end
        // waits for this rather than cut it off.
        CWorkerCriticalSection writing;
        observer.Reach(CScanStep::beforeSave);
        SaveFolderIndex();
    });
    failure.Run([&observer] { observer.ShowEnded(); });
    failure.Report(observer.View());
}
