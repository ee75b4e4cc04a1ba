// The system calls by which the kit's Windows files (kit/win32/file.cpp, kit/win32/fs.cpp) open,
// lock, read, write, flush, create and replace the index store and look at folders. They are
// defined in kit/win32/io.cpp, an object of their own, so that a test program can link
// definitions that inject faults instead (tests/support/fault.h); the program never does. Each
// fails as the system call it stands for: FALSE, INVALID_HANDLE_VALUE or
// INVALID_FILE_ATTRIBUTES, with the cause in GetLastError.
#pragma once

#include "kit/win32/system.h"

namespace kit_io {
// CreateFileW of a file that is there or may be made (OPEN_EXISTING, OPEN_ALWAYS): a file to
// read, and the writers' lock of a replacement.
HANDLE Open(LPCWSTR pszPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition, DWORD dwFlags);
// CreateFileW with CREATE_NEW, for reading and writing and shared with nobody: a replacement's
// temporary file (ERROR_FILE_EXISTS when the name is taken).
HANDLE CreateNew(LPCWSTR pszPath);
// LockFileEx of the whole of h, exclusive, without waiting (ERROR_LOCK_VIOLATION when another
// handle holds it).
BOOL Lock(HANDLE h);
BOOL Read(HANDLE h, void* pBuf, DWORD nCount, DWORD* pnDone);  // ReadFile
// ReadFile at the place nAt, given in an OVERLAPPED of the call's own (the handle is synchronous).
BOOL ReadAt(HANDLE h, void* pBuf, DWORD nCount, DWORD* pnDone, ULONGLONG nAt);
BOOL Write(HANDLE h, const void* pBuf, DWORD nCount, DWORD* pnDone);  // WriteFile
BOOL Flush(HANDLE h);                                                 // FlushFileBuffers
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
BOOL Replace(LPCWSTR pszFrom, LPCWSTR pszTo);
DWORD Attributes(LPCWSTR pszPath);  // GetFileAttributesW
}  // namespace kit_io
