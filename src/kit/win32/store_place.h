// Windows only: the old per-machine place of the store, which GetStoreReadPath falls back on.
#pragma once

#include "kit/cstring.h"

// C:\folders.dat. Defined alone in kit/win32/legacy_store.cpp, which a test program replaces
// (tests/support/legacy_store_fixture.cpp) to put the old store elsewhere.
CString GetLegacyStorePath();
