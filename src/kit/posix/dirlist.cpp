#include "kit/dirlist.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>

#include "kit/volumes.h"

namespace {

constexpr std::size_t kBufferSize = std::size_t{64} << 10;
// The largest record getdents64 gives: its header, the longest name and its NUL, aligned to 8.
constexpr std::size_t kMaxRecord = (offsetof(dirent64, d_name) + NAME_MAX + 1 + 7) / 8 * 8;
constexpr int kListFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kRootFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kPassFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One spare buffer per thread: a listing borrows it and gives it back, so a walk allocates once;
// a listing opened while another is open on the same thread gets a buffer of its own. Each
// thread's own (a walk's thread and its listing threads), touched by no other.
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

int OpenFolderForListing(LPCTSTR pszPath, std::size_t nLength, bool bRoot)
{
    std::size_t nLast = 0;
    const int dirfd = OpenPathHead(pszPath, nLength, nLast);
    if (dirfd == -1) return -1;
    const int fd = OpenAt(dirfd, pszPath + nLast, bRoot ? kRootFlags : kListFlags);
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

bool CFolderReader::OpenRoot(LPCTSTR pszPath, std::size_t nLength)
{
    Close();
    m_fd = OpenFolderForListing(pszPath, nLength, true);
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
    if (!parent.HoldOnSecondUse(pszPath, nParent)) return Open(pszPath, nLength);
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

bool CFolderHandle::HoldOnSecondUse(LPCTSTR pszPath, std::size_t nLength)
{
    if (m_strPath.size() == nLength && std::memcmp(m_strPath.data(), pszPath, nLength) == 0)
        return m_fd >= 0 || Hold(pszPath, nLength);
    Release();
    m_strPath.assign(pszPath, nLength);
    return false;
}

void CFolderHandle::Release()
{
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_strPath.clear();
}

namespace {

// What statx tells of the folder open as fd, or of the entry pszName in the folder dirfd (a
// symbolic link not followed): its device and whether it is a mount root (-1: not told). False
// when neither statx nor fstatat can read it.
bool ReadFolderAttributes(int dirfd, const char* pszName, std::uint64_t& nDevice, int& nMountRoot)
{
    struct statx stx {};
    const int nFlags = (*pszName == '\0' ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW) | AT_NO_AUTOMOUNT;
    if (statx(dirfd, pszName, nFlags, STATX_TYPE, &stx) == 0) {
        nDevice = makedev(stx.stx_dev_major, stx.stx_dev_minor);
        nMountRoot = (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0 ? -1
                     : (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0    ? 1
                                                                            : 0;
        return true;
    }
    // A kernel without statx (or a filter that refuses it): the device alone.
    struct stat st {};
    if (fstatat(dirfd, pszName, &st, nFlags) != 0) return false;
    nDevice = static_cast<std::uint64_t>(st.st_dev);
    nMountRoot = -1;
    return true;
}

}  // namespace

bool CFolderReader::ReadAttributes()
{
    if (m_bAttributes) return true;
    int nMountRoot = -1;
    if (m_fd < 0 || !ReadFolderAttributes(m_fd, "", m_nDevice, nMountRoot)) return false;
    m_bAttributes = true;
    m_nMountRoot = nMountRoot < 0 ? kMountRootUnknown : nMountRoot != 0 ? kMountRoot : kNotMountRoot;
    return true;
}

std::uint64_t CFolderReader::DeviceId()
{
    return ReadAttributes() ? m_nDevice : 0;
}

bool CFolderReader::IsMountRootOn(std::uint64_t nDevice, std::string_view strPath)
{
    if (!ReadAttributes()) return false;
    if (m_nMountRoot != kMountRootUnknown) return m_nMountRoot == kMountRoot;
    return m_nDevice != nDevice || IsMountPointNow(strPath);
}

bool WalkEntersFolder(LPCTSTR pszPath)
{
    std::uint64_t nDevice = 0;
    int nMountRoot = -1;
    if (faccessat(AT_FDCWD, pszPath, R_OK | X_OK, AT_EACCESS) != 0 ||
        !ReadFolderAttributes(AT_FDCWD, pszPath, nDevice, nMountRoot))
        return false;
    if (nMountRoot >= 0) return nMountRoot == 0;
    const std::string strAbove = std::string(pszPath) + "/..";
    std::uint64_t nAbove = 0;
    return ReadFolderAttributes(AT_FDCWD, strAbove.c_str(), nAbove, nMountRoot) && nAbove == nDevice;
}

std::string GetResolvedFolderPath(LPCTSTR pszPath)
{
    char* psz = realpath(pszPath, nullptr);
    if (psz == nullptr) return {};
    std::string s = psz;
    free(psz);
    return s;
}

void CFolderReader::EndListingBy(CListingEnd rule)
{
    m_end = m_bRead ? CListingEnd::readToEnd : rule;
}

// Whether the end asked for is reached with the entries handed out so far.
bool CFolderReader::AllRead() const
{
    // Only at the end of what was read, and after a read the system could have filled more.
    return m_end == CListingEnd::shortRead && m_nPos >= m_nFill && m_bRead && m_bShortRead;
}

bool CFolderReader::Next()
{
    if (m_fd < 0) return false;
    for (;;) {
        if (AllRead()) break;
        if (m_nPos >= m_nFill) {
            if (!m_bRead) BeforeFirstListingRead(m_fd);
            m_bRead = true;
            ssize_t n;
            do {
                n = getdents64(m_fd, m_pBuffer, kBufferSize);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) break;
            m_nFill = n;
            m_nPos = 0;
            m_bShortRead = static_cast<std::size_t>(n) + kMaxRecord <= kBufferSize;
        }
        const auto* pEntry = reinterpret_cast<const dirent64*>(m_pBuffer + m_nPos);
        m_nPos += pEntry->d_reclen;
        const char* pszName = pEntry->d_name;
        if (pszName[0] == '.' && (pszName[1] == '\0' || (pszName[1] == '.' && pszName[2] == '\0'))) continue;
        m_pszName = pszName;
        m_nNameLength = std::strlen(pszName);
        m_nType = pEntry->d_type;
        return true;
    }
    Close();
    return false;
}

bool CFolderReader::IsDirectory() const
{
    return IsDirectoryEntry(m_fd, m_pszName, m_nType);
}

bool CFolderReader::EntryIsLeafOn(std::uint64_t nDevice) const
{
    struct stat st {};
    // A count of 2, or, where folders count 1 whatever they hold (btrfs), a size of 0: btrfs gives
    // a folder the bytes of its entries' names as its size, 0 only while it holds none. No other
    // file system of the rule has a folder of count 1 and size 0 (ext4's count of 1, beyond its
    // limit, comes with a size of whole blocks).
    return fstatat(m_fd, m_pszName, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0 && S_ISDIR(st.st_mode) &&
           static_cast<std::uint64_t>(st.st_dev) == nDevice &&
           (st.st_nlink == 2 || (st.st_nlink == 1 && st.st_size == 0));
}

namespace {

// The magic numbers of linux/magic.h.
constexpr long kExt = 0xEF53;  // ext2, ext3 and ext4
constexpr long kXfs = 0x58465342;
constexpr long kTmpfs = 0x01021994;
constexpr long kBtrfs = 0x9123683E;

bool LinksShowLeaves(long nType)
{
    return nType == kExt || nType == kXfs || nType == kTmpfs || nType == kBtrfs;
}

// The file systems of local disks and of memory.
bool IsLocal(long nType)
{
    constexpr long kLocal[] = {
        kExt,       kXfs, kTmpfs, kBtrfs,
        0xF2F52010,  // f2fs
        0x4d44,      // vfat
        0x2011BAB0,  // exfat
        0x7366746e,  // ntfs3
        0x5346544e,  // ntfs
        0x2fc12fc1,  // zfs
        0xca451a4e,  // bcachefs
        0x3153464a,  // jfs
        0x52654973,  // reiserfs
        0x9660,      // iso9660
        0x15013346,  // udf
        0x73717368,  // squashfs
        0x794c7630,  // overlay
        0x858458f6,  // ramfs
        0x482b,      // hfsplus
        0x3434,      // nilfs2
    };
    for (const long n : kLocal)
        if (n == nType) return true;
    return false;
}

}  // namespace

CFolderFileSystem ReadFolderFileSystem(LPCTSTR pszFolder)
{
    CFolderFileSystem fs;
    const int fd = OpenFolderForListing(pszFolder, std::strlen(pszFolder), true);
    if (fd < 0) return fs;
    struct stat st {};
    struct statfs stfs {};
    if (fstat(fd, &st) == 0) {
        fs.nDevice = static_cast<std::uint64_t>(st.st_dev);
        int nResult;
        do {
            nResult = fstatfs(fd, &stfs);
        } while (nResult < 0 && errno == EINTR);
        if (nResult == 0) {
            const long nType = static_cast<long>(stfs.f_type);
            fs.bLinksShowLeaves = LinksShowLeaves(nType);
            fs.bLocal = IsLocal(nType);
            fs.end = fs.bLinksShowLeaves || nType == kBtrfs ? CListingEnd::shortRead : CListingEnd::readToEnd;
        }
    }
    close(fd);
    return fs;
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
    m_nNameLength = 0;
    m_bAttributes = false;
    m_nMountRoot = kMountRootUnknown;
    m_end = CListingEnd::readToEnd;
    m_bShortRead = false;
    m_bRead = false;
}
