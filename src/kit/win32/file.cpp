// CFile over the system's file handles (kept in the int members as handle values; -1 is
// INVALID_HANDLE_VALUE). Errors carry the system's error code and its cause.
#include "kit/file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "kit/fs.h"
#include "kit/win32/wide.h"

namespace {

constexpr DWORD kMaxTransfer = DWORD{1} << 30;

HANDLE H(int n) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(n)); }
int N(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }

int CauseOf(DWORD dwError)
{
    switch (dwError) {
    case ERROR_SUCCESS: return CFileException::none;
    case ERROR_FILE_NOT_FOUND: return CFileException::fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_PARAMETER: return CFileException::badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return CFileException::tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return CFileException::accessDenied;
    case ERROR_INVALID_HANDLE: return CFileException::invalidFile;
    case ERROR_CURRENT_DIRECTORY: return CFileException::removeCurrentDir;
    case ERROR_CANNOT_MAKE: return CFileException::directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK: return CFileException::badSeek;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE: return CFileException::hardIO;
    case ERROR_SHARING_VIOLATION: return CFileException::sharingViolation;
    case ERROR_LOCK_VIOLATION: return CFileException::lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return CFileException::diskFull;
    case ERROR_HANDLE_EOF: return CFileException::endOfFile;
    default: return CFileException::generic;
    }
}

[[noreturn]] void Throw(DWORD dwError, const CString& strFileName)
{
    throw CFileException(CauseOf(dwError), static_cast<long>(dwError), strFileName);
}

