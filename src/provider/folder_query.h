// The desktop search's answer: the folders of the store whose path contains every term, read
// from the store file (and its term index) as tarnvale-find reads it, without loading the index.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kit/file.h"

// At most this many results per query: GNOME Shell's overview shows five rows of a provider's
// results, and KRunner's list is not much longer before it scrolls.
inline constexpr std::size_t kMaxResults = 5;

struct CFolderAnswer {
    std::vector<std::string> paths;         // in store order, exactly as stored
    bool bComplete = true;                  // false when more folders match than were taken
    std::optional<CFileIdentity> identity;  // the store the answer came from; nullopt: none
};

// The words of the terms as the shell gives them: each term's space-separated words count as
// terms of their own (KRunner gives the whole query as one string), empty ones are dropped.
std::vector<std::string> SplitTerms(const std::vector<std::string>& terms);

// Reads the store at strStore for the words (SplitTerms): the first nMax folders, in store order,
// whose lowered path contains every lowered word, under the program's one lowering
// (kit/lower.h), as the window's Find matches one term. No words give no folders. A missing,
// unreadable or damaged store gives no folders and no error. The answer comes from the one store
// file opened, whatever replaces it meanwhile.
CFolderAnswer MatchFolders(const std::string& strStore, const std::vector<std::string>& words,
                           std::size_t nMax = kMaxResults);

// The service's reader of the store: answers a query again from the last answer while the store
// at its path is the same file (its identity), and reads the store again once it was replaced.
class CFolderQuery {
public:
    explicit CFolderQuery(std::string strStore) : m_strStore(std::move(strStore)) {}

    CFolderAnswer Match(const std::vector<std::string>& terms);

    // How many times the store was read (for the tests: an unchanged store is read once).
    std::size_t GetReadCount() const { return m_nReads; }

private:
    std::string m_strStore;
    std::vector<std::string> m_lastWords;  // SplitTerms of the last answer's query
    CFolderAnswer m_last;                  // the last answer read from the store
    bool m_bHaveLast = false;
    std::size_t m_nReads = 0;
};
