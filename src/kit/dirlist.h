// Listing one folder: each entry's name and whether it is a folder to descend into.
//
// Entries come in the order the file system returns them, read with getdents64 into a large
// buffer that is reused from one listing to the next on the same thread. An entry's type comes
// from the directory itself; only where the file system does not report it (DT_UNKNOWN) is it
// settled with one fstatat that does not follow links, and only when asked. A symbolic link is
// never a folder, so a walk built on this always ends. Where the folder's file system is known to
// fill every read until the folder's end (CListingEnd), a listing asked to end by it stops at the
// first read that left room for more, sparing the read that would only find the system's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "kit/types.h"

inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;

class CFolderHandle;

// How far a listing must be read for every entry that exists throughout it to be seen.
enum class CListingEnd : unsigned char {
    readToEnd,  // until the system reports the end with a read that gives nothing
    // The file system fills each read until the buffer is full or the folder has ended (ext2,
    // ext3, ext4, XFS, tmpfs and btrfs: their readdir stops at nothing else), so a read that left
    // room for the largest entry reached the end. It trusts no count the folder keeps (a link
    // count or a size, which change while the listing reads and may be wrong on disk), so it is
    // exact whatever is made or removed meanwhile.
    shortRead,
};

// A folder's file system as a walk rooted there needs it, read from the folder itself (one open,
// fstat and fstatfs), the folder reached as CFolderReader::OpenRoot reaches a root (a symbolic
// link at its end followed).
struct CFolderFileSystem {
    std::uint64_t nDevice = 0;  // its device; 0 when it cannot be told, and always on Windows
    // Whether a folder's look shows that it holds no subfolder: where every folder's link count is
    // 2 plus the number of its subfolders (ext2, ext3, ext4, XFS and tmpfs keep it so; a count
    // they cannot keep, as beyond 65,000 subfolders on ext4, reads 1), a count of 2; on btrfs,
    // which counts 1 for every folder but gives a folder the bytes of its entries' names as its
    // size, a size of 0 (it holds nothing at all). The folders so shown are leaves
    // (CFolderReader::EntryIsLeafOn). False for any other file system (network and FUSE file
    // systems report what their server says), for a folder that cannot be reached, and on
    // Windows.
    bool bLinksShowLeaves = false;
    CListingEnd end = CListingEnd::readToEnd;  // how far its folders' listings are read
    // One of the machine's own disks or of memory, of a kind known to be so, whose listings wait
    // at most on a local device; false for network and FUSE file systems, any other, and on
    // Windows.
    bool bLocal = false;
};
CFolderFileSystem ReadFolderFileSystem(LPCTSTR pszFolder);

class CFolderReader {
public:
    CFolderReader() = default;
    ~CFolderReader() { Close(); }
    CFolderReader(const CFolderReader&) = delete;
    CFolderReader& operator=(const CFolderReader&) = delete;

    // Opens the folder pszPath (nLength bytes, NUL-terminated) for listing; false when it cannot
    // be listed (missing, not a folder, a symbolic link, no permission, ...). The folder itself
    // is never a symbolic link (O_NOFOLLOW). Paths longer than PATH_MAX are opened piece by piece,
    // each piece relative to the folder opened before.
    bool Open(LPCTSTR pszPath, std::size_t nLength);
    bool Open(LPCTSTR pszPath) { return Open(pszPath, std::strlen(pszPath)); }
    // As Open, but a symbolic link at the path's end is followed: a root of a walk names a folder
    // however it is spelt (the folders below it are then opened as Open opens them).
    bool OpenRoot(LPCTSTR pszPath, std::size_t nLength);
    // The same folder; from the second of the folders of one parent opened one after the other,
    // by its name relative to that parent, which parent is made to hold then (its path's whole
    // lookup made once for all but the first of them). The same answer as Open on a tree that
    // does not change.
    bool Open(LPCTSTR pszPath, std::size_t nLength, CFolderHandle& parent);

    // From now on the listing ends as soon as rule shows that every entry has been read (rule
    // as the open folder's file system reads: the caller vouches for that).
    void EndListingBy(CListingEnd rule);

    // Moves to the next entry other than "." and ".."; false at the end (or when reading fails:
    // what was read stands).
    bool Next();

    // The current entry's name: raw bytes, NUL-terminated.
    LPCTSTR Name() const { return m_pszName; }
    std::size_t NameLength() const { return m_nNameLength; }

    // Whether the current entry is a directory, never true for a symbolic link.
    bool IsDirectory() const;

    // Whether the current entry, a directory, is a leaf for a walk of the file system on device
    // nDevice (CFolderFileSystem::nDevice), one it does not list: on that device, with the link
    // count of a folder without subfolders (2: its entry here and its own ".") or, with a count of
    // 1, a size of 0 (an empty btrfs folder), which proves it
    // holds none only where CFolderFileSystem::bLinksShowLeaves holds for the folder being
    // listed. A folder on another device is no leaf: whether it is a mount point is told when it
    // is opened (IsMountRootOn). One fstatat that follows no link; false when that fails, and
    // always on Windows.
    bool EntryIsLeafOn(std::uint64_t nDevice) const;

