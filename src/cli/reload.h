// Rebuilding the index from the command line, as the window's Reload does, with a progress line
// on a terminal and Ctrl-C to stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

#include "scan/walk.h"

// The walk's stop flag: Ctrl-C stores 1 into it.
extern std::atomic<std::int32_t> g_nStopReload;

// How a reload walks; the defaults are the tool's. onBeforeTake, when set, runs on the walk's
// thread just before each read of the stop flag, with the folder to be taken next.
struct CReloadOptions {
    CWalkOptions walk;
    std::function<void(std::string_view strHead)> onBeforeTake;
};

// The options of the tool's reloads: defined by the library the tool is linked with (the
// defaults, or a test's).
const CReloadOptions& GetReloadOptions();

// Walks the roots given (folders, in the order given; relative ones taken from the current
// folder) or, with none, the roots the window walks, and writes the store. Returns 0 when the
// store was written, 2 after a message when a root given is no folder that can be walked. A
// walk stopped by Ctrl-C writes nothing and ends the process as Ctrl-C does. A Ctrl-C that comes
// once the walk is complete lets the store be written whole; the tool then says that the new
// index is in place and returns 0, or, when bTermsFollow (terms wait to be answered), says that
// they were not and ends the process as Ctrl-C does. Raises the store's errors.
int ReloadIndex(const std::vector<std::string>& rootArgs, bool bTermsFollow,
                const CReloadOptions& options = GetReloadOptions());
