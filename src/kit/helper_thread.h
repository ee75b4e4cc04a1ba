// What a helper thread of the program, such as one of a pool listing folders, asks of the system.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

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

// A thread of one of the program's pools (the threads listing ahead of a walk, those of a helper
// process serving listings): a pool may hold hundreds where listings wait on a server, so each
// is started with a small stack (a quarter of a MiB, more under the sanitizers, whose frames are
// larger) instead of the system's default, which on Linux reserves 8 MiB of address space per
// thread. Its routine must not recurse deeply nor keep large arrays on the stack. Joined as a
// std::thread is: a thread still joinable when its object goes ends the program.
class CHelperThread {
public:
    CHelperThread() noexcept = default;
    // Starts fn on the new thread; raises std::system_error when no thread can be had.
    explicit CHelperThread(std::function<void()> fn);
    ~CHelperThread();
    CHelperThread(CHelperThread&& other) noexcept : m_handle(other.m_handle) { other.m_handle = 0; }
    CHelperThread& operator=(CHelperThread&& other) noexcept;
    CHelperThread(const CHelperThread&) = delete;
    CHelperThread& operator=(const CHelperThread&) = delete;

    bool Joinable() const { return m_handle != 0; }
    // Waits for the routine to return; the object then holds no thread.
    void Join();
    // Lets the thread run on by itself; the object then holds no thread.
    void Detach();

private:
    std::uintptr_t m_handle = 0;  // the platform's thread, 0 for none
};
