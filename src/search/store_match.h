// Matching a term against the index store as its bytes stream past, without loading the index.
//
// The command-line tool answers a term from the store alone whenever it can: a term that
// matches nothing, or whose first match still exists, needs no list of a million entries loaded.
// The answer is the search's (search/search.h): an entry matches when its lowered text contains
// the lowered term, under the same lowering (kit/lower.h), and the entries are the ones
// LoadFolderIndex would append: cut at a NUL byte, wide entries converted. The store is read in
// large pieces and each piece's entries are matched at once (search/term_scan.h), so that most
// entries are never lowered.
//
// The whole store is read and checked as loading checks it, also after the last match wanted:
// a store that LoadFolderIndex would reject raises the same error here, so a damaged store is
// reported however early the term matches.
#pragma once

#include <cstdint>
#include <functional>

#include "kit/cstring.h"
#include "kit/file.h"
#include "kit/types.h"

struct CStoreScan {
    std::uint64_t nEntries = 0;  // the entries of the store
    std::uint64_t nBytes = 0;    // the size of the store file
};

// Called with each matching entry, exactly as loading would give it, in store order; returns
// false when it wants no more (the rest of the store is still checked).
using StoreMatchFn = std::function<bool(const CString& strEntry)>;

// Reads the store from the file's current position to its end. Raises CFileException and
// CArchiveException exactly where LoadFolderIndex would.
CStoreScan MatchStore(CFile& file, const CString& strTerm, const StoreMatchFn& pfnOnMatch);

// Opens the store file as LoadFolderIndex does (a file that cannot be opened raises, at the
// first read, the error naming it) and matches as above. When the store's term index
// (index/term_index.h) describes the open file, only the blocks it names for the term are read:
// the index is only ever written beside a store its writer wrote whole, and anything in it that is
// not as written means the whole store is read after all, with the same answer (matches already
// given are not given again). Never writes anything.
CStoreScan MatchStoreFile(LPCTSTR pszPath, const CString& strTerm, const StoreMatchFn& pfnOnMatch);
