// The program's definitions of the kit's file calls: the system's, unchanged. Nothing else may
// live in this file (a test program replaces all of it).
#include "kit/io.h"

#include <cstdio>

#include <unistd.h>

namespace kit_io {

long Read(int fd, void* pBuf, unsigned long nCount) { return ::read(fd, pBuf, nCount); }
long Write(int fd, const void* pBuf, unsigned long nCount) { return ::write(fd, pBuf, nCount); }
int Fsync(int fd) { return ::fsync(fd); }
int Rename(const char* pszFrom, const char* pszTo) { return std::rename(pszFrom, pszTo); }

}  // namespace kit_io
