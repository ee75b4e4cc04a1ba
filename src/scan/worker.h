// The scan worker: rebuilds the folder index in the background, a front end of the walk
// (scan/walk.h) that shows its progress in the main window and ends it as a completed or a
// stopped scan.
#pragma once

#include <functional>
#include <stop_token>
#include <string_view>

#include "scan/walk.h"

// Fixed points of a scan, at which ScanOptions::onStep is called on the worker.
enum class CScanStep {
    beforeStopRead,     // strFolder: the head of the pending queue, taken next unless a stop is requested
    afterFolderListed,  // strFolder: the folder just appended to the index and listed
    beforeSave,         // completion path, after the status line was cleared
    beforeLoad,         // stop path, after the status line was cleared
};

// How a scan runs; the defaults are the program's. onStep, when set, is called at each step with
// the scan's walk; it may throw to stand for a failure at that step.
struct CScanOptions {
    CWalkOptions walk;
    std::function<void(CScanStep step, std::string_view strFolder, const CFolderWalk& walk)> onStep;
};

// The options of the program's scans (the window's ScanThreadProc): defined by the library the
// program is linked with (the defaults, or a test's).
const CScanOptions& GetProgramScanOptions();

// The worker's ways to change the window: implemented by the window's layer (ui/), which knows
// its controls. Called on the worker's thread, so an implementation carries each change to the
// window's own thread, in the order of the calls.
class CScanView {
public:
    virtual ~CScanView() = default;
    // The status line's text: the root being walked, or empty once the walk is over.
    virtual void SetStatusText(std::string_view strText) = 0;
    // The scan is over: Find and Reload are usable again, Stop is not.
    virtual void EnableIdleButtons() = 0;
    // A failure that ended the scan, told once, after EnableIdleButtons.
    virtual void ReportScanFailure(std::string_view strText) = 0;
};

// Empties the index, walks every root breadth-first and then saves (completed) or reloads the
// store behind what was gathered (stopped). A failure (the store, exhausted memory, any
// exception) ends the scan as a stop does, reported once after the window is back in Idle.
// The threads listing ahead are joined last, so that a hung listing delays neither the save nor
// the return to Idle. A stop requested through stop (the window's Stop or Exit) is seen before the
// next folder is taken and by every listing waited for. Returns either way; nothing escapes it.
// pView may be nullptr: nothing is shown.
void ScanAllDrives(std::stop_token stop, CScanView* pView, const CScanOptions& options = GetProgramScanOptions());
