// The fault library's definitions of the kit's Linux file calls (kit/io.h), in place of
// kit/posix/io.cpp: a call armed to fail sets errno and fails as the system call would.
#include "support/fault_count.h"

#include "kit/io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counts the call and tells whether it is the one to fail (then errno is set).
bool Hit(CFaultCall call)
{
    int nError = 0;
    if (!fault_count::Hit(call, &nError)) return false;
    errno = nError;
    return true;
}

}  // namespace

namespace kit_io {

long Read(int fd, void* pBuf, unsigned long nCount)
{
    if (Hit(CFaultCall::read)) return -1;
    return ::read(fd, pBuf, nCount);
}

long ReadAt(int fd, void* pBuf, unsigned long nCount, long long nAt)
{
    if (Hit(CFaultCall::read)) return -1;
    return ::pread(fd, pBuf, nCount, nAt);
}

long Write(int fd, const void* pBuf, unsigned long nCount)
{
    if (Hit(CFaultCall::write)) return -1;
    if (fault_count::ShortWriteHit()) {
        if (nCount <= 1) return 0;
        return ::write(fd, pBuf, nCount - 1);
    }
    return ::write(fd, pBuf, nCount);
}

int Fsync(int fd)
{
    if (Hit(CFaultCall::flush)) return -1;
    return ::fsync(fd);
}

int StartWriteback(int fd)
{
    if (Hit(CFaultCall::writeback)) return -1;
    return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int Rename(const char* pszFrom, const char* pszTo)
{
    if (Hit(CFaultCall::rename)) return -1;
    return std::rename(pszFrom, pszTo);
}

int Open(const char* pszPath, int nFlags, unsigned nMode)
{
    if (Hit(CFaultCall::open)) return -1;
    int fd;
    do {
        fd = ::open(pszPath, nFlags, static_cast<mode_t>(nMode));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int MakeTemp(char* pszTemplate)
{
    if (Hit(CFaultCall::create)) return -1;
    return ::mkostemp(pszTemplate, O_CLOEXEC);
}

int StatAt(int dirfd, const char* pszPath, struct stat* pStat, int nFlags)
{
    if (Hit(CFaultCall::stat)) return -1;
    return ::fstatat(dirfd, pszPath, pStat, nFlags);
}

}  // namespace kit_io
