// The scan worker: rebuilds the folder index in the background.
#pragma once

#include <atomic>
#include <cstdint>

#include "kit/types.h"

// The worker's entry: pParam is the address of the main dialog's stop flag (std::atomic<int32_t>).
UINT ScanThreadProc(LPVOID pParam);

// Empties the index, walks every root breadth-first and then saves (completed) or reloads the
// store behind what was gathered (stopped).
void ScanAllDrives(const std::atomic<std::int32_t>* pStop);

// The worker's two ways to change the main window; usable from any thread.
void SetStatusText(LPCTSTR pszText);
void EnableIdleButtons();
