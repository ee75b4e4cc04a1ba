/*
 * Stands in for the kit's Linux file calls so that a test can make a chosen one fail. A call first
 * goes through Hit, which numbers it; on the armed number the wrapper returns -1 with errno set
 * and leaves the file system untouched, otherwise the real system call runs. Counters and armed
 * numbers are process-wide atomics, so calls from all threads count together, and a test should
 * arm a fault before the calls it aims at begin.
 */
#include "support/fault.h"

#include "kit/io.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kKinds = 8;

struct CFaultSlot {
    std::atomic<int> nCalls{0};  // calls since the last arming or clearing
    std::atomic<int> nFailAt{0};  // 0: disarmed
    std::atomic<int> nErrno{0};
};

CFaultSlot g_slots[kKinds];
std::atomic<int> g_nWrites{0};   // writes counted for the short-write fault
std::atomic<int> g_nShortAt{0};
std::atomic<bool> g_bArmed{false};  // lets the unarmed path stay one relaxed load

CFaultSlot& Slot(CFaultCall call) { return g_slots[static_cast<int>(call)]; }

// Counts the call and tells whether it is the one to fail (then errno is set).
bool Hit(CFaultCall call)
{
    CFaultSlot& slot = Slot(call);
    // Counted before the armed test, so a dry run with nothing armed still tells how many calls
    // there are to fail. Each thread gets its own number from fetch_add, so just one call can
    // match.
    const int n = slot.nCalls.fetch_add(1, std::memory_order_relaxed) + 1;
    if (!g_bArmed.load(std::memory_order_relaxed))
        return false;
    if (slot.nFailAt.load(std::memory_order_relaxed) == n) {
        errno = slot.nErrno.load(std::memory_order_relaxed);
        return true;
    }
    return false;
}

}  // namespace

// The count restarts, so nCall 1 means the very next call. The fault fires once: later calls get
// higher numbers and go through.
void SetFault(CFaultCall call, int nCall, int nErrno)
{
    CFaultSlot& slot = Slot(call);
    slot.nCalls.store(0);
    slot.nErrno.store(nErrno);
    slot.nFailAt.store(nCall);
    g_bArmed.store(true);
}

void SetShortWrite(int nCall)
{
    g_nWrites.store(0);
    g_nShortAt.store(nCall);
    g_bArmed.store(true);
}

void ClearFaults()
{
    g_bArmed.store(false);
    for (CFaultSlot& slot : g_slots) {
        slot.nFailAt.store(0);
        slot.nErrno.store(0);
        slot.nCalls.store(0);
    }
    g_nWrites.store(0);
    g_nShortAt.store(0);
}

int GetFaultCalls(CFaultCall call) { return Slot(call).nCalls.load(); }

namespace kit_io {

long Read(int fd, void* pBuf, unsigned long nCount)
{
    if (Hit(CFaultCall::read))
        return -1;
    return ::read(fd, pBuf, nCount);
}

long Write(int fd, const void* pBuf, unsigned long nCount)
{
    if (Hit(CFaultCall::write))
        return -1;
    // A write that Hit failed never gets here, so it does not advance the short-write count. With
    // SetShortWrite(2), the second write counted here, if asked for 4096 bytes, passes on 4095.
    if (g_bArmed.load(std::memory_order_relaxed)) {
        const int n = g_nWrites.fetch_add(1, std::memory_order_relaxed) + 1;
        if (g_nShortAt.load(std::memory_order_relaxed) == n) {
            if (nCount <= 1)
                return 0;
            return ::write(fd, pBuf, nCount - 1);
        }
    }
    return ::write(fd, pBuf, nCount);
}

int Fsync(int fd)
{
    if (Hit(CFaultCall::flush))
        return -1;
    return ::fsync(fd);
}

int StartWriteback(int fd)
{
    if (Hit(CFaultCall::writeback))
        return -1;
    return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int Rename(const char* pszFrom, const char* pszTo)
{
    if (Hit(CFaultCall::rename))
        return -1;
    return std::rename(pszFrom, pszTo);
}

int Open(const char* pszPath, int nFlags, unsigned nMode)
{
    if (Hit(CFaultCall::open))
        return -1;
    int fd;
    // Hit stays outside the loop: retries after a real EINTR count as one call, and an injected
    // EINTR reaches the caller instead of being retried.
    do {
        fd = ::open(pszPath, nFlags, static_cast<mode_t>(nMode));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int MakeTemp(char* pszTemplate)
{
    if (Hit(CFaultCall::create))
        return -1;
    // mkostemp writes the chosen name into pszTemplate, so the buffer must be writable; an
    // injected failure leaves it as it was.
    return ::mkostemp(pszTemplate, O_CLOEXEC);
}

int StatAt(int dirfd, const char* pszPath, struct stat* pStat, int nFlags)
{
    if (Hit(CFaultCall::stat))
        return -1;
    return ::fstatat(dirfd, pszPath, pStat, nFlags);
}

}  // namespace kit_io
