// CFile over the system's file handles (kept in the int members as handle values; -1 is
// INVALID_HANDLE_VALUE). Errors carry the system's error code and its cause. The writers' lock
// is LockFileEx on the ".lock" file; a replacement is MoveFileExW with replace-existing and
// write-through, after the temporary file has been flushed. The calls that open, lock, read,
// write, flush, create and replace go through kit/win32/io.h, the test programs' fault seam.
#include "kit/file.h"

#include <io.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "kit/fs.h"
#include "kit/win32/io.h"
#include "kit/win32/wide.h"

namespace {

// 1,073,741,824 bytes for one system call, whose count is a DWORD; a write of 3 GiB takes at least
// three calls.
constexpr DWORD kMaxTransfer = DWORD{1} << 30;

// The file keeps its handle in an int member, as on the other platform: a handle is a number
// that the system gave, never a pointer to follow.
HANDLE H(int n)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(n));
}
int N(HANDLE h)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(h));
}

[[noreturn]] void Throw(DWORD dwError, const std::string& strFileName)
{
    // The system's error codes fit in 31 bits.
    // NOLINTNEXTLINE(bugprone-narrowing-conversions)
    throw CFileError(CFileError::OsErrorToCause(dwError), static_cast<long>(dwError), strFileName);
}

constexpr wchar_t kTempInfix[] = L".tmp-";
constexpr std::size_t kTempRandom = 6;
constexpr wchar_t kLockSuffix[] = L".lock";

std::wstring FolderOf(const std::wstring& strPath)
{
    const std::size_t n = strPath.find_last_of(L"\\/");
    return n == std::wstring::npos ? std::wstring() : strPath.substr(0, n);
}

std::wstring NameOf(const std::wstring& strPath)
{
    const std::size_t n = strPath.find_last_of(L"\\/");
    return n == std::wstring::npos ? strPath : strPath.substr(n + 1);
}

// ASCII only, whatever the locale; it covers the digits and small letters that CreateTemp puts
// into a name.
bool IsAlnum(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// Whether a folder entry is named like a temporary file of the file strName.
bool IsTempName(std::wstring_view name, const std::wstring& strName)
{
    // std::size counts the terminating null, hence the minus one. The infix has 5 characters, so a
    // temporary file of folders.dat has 11 + 5 + 6 = 22.
    const std::size_t nInfix = std::size(kTempInfix) - 1;
    if (name.size() != strName.size() + nInfix + kTempRandom) return false;
    // The file's own name is compared without regard to case, as Windows names are; the infix must
    // match exactly. The length check above keeps both steps inside the name.
    if (_wcsnicmp(name.data(), strName.c_str(), strName.size()) != 0) return false;
    if (name.substr(strName.size(), nInfix) != kTempInfix) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(strName.size() + nInfix), name.end(), IsAlnum);
}

// Removes what killed writers of strPath left: regular files named like its temporary files.
// Only called under the writers' lock. Failures are ignored: a leftover costs space only.
void RemoveStaleTemps(const std::wstring& strPath)
{
    const std::wstring strName = NameOf(strPath);
    WIN32_FIND_DATAW data;
    // The pattern only narrows the search: it also matches names with a longer or shorter ending,
    // so IsTempName decides on each entry.
    const HANDLE h = ::FindFirstFileExW((strPath + kTempInfix + L"*").c_str(), FindExInfoBasic, &data,
                                        FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
            IsTempName(data.cFileName, strName))
            ::DeleteFileW((FolderOf(strPath) + L"\\" + data.cFileName).c_str());
    } while (::FindNextFileW(h, &data));
    ::FindClose(h);
}

// The writers' lock of strPath (a system path), taken within GetWritersLockWait(): a lock on the
// whole of the file of the same name with ".lock" appended, which stays in place. The handle,
// or INVALID_HANDLE_VALUE with the error set (ERROR_SHARING_VIOLATION when another writer kept
// it all that time).
HANDLE TakeWritersLock(const std::wstring& strPath)
{
    const std::wstring strLock = strPath + kLockSuffix;
    const HANDLE h =
        kit_io::Open(strLock.c_str(), GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) return h;
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const ULONGLONG nDeadline = ::GetTickCount64() + static_cast<ULONGLONG>(GetWritersLockWait().count());
    DWORD dwPause = 1;
    for (;;) {
        if (kit_io::Lock(h)) return h;
        const DWORD dwError = ::GetLastError();
        if ((dwError != ERROR_LOCK_VIOLATION && dwError != ERROR_IO_PENDING) || ::GetTickCount64() >= nDeadline) {
            ::CloseHandle(h);
            ::SetLastError(dwError == ERROR_LOCK_VIOLATION || dwError == ERROR_IO_PENDING ? ERROR_SHARING_VIOLATION
                                                                                          : dwError);
            return INVALID_HANDLE_VALUE;
        }
        ::Sleep(dwPause);
        dwPause = std::min<DWORD>(dwPause * 2, 50);
    }
}

