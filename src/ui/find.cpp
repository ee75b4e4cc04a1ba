// Find: each space-separated term of the search field opens its own folder or says it was not
// found.
#include <exception>

#include "index/folder_index.h"
#include "kit/translate.h"
#include "kit/win/msgbox.h"
#include "search/search.h"
#include "ui/folder_search_dlg.h"

void CFolderSearchDlg::OnFind()
{
    UpdateData(TRUE);
    WaitForLoad();
    // Another process may have replaced the store since it was read (a reload from a shell, the
    // scheduled refresh): the newest index answers.
    ReloadReplacedFolderIndex();
    // Split at every single space: n spaces give n + 1 terms, empty ones included.
    CString strRest = m_strSearch;
    int nSpace;
    std::exception_ptr saveFailure;
    while ((nSpace = strRest.Find(' ')) != -1) {
        FindAndOpen(strRest.Left(nSpace), saveFailure);
        strRest = strRest.Right(strRest.GetLength() - nSpace - 1);
    }
    FindAndOpen(strRest, saveFailure);
    // A store that could not be rewritten after pruning is the failure report's, once, after
    // every term has been answered: the answers stand, only the save failed.
    if (saveFailure) std::rethrow_exception(saveFailure);
}

void CFolderSearchDlg::FindAndOpen(LPCTSTR pszTerm, std::exception_ptr& saveFailure)
{
    // The entries of vanished folders are gone from the index; the store follows once per term,
    // not once per entry, before the folder opens or the message shows.
    CFindResult result;
    SearchAndSaveIndex(
        [&] {
            result = FindFolder(pszTerm);
            return result.nRemoved;
        },
        saveFailure);
    if (result.bFound)
        OpenFolder(result.strPath);
    else
        AfxMessageBox(FormatText(TranslateText("CFolderSearchDlg", "%1 not found."), pszTerm), MB_OK);
}
