#include "provider/open_result.h"

#include <exception>
#include <new>

#include "index/folder_index.h"
#include "kit/exceptions.h"
#include "kit/fs.h"
#include "search/search.h"

COpenOutcome OpenResult(const std::string& strPath)
{
    if (GetFolderPresence(strPath) != CPresence::absent) {
        OpenFolder(strPath);
        return COpenOutcome::opened;
    }
    // The index is loaded only for this rare case and given up at once: the service otherwise
    // answers from the store file alone.
    try {
        g_folderIndex.RemoveAll();
        LoadFolderIndex();
        // A failed rewrite leaves the store as it was; the shell has no place to say so, and
        // the next pick of the same folder tries again.
        std::exception_ptr saveFailure;
        SearchAndSaveIndex([&] { return FindFolders(strPath, [](std::string_view) { return true; }).nRemoved; },
                           saveFailure);
    } catch (const CError&) {
    } catch (const std::bad_alloc&) {
    }
    g_folderIndex.RemoveAll();
    return COpenOutcome::vanished;
}
