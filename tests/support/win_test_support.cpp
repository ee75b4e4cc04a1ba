#include "support/win_test_support.h"

namespace {

CMessageBoxHook& Hook()
{
    static CMessageBoxHook hook;
    return hook;
}

}  // namespace

void AfxSetMessageBoxHookForTest(CMessageBoxHook hook)
{
    Hook() = std::move(hook);
}

int AfxRunMessageBox(const CMessageBoxSeen& box)
{
    // A copy: the hook may replace itself while it runs.
    if (const CMessageBoxHook hook = Hook()) return hook(box);
    return AfxResultOfMessageBox(box.pBox->exec());
}
