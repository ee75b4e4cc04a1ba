#include "kit/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/io.h"
#include "kit/fs.h"

namespace {

// Linux transfers at most about 2 GiB per call; larger requests are split.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// Opens an existing file for reading and takes the exclusive lock without waiting. Returns the
// descriptor, or -1 with errno set (EWOULDBLOCK when somebody else holds the file).
int OpenLocked(const char* pszPath)
{
    const int fd = ::open(pszPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    int nErr = 0;
    if (::fstat(fd, &st) != 0)
        nErr = errno;
    else if (S_ISDIR(st.st_mode))
        nErr = EISDIR;
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        nErr = errno;
    if (nErr != 0) {
        ::close(fd);
        errno = nErr;
        return -1;
    }
    return fd;
}

// Whether fd still is the file at pszPath (a replacement may have been renamed over it between
// our open and our lock; that lock would then guard nothing).
bool IsStillAt(int fd, const char* pszPath)
{
    struct stat stOpen {};
    struct stat stNow {};
    return ::fstat(fd, &stOpen) == 0 && ::stat(pszPath, &stNow) == 0 && stOpen.st_dev == stNow.st_dev &&
           stOpen.st_ino == stNow.st_ino;
}

}  // namespace

CFile::~CFile() { CFile::Abort(); }

BOOL CFile::Open(LPCTSTR pszFileName, UINT nOpenFlags, CFileException* pError)
{
    Abort();
    m_strFileName = GetFullPathName(pszFileName);
    const char* pszPath = m_strFileName.GetString();

    auto fail = [&](int nErr) {
        Abort();
        if (pError != nullptr)
            *pError = CFileException(CFileException::OsErrorToCause(nErr), nErr, m_strFileName);
        return FALSE;
    };

    if (nOpenFlags == modeRead) {
        m_hFile = OpenLocked(pszPath);
        return m_hFile >= 0 ? TRUE : fail(errno);
    }
    if (nOpenFlags != (modeCreate | modeWrite))
        return fail(EINVAL);

    // Hold the file being replaced locked, so that nobody reads or replaces it meanwhile. A file
    // that does not exist yet has nothing to hold: two first saves at once each rename a whole
    // file into place, and the later one wins.
    for (int nAttempt = 0;; ++nAttempt) {
        const int fd = OpenLocked(pszPath);
        if (fd < 0) {
            if (errno == ENOENT)
                break;
            return fail(errno);
        }
        if (IsStillAt(fd, pszPath)) {
            m_hLock = fd;
            break;
        }
        ::close(fd);
        if (nAttempt == 8)
            return fail(EWOULDBLOCK);
    }

    std::string strTemp = m_strFileName.Str() + ".tmp-XXXXXX";
    const int fd = ::mkostemp(strTemp.data(), O_CLOEXEC);  // O_CREAT | O_EXCL, mode 0600
    if (fd < 0)
        return fail(errno);
    ::fchmod(fd, 0600);  // exactly: the umask may have taken the owner's bits away
    m_pGather = std::make_unique_for_overwrite<BYTE[]>(kWriteGather);
    m_nGathered = 0;
    m_hFile = fd;
    m_strTempName = CString(std::move(strTemp));
    return TRUE;
}

void CFile::ThrowNotOpen() const
{
    // As the system reports an invalid handle: the file was not found.
    throw CFileException(CFileException::fileNotFound, EBADF, m_strFileName);
}

void CFile::ThrowError(int nErrno)
{
    Abort();
    CFileException::ThrowOsError(nErrno, m_strFileName);
}

UINT CFile::Read(void* pBuf, UINT nCount)
{
    if (m_hFile < 0)
        ThrowNotOpen();
    auto* p = static_cast<char*>(pBuf);
    std::size_t nDone = 0;
    while (nDone < nCount) {
        const long n = kit_io::Read(m_hFile, p + nDone, std::min<std::size_t>(nCount - nDone, kMaxTransfer));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            CFileException::ThrowOsError(errno, m_strFileName);
        }
        if (n == 0)
            break;
        nDone += static_cast<std::size_t>(n);
    }
    return static_cast<UINT>(nDone);
}

void CFile::Write(const void* pBuf, UINT nCount)
{
    if (m_hFile < 0)
        ThrowNotOpen();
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
    // Counted as written before the system has them: after an error they are not offered again.
    const std::size_t n = m_nGathered;
    m_nGathered = 0;
    if (n > 0)
        WriteThrough(m_pGather.get(), n);
}

