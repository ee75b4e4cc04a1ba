#include "kit/win/winapp.h"

#include <string>

#include "kit/win/dialog.h"
#include "kit/win/msgbox.h"
#include "kit/win/platform.h"
#include "kit/win/win32/window_proc.h"
#include "kit/win32/wide.h"

CString AfxGetModulePath()
{
    std::wstring strPath(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, strPath.data(), static_cast<DWORD>(strPath.size()));
        if (n == 0) return CString();
        if (n < strPath.size()) {
            strPath.resize(n);
            return CString(Narrow(strPath));
        }
        strPath.resize(strPath.size() * 2);
    }
}

int CWinApp::Run()
{
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return ExitInstance();
}

void CWinApp::OnHelp()
{
    // The help engine at the context of the active dialog: 0x20000 plus its template number.
    const HWND hActive = AfxGetSafeOwner();
    DWORD dwContext = 0;
    if (auto* pDlg = dynamic_cast<CDialog*>(AfxWndFromHandle(hActive))) dwContext = 0x20000 + pDlg->GetTemplate().nID;
    if (!::WinHelpW(hActive, Widen(m_strHelpFilePath.Str()).c_str(), HELP_CONTEXT, dwContext))
        AfxMessageBox("Failed to launch help.");
}

int AfxWinMain(int, char**)
{
    // No system boxes for drives that are not ready or files that cannot be found: the failing
    // call reports the error to its caller instead.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr) return -1;
    return pApp->InitInstance() ? pApp->Run() : pApp->ExitInstance();
}
