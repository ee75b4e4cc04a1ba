#include "kit/helper_thread.h"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <thread>

#if defined(__SANITIZE_THREAD__)
#define TV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TV_THREAD_SANITIZER 1
#endif
#endif

unsigned GetUsableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

bool UseOwnDescriptorTable()
{
#ifdef TV_THREAD_SANITIZER
    return false;
#else
    // One call: a copy of the table with only descriptors 0 to 2 (Linux 5.9 and later).
    return close_range(3, ~0U, CLOSE_RANGE_UNSHARE) == 0;
#endif
}

std::chrono::nanoseconds GetProcessProcessorTime()
{
    timespec ts {};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return std::chrono::nanoseconds{0};
    return std::chrono::seconds{ts.tv_sec} + std::chrono::nanoseconds{ts.tv_nsec};
}
