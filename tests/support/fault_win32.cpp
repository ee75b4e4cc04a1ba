// The fault library's definitions of the kit's Windows file calls (kit/win32/io.h), in place of
// kit/win32/io.cpp: a call armed to fail sets the error code (SetLastError) and fails as the
// system call would.
#include "support/fault_count.h"

#include "kit/win32/io.h"

namespace {

// Counts the call and tells whether it is the one to fail (then the last error is set).
bool Hit(CFaultCall call)
{
    int nError = 0;
    if (!fault_count::Hit(call, &nError)) return false;
    ::SetLastError(static_cast<DWORD>(nError));
    return true;
}

}  // namespace

namespace kit_io {

HANDLE Open(LPCWSTR pszPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition, DWORD dwFlags)
{
    if (Hit(CFaultCall::open)) return INVALID_HANDLE_VALUE;
    return ::CreateFileW(pszPath, dwAccess, dwShare, nullptr, dwDisposition, dwFlags, nullptr);
}

HANDLE CreateNew(LPCWSTR pszPath)
{
    if (Hit(CFaultCall::create)) return INVALID_HANDLE_VALUE;
    return ::CreateFileW(pszPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL Lock(HANDLE h)
{
    if (Hit(CFaultCall::lock)) return FALSE;
    OVERLAPPED ov{};
    return ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &ov);
}

BOOL Read(HANDLE h, void* pBuf, DWORD nCount, DWORD* pnDone)
{
    if (Hit(CFaultCall::read)) return FALSE;
    return ::ReadFile(h, pBuf, nCount, pnDone, nullptr);
}

BOOL ReadAt(HANDLE h, void* pBuf, DWORD nCount, DWORD* pnDone, ULONGLONG nAt)
{
    if (Hit(CFaultCall::read)) return FALSE;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(nAt);
    at.OffsetHigh = static_cast<DWORD>(nAt >> 32);
    return ::ReadFile(h, pBuf, nCount, pnDone, &at);
}

BOOL Write(HANDLE h, const void* pBuf, DWORD nCount, DWORD* pnDone)
{
    if (Hit(CFaultCall::write)) return FALSE;
    if (fault_count::ShortWriteHit()) {
        if (nCount <= 1) {
            *pnDone = 0;
            return TRUE;
        }
        return ::WriteFile(h, pBuf, nCount - 1, pnDone, nullptr);
    }
    return ::WriteFile(h, pBuf, nCount, pnDone, nullptr);
}

BOOL Flush(HANDLE h)
{
    if (Hit(CFaultCall::flush)) return FALSE;
    return ::FlushFileBuffers(h);
}

BOOL Replace(LPCWSTR pszFrom, LPCWSTR pszTo)
{
    if (Hit(CFaultCall::rename)) return FALSE;
    return ::MoveFileExW(pszFrom, pszTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

DWORD Attributes(LPCWSTR pszPath)
{
    if (Hit(CFaultCall::stat)) return INVALID_FILE_ATTRIBUTES;
    return ::GetFileAttributesW(pszPath);
}

}  // namespace kit_io
