// Test library: the writers' lock wait set by the test, in place of kit/lock_wait.cpp.
#pragma once

#include <chrono>

// The wait of every later replacement's Open for another writer; the program's 5 s until set.
void SetWritersLockWaitForTesting(std::chrono::milliseconds wait);
