// The scan worker: rebuilds the folder index in the background, a front end of the walk
// (scan/walk.h) that shows its progress in the main window and ends it as a completed or a
// stopped scan.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "kit/cstring.h"
#include "kit/types.h"
#include "scan/walk.h"

// Fixed points of a scan, at which ScanOptions::onStep is called on the worker.
enum class CScanStep {
    beforeStopRead,     // strFolder: the head of the pending queue, taken next unless the flag is set
    afterFolderListed,  // strFolder: the folder just appended to the index and listed
    beforeSave,         // completion path, after the status line was cleared
    beforeLoad,         // stop path, after the status line was cleared
};

// How a scan runs; the defaults are the program's. onStep, when set, is called at each step with
// the scan's walk; it may throw to stand for a failure at that step.
struct CScanOptions {
    CWalkOptions walk;
    std::function<void(CScanStep step, const CString& strFolder, const CFolderWalk& walk)> onStep;
};

// The options of the program's scans (ScanThreadProc): defined by the library the program is
// linked with (the defaults, or a test's).
const CScanOptions& GetProgramScanOptions();

// The worker's entry: pParam is the address of the main dialog's stop flag (std::atomic<int32_t>).
// Runs ScanAllDrives with the program's options.
UINT ScanThreadProc(LPVOID pParam);

// Empties the index, walks every root breadth-first and then saves (completed) or reloads the
// store behind what was gathered (stopped). A failure (the store, exhausted memory, any
// exception) ends the scan as a stop does, reported once after the window is back in Idle.
// The threads listing ahead are joined last, so that a hung listing delays neither the save nor
// the return to Idle.
void ScanAllDrives(const std::atomic<std::int32_t>* pStop, const CScanOptions& options = GetProgramScanOptions());

// The worker's two ways to change the main window; usable from any thread.
void SetStatusText(LPCTSTR pszText);
void EnableIdleButtons();
