// The folder index: the one ordered list of folder paths, and its store.
//
// The store is shared with other processes (more windows, command-line runs, a scheduled
// refresh), which may replace it at any time (kit/file.h: replacement by rename, writers
// serialised by a lock beside the store). This module remembers which version of the store the
// index holds: the one it last loaded or saved (CFileIdentity). A save after pruning writes only
// over that version; a walk's completion always saves, its index being the newest by definition.
#pragma once

#include "index/folder_list.h"

class CFile;

// The program's folder index, one per process. Made before every ordinary static object
// (init_priority 1000) and gone after them, so it outlives theApp; kept at exit (its memory goes
// back to the system with the process). The window's thread loads, searches and prunes it; the
// scan worker (or the window's loading thread) fills it while the window's buttons keep the
// window from touching it; tarnvale-find and the search provider use it from their main thread
// only. A search's own helper threads read it while the searching thread waits for them.
extern CFolderList g_folderIndex;

// Appends the stored entries behind those present; does nothing when there is no store.
// Raises CFileError / CStoreError as the store's format dictates. On exhausted memory
// (std::bad_alloc) the index is emptied before the exception goes on, so that
// there is memory left to report it with.
void LoadFolderIndex();

// LoadFolderIndex from the store file already open in file (at any position; it is read from its
// start), so that the entries are those of that very version, however the store was replaced
// since it was opened; that version is the one held. A file whose opening failed raises its
// cause, as LoadFolderIndex would.
void LoadFolderIndexFrom(CFile& file);

// Replaces the store with the whole index, whatever the store holds now: the completion of a
// walk. Creates the store's folder when it is missing. The previous store stays whole if this
// fails, but for a failure after the new store is in place (CFileError with m_bReplaced:
// only making the replacement durable failed), which is raised once the term index is renewed
// and the new version recorded as the one held.
void SaveFolderIndex();

// Replaces the store with the whole index, as SaveFolderIndex does, unless another process has
// replaced the store since this process last loaded or saved it: then nothing is written and
// the result is false (the index holds an older version; see SearchAndSaveIndex, search.h). The
// check and the replacement are one step under the writers' lock. A store that is absent now
// counts as unchanged.
bool SaveFolderIndexIfUnchanged();

// The stop path of a walk: appends, behind the folders the walk gathered, the stored entries
// that the index does not hold, in file order; an entry already present keeps its place, so
// every search finds what it would find with the whole store appended (a repeat within the store
// stays, as a load keeps it). Costs about what LoadFolderIndex does. Does nothing when there is
// no store. If reading fails, the entries read before are appended, then the error is raised.
void AppendStoredFolders();

// Whether a store exists that is not the version this process last loaded or saved: another
// process has replaced it.
bool IsStoreReplaced();

// Empties the index and loads the store, when IsStoreReplaced; true when it did. For the window
// before a search, never during a scan.
bool ReloadReplacedFolderIndex();
