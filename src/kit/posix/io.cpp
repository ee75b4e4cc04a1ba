// The program's definitions of the kit's file calls: the system's, unchanged. Nothing else may
// live in this file (a test program replaces all of it).
#include "kit/io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit_io {

long Read(int fd, void* pBuf, unsigned long nCount)
{
    return ::read(fd, pBuf, nCount);
}
long ReadAt(int fd, void* pBuf, unsigned long nCount, long long nAt)
{
    return ::pread(fd, pBuf, nCount, nAt);
}
long Write(int fd, const void* pBuf, unsigned long nCount)
{
    return ::write(fd, pBuf, nCount);
}
int Fsync(int fd)
{
    return ::fsync(fd);
}
int StartWriteback(int fd)
{
    return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}
int Rename(const char* pszFrom, const char* pszTo)
{
    return std::rename(pszFrom, pszTo);
}

int Open(const char* pszPath, int nFlags, unsigned nMode)
{
    int fd;
    do {
        fd = ::open(pszPath, nFlags, static_cast<mode_t>(nMode));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int MakeTemp(char* pszTemplate)
{
    return ::mkostemp(pszTemplate, O_CLOEXEC);
}

int StatAt(int dirfd, const char* pszPath, struct stat* pStat, int nFlags)
{
    return ::fstatat(dirfd, pszPath, pStat, nFlags);
}

}  // namespace kit_io