void CFile::WriteThrough(const BYTE* p, std::size_t nCount)
{
    while (nCount > 0) {
        const std::size_t nChunk = std::min(nCount, kMaxTransfer);
        const long n = kit_io::Write(m_hFile, p, nChunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            CFileException::ThrowOsError(errno, m_strFileName);
        }
        if (static_cast<std::size_t>(n) < nChunk)
            throw CFileException(CFileException::diskFull, -1, m_strFileName);
        p += n;
        nCount -= nChunk;
    }
}

void CFile::Flush()
{
    if (m_hFile < 0)
        ThrowNotOpen();
    if (m_pGather)
        WritePending();
    if (kit_io::Fsync(m_hFile) != 0)
        CFileException::ThrowOsError(errno, m_strFileName);
}

std::uint64_t CFile::Seek(std::int64_t lOff, UINT nFrom)
{
    if (m_hFile < 0)
        ThrowNotOpen();
    if (m_pGather)
        WritePending();
    const int nWhence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : SEEK_END;
    const off_t nPos = ::lseek(m_hFile, static_cast<off_t>(lOff), nWhence);
    if (nPos < 0)
        CFileException::ThrowOsError(errno, m_strFileName);
    return static_cast<std::uint64_t>(nPos);
}

void CFile::Close()
{
    if (m_hFile < 0) {
        Abort();
        return;
    }
    if (!m_strTempName.IsEmpty()) {
        CommitReplacement();
        return;
    }
    const int fd = m_hFile;
    m_hFile = -1;
    // Linux releases the descriptor even when close reports EINTR.
    if (::close(fd) != 0 && errno != EINTR)
        ThrowError(errno);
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
    // old file or the whole new one.
    if (kit_io::Fsync(m_hFile) != 0)
        ThrowError(errno);
    const int fd = m_hFile;
    m_hFile = -1;
    if (::close(fd) != 0 && errno != EINTR)
        ThrowError(errno);
    if (kit_io::Rename(m_strTempName.GetString(), m_strFileName.GetString()) != 0)
        ThrowError(errno);
    m_strTempName.Empty();

    // Make the rename itself durable. The new contents are in place whatever happens here; a
    // failure is still reported, since the replacement might not survive a crash. Filesystems
    // that cannot flush a folder say EINVAL: there is nothing to wait for there.
    const std::string& strPath = m_strFileName.Str();
    const std::string strFolder = strPath.substr(0, std::max<std::size_t>(strPath.rfind('/'), 1));
    const int hFolder = ::open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (hFolder < 0)
        ThrowError(errno);
    const int nResult = kit_io::Fsync(hFolder);
    const int nErr = errno;
    ::close(hFolder);
    if (nResult != 0 && nErr != EINVAL && nErr != ENOTSUP)
        ThrowError(nErr);
    Abort();  // releases the lock on the replaced file
}

void CFile::Abort()
{
    m_pGather.reset();
    m_nGathered = 0;
    if (m_hFile >= 0) {
        ::close(m_hFile);
        m_hFile = -1;
    }
    if (!m_strTempName.IsEmpty()) {
        ::unlink(m_strTempName.GetString());
        m_strTempName.Empty();
    }
    if (m_hLock >= 0) {
        ::close(m_hLock);
        m_hLock = -1;
    }
}

CMemFile::CMemFile(const void* pData, std::size_t nSize)
    : m_data(static_cast<const BYTE*>(pData), static_cast<const BYTE*>(pData) + nSize)
{
}

UINT CMemFile::Read(void* pBuf, UINT nCount)
{
    const std::size_t n = std::min<std::size_t>(nCount, m_data.size() - std::min(m_nPos, m_data.size()));
    if (n > 0)
        std::memcpy(pBuf, m_data.data() + m_nPos, n);
    m_nPos += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* pBuf, UINT nCount)
{
    if (m_nPos + nCount > m_data.size())
        m_data.resize(m_nPos + nCount);
    if (nCount > 0)
        std::memcpy(m_data.data() + m_nPos, pBuf, nCount);
    m_nPos += nCount;
}

std::uint64_t CMemFile::Seek(std::int64_t lOff, UINT nFrom)
{
    const std::int64_t nBase = nFrom == begin ? 0 : nFrom == current ? static_cast<std::int64_t>(m_nPos)
                                                                      : static_cast<std::int64_t>(m_data.size());
    const std::int64_t nPos = nBase + lOff;
    if (nPos < 0)
        throw CFileException(CFileException::badSeek, EINVAL, m_strFileName);
    m_nPos = static_cast<std::size_t>(nPos);
    return m_nPos;
}
