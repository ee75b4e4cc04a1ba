// What a helper thread of the program, such as one of a pool listing folders, asks of the system.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>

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
// resource_unavailable_try_again, from a thread's start): that no thread could be started, and
// the process's limits that may have stopped it.
std::string DescribeThreadStartFailure();

// A thread of one of the program's pools (the threads listing ahead of a walk, those of a helper
// process serving listings): a pool may hold hundreds where listings wait on a server, so each
// is started with a small stack (a quarter of a MiB, more under the sanitizers, whose frames are
// larger) instead of the system's default, which on Linux reserves 8 MiB of address space per
// thread (std::jthread cannot be given a stack size). Its routine must not recurse deeply nor keep
// large arrays on the stack. Otherwise a std::jthread: a routine that takes a std::stop_token gets
// the thread's, which RequestStop requests; the object's end (or an assignment over it) requests
// the stop and joins the thread.
class CHelperThread {
public:
    using CRoutine = std::function<void(std::stop_token stop)>;

    CHelperThread() noexcept = default;
    // Starts fn(stop) on the new thread; raises std::system_error when no thread can be had.
    explicit CHelperThread(CRoutine fn);
    // The same for a routine that takes no stop token.
    template <class Fn>
    requires(!std::is_invocable_v<Fn&, std::stop_token> && std::invocable<Fn&> &&
             !std::same_as<std::remove_cvref_t<Fn>, CHelperThread>) explicit CHelperThread(Fn fn)
        : CHelperThread(CRoutine([fn = std::move(fn)](const std::stop_token&) mutable { fn(); }))
    {
    }
    ~CHelperThread()
    {
        RequestStop();
        Join();
    }
    CHelperThread(CHelperThread&& other) noexcept
        : m_handle(std::exchange(other.m_handle, 0)),
          m_stop(std::exchange(other.m_stop, std::stop_source(std::nostopstate)))
    {
    }
    CHelperThread& operator=(CHelperThread&& other) noexcept
    {
        if (this == &other) return *this;
        RequestStop();
        Join();
        m_handle = std::exchange(other.m_handle, 0);
        m_stop = std::exchange(other.m_stop, std::stop_source(std::nostopstate));
        return *this;
    }
    CHelperThread(const CHelperThread&) = delete;
    CHelperThread& operator=(const CHelperThread&) = delete;

    bool Joinable() const { return m_handle != 0; }
    // Asks the routine to stop (its token's stop_requested); true when this call made the request.
    bool RequestStop() noexcept { return m_stop.request_stop(); }
    // Waits for the routine to return; the object then holds no thread.
    void Join();
    // Lets the thread run on by itself; the object then holds no thread (its stop token stays
    // usable, but nothing can request it any more).
    void Detach();

private:
    std::uintptr_t m_handle = 0;                // the platform's thread, 0 for none
    std::stop_source m_stop{std::nostopstate};  // the source of the routine's token while it runs
};
