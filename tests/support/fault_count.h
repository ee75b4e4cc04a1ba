// For the fault libraries' definitions of the kit's file calls only (fault_posix.cpp,
// fault_win32.cpp): the counting and arming behind support/fault.h, shared by both platforms.
#pragma once

#include "support/fault.h"

namespace fault_count {
// Counts a call of that kind and tells whether it is the one to fail; then *pnError is the
// error code it fails with, which the caller sets as the system would.
bool Hit(CFaultCall call, int* pnError);
// Counts a write (only while some fault is armed) and tells whether it is the one to cut short.
bool ShortWriteHit();
}  // namespace fault_count
