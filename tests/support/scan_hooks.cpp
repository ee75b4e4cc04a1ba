/*
 * Builds the scan options once, with a step callback that looks at the hook at each step, so a
 * hook set later still takes effect.
 */
#include "support/scan_hooks.h"

#include <utility>

namespace {

ScanStepHook g_hook;

}  // namespace

void SetScanStepHookForTest(ScanStepHook hook)
{
    g_hook = std::move(hook);
}

const CScanOptions& GetProgramScanOptions()
{
    static const CScanOptions options = [] {
        CScanOptions o;
        o.onStep = [](CScanStep step, std::string_view strFolder, const CFolderWalk&) {
            if (g_hook) g_hook(step, CString(strFolder));
        };
        return o;
    }();
    return options;
}
