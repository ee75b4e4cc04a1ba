// The machine-wide store's place, read while the per-user store does not exist yet. Nothing else may live in this file
// (a test program replaces all of it).
#include "kit/win32/store_place.h"

std::string GetMachineStorePath()
{
    return "C:\\folders.dat";
}
