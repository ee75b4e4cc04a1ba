#include "search/search.h"

#include <string>

#include "index/folder_index.h"
#include "kit/fs.h"
#include "kit/lower.h"
#include "kit/shell.h"
#include "search/lowered_index.h"

namespace {

// g_folderIndex as every term is matched against it; the list itself stays the one source of
// truth (the positions follow its version).
CLoweredIndex& LoweredIndex()
{
    static CLoweredIndex s_index;
    return s_index;
}

bool FolderExists(const CString& strPath)
{
    // No path on the system holds a NUL byte; a store entry that does (a damaged store) names no
    // folder, though its front part, all a C string would pass on, might.
    if (strPath.View().find('\0') != std::string_view::npos) return false;
    return GetFileAttributes(strPath) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

CFindStats FindFolders(const CString& strTerm, const std::function<bool(const CString& strPath)>& pfnOnMatch)
{
    CFindStats stats;
    const std::string key = ToLower(strTerm.View());
    // Entries are laid out separated by NUL bytes for the scan; a key holding one (it cannot come
    // from a text field) could only match entries that name no folder.
    if (key.find('\0') != std::string::npos) return stats;

    CLoweredIndex& lowered = LoweredIndex();
    lowered.Sync(g_folderIndex);
    for (std::size_t nSlot = lowered.FindFrom(strTerm.View(), 0); nSlot != CLoweredIndex::npos;
         nSlot = lowered.FindFrom(strTerm.View(), nSlot + 1)) {
        const POSITION pos = lowered.GetPosition(nSlot);
        const CString& strPath = g_folderIndex.GetAt(pos);
        if (!FolderExists(strPath)) {
            g_folderIndex.RemoveAt(pos);
            lowered.OnRemoved(nSlot);
            ++stats.nRemoved;
            continue;
        }
        ++stats.nFound;
        const std::uint64_t nVersion = g_folderIndex.GetVersion();
        if (!pfnOnMatch(strPath) || g_folderIndex.GetVersion() != nVersion) break;
    }
    return stats;
}

CFindResult FindFolder(const CString& strTerm)
{
    CFindResult result;
    const CFindStats stats = FindFolders(strTerm, [&result](const CString& strPath) {
        result.bFound = true;
        result.strPath = strPath;
        return false;
    });
    result.nRemoved = stats.nRemoved;
    return result;
}

void OpenFolder(const CString& strPath)
{
    OpenInDesktop(strPath.Str());
}
