// The system calls by which the kit's files (kit/file.cpp) read, write, flush and replace the
// index store. They are defined in kit/io.cpp, an object of their own, so that a test program can
// link definitions that inject faults instead (tests/support/fault.h); the program never does.
#pragma once

namespace kit_io {
long Read(int fd, void* pBuf, unsigned long nCount);         // read(2)
long Write(int fd, const void* pBuf, unsigned long nCount);  // write(2)
int Fsync(int fd);                                           // fsync(2)
int Rename(const char* pszFrom, const char* pszTo);          // rename(2)
}  // namespace kit_io
