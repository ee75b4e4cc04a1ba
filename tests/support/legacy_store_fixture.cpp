/*
 * Holds the legacy store's path behind a mutex, so that a test can redirect it while other threads
 * ask for it.
 */
#include "support/legacy_store_fixture.h"

#include <mutex>

#include "kit/win32/store_place.h"

namespace {

std::mutex g_mutex;
CString g_strLegacy("C:\\folders.dat");  // guarded by g_mutex

}  // namespace

CString GetLegacyStorePath()
{
    std::lock_guard lock(g_mutex);
    return g_strLegacy;
}

void SetLegacyStorePathForTesting(LPCTSTR pszPath)
{
    std::lock_guard lock(g_mutex);
    g_strLegacy = CString(pszPath != nullptr ? pszPath : "C:\\folders.dat");
}
