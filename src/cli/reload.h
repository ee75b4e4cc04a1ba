// Rebuilding the index from the command line, as the window's Reload does, with a progress line
// on a terminal and Ctrl-C to stop.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "scan/walk.h"

// How a reload walks; the defaults are the tool's. onBeforeTake, when set, runs on the walk's
// thread just before each read of the walk's stop, with the folder to be taken next and that
// stop (requested once a Ctrl-C came).
struct CReloadOptions {
    CWalkOptions walk;
    std::function<void(std::string_view strHead, const std::stop_token& stop)> onBeforeTake;
};

// The options of the tool's reloads. A test seam: the tool's library defines it with the
// defaults (cli/reload_options.cpp), and a test variant of the tool links its own definition
// instead (tests/cli/test_hooks.cpp). Read on the main thread; the options are constant.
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
