/*
 * Keeps the store's path under a mutex and returns copies, so a caller's string is untouched by a
 * later change of path.
 */
#include "support/machine_store_fixture.h"

#include <mutex>

#include "kit/win32/store_place.h"

namespace {

std::mutex g_mutex;
std::string g_strMachine("C:\\folders.dat");  // guarded by g_mutex

}  // namespace

std::string GetMachineStorePath()
{
    std::lock_guard lock(g_mutex);
    return g_strMachine;
}

void SetMachineStorePathForTesting(LPCTSTR pszPath)
{
    std::lock_guard lock(g_mutex);
    g_strMachine = pszPath != nullptr ? pszPath : "C:\\folders.dat";
}