// A new, empty file beside strPath that nobody else has: strPath + ".tmp-" and a number.
HANDLE CreateTemp(const std::string& strPath, std::string* pstrTemp)
{
    static std::atomic<unsigned> s_nSerial{0};
    for (int nAttempt = 0; nAttempt < 100; ++nAttempt) {
        const unsigned nTag = (::GetCurrentProcessId() * 2654435761u) ^ (::GetTickCount() << 8) ^ s_nSerial++;
        char szTag[16];
        std::snprintf(szTag, sizeof szTag, "%08x", nTag);
        *pstrTemp = strPath + ".tmp-" + szTag;
        const HANDLE h = ::CreateFileW(SystemPath(*pstrTemp).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

CFile::~CFile() { CFile::Abort(); }

BOOL CFile::Open(LPCTSTR pszFileName, UINT nOpenFlags, CFileException* pError)
{
    Abort();
    m_strFileName = GetFullPathName(pszFileName);
    auto fail = [&](DWORD dwError) {
        Abort();
        if (pError != nullptr)
            *pError = CFileException(CauseOf(dwError), static_cast<long>(dwError), m_strFileName);
        return FALSE;
    };

    const std::wstring strPath = SystemPath(m_strFileName.Str());
    if (nOpenFlags == modeRead) {
        // Exclusive, as the design's store: no other opening while this one stands.
        const HANDLE h = ::CreateFileW(strPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h == INVALID_HANDLE_VALUE) return fail(::GetLastError());
        if (::GetFileType(h) != FILE_TYPE_DISK) {
            ::CloseHandle(h);
            return fail(ERROR_ACCESS_DENIED);
        }
        m_hFile = N(h);
        return TRUE;
    }
    if (nOpenFlags != (modeCreate | modeWrite)) return fail(ERROR_INVALID_PARAMETER);

    // Hold the file being replaced, so that nobody reads or replaces it meanwhile.
    const HANDLE hLock = ::CreateFileW(strPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hLock == INVALID_HANDLE_VALUE) {
        const DWORD dwError = ::GetLastError();
        if (dwError != ERROR_FILE_NOT_FOUND) return fail(dwError);
    } else {
        m_hLock = N(hLock);
    }
    std::string strTemp;
    const HANDLE h = CreateTemp(m_strFileName.Str(), &strTemp);
    if (h == INVALID_HANDLE_VALUE) return fail(::GetLastError());
    m_pGather = std::make_unique_for_overwrite<BYTE[]>(kWriteGather);
    m_nGathered = 0;
    m_hFile = N(h);
    m_strTempName = CString(std::move(strTemp));
    return TRUE;
}

void CFile::ThrowNotOpen() const
{
    throw CFileException(CFileException::fileNotFound, ERROR_INVALID_HANDLE, m_strFileName);
}

void CFile::ThrowError(int nError)
{
    Abort();
    Throw(static_cast<DWORD>(nError), m_strFileName);
}

UINT CFile::Read(void* pBuf, UINT nCount)
{
    if (m_hFile == -1) ThrowNotOpen();
    auto* p = static_cast<char*>(pBuf);
    std::size_t nDone = 0;
    while (nDone < nCount) {
        DWORD n = 0;
        if (!::ReadFile(H(m_hFile), p + nDone, std::min<DWORD>(nCount - nDone, kMaxTransfer), &n, nullptr))
            Throw(::GetLastError(), m_strFileName);
        if (n == 0) break;
        nDone += n;
    }
    return static_cast<UINT>(nDone);
}

void CFile::Write(const void* pBuf, UINT nCount)
{
    if (m_hFile == -1) ThrowNotOpen();
    const auto* p = static_cast<const BYTE*>(pBuf);
    if (!m_pGather) {
        WriteThrough(p, nCount);
        return;
    }
    if (m_nGathered + nCount <= kWriteGather) {
        std::memcpy(m_pGather.get() + m_nGathered, p, nCount);
        m_nGathered += nCount;
        return;
    }
    WritePending();
    if (nCount >= kWriteGather) {
        WriteThrough(p, nCount);
        return;
    }
    std::memcpy(m_pGather.get(), p, nCount);
    m_nGathered = nCount;
}

void CFile::WritePending()
{
    const std::size_t n = m_nGathered;
    m_nGathered = 0;
    if (n > 0) WriteThrough(m_pGather.get(), n);
}

void CFile::WriteThrough(const BYTE* p, std::size_t nCount)
{
    while (nCount > 0) {
        const DWORD nChunk = static_cast<DWORD>(std::min<std::size_t>(nCount, kMaxTransfer));
        DWORD n = 0;
        if (!::WriteFile(H(m_hFile), p, nChunk, &n, nullptr)) Throw(::GetLastError(), m_strFileName);
        if (n < nChunk) throw CFileException(CFileException::diskFull, -1, m_strFileName);
        p += n;
        nCount -= n;
    }
}

void CFile::Flush()
{
    if (m_hFile == -1) ThrowNotOpen();
    if (m_pGather) WritePending();
    if (!::FlushFileBuffers(H(m_hFile))) Throw(::GetLastError(), m_strFileName);
}

std::uint64_t CFile::Seek(std::int64_t lOff, UINT nFrom)
{
    if (m_hFile == -1) ThrowNotOpen();
    if (m_pGather) WritePending();
    LARGE_INTEGER liOff;
    liOff.QuadPart = lOff;
    LARGE_INTEGER liPos;
    const DWORD dwMethod = nFrom == begin ? FILE_BEGIN : nFrom == current ? FILE_CURRENT : FILE_END;
    if (!::SetFilePointerEx(H(m_hFile), liOff, &liPos, dwMethod)) Throw(::GetLastError(), m_strFileName);
    return static_cast<std::uint64_t>(liPos.QuadPart);
}

void CFile::Close()
{
    if (m_hFile == -1) {
        Abort();
        return;
    }
    if (!m_strTempName.IsEmpty()) {
        CommitReplacement();
        return;
    }
    const HANDLE h = H(m_hFile);
    m_hFile = -1;
    if (!::CloseHandle(h)) ThrowError(static_cast<int>(::GetLastError()));
}

void CFile::CommitReplacement()
{
    try {
        WritePending();
    } catch (const CFileException&) {
        Abort();
        throw;
    }
    // The bytes reach the disk before the name points at them, so that a crash leaves either the
    // old file or the whole new one; the rename itself is written through.
    if (!::FlushFileBuffers(H(m_hFile))) ThrowError(static_cast<int>(::GetLastError()));
    const HANDLE h = H(m_hFile);
    m_hFile = -1;
    if (!::CloseHandle(h)) ThrowError(static_cast<int>(::GetLastError()));
    if (m_hLock != -1) {
        ::CloseHandle(H(m_hLock));
        m_hLock = -1;
    }
    if (!::MoveFileExW(SystemPath(m_strTempName.Str()).c_str(), SystemPath(m_strFileName.Str()).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ThrowError(static_cast<int>(::GetLastError()));
    m_strTempName.Empty();
    Abort();
}

void CFile::Abort()
{
    m_pGather.reset();
    m_nGathered = 0;
    if (m_hFile != -1) {
        ::CloseHandle(H(m_hFile));
        m_hFile = -1;
    }
    if (!m_strTempName.IsEmpty()) {
        ::DeleteFileW(SystemPath(m_strTempName.Str()).c_str());
        m_strTempName.Empty();
    }
    if (m_hLock != -1) {
        ::CloseHandle(H(m_hLock));
        m_hLock = -1;
    }
}
