/*
 * Holds the writers' lock wait as an atomic count of milliseconds, so threads can read it during a
 * change.
 */
#include "support/lock_wait_fixture.h"

#include <atomic>

#include "kit/file.h"

namespace {
std::atomic<long long> g_nWaitMs{5000};
}

std::chrono::milliseconds GetWritersLockWait()
{
    return std::chrono::milliseconds(g_nWaitMs.load());
}

void SetWritersLockWaitForTesting(std::chrono::milliseconds wait)
{
    g_nWaitMs.store(wait.count());
}
