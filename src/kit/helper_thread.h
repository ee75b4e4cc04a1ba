// What a helper thread of the program, such as one of a pool listing folders, asks of the system.
#pragma once

#include <chrono>
#include <cstdint>

#include "kit/cstring.h"

// The processors in the calling thread's affinity mask (what `taskset` or a container's cpuset
// leaves it), or the machine's count when the mask cannot be read; fewer where the process's
// control groups allow it less processor time (a CPU quota, rounded up to whole processors); at
// least 1.
unsigned GetUsableProcessorCount();

// Gives the calling thread a descriptor table of its own that holds only the standard streams,
// so that the descriptors it opens and closes by the thousand do not contend for the process's
// one table with every other thread's. Descriptors it opens afterwards are its own; it can no
// longer use any other descriptor of the process. False, and nothing changed, where the system
// cannot (or under the thread sanitizer, which tracks descriptors by number across threads).
bool UseOwnDescriptorTable();

// The processor time all the process's threads together have used so far; zero where the
// system does not tell.
std::chrono::nanoseconds GetProcessProcessorTime();

// What the user is told when the system would not start a thread (std::system_error with
// resource_unavailable_try_again, a failed AfxBeginThread): that no thread could be started, and
// the process's limits that may have stopped it.
CString DescribeThreadStartFailure();
