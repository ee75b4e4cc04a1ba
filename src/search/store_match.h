// Matching a term against the index store's bytes, without loading the index.
//
// The command-line tool answers a term from the store alone whenever it can: a term that
// matches nothing, or whose first match still exists, needs no list of a million entries loaded.
// The answer is the search's (search/search.h): an entry matches when its lowered text contains
// the lowered term, under the same lowering (kit/lower.h), and the entries are the ones
// LoadFolderIndex would append: cut at a NUL byte, wide entries converted, in store order. The
// store is taken in pieces of whole entries (search/store_pieces.h) and each piece's entries are
// matched at once (search/term_scan.h), so that most entries are never lowered.
//
// The store is read as far as the answer needs: up to the piece that holds the last match
// wanted, and what helper threads have matched ahead of it meanwhile. A store that
// LoadFolderIndex would reject raises the same error here when the damage lies in what is read:
// always when every match is wanted (or none is found), never because of bytes after the last
// match wanted.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "index/term_index.h"
#include "kit/file.h"

struct CStoreScan {
    std::uint64_t nEntries = 0;  // the entries of the store
    std::uint64_t nBytes = 0;    // the size of the store file
};

// Called with each matching entry, exactly as loading would give it, in store order; returns
// false when it wants no more (the rest of the store is then not read). The entry is the
// callee's: it may move it away.
using StoreMatchFn = std::function<bool(std::string& strEntry)>;

// Reads the store from the file's current position, as far as above. Raises CFileError and
// CStoreError exactly where LoadFolderIndex would, within what it reads.
CStoreScan MatchStore(CFile& file, std::string_view strTerm, const StoreMatchFn& pfnOnMatch);

// One version of the store, opened once for any number of terms: every term matched through it
// is answered from that same file, however often other processes replace the store meanwhile
// (kit/file.h: a replaced file keeps its old bytes for whoever has it open).
//
// Opened as LoadFolderIndex opens the store: a file that cannot be opened raises, at the first
// term, the error naming it. When the store's term index (index/term_index.h) describes the open
// file, only the blocks it names for a term are read: the index is only ever written beside a
// store its writer wrote whole, and anything in it that is not as written means the whole store
// is read after all, with the same answer (matches already given are not given again). The
// index's table of blocks also has a whole store's pieces read by the threads that match them;
// without an index the calling thread reads the store. Never writes anything.
class COpenStore {
public:
    explicit COpenStore(std::string_view strPath);
    COpenStore(const COpenStore&) = delete;
    COpenStore& operator=(const COpenStore&) = delete;

    CStoreScan Match(std::string_view strTerm, const StoreMatchFn& pfnOnMatch);

    // The open store file, for reading the same version whole (LoadFolderIndexFrom); its
    // position is anywhere.
    CFile& GetFile() { return m_file; }

private:
    CTermIndex* Index();
    bool TableAgrees();

    std::string m_strPath;
    CFile m_file;
    bool m_bOpened = false;
    std::optional<CFileIdentity> m_identity;
    CTermIndex m_index;
    std::optional<bool> m_bIndexOpen;    // nullopt until first wanted
    std::optional<bool> m_bTableAgrees;  // the index's blocks are the store's entries, from the count on
};

// The one-term form: opens the store at strPath and matches the term through it.
CStoreScan MatchStoreFile(std::string_view strPath, std::string_view strTerm, const StoreMatchFn& pfnOnMatch);
