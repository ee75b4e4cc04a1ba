#include "ui/folder_search_dlg.h"

#include "index/folder_index.h"
#include "kit/fs.h"
#include "kit/thread.h"
#include "scan/worker.h"
#include "ui/about_dlg.h"
#include "ui/res/resources.h"

CFolderSearchDlg::CFolderSearchDlg(CWnd* pParent)
    : CDialog(GetDialogTemplate(IDD), pParent), m_hIcon(LoadIcon(IDR_MAINFRAME)), m_bStop(0)
{
}

CFolderSearchDlg::~CFolderSearchDlg() = default;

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

    // No store yet: build the index at once; the window shows in the scanning state.
    if (GetFileAttributes(GetStoreReadPath()) == INVALID_FILE_ATTRIBUTES)
        OnReload();
    else
        LoadFolderIndex();
    return TRUE;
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
    GetDlgItem(IDC_FIND)->EnableWindow(FALSE);
    GetDlgItem(IDC_RELOAD)->EnableWindow(FALSE);
    GetDlgItem(IDC_STOP)->EnableWindow(TRUE);
    m_bStop = 0;
    AfxBeginThread(ScanThreadProc, &m_bStop, THREAD_PRIORITY_NORMAL, 0, 0, nullptr);
}

void CFolderSearchDlg::OnAbout()
{
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
}

void CFolderSearchDlg::OnStop()
{
    m_bStop = 1;
}

void CFolderSearchDlg::OnCancel()
{
    m_bStop = 1;
    CDialog::OnCancel();
}
