#include "kit/helper_thread.h"

#include "kit/win32/system.h"

#include <bit>
#include <thread>

unsigned GetUsableProcessorCount()
{
    DWORD_PTR dwProcess = 0, dwSystem = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &dwProcess, &dwSystem) && dwProcess != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(dwProcess)));
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

bool UseOwnDescriptorTable()
{
    return false;  // handles are per process on Windows; there is no table to contend for
}

std::chrono::nanoseconds GetProcessProcessorTime()
{
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user))
        return std::chrono::nanoseconds{0};
    const auto ticks = [](const FILETIME& ft) {
        return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    };
    return std::chrono::nanoseconds{(ticks(kernel) + ticks(user)) * 100};  // in 100 ns ticks
}

CString DescribeThreadStartFailure()
{
    return "A new thread could not be started: the system is out of memory or of threads.";
}
