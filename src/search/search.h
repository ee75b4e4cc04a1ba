// Matching one term against the folder index, pruning vanished folders, and opening a folder.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

struct CFindResult {
    bool bFound = false;
    std::string strPath;  // the matched folder, exactly as stored, when bFound
    int nRemoved = 0;     // vanished entries removed from g_folderIndex on the way
};

// Walks g_folderIndex from the head for the first entry that contains the lowered term (under
// the same lowering) and whose folder still exists. Matching entries whose folder has vanished
// (the system says nothing is there: kit/fs.h GetFolderPresence) are removed from the index on
// the way; matching entries that cannot be tested (no permission on the way, ...) are neither
// taken nor removed, and the walk goes on. The store is not written here.
// Like every use of g_folderIndex outside a scan, only while no scan runs, from one thread (the
// search shares the reading of a long index out to helper threads of its own, which end before
// it returns). The first search after the index changed (load, scan) also notes the entries'
// positions, as far as its walk goes (search/index_slots.h).
CFindResult FindFolder(std::string_view term);

struct CFindStats {
    int nFound = 0;    // existing matches handed to the callback
    int nRemoved = 0;  // vanished entries removed from g_folderIndex on the way
};

// The same walk, going on past the first match: hands every matching entry whose folder exists
// to pfnOnMatch, in index order, until pfnOnMatch returns false or the index ends. Vanished
// matching entries met on the way are removed, as FindFolder does (so a walk stopped early
// prunes only what it met). pfnOnMatch must not change g_folderIndex; if it does, the walk ends
// there. FindFolder is this walk stopped at its first match.
// The path handed over is valid only during the call.
CFindStats FindFolders(std::string_view term, const std::function<bool(std::string_view path)>& pfnOnMatch);

// Rewrites the store after a search has pruned g_folderIndex (SaveFolderIndexIfUnchanged):
// false when another process has replaced the store since this one read it, and nothing was
// written. A store error of the save (a read-only state folder, a full disk) leaves the store's
// previous contents and goes into saveFailure, unless that holds one already; that counts as
// settled (true): the caller reports it once, after its answers.
bool SavePrunedIndex(std::exception_ptr& saveFailure);

// Runs pfnSearch, a search of g_folderIndex that returns how many entries it removed, and keeps
// the store in step with it: when it removed entries, the store is rewritten
// (SaveFolderIndexIfUnchanged), unless another process has replaced the store since this one
// read it; then that newer store takes the index's place and pfnSearch runs again from the
// start, so that the answer and the store both come from the newest index. pfnSearch must
// forget what an earlier run found.
// A rewrite that fails (a store error of the save: a read-only state folder, a full disk, and
// sharingViolation when other processes replace the store at every one of many rounds) does not
// take the answer away: the search's answer stands, the index stays pruned, the store keeps its
// previous contents, and the error goes into saveFailure, unless that holds one already, for the
// caller to report once after it has given its answers. Raises the errors of loading a newer
// store, which leave no answer to give.
void SearchAndSaveIndex(const std::function<int()>& pfnSearch, std::exception_ptr& saveFailure);

// Hands the folder to the desktop's file browser, detached; a failure is not reported.
void OpenFolder(std::string_view path);
