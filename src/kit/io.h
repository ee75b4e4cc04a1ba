// The system calls by which the kit's files (kit/file.cpp, kit/fs.cpp) open, read, write, flush,
// create and replace the index store and look at folders. They are defined in kit/io.cpp, an object of their own, so
// that a test program can link definitions that inject faults instead (tests/support/fault.h); the program never does.
#pragma once

struct stat;

namespace kit_io {
long Read(int fd, void* pBuf, unsigned long nCount);                   // read(2)
long ReadAt(int fd, void* pBuf, unsigned long nCount, long long nAt);  // pread(2)
long Write(int fd, const void* pBuf, unsigned long nCount);            // write(2)
int Fsync(int fd);                                                     // fsync(2)
int StartWriteback(int fd);                          // sync_file_range(2) of the whole file with SYNC_FILE_RANGE_WRITE
int Rename(const char* pszFrom, const char* pszTo);  // rename(2)
int Open(const char* pszPath, int nFlags, unsigned nMode);                   // open(2), retried on EINTR
int MakeTemp(char* pszTemplate);                                             // mkostemp(3) with O_CLOEXEC
int StatAt(int dirfd, const char* pszPath, struct stat* pStat, int nFlags);  // fstatat(2)
}  // namespace kit_io
