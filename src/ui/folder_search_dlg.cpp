#include "ui/folder_search_dlg.h"

#include "index/folder_index.h"
#include "kit/exceptions.h"
#include "kit/file.h"
#include "kit/fs.h"
#include "kit/helper_thread.h"
#include "kit/thread.h"
#include "kit/win/msgbox.h"
#include "ui/about_dlg.h"
#include "ui/res/resources.h"

#include <string_view>
#include <system_error>
#include <utility>

namespace {

// A store at least this large is loaded behind the shown window: reading it would hold the
// window back noticeably (a few milliseconds).
constexpr std::uint64_t kLoadBehindBytes = std::uint64_t{4} << 20;

// The load behind the window: the index as LoadFolderIndex reads it; a failure is told as the
// failure report tells one that escapes the start-up's load (the same box and text), once the
// window's thread gets to it. pLoading: the dialog's m_bLoading, cleared when the index is whole.
void LoadThreadProc(std::atomic<bool>* pLoading)
{
    CFailureText failure;
    try {
        LoadFolderIndex();
    } catch (...) {
        failure = DescribeCurrentException();
    }
    pLoading->store(false, std::memory_order_release);
    pLoading->notify_all();
    if (failure.bShow)
        if (CWnd* pMain = AfxGetMainWnd()) pMain->ReportWorkerFailure(CString(failure.strText));
}

class CMainWndScanView final : public CScanView {
public:
    void SetStatusText(std::string_view strText) override
    {
        CWnd* pMain = AfxGetMainWnd();
        if (pMain == nullptr) return;
        if (CWnd* pStatus = pMain->GetDlgItem(IDC_STATUS)) pStatus->SetWindowText(CString(strText));
    }
    void EnableIdleButtons() override
    {
        CWnd* pMain = AfxGetMainWnd();
        if (pMain == nullptr) return;
        if (CWnd* pFind = pMain->GetDlgItem(IDC_FIND)) pFind->EnableWindow(TRUE);
        if (CWnd* pReload = pMain->GetDlgItem(IDC_RELOAD)) pReload->EnableWindow(TRUE);
        if (CWnd* pStop = pMain->GetDlgItem(IDC_STOP)) pStop->EnableWindow(FALSE);
    }
    void ReportScanFailure(std::string_view strText) override
    {
        if (CWnd* pMain = AfxGetMainWnd()) pMain->ReportWorkerFailure(CString(strText));
    }
};

}  // namespace

CScanView& GetMainWndScanView()
{
    // Holds no state: each call finds the main window anew (AfxGetMainWnd), the worker's remote
    // view of it on the worker's thread or the window itself on the window's thread.
    static CMainWndScanView s_view;
    return s_view;
}

void ScanThreadProc(std::stop_token stop)
{
    ScanAllDrives(std::move(stop), &GetMainWndScanView());
}

CFolderSearchDlg::CFolderSearchDlg(CWnd* pParent)
    : CDialog(GetDialogTemplate(IDD), pParent), m_hIcon(LoadIcon(IDR_MAINFRAME))
{
}

CFolderSearchDlg::~CFolderSearchDlg()
{
    // The loading worker has the address of m_bLoading.
    WaitForLoad();
}

const AFX_MSGMAP* CFolderSearchDlg::GetMessageMap() const
{
    static const AFX_MSGMAP_ENTRY entries[] = {
        AfxOnMessage<&CFolderSearchDlg::OnSysCommand>(WM_SYSCOMMAND),
        AfxOnMessage<&CFolderSearchDlg::OnPaint>(WM_PAINT),
        AfxOnMessage<&CFolderSearchDlg::OnQueryDragIcon>(WM_QUERYDRAGICON),
        AfxOnCommand<&CFolderSearchDlg::OnFind>(IDC_FIND),
        AfxOnCommand<&CFolderSearchDlg::OnReload>(IDC_RELOAD),
        AfxOnCommand<&CFolderSearchDlg::OnAbout>(IDC_ABOUT),
        AfxOnCommand<&CFolderSearchDlg::OnStop>(IDC_STOP),
    };
    static const AFX_MSGMAP messageMap{CDialog::GetThisMessageMap(), entries, std::size(entries)};
    return &messageMap;
}

void CFolderSearchDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SEARCH_EDIT, m_strSearch);
}

BOOL CFolderSearchDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    const CString strAboutMenu = LoadResourceString(IDS_ABOUTBOX);
    if (!strAboutMenu.IsEmpty()) {
        CMenu* pSysMenu = GetSystemMenu(FALSE);
        pSysMenu->AppendMenu(MF_SEPARATOR);
        pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
    }

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    // No store yet: build the index at once; the window shows in the scanning state. A large
    // store is read behind the shown window; whatever needs the index (Find, Reload) waits for
    // it first, and the buttons stay as they are.
    const std::string strStore = GetStoreReadPath();
    if (GetPathKind(strStore) == CPathKind::none) {
        OnReload();
        return TRUE;
    }
    const std::optional<CFileIdentity> identity = GetFileIdentity(strStore);
    if (identity && identity->nSize >= kLoadBehindBytes) {
        m_bLoading.store(true, std::memory_order_relaxed);
        try {
            StartWorkerThread([pLoading = &m_bLoading](const std::stop_token&) { LoadThreadProc(pLoading); });
            return TRUE;
        } catch (const std::system_error&) {
            // No thread: the store is read here, before the window shows.
        }
        m_bLoading.store(false, std::memory_order_relaxed);
    }
    LoadFolderIndex();
    return TRUE;
}

void CFolderSearchDlg::WaitForLoad()
{
    while (m_bLoading.load(std::memory_order_acquire)) m_bLoading.wait(true, std::memory_order_acquire);
}

void CFolderSearchDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CFolderSearchDlg::OnPaint()
{
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        const int x = (rect.Width() - cxIcon + 1) / 2;
        const int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HICON CFolderSearchDlg::OnQueryDragIcon()
{
    return m_hIcon;
}

void CFolderSearchDlg::OnReload()
{
    WaitForLoad();
    GetDlgItem(IDC_FIND)->EnableWindow(FALSE);
    GetDlgItem(IDC_RELOAD)->EnableWindow(FALSE);
    GetDlgItem(IDC_STOP)->EnableWindow(TRUE);
    m_bStop = std::stop_source();
    try {
        m_bStop = StartWorkerThread(ScanThreadProc);
        return;
    } catch (const std::system_error&) {
        // No worker will turn the window back to Idle: it turns back below, and says why. The
        // index and the store are as they were.
    }
    GetMainWndScanView().EnableIdleButtons();
    AfxMessageBox(DescribeThreadStartFailure().c_str(), MB_OK | MB_ICONSTOP);
}

void CFolderSearchDlg::OnAbout()
{
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
}

void CFolderSearchDlg::OnStop()
{
    m_bStop.request_stop();
}

void CFolderSearchDlg::OnCancel()
{
    m_bStop.request_stop();
    CDialog::OnCancel();
}
