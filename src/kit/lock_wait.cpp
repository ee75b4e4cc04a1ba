// The program's wait for the writers' lock. Nothing else may live in this file (a test program
// replaces all of it).
#include "kit/file.h"

std::chrono::milliseconds GetWritersLockWait()
{
    return std::chrono::seconds(5);
}
