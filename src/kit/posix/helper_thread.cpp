#include "kit/helper_thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "kit/posix/system_file.h"
#include "kit/translate.h"

#if defined(__SANITIZE_THREAD__)
#define TV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TV_THREAD_SANITIZER 1
#endif
#endif

#if defined(TV_THREAD_SANITIZER) || defined(__SANITIZE_ADDRESS__)
#define TV_LARGE_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_LARGE_FRAMES 1
#endif
#endif

namespace {

// A pool thread's stack: its routines (a listing, a pipe's messages) keep their buffers on the
// heap, and use a few KiB of this.
#ifdef TV_LARGE_FRAMES
constexpr std::size_t kHelperStackBytes = std::size_t{2} << 20;
#else
constexpr std::size_t kHelperStackBytes = std::size_t{256} << 10;
#endif

// What a new pool thread is handed: its routine and its stop token, the thread's own from its
// start.
struct CHelperStart {
    CHelperThread::CRoutine fn;
    std::stop_token stop;
};

extern "C" void* RunHelperThread(void* pArg)
{
    const std::unique_ptr<CHelperStart> pStart(static_cast<CHelperStart*>(pArg));
    pStart->fn(std::move(pStart->stop));
    return nullptr;
}

// The lesser of two limits on processors, 0 standing for none.
unsigned LesserLimit(unsigned nA, unsigned nB)
{
    return nA == 0 ? nB : nB == 0 ? nA : std::min(nA, nB);
}

// The processors' worth of time a quota of nQuota in every nPeriod allows, rounded up; 0 for
// none (a quota of "max" or -1, or what cannot be read).
unsigned QuotaProcessors(long long nQuota, long long nPeriod)
{
    if (nQuota <= 0 || nPeriod <= 0) return 0;
    const long long n = (nQuota + nPeriod - 1) / nPeriod;
    return n > 0xFFFF ? 0xFFFF : static_cast<unsigned>(n);
}

// The least processor quota of the group strGroup ("/a/b") and of the groups above it, under the
// hierarchy mounted at strBase; 0 when none is set. fnRead reads one group's quota.
template <class Read>
unsigned LeastQuotaUp(const std::string& strBase, std::string strGroup, Read&& fnRead)
{
    unsigned nLeast = 0;
    for (;;) {
        nLeast = LesserLimit(nLeast, fnRead(strBase + (strGroup == "/" ? std::string() : strGroup)));
        if (strGroup.size() <= 1) return nLeast;
        const std::size_t nSlash = strGroup.rfind('/');
        strGroup.resize(nSlash == 0 || nSlash == std::string::npos ? 1 : nSlash);
    }
}

// The processors' worth of time the process's control groups allow it (a container's or a
// service's CPU quota: cpu.max in version 2, cpu.cfs_quota_us over cpu.cfs_period_us in version
// 1), the least of its group's and those above; 0 when none is set or none can be read.
unsigned CgroupProcessorQuota()
{
    const std::string strGroups = ReadSystemFile("/proc/self/cgroup");
    unsigned nLeast = 0;
    const auto note = [&nLeast](unsigned n) { nLeast = LesserLimit(nLeast, n); };
    std::istringstream lines(strGroups);
    std::string strLine;
    while (std::getline(lines, strLine)) {
        // "ID:CONTROLLERS:GROUP"
        const std::size_t nColon1 = strLine.find(':');
        const std::size_t nColon2 = nColon1 == std::string::npos ? nColon1 : strLine.find(':', nColon1 + 1);
        if (nColon2 == std::string::npos) continue;
        const std::string strControllers = strLine.substr(nColon1 + 1, nColon2 - nColon1 - 1);
        const std::string strGroup = strLine.substr(nColon2 + 1);
        if (strGroup.empty() || strGroup[0] != '/') continue;
        if (strControllers.empty()) {
            const auto readMax = [](const std::string& strDir) {
                long long nQuota = 0, nPeriod = 0;
                const std::string str = ReadSystemFile((strDir + "/cpu.max").c_str());
                return std::sscanf(str.c_str(), "%lld %lld", &nQuota, &nPeriod) == 2 ? QuotaProcessors(nQuota, nPeriod)
                                                                                     : 0;
            };
            for (const char* pszBase : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
                note(LeastQuotaUp(pszBase, strGroup, readMax));
        } else if (("," + strControllers + ",").find(",cpu,") != std::string::npos) {
            const auto readCfs = [](const std::string& strDir) {
                long long nQuota = 0, nPeriod = 0;
                if (std::sscanf(ReadSystemFile((strDir + "/cpu.cfs_quota_us").c_str()).c_str(), "%lld", &nQuota) != 1 ||
                    std::sscanf(ReadSystemFile((strDir + "/cpu.cfs_period_us").c_str()).c_str(), "%lld", &nPeriod) != 1)
                    return 0u;
                return QuotaProcessors(nQuota, nPeriod);
            };
            for (const char* pszBase : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"})
                note(LeastQuotaUp(pszBase, strGroup, readCfs));
        }
    }
    return nLeast;
}

}  // namespace

unsigned GetUsableProcessorCount()
{
    unsigned nCount = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) nCount = static_cast<unsigned>(std::max(CPU_COUNT(&set), 0));
    if (nCount == 0) nCount = std::thread::hardware_concurrency();
    nCount = LesserLimit(nCount, CgroupProcessorQuota());
    return nCount > 0 ? nCount : 1;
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
    timespec ts{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return std::chrono::nanoseconds{0};
    return std::chrono::seconds{ts.tv_sec} + std::chrono::nanoseconds{ts.tv_nsec};
}

std::string DescribeThreadStartFailure()
{
    // A thread needs a task within the user's limit and room for its stack in the address space.
    std::string strTasks, strMiB;  // the limits that are set
    rlimit limit{};
    if (getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        strTasks = std::to_string(limit.rlim_cur);
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        strMiB = std::to_string(limit.rlim_cur >> 20);
    if (!strTasks.empty() && !strMiB.empty())
        return std::string(FormatText(TranslateText("CException",
                                                    "A new thread could not be started: at most %1 "
                                                    "processes and threads per user (ulimit -u), %2 "
                                                    "MiB of address space (ulimit -v)."),
                                      {strTasks, strMiB})
                               .View());
    if (!strTasks.empty())
        return std::string(FormatText(TranslateText("CException",
                                                    "A new thread could not be started: at most %1 "
                                                    "processes and threads per user (ulimit -u)."),
                                      strTasks)
                               .View());
    if (!strMiB.empty())
        return std::string(
            FormatText(TranslateText("CException",
                                     "A new thread could not be started: %1 MiB of address space (ulimit -v)."),
                       strMiB)
                .View());
    return std::string(
        TranslateText("CException",
                      "A new thread could not be started: the system's limit on threads or memory is reached.")
            .View());
}

CHelperThread::CHelperThread(CRoutine fn) : m_stop()
{
    auto pStart = std::make_unique<CHelperStart>(CHelperStart{std::move(fn), m_stop.get_token()});
    pthread_attr_t attr;
    int nErr = pthread_attr_init(&attr);
    if (nErr == 0) {
        nErr = pthread_attr_setstacksize(&attr, std::max<std::size_t>(kHelperStackBytes, PTHREAD_STACK_MIN));
        pthread_t thread{};
        if (nErr == 0) nErr = pthread_create(&thread, &attr, RunHelperThread, pStart.get());
        pthread_attr_destroy(&attr);
        if (nErr == 0) {
            static_cast<void>(pStart.release());  // the thread's now
            m_handle = static_cast<std::uintptr_t>(thread);
            return;
        }
    }
    throw std::system_error(nErr, std::generic_category(), "pthread_create");
}

void CHelperThread::Join()
{
    if (!Joinable()) return;
    pthread_join(static_cast<pthread_t>(m_handle), nullptr);
    m_handle = 0;
    m_stop = std::stop_source(std::nostopstate);
}

void CHelperThread::Detach()
{
    if (!Joinable()) return;
    pthread_detach(static_cast<pthread_t>(m_handle));
    m_handle = 0;
    m_stop = std::stop_source(std::nostopstate);
}