// A new, empty file beside strPath that nobody else has: strPath + ".tmp-" and six letters or
// digits.
HANDLE CreateTemp(const std::wstring& strPath, std::wstring* pstrTemp)
{
    static std::atomic<unsigned> s_nSerial{0};
    static constexpr wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    for (int nAttempt = 0; nAttempt < 100; ++nAttempt) {
        unsigned nTag = (::GetCurrentProcessId() * 2654435761u) ^ (::GetTickCount() << 7) ^ (s_nSerial++ * 40503u);
        std::wstring strTag;
        for (std::size_t i = 0; i < kTempRandom; ++i, nTag /= 36) strTag += kDigits[nTag % 36];
        *pstrTemp = strPath;
        *pstrTemp += kTempInfix;
        *pstrTemp += strTag;
        const HANDLE h = kit_io::CreateNew(pstrTemp->c_str());
        if (h != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

std::optional<CFileIdentity> IdentityOf(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
    CFileIdentity id;
    id.nDevice = info.dwVolumeSerialNumber;
    id.nInode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    id.nSize = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    const std::uint64_t nTicks =
        (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
    // The constant is the number of ticks from 1601 to 1970, so the result is nanoseconds since
    // 1970: one second after that start is 10,000,000 ticks, or 1,000,000,000 ns. Earlier times
    // come out negative.
    id.nModified = static_cast<std::int64_t>(nTicks - 116444736000000000ULL) * 100;  // 100 ns since 1601
    return id;
}

// The replacements in progress, for RemoveReplacementInProgress.
enum : int { kSlotFree = 0, kSlotBusy = 1, kSlotWriting = 2, kSlotRenamed = 3 };
// A slot goes from free to busy, writing, renamed and back to free. The names are filled in while
// it is busy and read only when it is writing or renamed. Fixed arrays let the ending handler read
// them without allocating.
struct CPendingSlot {
    std::atomic<int> nState{kSlotFree};
    wchar_t szTemp[1024];
    char szTarget[4096];
};
CPendingSlot g_pending[4];

// Returns -1 when a name does not fit or the four slots are taken. The replacement then goes on
// unrecorded, and RemoveReplacementInProgress does not see it.
int ClaimPendingSlot(const std::wstring& strTemp, const std::string& strTarget)
{
    if (strTemp.size() >= std::size(g_pending[0].szTemp) || strTarget.size() >= std::size(g_pending[0].szTarget))
        return -1;
    for (int i = 0; i < static_cast<int>(std::size(g_pending)); ++i) {
        CPendingSlot& slot = g_pending[i];
        // A failed exchange overwrites nFree with the slot's state, so it is set anew for each
        // slot.
        int nFree = kSlotFree;
        if (!slot.nState.compare_exchange_strong(nFree, kSlotBusy)) continue;
        std::wmemcpy(slot.szTemp, strTemp.c_str(), strTemp.size() + 1);
        std::memcpy(slot.szTarget, strTarget.c_str(), strTarget.size() + 1);
        // Stored last, so that a handler on another thread that sees this state finds both names
        // complete.
        slot.nState.store(kSlotWriting);
        return i;
    }
    return -1;
}

// Used while the process is ending: it allocates nothing and gives up silently when a write fails.
// A write may take only part of the text, so the loop goes on from there.
void WriteAll(int fd, const char* psz) noexcept
{
    std::size_t n = std::strlen(psz);
    while (n > 0) {
        const int nDone = ::_write(fd, psz, static_cast<unsigned>(n));
        if (nDone <= 0) return;
        psz += nDone;
        n -= static_cast<std::size_t>(nDone);
    }
}

}  // namespace

const char* DescribeNonFile(const std::string& strPath)
{
    const DWORD dwAttributes = ::GetFileAttributesW(SystemPath(GetFullPathName(strPath)).c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES) return nullptr;
    if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder";
    if (dwAttributes & FILE_ATTRIBUTE_DEVICE) return "a device";
    return nullptr;
}

std::optional<CFileIdentity> GetFileIdentity(const std::string& strPath)
{
    const HANDLE h = ::CreateFileW(SystemPath(GetFullPathName(strPath)).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<CFileIdentity> id = IdentityOf(h);
    ::CloseHandle(h);
    return id;
}

void RemoveReplacementInProgress(int fdReport) noexcept
{
    for (CPendingSlot& slot : g_pending) {
        const int nState = slot.nState.load();
        if (nState != kSlotWriting && nState != kSlotRenamed) continue;
        bool bReplaced = nState == kSlotRenamed;
        if (!bReplaced && !::DeleteFileW(slot.szTemp) && ::GetLastError() == ERROR_FILE_NOT_FOUND) bReplaced = true;
        WriteAll(fdReport, "Interrupted while writing ");
        WriteAll(fdReport, slot.szTarget);
        WriteAll(fdReport,
                 bReplaced ? ": its new contents were already in place.\n" : ": it keeps its previous contents.\n");
    }
}

const int CFile::kBadFlagsError = ERROR_INVALID_PARAMETER;
const int CFile::kNoLockError = ERROR_SHARING_VIOLATION;

bool CFile::OpenForReading(CFileError* pError)
{
    // Only regular files: a folder or a device is refused before it is opened, as access denied
    // (the system's own answer for a folder).
    const std::wstring strPath = SystemPath(m_strFileName);
    const DWORD dwAttributes = ::GetFileAttributesW(strPath.c_str());
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return Fail(ERROR_ACCESS_DENIED, pError);
    if (m_bNoFollow && dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return Fail(ERROR_INVALID_NAME, pError);
    // No lock: other readers, and a writer renaming a new version over the file, go on.
    const HANDLE h = kit_io::Open(strPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == INVALID_HANDLE_VALUE) return Fail(static_cast<int>(::GetLastError()), pError);
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        return Fail(ERROR_ACCESS_DENIED, pError);
    }
    m_hFile = N(h);
    m_identity = IdentityOf(h);
    return true;
}

bool CFile::RemoveUnderLock(std::string_view strFileName) const
{
    if (m_hLock == -1) return false;
    const std::wstring strPath = SystemPath(GetFullPathName(strFileName));
    RemoveStaleTemps(strPath);
    const DWORD dwAttributes = ::GetFileAttributesW(strPath.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    return (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && ::DeleteFileW(strPath.c_str());
}

bool CFile::OpenReplacement(CFileError* pError, bool bTakeLock)
{
    const std::wstring strPath = SystemPath(m_strFileName);
    const DWORD dwAttributes = ::GetFileAttributesW(strPath.c_str());
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return Fail(ERROR_ACCESS_DENIED, pError);
    if (bTakeLock) {
        const HANDLE hLock = TakeWritersLock(strPath);
        if (hLock == INVALID_HANDLE_VALUE) return Fail(static_cast<int>(::GetLastError()), pError);
        m_hLock = N(hLock);
    }
    RemoveStaleTemps(strPath);
    std::wstring strTemp;
    const HANDLE h = CreateTemp(strPath, &strTemp);
    if (h == INVALID_HANDLE_VALUE) return Fail(static_cast<int>(::GetLastError()), pError);
    m_pGather = std::make_unique_for_overwrite<std::uint8_t[]>(kWriteGather);
    m_nGathered = 0;
    m_hFile = N(h);
    m_strTempName = Narrow(strTemp);
    m_nPendingSlot = ClaimPendingSlot(strTemp, m_strFileName);
    return true;
}

void CFile::ThrowNotOpen() const
{
    // The cause of the failed opening, as the system would give it for every later call.
    const DWORD dwError = m_nOpenError == EBADF ? ERROR_INVALID_HANDLE : static_cast<DWORD>(m_nOpenError);
    // The system's error codes fit in 31 bits.
    // NOLINTNEXTLINE(bugprone-narrowing-conversions)
    throw CFileError(dwError == ERROR_INVALID_HANDLE ? CFileError::fileNotFound : CFileError::OsErrorToCause(dwError),
                     static_cast<long>(dwError), m_strFileName);
}

void CFile::ThrowError(int nError)
{
    // The temporary file, the slot and the lock are given up before the exception leaves. The
    // caller has already fetched nError, so the calls in Abort cannot change it.
    Abort();
    Throw(static_cast<DWORD>(nError), m_strFileName);
}

std::size_t CFile::Read(void* pBuf, std::size_t nCount)
{
    if (m_hFile == -1) ThrowNotOpen();
    auto* p = static_cast<char*>(pBuf);
    std::size_t nDone = 0;
    while (nDone < nCount) {
        DWORD n = 0;
        if (!kit_io::Read(H(m_hFile), p + nDone,
                          static_cast<DWORD>(std::min<std::size_t>(nCount - nDone, kMaxTransfer)), &n))
            Throw(::GetLastError(), m_strFileName);
        if (n == 0) break;
        nDone += n;
    }
    return nDone;
}

std::size_t CFile::ReadAt(std::uint64_t nAt, void* pBuf, std::size_t nCount)
{
    if (m_hFile == -1) ThrowNotOpen();
    auto* p = static_cast<char*>(pBuf);
    std::size_t nDone = 0;
    while (nDone < nCount) {
        DWORD n = 0;
        if (!kit_io::ReadAt(H(m_hFile), p + nDone,
                            static_cast<DWORD>(std::min<std::size_t>(nCount - nDone, kMaxTransfer)), &n, nAt + nDone)) {
            // A place at or past the end reads nothing.
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            Throw(::GetLastError(), m_strFileName);
        }
        if (n == 0) break;
        nDone += n;
    }
    return nDone;
}

void CFile::WriteThrough(const std::uint8_t* p, std::size_t nCount)
{
    while (nCount > 0) {
        const DWORD nChunk = static_cast<DWORD>(std::min<std::size_t>(nCount, kMaxTransfer));
        DWORD n = 0;
        if (!kit_io::Write(H(m_hFile), p, nChunk, &n)) Throw(::GetLastError(), m_strFileName);
        if (n < nChunk) throw CFileError(CFileError::diskFull, -1, m_strFileName);
        p += n;
        nCount -= n;
    }
}

void CFile::Flush()
{
    if (m_hFile == -1) ThrowNotOpen();
    if (m_pGather) WritePending();
    if (!kit_io::Flush(H(m_hFile))) Throw(::GetLastError(), m_strFileName);
}

std::uint64_t CFile::Seek(std::int64_t lOff, SeekFrom nFrom)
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
    if (!m_strTempName.empty()) {
        CommitReplacement(false);
        return;
    }
    const HANDLE h = H(m_hFile);
    m_hFile = -1;
    if (!::CloseHandle(h)) ThrowError(static_cast<int>(::GetLastError()));
}

void CFile::Commit()
{
    if (m_hFile == -1 || m_strTempName.empty()) ThrowNotOpen();
    CommitReplacement(true);
}

void CFile::CommitReplacement(bool bKeepLock)
{
    try {
        WritePending();
    } catch (const CFileError&) {
        Abort();
        throw;
    }
    // The bytes reach the disk before the name points at them, so that a crash leaves either the
    // old file or the whole new one; the rename itself is written through.
    if (!kit_io::Flush(H(m_hFile))) ThrowError(static_cast<int>(::GetLastError()));
    const HANDLE h = H(m_hFile);
    m_hFile = -1;
    if (!::CloseHandle(h)) ThrowError(static_cast<int>(::GetLastError()));
    if (!kit_io::Replace(Widen(m_strTempName).c_str(), SystemPath(m_strFileName).c_str()))
        ThrowError(static_cast<int>(::GetLastError()));
    if (m_nPendingSlot >= 0) g_pending[m_nPendingSlot].nState.store(kSlotRenamed);
    m_strTempName.clear();
    m_identity = GetFileIdentity(m_strFileName);
    const int hLock = m_hLock;
    if (bKeepLock) m_hLock = -1;
    Abort();  // releases the writers' lock, unless it is kept
    m_hLock = bKeepLock ? hLock : -1;
}

void CFile::Abort()
{
    m_pGather.reset();
    m_nGathered = 0;
    if (m_hFile != -1) {
        ::CloseHandle(H(m_hFile));
        m_hFile = -1;
    }
    if (!m_strTempName.empty()) {
        ::DeleteFileW(Widen(m_strTempName).c_str());
        m_strTempName.clear();
    }
    if (m_nPendingSlot >= 0) {
        g_pending[m_nPendingSlot].nState.store(kSlotFree);
        m_nPendingSlot = -1;
    }
    if (m_hLock != -1) {
        ::CloseHandle(H(m_hLock));  // the lock goes with the handle
        m_hLock = -1;
    }
}
