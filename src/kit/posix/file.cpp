#include "kit/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <atomic>
#include <iterator>
#include <string_view>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/fs.h"
#include "kit/io.h"

namespace {

// Linux transfers at most about 2 GiB per call; larger requests are split.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

constexpr const char kTempInfix[] = ".tmp-";
constexpr std::size_t kTempRandom = 6;  // mkostemp's XXXXXX
constexpr const char kLockSuffix[] = ".lock";

CFileIdentity IdentityOf(const struct stat& st)
{
    CFileIdentity id;
    id.nDevice = static_cast<std::uint64_t>(st.st_dev);
    id.nInode = static_cast<std::uint64_t>(st.st_ino);
    id.nSize = static_cast<std::uint64_t>(st.st_size);
    id.nModified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

// The errno for what is at a path but is no regular file: the system's own for a folder, and for
// anything else the refusal of an operation the kit does not permit on it (both accessDenied).
int NotAFileError(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : EPERM;
}

// 0 when the path holds a regular file or nothing (or cannot be examined: opening will tell),
// else the errno that refuses it.
int RefuseNonFile(const char* pszPath, bool bNoFollow = false)
{
    struct stat st {};
    if ((bNoFollow ? ::lstat(pszPath, &st) : ::stat(pszPath, &st)) == 0 && S_ISLNK(st.st_mode)) return ELOOP;
    if (::stat(pszPath, &st) == 0 && !S_ISREG(st.st_mode)) return NotAFileError(st.st_mode);
    return 0;
}

std::string FolderOf(const std::string& strPath)
{
    return strPath.substr(0, std::max<std::size_t>(strPath.rfind('/'), 1));
}

std::string NameOf(const std::string& strPath)
{
    return strPath.substr(strPath.rfind('/') + 1);
}

// Whether a folder entry is named like a temporary file of the file strName.
bool IsTempName(std::string_view name, const std::string& strName)
{
    const std::size_t nPrefix = strName.size() + sizeof kTempInfix - 1;
    if (name.size() != nPrefix + kTempRandom || name.substr(0, strName.size()) != strName ||
        name.substr(strName.size(), sizeof kTempInfix - 1) != kTempInfix)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(nPrefix), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// Removes what killed writers of strPath left: regular files named like its temporary files.
// Only called under the writers' lock, when no live writer has one. Failures are ignored: a
// leftover costs space, not correctness.
void RemoveStaleTemps(const std::string& strPath)
{
    const int hFolder = ::open(FolderOf(strPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (hFolder < 0) return;
    DIR* pDir = ::fdopendir(hFolder);
    if (pDir == nullptr) {
        ::close(hFolder);
        return;
    }
    const std::string strName = NameOf(strPath);
    while (const dirent* pEnt = ::readdir(pDir)) {
        if (!IsTempName(pEnt->d_name, strName)) continue;
        struct stat st {};
        if (::fstatat(hFolder, pEnt->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(hFolder, pEnt->d_name, 0);
    }
    ::closedir(pDir);
}

// The writers' lock of strPath, taken within GetWritersLockWait(); the descriptor, or -1 with errno
// set (EWOULDBLOCK when another writer kept it all that time).
int TakeWritersLock(const std::string& strPath)
{
    const std::string strLock = strPath + kLockSuffix;
    const auto deadline = std::chrono::steady_clock::now() + GetWritersLockWait();
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const int fd =
            kit_io::Open(strLock.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        struct stat st {};
        int nErr = 0;
        if (::fstat(fd, &st) != 0)
            nErr = errno;
        else if (!S_ISREG(st.st_mode))
            nErr = NotAFileError(st.st_mode);
        if (nErr == 0) {
            int nResult;
            do {
                nResult = ::flock(fd, LOCK_EX | LOCK_NB);
            } while (nResult != 0 && errno == EINTR);
            if (nResult == 0) {
                // A lock file removed and made anew meanwhile would let two writers in at once.
                struct stat stNow {};
                if (::stat(strLock.c_str(), &stNow) == 0 && stNow.st_dev == st.st_dev && stNow.st_ino == st.st_ino)
                    return fd;
                nErr = EWOULDBLOCK;
            } else {
                nErr = errno;
            }
        }
        ::close(fd);
        if (nErr != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            errno = nErr;
            return -1;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(25));
    }
}

// The replacements in progress, for RemoveReplacementInProgress: plain bytes and lock-free
// atomics only, since a signal handler reads them.
enum : int { kSlotFree = 0, kSlotBusy = 1, kSlotCreating = 2, kSlotWriting = 3, kSlotRenamed = 4 };
struct CPendingSlot {
    std::atomic<int> nState{kSlotFree};
    char szTemp[PATH_MAX];
    char szTarget[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);
CPendingSlot g_pending[4];

// Claims a slot for a temporary file about to be made from the template strTemp; the slot's
// szTemp is then the template to make it with, so that a signal that comes while it is made
// finds its name.
int ClaimPendingSlot(const std::string& strTemp, const std::string& strTarget)
{
    if (strTemp.size() >= PATH_MAX || strTarget.size() >= PATH_MAX) return -1;
    for (int i = 0; i < static_cast<int>(std::size(g_pending)); ++i) {
        CPendingSlot& slot = g_pending[i];
        int nFree = kSlotFree;
        if (!slot.nState.compare_exchange_strong(nFree, kSlotBusy)) continue;
        std::memcpy(slot.szTemp, strTemp.c_str(), strTemp.size() + 1);
        std::memcpy(slot.szTarget, strTarget.c_str(), strTarget.size() + 1);
        slot.nState.store(kSlotCreating);
        return i;
    }
    return -1;  // more replacements at once than covered: a leftover goes with the next one
}

void WriteAll(int fd, const char* psz) noexcept
{
    std::size_t n = std::strlen(psz);
    while (n > 0) {
        const ssize_t nDone = ::write(fd, psz, n);
        if (nDone < 0 && errno == EINTR) continue;
        if (nDone <= 0) return;
        psz += nDone;
        n -= static_cast<std::size_t>(nDone);
    }
}

}  // namespace

const char* DescribeNonFile(const std::string& strPath)
{
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
    if (S_ISDIR(st.st_mode)) return TV_TEXT("CFile", "a folder");
    if (S_ISFIFO(st.st_mode)) return TV_TEXT("CFile", "a FIFO");
    if (S_ISSOCK(st.st_mode)) return TV_TEXT("CFile", "a socket");
    return TV_TEXT("CFile", "a device");
}

std::optional<CFileIdentity> GetFileIdentity(const std::string& strPath)
{
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0) return std::nullopt;
    return IdentityOf(st);
}

void RemoveReplacementInProgress(int fdReport) noexcept
{
    const int nSavedErrno = errno;
    for (CPendingSlot& slot : g_pending) {
        const int nState = slot.nState.load();
        if (nState != kSlotCreating && nState != kSlotWriting && nState != kSlotRenamed) continue;
        bool bReplaced = nState == kSlotRenamed;
        // While writing, the rename may have happened just now: then there is no temporary file
        // left to remove. While it is being made, there may be none yet.
        if (!bReplaced && ::unlink(slot.szTemp) != 0 && errno == ENOENT && nState == kSlotWriting) bReplaced = true;
        WriteAll(fdReport, "Interrupted while writing ");
        WriteAll(fdReport, slot.szTarget);
        if (bReplaced)
            WriteAll(fdReport, ": its new contents were already in place.\n");
        else if (::access(slot.szTarget, F_OK) != 0)
            WriteAll(fdReport, ": it was not written.\n");  // there was none before (or it was removed first)
        else
            WriteAll(fdReport, ": it keeps its previous contents.\n");
    }
    errno = nSavedErrno;
}

const int CFile::kBadFlagsError = EINVAL;
const int CFile::kNoLockError = EWOULDBLOCK;

bool CFile::OpenForReading(CFileError* pError)
{
    const char* pszPath = m_strFileName.c_str();
    if (const int nErr = RefuseNonFile(pszPath, m_bNoFollow); nErr != 0) return Fail(nErr, pError);
    // Without waiting, in case something other than a file has taken the path since.
    const int fd =
        kit_io::Open(pszPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (m_bNoFollow ? O_NOFOLLOW : 0), 0);
    if (fd < 0) return Fail(errno, pError);
    m_hFile = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Fail(errno, pError);
    if (!S_ISREG(st.st_mode)) return Fail(NotAFileError(st.st_mode), pError);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_identity = IdentityOf(st);
    m_nOpenError = EBADF;
    return true;
}

bool CFile::RemoveUnderLock(std::string_view strFileName) const
{
    if (m_hLock < 0) return false;
    const std::string strPath = GetFullPathName(strFileName);
    RemoveStaleTemps(strPath);
    struct stat st {};
    if (::lstat(strPath.c_str(), &st) != 0) return errno == ENOENT;
    return !S_ISDIR(st.st_mode) && ::unlink(strPath.c_str()) == 0;
}

bool CFile::OpenReplacement(CFileError* pError, bool bTakeLock)
{
    const std::string& strPath = m_strFileName;
    // Nothing is ever written over something that is not a file; checked again under the lock.
    if (const int nErr = RefuseNonFile(strPath.c_str()); nErr != 0) return Fail(nErr, pError);
    if (bTakeLock) {
        m_hLock = TakeWritersLock(strPath);
        if (m_hLock < 0) return Fail(errno, pError);
        if (const int nErr = RefuseNonFile(strPath.c_str()); nErr != 0) return Fail(nErr, pError);
    }
    RemoveStaleTemps(strPath);

    std::string strTemp = strPath + kTempInfix + std::string(kTempRandom, 'X');
    m_nPendingSlot = ClaimPendingSlot(strTemp, strPath);
    char* pszTemp = m_nPendingSlot >= 0 ? g_pending[m_nPendingSlot].szTemp : strTemp.data();
    const int fd = kit_io::MakeTemp(pszTemp);  // O_CREAT | O_EXCL, mode 0600
    if (fd < 0) return Fail(errno, pError);
    m_strTempName = pszTemp;
    if (m_nPendingSlot >= 0) g_pending[m_nPendingSlot].nState.store(kSlotWriting);
    ::fchmod(fd, 0600);  // exactly: the umask may have taken the owner's bits away
    m_hFile = fd;
    m_pGather = std::make_unique_for_overwrite<std::uint8_t[]>(kWriteGather);
    m_nGathered = 0;
    m_nUnsubmitted = 0;
    m_nOpenError = EBADF;
    return true;
}

void CFile::ThrowNotOpen() const
{
    // The cause of the failed opening; a file never opened, or closed, reads as not found.
    CFileError::ThrowOsError(m_nOpenError, m_strFileName);
}

void CFile::ThrowError(int nErrno)
{
    Abort();
    CFileError::ThrowOsError(nErrno, m_strFileName);
}

namespace {

// Reads up to nCount bytes by calls read(p, n, nDone) (n bytes to p, nDone read before), to the
// count or the end of the file; raises the file's error.
template <class ReadFn>
std::size_t ReadFully(void* pBuf, std::size_t nCount, const std::string& strPath, ReadFn read)
{
    auto* p = static_cast<char*>(pBuf);
    std::size_t nDone = 0;
    while (nDone < nCount) {
        const long n = read(p + nDone, std::min<std::size_t>(nCount - nDone, kMaxTransfer), nDone);
        if (n < 0) {
            if (errno == EINTR) continue;
            CFileError::ThrowOsError(errno, strPath);
        }
        if (n == 0) break;
        nDone += static_cast<std::size_t>(n);
    }
    return nDone;
}

}  // namespace

std::size_t CFile::Read(void* pBuf, std::size_t nCount)
{
    if (m_hFile < 0) ThrowNotOpen();
    return ReadFully(pBuf, nCount, m_strFileName,
                     [this](char* p, std::size_t n, std::size_t) { return kit_io::Read(m_hFile, p, n); });
}

std::size_t CFile::ReadAt(std::uint64_t nAt, void* pBuf, std::size_t nCount)
{
    if (m_hFile < 0) ThrowNotOpen();
    return ReadFully(pBuf, nCount, m_strFileName, [this, nAt](char* p, std::size_t n, std::size_t nDone) {
        return kit_io::ReadAt(m_hFile, p, n, static_cast<long long>(nAt) + static_cast<long long>(nDone));
    });
}

void CFile::WriteThrough(const std::uint8_t* p, std::size_t nCount)
{
    while (nCount > 0) {
        const std::size_t nChunk = std::min(nCount, kMaxTransfer);
        const long n = kit_io::Write(m_hFile, p, nChunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            CFileError::ThrowOsError(errno, m_strFileName);
        }
        if (static_cast<std::size_t>(n) < nChunk) throw CFileError(CFileError::diskFull, -1, m_strFileName);
        p += n;
        nCount -= nChunk;
        m_nUnsubmitted += nChunk;
    }
    if (m_nUnsubmitted >= kWritebackStride && !m_strTempName.empty()) {
        m_nUnsubmitted = 0;
        // Only a hint: without waiting it takes no write error away from the flush before the
        // rename, which still waits for every byte.
        kit_io::StartWriteback(m_hFile);
    }
}

void CFile::Flush()
{
    if (m_hFile < 0) ThrowNotOpen();
    if (m_pGather) WritePending();
    if (kit_io::Fsync(m_hFile) != 0) CFileError::ThrowOsError(errno, m_strFileName);
}

std::uint64_t CFile::Seek(std::int64_t lOff, SeekFrom nFrom)
{
    if (m_hFile < 0) ThrowNotOpen();
    if (m_pGather) WritePending();
    const int nWhence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : SEEK_END;
    const off_t nPos = ::lseek(m_hFile, static_cast<off_t>(lOff), nWhence);
    if (nPos < 0) CFileError::ThrowOsError(errno, m_strFileName);
    return static_cast<std::uint64_t>(nPos);
}

void CFile::Close()
{
    if (m_hFile < 0) {
        Abort();
        return;
    }
    if (!m_strTempName.empty()) {
        CommitReplacement(false);
        return;
    }
    const int fd = m_hFile;
    m_hFile = -1;
    // Linux releases the descriptor even when close reports EINTR.
    if (::close(fd) != 0 && errno != EINTR) ThrowError(errno);
}

void CFile::Commit()
{
    if (m_hFile < 0 || m_strTempName.empty()) ThrowNotOpen();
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
    // old file or the whole new one.
    if (kit_io::Fsync(m_hFile) != 0) ThrowError(errno);
    struct stat st {};
    if (::fstat(m_hFile, &st) != 0) ThrowError(errno);
    const int fd = m_hFile;
    m_hFile = -1;
    if (::close(fd) != 0 && errno != EINTR) ThrowError(errno);
    if (kit_io::Rename(m_strTempName.c_str(), m_strFileName.c_str()) != 0) ThrowError(errno);
    if (m_nPendingSlot >= 0) g_pending[m_nPendingSlot].nState.store(kSlotRenamed);
    m_strTempName.clear();
    // The version now in place is this one: a renamed file keeps its identity.
    m_identity = IdentityOf(st);

    // Make the rename itself durable. The new contents are in place whatever happens here; a
    // failure is still reported, since the replacement might not survive a crash, but as one that
    // came after the replacement (m_bReplaced), with the lock kept as asked, so that the files
    // that follow the new contents can still be renewed under it. Filesystems that cannot flush a
    // folder say EINVAL: there is nothing to wait for there.
    int nSyncError = 0;
    const int hFolder = ::open(FolderOf(m_strFileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (hFolder < 0) {
        nSyncError = errno;
    } else {
        if (kit_io::Fsync(hFolder) != 0 && errno != EINVAL && errno != ENOTSUP) nSyncError = errno;
        ::close(hFolder);
    }
    const int hLock = m_hLock;
    if (bKeepLock) m_hLock = -1;
    Abort();  // releases the writers' lock, unless it is kept
    m_hLock = bKeepLock ? hLock : -1;
    if (nSyncError != 0) {
        CFileError error(CFileError::OsErrorToCause(nSyncError), nSyncError, m_strFileName);
        error.m_bReplaced = true;
        throw error;
    }
}

void CFile::Abort()
{
    m_pGather.reset();
    m_nGathered = 0;
    if (m_hFile >= 0) {
        ::close(m_hFile);
        m_hFile = -1;
    }
    if (m_nPendingSlot >= 0) g_pending[m_nPendingSlot].nState.store(kSlotBusy);  // a signal now finds nothing to do
    if (!m_strTempName.empty()) {
        ::unlink(m_strTempName.c_str());
        m_strTempName.clear();
    }
    if (m_nPendingSlot >= 0) {
        g_pending[m_nPendingSlot].nState.store(kSlotFree);
        m_nPendingSlot = -1;
    }
    if (m_hLock >= 0) {
        ::close(m_hLock);
        m_hLock = -1;
    }
}
