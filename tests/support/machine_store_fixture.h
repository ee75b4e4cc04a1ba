// Windows test library: the machine-wide store's place put elsewhere, in place of
// kit/win32/machine_store.cpp.
#pragma once

#include "kit/types.h"

// The machine-wide store's path in place of C:\folders.dat; nullptr puts it back.
void SetMachineStorePathForTesting(LPCTSTR pszPath);
