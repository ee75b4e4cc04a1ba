#include "app/folder_search_app.h"

#include "app/command_line.h"
#include "index/folder_index.h"
#include "kit/memory.h"
#include "kit/thread.h"
#include "ui/folder_search_dlg.h"

// g_folderIndex is constructed ahead of every ordinary static object of the program (see
// index/folder_index.cpp), so it exists before theApp and is destroyed after it.
CFolderSearchApp theApp;

CFolderSearchApp::CFolderSearchApp() : CWinApp(nullptr) {}

CFolderSearchApp::~CFolderSearchApp() = default;

const AFX_MSGMAP* CFolderSearchApp::GetMessageMap() const
{
    static const AFX_MSGMAP_ENTRY entries[] = {
        AfxOnCommand<&CWinApp::OnHelp>(ID_HELP),
    };
    static const AFX_MSGMAP messageMap{CWinApp::GetThisMessageMap(), entries, std::size(entries)};
    return &messageMap;
}

BOOL CFolderSearchApp::InitInstance()
{
    CFolderSearchDlg dlg;
    dlg.m_strSearch = m_strStartSearch;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The window is gone; a scan worker may still be finishing. It must not outlive the stop
    // flag (in dlg) or the index, so wait for it here, or end the process if it does not end.
    // A load still running behind the window only reads: the process ends without waiting.
    if (dlg.IsLoading())
        AfxEndWorkersForExit(std::chrono::milliseconds(0));
    else
        AfxEndWorkersForExit();
    return FALSE;
}

int TarnvaleMain(int argc, char** argv)
{
    theApp.m_strStartSearch = CString(GetStartSearch(argc, argv));
    // A large store is loaded behind the window while the window is made and shown; the load's
    // heap, grown in the allocator's small steps (128 KiB), changed the address space at each,
    // and the window's own start-up waited for each change (mapped 24 ms later with a 1M-entry
    // store, twice the time of the toolkit's own start).
    SetHeapGrowthStep(std::size_t{16} << 20);
    return AfxWinMain(argc, argv);
}
