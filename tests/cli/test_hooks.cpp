// The test variant's hook: with TV_FIND_TEST_HOLD_AFTER=N in the environment, a reload holds
// after its N-th folder until its stop flag is set (by Ctrl-C), so that a test can interrupt it
// at a known point.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "cli/reload.h"
#include "scan/scan_roots_seam.h"

void InstallTestHooks()
{
    const char* pszHold = std::getenv("TV_FIND_TEST_HOLD_AFTER");
    if (pszHold == nullptr) return;
    const long nHold = std::strtol(pszHold, nullptr, 10);
    auto pTaken = std::make_shared<long>(0);
    SetScanRootsHookForTest([nHold, pTaken](const CString&) {
        if ((*pTaken)++ < nHold) return;
        while (g_nStopReload.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
}
