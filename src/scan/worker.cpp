// The scan worker: empties the folder index, walks every root breadth-first, and then either
// saves the new index (completed) or appends the stored one behind what it gathered (stopped).
#include "scan/worker.h"

#include <new>
#include <utility>

#include "index/folder_index.h"
#include "kit/cstring.h"
#include "kit/cstringlist.h"
#include "kit/exceptions.h"
#include "kit/thread.h"
#include "kit/wnd.h"
#include "scan/lookahead.h"
#include "scan/walk.h"
#include "scan/worker_seam.h"

namespace {

// Controls of the main window that the worker changes.
constexpr int IDC_FIND = 1001;
constexpr int IDC_RELOAD = 1002;
constexpr int IDC_STATUS = 1003;
constexpr int IDC_STOP = 1006;

constexpr LPCTSTR kOutOfMemory = "Out of memory.";
constexpr LPCTSTR kInternalError = "Internal application error.";

ScanStepHook g_scanStepHook;

void ReachStep(CScanStep step, const CString& strFolder = CString())
{
    if (g_scanStepHook) g_scanStepHook(step, strFolder);
}

// The first failure among the worker's last steps. A failure must not keep the later steps from
// running: the window always returns to Idle, and the user is told once, after that.
class CFailure {
public:
    template <class Fn>
    void Run(Fn&& fn)
    {
        try {
            std::forward<Fn>(fn)();
        } catch (const CUserException&) {
            Note(false, CString());  // already shown to the user
        } catch (const CMemoryException&) {
            Note(true, kOutOfMemory);
        } catch (const CException& e) {
            CString strText;
            if (!e.GetErrorMessage(strText) || strText.IsEmpty()) strText = kInternalError;
            Note(true, strText);
        } catch (const std::bad_alloc&) {
            Note(true, kOutOfMemory);
        }
    }

    bool Failed() const { return m_bFailed; }

    // Shows the failure in a message box on the main window's thread.
    void Report() const
    {
        if (!m_bShow) return;
        try {
            if (CWnd* pMain = AfxGetMainWnd()) pMain->ReportWorkerFailure(m_strText);
        } catch (const std::bad_alloc&) {
            // Nothing is left to tell the user with; the window is already back in Idle.
        }
    }

private:
    void Note(bool bShow, const CString& strText)
    {
        if (m_bFailed) return;
        m_bFailed = true;
        m_bShow = bShow;
        m_strText = strText;
    }

    bool m_bFailed = false;
    bool m_bShow = false;
    CString m_strText;
};

// The stop path: nothing of the walk runs after it, and nothing is written. The store's entries
// that this scan did not gather go behind what it gathered; if reading them fails, what was read
// so far stays.
[[noreturn]] void StopScan(CFailure& failure)
{
    failure.Run([] { SetStatusText(""); });
    failure.Run([] {
        ReachStep(CScanStep::beforeLoad);
        AppendStoredFolders();
    });
    failure.Run([] { EnableIdleButtons(); });
    failure.Report();
    AfxEndThread(0);
}

// Steps 1 to 4: the working state lives here and is released when the walk ends either way.
void WalkAllDrives(const std::atomic<std::int32_t>* pStop)
{
    CStringList pending(10);
    CStringList drives(10);
    CString strRoot;
    CString strFolder;
    CString strStatus;
    // Lists queued folders ahead on a few threads; ScanFolder uses its listings in queue order.
    // Declared last, so its threads are joined before the state above is released.
    CScanLookahead lookahead;

    g_folderIndex.RemoveAll();
    CollectDrives(&drives);
    while (!drives.IsEmpty()) {
        strRoot = drives.RemoveHead();
        pending.AddHead(strRoot);
        strStatus = CString("Scanning ") + strRoot;
        SetStatusText(strStatus);
        while (!pending.IsEmpty()) {
            // The flag's only read: once before each folder is taken, a root included.
            ReachStep(CScanStep::beforeStopRead, pending.GetHead());
            if (pStop->load() != 0) {
                lookahead.Stop();  // what was listed ahead is dropped; nothing more is listed
                CFailure failure;
                StopScan(failure);
            }
            strFolder = pending.RemoveHead();
            g_folderIndex.AddTail(strFolder);
            ScanFolder(&pending, strFolder);
            ReachStep(CScanStep::afterFolderListed, strFolder);
        }
    }
}

}  // namespace

void SetScanStepHookForTest(ScanStepHook hook)
{
    g_scanStepHook = std::move(hook);
}

UINT ScanThreadProc(LPVOID pParam)
{
    ScanAllDrives(static_cast<const std::atomic<std::int32_t>*>(pParam));
    return 0;
}

void ScanAllDrives(const std::atomic<std::int32_t>* pStop)
{
    CFailure failure;
    failure.Run([pStop] { WalkAllDrives(pStop); });
    if (failure.Failed()) {
        // A walk cut short (memory exhausted) ends as a stopped one does: the gathered folders
        // and then the store's, and the store, which holds the last complete walk, untouched.
        StopScan(failure);
    }

    // Completion path.
    failure.Run([] { SetStatusText(""); });
    failure.Run([] {
        // The store is replaced as a whole (temporary file and rename); the application's end
        // waits for this rather than cut it off.
        CWorkerCriticalSection writing;
        ReachStep(CScanStep::beforeSave);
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
