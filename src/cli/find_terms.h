// Answering terms: each one prints its first (or every) existing match, as the window's Find
// picks it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CFindOptions {
    std::vector<std::string> terms;
    bool bAll = false;          // every existing match, in index order, not only the first
    std::uint64_t nLimit = 0;   // with bAll: at most this many per term; 0 for no limit
    bool bOpen = false;         // also open each term's first match in the file browser
    bool bNul = false;          // end each path with a NUL byte instead of a newline
    bool bIndexLoaded = false;  // g_folderIndex already holds the store (just rebuilt)
};

// The exit status when, with --open, the file browser could not be started for a match (it
// says so on standard error), whatever else was found.
inline constexpr int kOpenFailedStatus = 3;

// Answers the terms in order: paths on standard output, "TERM not found." on standard error.
// Returns 0 when every term was found, else 1; 2 when every term was answered but a rewrite of
// the store after pruning failed, which is reported once, after the answers; else
// kOpenFailedStatus when --open could not start the file browser for a match. Raises the errors
// of reading the store (CFileError, CStoreError); the terms answered before stay
// answered.
int FindTerms(const CFindOptions& options);
