// Windows test library: the old per-machine store's place put elsewhere, in place of
// kit/win32/legacy_store.cpp.
#pragma once

#include "kit/types.h"

// The old store's path in place of C:\folders.dat; nullptr puts it back.
void SetLegacyStorePathForTesting(LPCTSTR pszPath);
