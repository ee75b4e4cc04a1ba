#include "search/search.h"

#include <cerrno>
#include <string>

#include "index/folder_index.h"
#include "kit/exceptions.h"
#include "kit/fs.h"
#include "kit/lower.h"
#include "kit/shell.h"
#include "search/index_slots.h"

namespace {

// g_folderIndex as every term is matched against it; the list itself stays the one source of
// truth (the slots follow its version). Part of the index's state, used under the index's rule:
// one thread at a time (the window's, or the tool's main thread), only while no scan runs; the
// search's helper threads read it while that thread waits.
CIndexSlots& IndexSlots()
{
    static CIndexSlots s_index;
    return s_index;
}

// How many times a search is run again on a store that other processes keep replacing before
// giving up: each round means that someone else saved a newer index meanwhile.
constexpr int kMaxRounds = 20;

}  // namespace

CFindStats FindFolders(std::string_view term, const std::function<bool(std::string_view path)>& pfnOnMatch)
{
    CFindStats stats;
    const std::string key = ToLower(term);
    // Entries are laid out separated by NUL bytes for the scan; a key holding one (it cannot come
    // from a text field) could only match entries that name no folder.
    if (key.find('\0') != std::string::npos) return stats;

    // Removals of earlier searches are dropped now, before any entry number is taken: this
    // search's own removals leave every number in place.
    g_folderIndex.CompactIfSparse();
    CIndexSlots& slots = IndexSlots();
    slots.Sync(g_folderIndex);
    for (std::size_t nSlot = slots.FindFrom(term, 0); nSlot != CIndexSlots::npos;
         nSlot = slots.FindFrom(term, nSlot + 1)) {
        const std::size_t nEntry = slots.GetEntry(nSlot);
        // The entry is followed by a NUL byte: it goes to the system as it is.
        const std::string_view entry = g_folderIndex.At(nEntry);
        const CPresence presence = GetFolderPresence(entry.data(), entry.size());
        if (presence == CPresence::absent) {
            g_folderIndex.Remove(nEntry);
            slots.OnRemoved(nSlot);
            ++stats.nRemoved;
            continue;
        }
        if (presence == CPresence::unknown) continue;  // neither opened nor removed
        ++stats.nFound;
        const std::uint64_t nVersion = g_folderIndex.GetVersion();
        if (!pfnOnMatch(entry) || g_folderIndex.GetVersion() != nVersion) break;
    }
    return stats;
}

CFindResult FindFolder(std::string_view term)
{
    CFindResult result;
    const CFindStats stats = FindFolders(term, [&result](std::string_view path) {
        result.bFound = true;
        result.strPath = path;
        return false;
    });
    result.nRemoved = stats.nRemoved;
    return result;
}

bool SavePrunedIndex(std::exception_ptr& saveFailure)
{
    try {
        return SaveFolderIndexIfUnchanged();
    } catch (const CFileError&) {
        if (!saveFailure) saveFailure = std::current_exception();
    } catch (const CStoreError&) {
        if (!saveFailure) saveFailure = std::current_exception();
    }
    return true;
}

void SearchAndSaveIndex(const std::function<int()>& pfnSearch, std::exception_ptr& saveFailure)
{
    for (int nRound = 0;; ++nRound) {
        if (pfnSearch() == 0) return;
        if (SavePrunedIndex(saveFailure)) return;
        if (nRound + 1 == kMaxRounds) {
            if (!saveFailure)
                saveFailure =
                    std::make_exception_ptr(CFileError(CFileError::sharingViolation, EWOULDBLOCK, GetStorePath()));
            return;
        }
        // Another process saved a newer index: it replaces the one searched.
        g_folderIndex.RemoveAll();
        LoadFolderIndex();
    }
}

void OpenFolder(std::string_view path)
{
    OpenInDesktop(std::string(path));
}
