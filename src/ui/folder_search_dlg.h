// The main window: the search field, the status line and the buttons Find, Reload, Stop,
// About... and Exit. It starts the scan worker and keeps the worker's stop source.
#pragma once

#include <atomic>
#include <exception>
#include <stop_token>

#include "kit/cstring.h"
#include "kit/win/dialog.h"
#include "scan/worker.h"
#include "ui/res/resource.h"

// The worker's entry, started by OnReload: stop is the token of the dialog's m_bStop. Runs
// ScanAllDrives with the program's options, shown through GetMainWndScanView.
void ScanThreadProc(std::stop_token stop);

// The scan worker's view of the main window, for any thread: each call looks up the calling
// thread's main window (AfxGetMainWnd) and changes its control by identifier; it holds no state
// and never reaches the dialog object.
CScanView& GetMainWndScanView();

class CFolderSearchDlg : public CDialog {
public:
    explicit CFolderSearchDlg(CWnd* pParent = nullptr);
    ~CFolderSearchDlg() override;

    enum { IDD = IDD_SEARCH_DIALOG };

    CString m_strSearch;  // the search field's text, through DoDataExchange
    HICON m_hIcon;        // the application icon: title bar, task switcher, minimised window
    // The stop source of the last scan worker started (OnReload), a fresh one before any; Stop and
    // Exit request its stop, which the worker sees through its token. Window thread only.
    std::stop_source m_bStop;
    // True while a large store is loaded behind the shown window (see OnInitDialog); only the
    // loading worker clears it.
    std::atomic<bool> m_bLoading{false};

    // Whether the store is still being loaded behind the window.
    bool IsLoading() const { return m_bLoading.load(std::memory_order_acquire); }

protected:
    const AFX_MSGMAP* GetMessageMap() const override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HICON OnQueryDragIcon();
    void OnFind();  // find.cpp
    void OnReload();
    void OnAbout();
    void OnStop();

    // Returns once no load runs behind the window: the index is whole.
    void WaitForLoad();

    // Opens the first existing folder whose path contains the term, or says it was not found; a
    // failed rewrite of the store after pruning goes into saveFailure (SearchAndSaveIndex).
    void FindAndOpen(LPCTSTR pszTerm, std::exception_ptr& saveFailure);  // find.cpp
};
