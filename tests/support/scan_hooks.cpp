/*
 * Supplies scan options whose step callback forwards to the hook a test has set.
 */
#include "support/scan_hooks.h"

#include <utility>

namespace {

ScanStepHook g_hook;

}  // namespace

void SetScanStepHookForTest(ScanStepHook hook) { g_hook = std::move(hook); }

const CScanOptions& GetProgramScanOptions()
{
    // Built once, but the callback reads g_hook at each step, so a hook set later still takes
    // effect.
    static const CScanOptions options = [] {
        CScanOptions o;
        o.onStep = [](CScanStep step, const CString& strFolder, const CFolderWalk&) {
            if (g_hook) g_hook(step, strFolder);
        };
        return o;
    }();
    return options;
}
