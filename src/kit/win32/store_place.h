// Windows only: where the store is taken over from once, the old per-machine C:\folders.dat.
#pragma once

#include "kit/types.h"

// Test seam: the old store's path in place of C:\folders.dat; nullptr puts it back. The shipped
// program never calls it.
void SetLegacyStorePathForTesting(LPCTSTR pszPath);