    // The device of the open folder's file system; 0 when it cannot be told, and always on
    // Windows. One statx for the listing, shared with IsMountRootOn.
    std::uint64_t DeviceId();

    // Whether the open folder, whose path is strPath, is the root of a mount (a mount point, a
    // bind mount of a folder of the same file system included), as the kernel tells (statx's
    // STATX_ATTR_MOUNT_ROOT); where it does not tell (before Linux 5.8), whether the folder is on
    // another device than nDevice or at a mount point of the mount table as it is now
    // (IsMountPointNow, which knows the path only as the table spells it). A btrfs subvolume or
    // snapshot that is not mounted has a device of its own and is no mount root. False when its
    // attributes cannot be read, and always on Windows.
    bool IsMountRootOn(std::uint64_t nDevice, std::string_view strPath);

    void Close();

private:
    bool ReadAttributes();
    bool AllRead() const;

    int m_fd = -1;
    char* m_pBuffer = nullptr;
    long m_nFill = 0;
    long m_nPos = 0;
    LPCTSTR m_pszName = nullptr;
    std::size_t m_nNameLength = 0;
    unsigned char m_nType = 0;
    // The open folder's attributes, once read: its device and whether it is a mount root
    // (kMountRootUnknown where the kernel does not say).
    enum : unsigned char { kNotMountRoot, kMountRoot, kMountRootUnknown };
    bool m_bAttributes = false;
    std::uint64_t m_nDevice = 0;
    unsigned char m_nMountRoot = kMountRootUnknown;
    // The end the listing is asked to stop at; whether the last read left room for more.
    CListingEnd m_end = CListingEnd::readToEnd;
    bool m_bShortRead = false;
    bool m_bRead = false;  // the folder has been read from
};

// A folder held open as a mere handle (O_PATH), for opening what is in it by name.
class CFolderHandle {
public:
    CFolderHandle() = default;
    ~CFolderHandle() { Release(); }
    CFolderHandle(const CFolderHandle&) = delete;
    CFolderHandle& operator=(const CFolderHandle&) = delete;

    // Holds the folder pszPath (nLength bytes, not NUL-terminated), reached as Open reaches a
    // folder (not through a symbolic link at its end); keeps it when it is held already. False,
    // holding nothing, when it cannot be reached.
    bool Hold(LPCTSTR pszPath, std::size_t nLength);
    // Holds the folder as Hold does when it is held already or was the one named last, and
    // otherwise only notes its name and holds nothing (false): a folder whose subfolders are
    // opened one after the other is held from the second of them on.
    bool HoldOnSecondUse(LPCTSTR pszPath, std::size_t nLength);
    int Get() const { return m_fd; }
    void Release();

private:
    std::string m_strPath;  // the folder held, or the one named last when nothing is held
    int m_fd = -1;
};

// Whether the entry pszName of the open folder dirfd is a directory, given the type its folder
// reported (a DT_* value): DT_DIR is, DT_UNKNOWN is settled by fstatat without following links,
// anything else is not.
bool IsDirectoryEntry(int dirfd, LPCTSTR pszName, unsigned char nType);

// How the walk reaches a path of nLength bytes (NUL-terminated): one that is shorter than
// PATH_MAX directly, a longer one in pieces, each shorter than PATH_MAX, ending at a separator and
// relative to the folder opened before, every piece but the last opened as a mere handle
// (O_PATH, not following a symbolic link at its end). Returns the descriptor the last piece is
// relative to (AT_FDCWD for a short path; the caller closes any other) and sets nLast to where
// that piece begins; -1 with errno set when a piece cannot be passed.
int OpenPathHead(LPCTSTR pszPath, std::size_t nLength, std::size_t& nLast);

// Opens a folder for listing as CFolderReader::Open does (as OpenRoot does with bRoot); the
// descriptor, or -1.
int OpenFolderForListing(LPCTSTR pszPath, std::size_t nLength, bool bRoot = false);

// Called by a listing just before its first read of the folder open as fd, after the folder's
// attributes were read when they were asked for: nothing in the program (kit/posix/listing_seam.cpp,
// an object of its own); a test program links one that changes the folder at that moment
// (tests/support/listing_hook.h).
void BeforeFirstListingRead(int fd);

// Whether a walk that meets the folder at pszPath lists what is in it: the folder can be read and
// searched, and is no mount root (as IsMountRootOn tells of an open folder, the device of the
// folder above it standing for nDevice). False when it cannot be reached; on Windows whether it
// can be reached.
bool WalkEntersFolder(LPCTSTR pszPath);

// The folder's path without symbolic links, "." or ".." (realpath); empty when it cannot be
// resolved. On Windows the full path name.
std::string GetResolvedFolderPath(LPCTSTR pszPath);
