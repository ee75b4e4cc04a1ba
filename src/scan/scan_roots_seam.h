// Test seam of ScanRoots: a hook that runs just before each read of the stop flag, with the
// folder about to be taken, so that a test can hold the walk at an exact point (and, for
// instance, wait there for its Ctrl-C). Set only while no scan runs; empty (the default) for
// none. The programs themselves never set it.
#pragma once

#include <functional>

#include "kit/cstring.h"

using ScanRootsHook = std::function<void(const CString& strFolder)>;
void SetScanRootsHookForTest(ScanRootsHook hook);
