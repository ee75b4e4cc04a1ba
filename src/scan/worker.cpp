// The scan worker: empties the folder index, walks every root breadth-first, and then either
// saves the new index (completed) or appends the stored one behind what it gathered (stopped).
#include "scan/worker.h"

#include <exception>
#include <utility>

#include "index/folder_index.h"
#include "kit/control_ids.h"
#include "kit/cstringlist.h"
#include "kit/exceptions.h"
#include "kit/thread.h"
#include "kit/wnd.h"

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

    // Shows the failure in a message box on the main window's thread.
    void Report() const
    {
        if (!m_text.bShow) return;
        try {
            if (CWnd* pMain = AfxGetMainWnd()) pMain->ReportWorkerFailure(m_text.strText);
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
    CScanObserver(const CScanOptions& options, const CFolderWalk& walk) : m_options(options), m_walk(walk) {}

    void OnRootBegun(const CString& strRoot) override
    {
        m_strStatus = CString("Scanning ") + strRoot;
        SetStatusText(m_strStatus);
    }
    void OnBeforeTake(const CString& strHead) override { Reach(CScanStep::beforeStopRead, strHead); }
    void OnFolderListed(const CString& strFolder) override { Reach(CScanStep::afterFolderListed, strFolder); }

    void Reach(CScanStep step, const CString& strFolder = CString()) const
    {
        if (m_options.onStep) m_options.onStep(step, strFolder, m_walk);
    }

private:
    const CScanOptions& m_options;
    const CFolderWalk& m_walk;
    CString m_strStatus;
};

// The stop path: nothing of the walk runs after it, and nothing is written. The store's entries
// that this scan did not gather go behind what it gathered; if reading them fails, what was read
// so far stays. The walk's threads are joined as the worker's stack unwinds, after the window is
// back in Idle.
[[noreturn]] void StopScan(CFailure& failure, const CScanObserver& observer)
{
    failure.Run([] { SetStatusText(""); });
    failure.Run([&observer] {
        observer.Reach(CScanStep::beforeLoad);
        AppendStoredFolders();
    });
    failure.Run([] { EnableIdleButtons(); });
    failure.Report();
    AfxEndThread(0);
}

}  // namespace

UINT ScanThreadProc(LPVOID pParam)
{
    ScanAllDrives(static_cast<const std::atomic<std::int32_t>*>(pParam));
    return 0;
}

void ScanAllDrives(const std::atomic<std::int32_t>* pStop, const CScanOptions& options)
{
    // The working state: the drive list and the walk with its pending queue, released when the
    // worker ends either way. The walk goes last, joining its threads.
    CFolderWalk walk(options.walk);
    CStringList drives(10);
    CScanObserver observer(options, walk);
    CFailure failure;

    CWalkEnd end = CWalkEnd::stopped;
    failure.Run([&] {
        g_folderIndex.RemoveAll();
        CollectDrives(&drives);
        end = walk.Run(&drives, &g_folderIndex, pStop, &observer);
    });
    // A walk cut short by a failure ends as a stopped one does: the gathered folders and then
    // the store's, and the store, which holds the last complete walk, untouched.
    if (failure.Failed() || end == CWalkEnd::stopped) StopScan(failure, observer);

    // Completion path.
    failure.Run([] { SetStatusText(""); });
    failure.Run([&observer] {
        // The store is replaced as a whole (temporary file and rename); the application's end
        // waits for this rather than cut it off.
        CWorkerCriticalSection writing;
        observer.Reach(CScanStep::beforeSave);
        SaveFolderIndex();
    });
    failure.Run([] { EnableIdleButtons(); });
    failure.Report();
}

void SetStatusText(LPCTSTR pszText)
{
    CWnd* pMain = AfxGetMainWnd();
    if (pMain == nullptr) return;
    if (CWnd* pStatus = pMain->GetDlgItem(IDC_STATUS)) pStatus->SetWindowText(pszText);
}

void EnableIdleButtons()
{
    CWnd* pMain = AfxGetMainWnd();
    if (pMain == nullptr) return;
    if (CWnd* pFind = pMain->GetDlgItem(IDC_FIND)) pFind->EnableWindow(TRUE);
    if (CWnd* pReload = pMain->GetDlgItem(IDC_RELOAD)) pReload->EnableWindow(TRUE);
    if (CWnd* pStop = pMain->GetDlgItem(IDC_STOP)) pStop->EnableWindow(FALSE);
}
