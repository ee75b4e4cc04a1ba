#include "kit/helper_thread.h"

#include "kit/win32/system.h"

#include <bit>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>

unsigned GetUsableProcessorCount()
{
    DWORD_PTR dwProcess = 0, dwSystem = 0;
    // Only processors the process is confined to count: a mask of 0xF0 gives 4.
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
    // ConsiderGrowth takes zero as no reading and leaves the pool's size alone.
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user))
        return std::chrono::nanoseconds{0};
    const auto ticks = [](const FILETIME& ft) {
        return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    };
    return std::chrono::nanoseconds{(ticks(kernel) + ticks(user)) * 100};  // in 100 ns ticks
}

std::string DescribeThreadStartFailure()
{
    return "A new thread could not be started: the system is out of memory or of threads.";
}

// The threads keep the stack the toolchain gives every thread here (a reservation of a few MiB at
// most in a 32-bit process, whose pools are capped accordingly); a thread object of the library
// holds each.
CHelperThread::CHelperThread(CRoutine fn) : m_stop()
{
    m_handle = reinterpret_cast<std::uintptr_t>(new std::thread(std::move(fn), m_stop.get_token()));
}

namespace {

// The thread object a CHelperThread holds, taken from it.
std::unique_ptr<std::thread> TakeThread(std::uintptr_t& handle)
{
    // The handle is the address of the thread object, kept as an integer by the shared header.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return std::unique_ptr<std::thread>(reinterpret_cast<std::thread*>(std::exchange(handle, 0)));
}

}  // namespace

void CHelperThread::Join()
{
    if (!Joinable()) return;
    TakeThread(m_handle)->join();
    m_stop = std::stop_source(std::nostopstate);
}

void CHelperThread::Detach()
{
    if (!Joinable()) return;
    TakeThread(m_handle)->detach();
    m_stop = std::stop_source(std::nostopstate);
}
