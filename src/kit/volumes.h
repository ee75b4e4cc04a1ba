// The volume table: which filesystems are mounted where, and what kind of drive each one is.
//
// Read from /proc/self/mountinfo. Every mount is classified with the drive-type codes below. The
// table holds the mounts that can be seen (a mount hidden under a later mount on the same place
// is left out) and keeps each filesystem once: a further mount of the same device whose root is
// reachable inside one already kept (a bind mount) is a duplicate, while btrfs subvolumes, whose
// roots are disjoint, are each kept. Entries are in byte order of mount point: "/" before "/boot"
// before "/home".
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/path.h"

// The kinds of drive. The numbers are the drive types of the program's design, the ones the
// Windows system reports and the Windows table's text spells.
enum class CDriveType : std::uint8_t {
    unknown = 0,
    noRootDir = 1,  // proc, sysfs, cgroup, autofs, ... and non-mounts
    removable = 2,  // its disk's removable flag is set
    fixed = 3,      // on a block device that is not removable; overlay
    remote = 4,     // network filesystems
    cdrom = 5,      // iso9660, udf, squashfs
    ramDisk = 6,    // tmpfs, ramfs
};

struct CVolume {
    std::string strMountPoint;  // where it is mounted, decoded: the path the walk spells
    std::string strRoot;        // the folder of its filesystem mounted there ("/" for the whole)
    std::string strFsType;      // "ext4", "fuse.sshfs", ...
    std::string strSource;      // "/dev/sda2", "server:/export", ...
    dev_t dev = 0;              // the filesystem's device as the mount table gives it
    CDriveType driveType = CDriveType::unknown;
};

// Whether the disk behind a block-backed filesystem is removable. dev is the mount's device;
// filesystems that report an anonymous device (btrfs, zfs, ...) are known by their source.
using CRemovableProbe = std::function<bool(dev_t dev, const std::string& strSource)>;
// Whether a fixed filesystem's mount point is a folder (a bind mount of one file is not: it is
// classified CDriveType::noRootDir). Empty: every mount point counts as a folder.
using CFolderProbe = std::function<bool(const std::string& strMountPoint)>;

class CVolumeTable {
public:
    // Builds the table from mountinfo text. Malformed lines are ignored.
    static std::shared_ptr<const CVolumeTable> Build(std::string_view strMountInfo, const CRemovableProbe& isRemovable,
                                                     const CFolderProbe& isFolder = {});

    // The distinct volumes, each once, in byte order of mount point.
    const std::vector<CVolume>& GetVolumes() const { return m_volumes; }

    // The type of the volume mounted exactly at strRoot; CDriveType::noRootDir when none is (a
    // duplicate mount point included).
    CDriveType GetDriveType(std::string_view strRoot) const;

    // Whether a visible mount of any type (duplicates included) sits exactly at strPath.
    bool IsMountPoint(std::string_view strPath) const
    {
        const std::size_t n = strPath.size();
        if (n < m_lengths.size() && !m_lengths[n]) return false;
        return IsMountPointSlow(strPath);
    }

    // Whether one sits exactly at the subfolder name of parent, as JoinSubfolderPath spells its
    // path; the path is spelt out only when a mount point has its length.
    bool IsSubfolderMountPoint(std::string_view parent, std::string_view name) const
    {
        const std::size_t n = parent.size() + (parent.empty() || parent.back() != kPathSeparator ? 1 : 0) + name.size();
        if (n < m_lengths.size() && !m_lengths[n]) return false;
        return IsMountPointSlow(JoinSubfolderPath(parent, name));
    }

private:
    bool IsMountPointSlow(std::string_view strPath) const;

    std::vector<CVolume> m_volumes;
    std::vector<std::string> m_mountPoints;  // every visible mount point, sorted
    std::vector<bool> m_lengths;             // lengths that occur among m_mountPoints (prefilter)
};

// Builds the table afresh (BuildVolumeTable) and makes it the current one.
std::shared_ptr<const CVolumeTable> ReadVolumeTable();

// The system's table: on Linux /proc/self/mountinfo, with the system's removable test; on
// Windows the drives A:\ to Z:\ with the types GetDriveTypeW gives (each platform's volumes
// file, kit/posix/ or kit/win32/).
std::shared_ptr<const CVolumeTable> BuildSystemVolumeTable();

// The table ReadVolumeTable makes current: the system's. Defined in kit/volume_source.cpp, an
// object of its own, so that a test program can link a definition that builds a fixture table
// instead (tests/support/volume_fixture.h); the program never does.
std::shared_ptr<const CVolumeTable> BuildVolumeTable();

// The current table; read on first use.
std::shared_ptr<const CVolumeTable> GetVolumeTable();

// Whether a mount sits exactly at strPath (spelt as the mount table spells it) in the system's
// mount table as it is now: on Linux the table is read again whenever /proc/self/mountinfo says
// that it changed since it was last read, so a mount made a moment ago is seen. For kernels that
// do not tell a mount root by statx (CFolderReader::IsMountRootOn). Any thread; always false on
// Windows.
bool IsMountPointNow(std::string_view strPath);

// Linux's removable test: the removable flag in sysfs of the disk holding the device (a
// partition is resolved to its disk; a device-mapper device to the disks beneath it).
// pszSysRoot is where sysfs is mounted. Windows names removable drives by their type.
bool IsRemovableBlockDevice(dev_t dev, const std::string& strSource, const char* pszSysRoot = "/sys");

// Decodes the octal escapes of a mountinfo field (\040 space, \011 tab, \012 newline, \134
// backslash, any \ooo); a backslash not followed by three octal digits stays as it is.
std::string DecodeMountField(std::string_view strField);
