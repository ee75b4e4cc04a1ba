#include "kit/dirlist.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kListFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kPassFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One spare buffer per thread: a listing borrows it and gives it back, so a walk allocates once;
// a listing opened while another is open on the same thread gets a buffer of its own.
struct CSpareBuffer {
    char* p = nullptr;
    ~CSpareBuffer() { delete[] p; }
};
thread_local CSpareBuffer t_spare;

char* TakeBuffer()
{
    char* p = t_spare.p;
    t_spare.p = nullptr;
    return p != nullptr ? p : new char[kBufferSize];
}

void GiveBuffer(char* p)
{
    if (t_spare.p == nullptr)
        t_spare.p = p;
    else
        delete[] p;
}

int OpenAt(int dirfd, const char* pszPath, int nFlags)
{
    int fd;
    do {
        fd = openat(dirfd, pszPath, nFlags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A path too long for one call: every piece but the last, each shorter than PATH_MAX and ending at
// a separator, opened as a mere handle to walk through.
int OpenLongPathHead(LPCTSTR pszPath, std::size_t nLength, std::size_t& nLast)
{
    int dirfd = AT_FDCWD;
    std::size_t nPos = 0;
    std::string strPiece;
    while (nLength - nPos >= PATH_MAX) {
        // The last separator that leaves the piece shorter than PATH_MAX.
        std::size_t nEnd = nPos + PATH_MAX - 1;
        while (nEnd > nPos && pszPath[nEnd] != '/') --nEnd;
        if (nEnd == nPos) {  // a single name longer than any the system allows
            if (dirfd != AT_FDCWD) close(dirfd);
            errno = ENAMETOOLONG;
            return -1;
        }
        strPiece.assign(pszPath + nPos, nEnd - nPos);
        const int fd = OpenAt(dirfd, strPiece.c_str(), kPassFlags);
        if (dirfd != AT_FDCWD) close(dirfd);
        if (fd < 0) return -1;
        dirfd = fd;
        nPos = nEnd;
        while (nPos < nLength && pszPath[nPos] == '/') ++nPos;
    }
    nLast = nPos;
    return dirfd;
}

}  // namespace

int OpenPathHead(LPCTSTR pszPath, std::size_t nLength, std::size_t& nLast)
{
    nLast = 0;
    if (nLength < PATH_MAX) return AT_FDCWD;
    return OpenLongPathHead(pszPath, nLength, nLast);
}

int OpenFolderForListing(LPCTSTR pszPath, std::size_t nLength)
{
    std::size_t nLast = 0;
    const int dirfd = OpenPathHead(pszPath, nLength, nLast);
    if (dirfd == -1) return -1;
    const int fd = OpenAt(dirfd, pszPath + nLast, kListFlags);
    if (dirfd != AT_FDCWD) {
        const int nErr = errno;
        close(dirfd);
        errno = nErr;
    }
    return fd;
}

bool IsDirectoryEntry(int dirfd, LPCTSTR pszName, unsigned char nType)
{
    if (nType == DT_DIR) return true;
    if (nType != DT_UNKNOWN) return false;
    struct stat st {};
    return fstatat(dirfd, pszName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool CFolderReader::Open(LPCTSTR pszPath, std::size_t nLength)
{
    Close();
    m_fd = OpenFolderForListing(pszPath, nLength);
    if (m_fd < 0) return false;
    m_pBuffer = TakeBuffer();
    return true;
}

bool CFolderReader::Open(LPCTSTR pszPath, std::size_t nLength, CFolderHandle& parent)
{
    // The parent: all before the last separator ("/" for a folder of the root). A path without
    // a name after its last separator is opened whole.
    std::size_t nSlash = nLength;
    while (nSlash > 0 && pszPath[nSlash - 1] != '/') --nSlash;
    if (nSlash == 0 || nSlash == nLength || nLength - nSlash >= NAME_MAX + 1) return Open(pszPath, nLength);
    const std::size_t nParent = nSlash > 1 ? nSlash - 1 : 1;
    if (!parent.Hold(pszPath, nParent)) return Open(pszPath, nLength);
    Close();
    m_fd = OpenAt(parent.Get(), pszPath + nSlash, kListFlags);
    if (m_fd < 0) return false;
    m_pBuffer = TakeBuffer();
    return true;
}

bool CFolderHandle::Hold(LPCTSTR pszPath, std::size_t nLength)
{
    if (m_fd >= 0 && m_strPath.size() == nLength && std::memcmp(m_strPath.data(), pszPath, nLength) == 0) return true;
    Release();
    m_strPath.assign(pszPath, nLength);
    std::size_t nLast = 0;
    const int dirfd = OpenPathHead(m_strPath.c_str(), nLength, nLast);
    if (dirfd == -1) return false;
    m_fd = OpenAt(dirfd, m_strPath.c_str() + nLast, kPassFlags);
    if (dirfd != AT_FDCWD) close(dirfd);
    return m_fd >= 0;
}

void CFolderHandle::Release()
{
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_strPath.clear();
}

bool CFolderReader::Next()
{
    if (m_fd < 0) return false;
    for (;;) {
        if (m_nPos >= m_nFill) {
            ssize_t n;
            do {
                n = getdents64(m_fd, m_pBuffer, kBufferSize);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                Close();
                return false;
            }
            m_nFill = n;
            m_nPos = 0;
        }
        const auto* pEntry = reinterpret_cast<const dirent64*>(m_pBuffer + m_nPos);
        m_nPos += pEntry->d_reclen;
        const char* pszName = pEntry->d_name;
        if (pszName[0] == '.' && (pszName[1] == '\0' || (pszName[1] == '.' && pszName[2] == '\0')))
            continue;
        m_pszName = pszName;
        m_nType = pEntry->d_type;
        return true;
    }
}

bool CFolderReader::IsDirectory() const { return IsDirectoryEntry(m_fd, m_pszName, m_nType); }

bool CFolderReader::EntryIsLeafOn(std::uint64_t nDevice) const
{
    struct stat st {};
    return fstatat(m_fd, m_pszName, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0 && S_ISDIR(st.st_mode) &&
           (static_cast<std::uint64_t>(st.st_dev) != nDevice || st.st_nlink == 2);
}

std::uint64_t CFolderReader::DeviceId() const
{
    struct stat st {};
    if (m_fd < 0 || fstat(m_fd, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_dev);
}

std::uint64_t FolderDeviceId(LPCTSTR pszFolder)
{
    const int fd = OpenFolderForListing(pszFolder, std::strlen(pszFolder));
    if (fd < 0) return 0;
    struct stat st {};
    const bool bKnown = fstat(fd, &st) == 0;
    close(fd);
    return bKnown ? static_cast<std::uint64_t>(st.st_dev) : 0;
}

bool FolderLinksShowLeaves(LPCTSTR pszFolder)
{
    // The magic numbers of linux/magic.h.
    constexpr long kExt = 0xEF53;  // ext2, ext3 and ext4
    constexpr long kXfs = 0x58465342;
    constexpr long kTmpfs = 0x01021994;
    struct statfs st {};
    int nResult;
    do {
        nResult = statfs(pszFolder, &st);
    } while (nResult < 0 && errno == EINTR);
    if (nResult != 0) return false;
    const long nType = static_cast<long>(st.f_type);
    return nType == kExt || nType == kXfs || nType == kTmpfs;
}

void CFolderReader::Close()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (m_pBuffer != nullptr) {
        GiveBuffer(m_pBuffer);
        m_pBuffer = nullptr;
    }
    m_nFill = m_nPos = 0;
    m_pszName = nullptr;
}
