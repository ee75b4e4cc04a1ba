// For test programs that run the program's own scans (the window's Reload, ScanThreadProc): a
// hook the scans call at fixed steps, so that a test can hold the worker at an exact step,
// change the stop flag or look at the window, and let it go on. Linking this library replaces
// the program's scan options (src/scan/program_scan_options.cpp) with ones that call the hook.
#pragma once

#include <functional>

#include "kit/cstring.h"
#include "scan/worker.h"

using ScanStepHook = std::function<void(CScanStep step, const CString& strFolder)>;

// Set only while no worker runs; an empty hook (the default) for none. A hook may throw a
// toolkit exception or std::bad_alloc to stand for a failure at that step.
void SetScanStepHookForTest(ScanStepHook hook);
