// Windows only: the machine-wide place of the store, which GetStoreReadPath reads while the
// per-user store does not exist yet.
#pragma once

#include <string>

// C:\folders.dat. Defined alone in kit/win32/machine_store.cpp, which a test program replaces
// (tests/support/machine_store_fixture.cpp) to put the machine-wide store elsewhere.
std::string GetMachineStorePath();
