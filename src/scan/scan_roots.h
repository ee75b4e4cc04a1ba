// A scan of given roots, for front ends without the window (the command-line tool).
//
// The walk is the scan worker's: the index is emptied, each root in turn is put into the empty
// pending queue and walked breadth-first through ScanFolder (which lists queued folders ahead on
// a small pool of threads, scan/lookahead.h, as in the worker), and the stop flag is read once
// before each folder is taken, a root included. Given the roots of CollectDrives, the index it
// builds, and the store written on completion, are byte for byte those of the window's Reload.
// What differs is the end: nothing here touches a window, a stopped scan writes nothing and
// leaves the index holding just the folders it gathered (the caller is about to end), and
// failures are raised to the caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "kit/cstring.h"

// How far a scan has come, for a progress display on another thread: every field may be read at
// any time.
struct CScanProgress {
    std::atomic<std::uint64_t> nFolders{0};  // folders appended to the index so far
    std::atomic<int> nRoot{-1};              // the root being walked (index into the roots); -1 before the first
    std::atomic<bool> bSaving{false};        // the walk is complete and the store is being written
};

enum class CScanEnd {
    completed,  // every root walked and the store written
    stopped,    // the stop flag was seen; nothing written
};

// The roots the window's Reload walks (CollectDrives), in its order.
std::vector<CString> CollectDriveRoots();

// Walks the roots in the order given into g_folderIndex; on completion writes the store with
// SaveFolderIndex. pProgress may be nullptr. Raises what the store and the lists raise (the
// store keeps its previous contents then).
CScanEnd ScanRoots(const std::vector<CString>& roots, const std::atomic<std::int32_t>* pStop,
                   CScanProgress* pProgress = nullptr);
