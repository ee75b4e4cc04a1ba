// Test seam of the listing ahead: how many threads list ahead and how far, and a hook that runs
// just before a folder of the walk is listed, on whichever thread lists it. For tests and
// benchmarks only; set them while no scan runs. The program itself never calls them.
#pragma once

#include <cstddef>
#include <functional>

#include "kit/cstring.h"

// -1 (the default): as many threads as the machine suggests; 0: no listing ahead at all (the
// one-thread walk); n: n threads.
void SetLookaheadThreadsForTest(int nThreads);

// How many folders, and how many bytes of their paths and listings, may be held ahead of the
// head of the queue; 0 for the default.
void SetLookaheadLimitsForTest(std::size_t nFolders, std::size_t nBytes);

// bAhead: listed by a pool thread (ahead of the worker), else by the worker itself. A hook may
// block (a slow server) or throw std::bad_alloc (a failed listing); an empty hook for none.
using LookaheadListHook = std::function<void(const CString& strFolder, bool bAhead)>;
void SetLookaheadListHookForTest(LookaheadListHook hook);

// On the scan worker's thread while it scans (from a scan step hook): whether strFolder is
// among the folders handed to the pool and not yet taken. False when nothing lists ahead.
bool IsQueuedAheadForTest(const CString& strFolder);

// The number of pool threads a scan would start on this machine.
int GetLookaheadThreadCount();
