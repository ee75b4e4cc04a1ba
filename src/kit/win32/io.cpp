// The program's definitions of the kit's Windows file calls: the system's, unchanged. Nothing
// else may live in this file (a test program replaces all of it).
#include "kit/win32/io.h"

namespace kit_io {

HANDLE Open(LPCWSTR pszPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition, DWORD dwFlags)
{
    return ::CreateFileW(pszPath, dwAccess, dwShare, nullptr, dwDisposition, dwFlags, nullptr);
}

HANDLE CreateNew(LPCWSTR pszPath)
{
    return ::CreateFileW(pszPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL Lock(HANDLE h)
{
    OVERLAPPED ov{};
    return ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &ov);
}

BOOL Read(HANDLE h, void* pBuf, DWORD nCount, DWORD* pnDone)
{
    return ::ReadFile(h, pBuf, nCount, pnDone, nullptr);
}
BOOL ReadAt(HANDLE h, void* pBuf, DWORD nCount, DWORD* pnDone, ULONGLONG nAt)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(nAt);
    at.OffsetHigh = static_cast<DWORD>(nAt >> 32);
    return ::ReadFile(h, pBuf, nCount, pnDone, &at);
}

BOOL Write(HANDLE h, const void* pBuf, DWORD nCount, DWORD* pnDone)
{
    return ::WriteFile(h, pBuf, nCount, pnDone, nullptr);
}

BOOL Flush(HANDLE h)
{
    return ::FlushFileBuffers(h);
}

BOOL Replace(LPCWSTR pszFrom, LPCWSTR pszTo)
{
    return ::MoveFileExW(pszFrom, pszTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

DWORD Attributes(LPCWSTR pszPath)
{
    return ::GetFileAttributesW(pszPath);
}

}  // namespace kit_io
