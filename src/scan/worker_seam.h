// Test seam of the scan worker: a hook that the worker calls at fixed points of a scan, so that a
// test can hold the worker at an exact step, change the stop flag or look at the window, and let
// it go on. The program itself never sets a hook.
#pragma once

#include <functional>

#include "kit/cstring.h"

enum class CScanStep {
    beforeStopRead,     // strFolder: the head of the pending queue, taken next unless the flag is set
    afterFolderListed,  // strFolder: the folder just appended to the index and listed
    beforeSave,         // completion path, after the status line was cleared
    beforeLoad,         // stop path, after the status line was cleared
};

using ScanStepHook = std::function<void(CScanStep step, const CString& strFolder)>;

// Set only while no worker runs; an empty hook (the default) for none. A hook may throw a
// toolkit exception or std::bad_alloc to stand for a failure at that step.
void SetScanStepHookForTest(ScanStepHook hook);
