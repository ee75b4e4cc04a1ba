#include "kit/volumes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "kit/posix/system_file.h"

namespace {

// Filesystem types, as the mount table names them, by the kind of drive they stand for.
constexpr std::array kNetworkTypes = {
    "nfs",
    "nfs4",
    "cifs",
    "smb3",
    "smbfs",
    "smb",
    "ncpfs",
    "ncp",
    "afs",
    "ceph",
    "glusterfs",
    "lustre",
    "gpfs",
    "9p",
    "davfs",
    "coda",
    "orangefs",
    "pvfs2",
    "beegfs",
    // network filesystems in user space
    "fuse.sshfs",
    "fuse.rclone",
    "fuse.s3fs",
    "fuse.glusterfs",
    "fuse.ceph-fuse",
    "fuse.curlftpfs",
    "fuse.gcsfuse",
    "fuse.goofys",
    "fuse.juicefs",
    "fuse.mfs",
    "fuse.s3ql",
    "fuse.smbnetfs",
    "fuse.httpdirfs",
};
constexpr std::array kCdromTypes = {"iso9660", "udf", "squashfs"};
constexpr std::array kRamTypes = {"tmpfs", "ramfs"};
// Disk filesystems that report an anonymous device number in the mount table although they sit
// on block devices; every other disk filesystem is recognised by its real device number.
constexpr std::array kAnonymousDiskTypes = {"btrfs", "zfs", "bcachefs"};

template <std::size_t N>
bool IsOneOf(std::string_view strType, const std::array<const char*, N>& types)
{
    return std::any_of(types.begin(), types.end(), [&](const char* p) { return strType == p; });
}

CDriveType ClassifyMount(const CVolume& vol, const CRemovableProbe& isRemovable, const CFolderProbe& isFolder)
{
    const std::string_view strType = vol.strFsType;
    if (IsOneOf(strType, kNetworkTypes)) return CDriveType::remote;
    if (IsOneOf(strType, kCdromTypes)) return CDriveType::cdrom;
    if (IsOneOf(strType, kRamTypes)) return CDriveType::ramDisk;
    CDriveType type = CDriveType::noRootDir;
    if (strType == "overlay") {
        type = CDriveType::fixed;
    } else if (major(vol.dev) != 0 || IsOneOf(strType, kAnonymousDiskTypes)) {
        // Major 0 is the kernel's number for filesystems without a device of their own.
        type = isRemovable && isRemovable(vol.dev, vol.strSource) ? CDriveType::removable : CDriveType::fixed;
    }
    if (type == CDriveType::fixed && isFolder && !isFolder(vol.strMountPoint))
        type = CDriveType::noRootDir;  // a single file bound over a file, as containers do
    return type;
}

struct CMount {
    CVolume vol;
    long nId = 0;
    long nParent = 0;
};

bool ParseLong(std::string_view s, long& rValue)
{
    if (s.empty() || s.size() > 18) return false;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    rValue = v;
    return true;
}

// One mountinfo line: id parent major:minor root mountpoint options [optional...] - type source
// superoptions.
std::optional<CMount> ParseLine(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        if (pos == line.size()) break;
        std::size_t end = line.find(' ', pos);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    if (fields.size() < 9) return std::nullopt;
    std::size_t nDash = 6;
    while (nDash < fields.size() && fields[nDash] != "-") ++nDash;
    if (nDash + 2 >= fields.size()) return std::nullopt;

    CMount m;
    long nMajor = 0;
    long nMinor = 0;
    const std::size_t nColon = fields[2].find(':');
    if (!ParseLong(fields[0], m.nId) || !ParseLong(fields[1], m.nParent) || nColon == std::string_view::npos ||
        !ParseLong(fields[2].substr(0, nColon), nMajor) || !ParseLong(fields[2].substr(nColon + 1), nMinor) ||
        nMajor > 0xfff || nMinor > 0xfffff)
        return std::nullopt;
    m.vol.dev = makedev(static_cast<unsigned>(nMajor), static_cast<unsigned>(nMinor));
    m.vol.strRoot = DecodeMountField(fields[3]);
    m.vol.strMountPoint = DecodeMountField(fields[4]);
    m.vol.strFsType = DecodeMountField(fields[nDash + 1]);
    m.vol.strSource = DecodeMountField(fields[nDash + 2]);
    if (m.vol.strMountPoint.empty() || m.vol.strMountPoint[0] != '/') return std::nullopt;
    return m;
}

// Whether the folder strInner is strOuter or lies beneath it (by whole components).
bool IsAtOrUnder(std::string_view strInner, std::string_view strOuter)
{
    if (strOuter == "/") return !strInner.empty() && strInner[0] == '/';
    return strInner.size() >= strOuter.size() && strInner.substr(0, strOuter.size()) == strOuter &&
           (strInner.size() == strOuter.size() || strInner[strOuter.size()] == '/');
}

// strBase followed by the part of strInner below strOuter (strInner at or under strOuter).
std::string JoinBelow(std::string_view strBase, std::string_view strInner, std::string_view strOuter)
{
    std::string_view strRest = strOuter == "/" ? strInner : strInner.substr(strOuter.size());
    std::string s(strBase);
    if (strRest.empty() || strRest == "/") return s;
    if (s == "/") s.clear();
    s += strRest;
    return s;
}

// Marks which mounts can be seen. A mount is hidden when a later mount sits on the same place on
// top of it (its parent is the hidden mount), or when it lies inside a hidden mount.
std::vector<bool> FindVisible(const std::vector<CMount>& mounts)
{
    const std::size_t n = mounts.size();
    std::unordered_map<long, std::size_t> byId;
    for (std::size_t i = 0; i < n; ++i) byId.emplace(mounts[i].nId, i);
    std::vector<bool> covered(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        auto it = byId.find(mounts[i].nParent);
        if (it != byId.end() && it->second != i && mounts[it->second].vol.strMountPoint == mounts[i].vol.strMountPoint)
            covered[it->second] = true;
    }
    std::vector<bool> visible(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        if (covered[i]) continue;
        // Climb to the top of the tree. Stepping down from a mount that another covers is allowed
        // only for the mount covering it; any other child of a covered mount is out of sight.
        bool bVisible = true;
        std::size_t nChild = i;
        for (std::size_t nSteps = 0; nSteps <= n; ++nSteps) {
            auto it = byId.find(mounts[nChild].nParent);
            if (it == byId.end() || it->second == nChild) break;
            const std::size_t nParent = it->second;
            const bool bOnTop = mounts[nParent].vol.strMountPoint == mounts[nChild].vol.strMountPoint;
            if (covered[nParent] && !bOnTop) {
                bVisible = false;
                break;
            }
            nChild = nParent;
            if (nSteps == n) bVisible = false;  // a loop of parents: malformed
        }
        visible[i] = bVisible;
    }
    return visible;
}

}  // namespace

std::string DecodeMountField(std::string_view strField)
{
    std::string s;
    s.reserve(strField.size());
    auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    for (std::size_t i = 0; i < strField.size(); ++i) {
        if (strField[i] == '\\' && i + 3 < strField.size() && strField[i + 1] >= '0' && strField[i + 1] <= '3' &&
            isOctal(strField[i + 2]) && isOctal(strField[i + 3])) {
            s += static_cast<char>(((strField[i + 1] - '0') << 6) | ((strField[i + 2] - '0') << 3) |
                                   (strField[i + 3] - '0'));
            i += 3;
        } else {
            s += strField[i];
        }
    }
    return s;
}

std::shared_ptr<const CVolumeTable> CVolumeTable::Build(std::string_view strMountInfo,
                                                        const CRemovableProbe& isRemovable,
                                                        const CFolderProbe& isFolder)
{
    std::vector<CMount> mounts;
    std::size_t pos = 0;
    while (pos < strMountInfo.size()) {
        std::size_t end = strMountInfo.find('\n', pos);
        if (end == std::string_view::npos) end = strMountInfo.size();
        if (auto m = ParseLine(strMountInfo.substr(pos, end - pos))) mounts.push_back(std::move(*m));
        pos = end + 1;
    }

    const std::vector<bool> visible = FindVisible(mounts);
    std::vector<CVolume> seen;
    for (std::size_t i = 0; i < mounts.size(); ++i)
        if (visible[i]) seen.push_back(std::move(mounts[i].vol));
    std::stable_sort(seen.begin(), seen.end(),
                     [](const CVolume& a, const CVolume& b) { return a.strMountPoint < b.strMountPoint; });

    auto pTable = std::make_shared<CVolumeTable>();
    for (const CVolume& vol : seen) pTable->m_mountPoints.push_back(vol.strMountPoint);
    pTable->m_mountPoints.erase(std::unique(pTable->m_mountPoints.begin(), pTable->m_mountPoints.end()),
                                pTable->m_mountPoints.end());
    pTable->m_lengths.assign(4097, false);
    for (const std::string& s : pTable->m_mountPoints)
        if (s.size() < pTable->m_lengths.size()) pTable->m_lengths[s.size()] = true;

    // Whether the place strAlias, inside the filesystem mounted at strBase, is reachable by a walk
    // from strBase: no other mount point lies between them.
    auto isReachable = [&](const std::string& strAlias, const std::string& strBase) {
        return std::none_of(pTable->m_mountPoints.begin(), pTable->m_mountPoints.end(),
                            [&](const std::string& strMount) {
                                return strMount != strBase && IsAtOrUnder(strMount, strBase) &&
                                       IsAtOrUnder(strAlias, strMount);
                            });
    };

    // Each filesystem once: mounts of one device are taken widest root first (a root sorts before
    // the roots inside it), then by mount point, and one is a duplicate when its root is reached
    // by walking from a kept mount of the same device. A mount whose place in that walk is
    // hidden under another mount (a folder bound onto itself) is not reached, so it is kept.
    std::vector<std::size_t> order(seen.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (seen[a].dev != seen[b].dev) return seen[a].dev < seen[b].dev;
        return seen[a].strRoot < seen[b].strRoot;
    });
    std::vector<bool> keep(seen.size(), false);
    std::vector<std::size_t> kept;  // of the current device
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = order[k];
        if (k > 0 && seen[order[k - 1]].dev != seen[i].dev) kept.clear();
        const bool bDuplicate = std::any_of(kept.begin(), kept.end(), [&](std::size_t j) {
            const CVolume& outer = seen[j];
            const CVolume& inner = seen[i];
            if (!IsAtOrUnder(inner.strRoot, outer.strRoot)) return false;
            return isReachable(JoinBelow(outer.strMountPoint, inner.strRoot, outer.strRoot), outer.strMountPoint);
        });
        if (!bDuplicate) {
            keep[i] = true;
            kept.push_back(i);
        }
    }

    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (!keep[i]) continue;
        seen[i].driveType = ClassifyMount(seen[i], isRemovable, isFolder);
        pTable->m_volumes.push_back(std::move(seen[i]));
    }
    return pTable;
}

CDriveType CVolumeTable::GetDriveType(std::string_view strRoot) const
{
    auto it = std::lower_bound(m_volumes.begin(), m_volumes.end(), strRoot,
                               [](const CVolume& v, std::string_view s) { return v.strMountPoint < s; });
    return it != m_volumes.end() && it->strMountPoint == strRoot ? it->driveType : CDriveType::noRootDir;
}

bool CVolumeTable::IsMountPointSlow(std::string_view strPath) const
{
    return std::binary_search(m_mountPoints.begin(), m_mountPoints.end(), strPath,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

// --- the system's probes ---------------------------------------------------------------------

namespace {

bool ReadFlag(int fdFolder, const char* pszName)
{
    const int fd = openat(fdFolder, pszName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char c = 0;
    const bool bSet = read(fd, &c, 1) == 1 && c == '1';
    close(fd);
    return bSet;
}

// fdDevice: a device's folder in sysfs.
bool DeviceIsRemovable(int fdDevice, int nDepth)
{
    if (faccessat(fdDevice, "partition", F_OK, 0) == 0) {
        // A partition: the flag belongs to its disk, the folder above.
        const int diskfd = openat(fdDevice, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (diskfd < 0) return false;
        const bool bRemovable = ReadFlag(diskfd, "removable");
        close(diskfd);
        return bRemovable;
    }
    if (ReadFlag(fdDevice, "removable")) return true;
    // A mapped device (an encrypted or combined volume) is as removable as a disk beneath it.
    if (nDepth >= 8) return false;
    const int slavesfd = openat(fdDevice, "slaves", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (slavesfd < 0) return false;
    DIR* pDir = fdopendir(slavesfd);
    if (pDir == nullptr) {
        close(slavesfd);
        return false;
    }
    bool bRemovable = false;
    while (!bRemovable) {
        const dirent* pEntry = readdir(pDir);
        if (pEntry == nullptr) break;
        if (pEntry->d_name[0] == '.') continue;
        const int slavefd = openat(dirfd(pDir), pEntry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (slavefd < 0) continue;
        bRemovable = DeviceIsRemovable(slavefd, nDepth + 1);
        close(slavefd);
    }
    closedir(pDir);
    return bRemovable;
}

bool MountPointIsFolder(const std::string& strMountPoint)
{
    struct stat st {};
    return stat(strMountPoint.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::shared_ptr<const CVolumeTable> BuildSystemVolumeTable()
{
    return CVolumeTable::Build(
        ReadSystemFile("/proc/self/mountinfo"),
        [](dev_t dev, const std::string& strSource) { return IsRemovableBlockDevice(dev, strSource); },
        MountPointIsFolder);
}

bool IsMountPointNow(std::string_view strPath)
{
    // The system's table as last read, and the file that tells when it changes: the process's, as
    // the mount table is. Made once and never destroyed: a listing thread left behind at exit may
    // still ask. Any thread (a walk's thread and its listing threads), under the mutex.
    struct CFreshTable {
        std::mutex mutex;
        int fd = -1;  // /proc/self/mountinfo, whose poll reports each change of the table once
        std::shared_ptr<const CVolumeTable> pTable;
    };
    static CFreshTable& s_fresh = *new CFreshTable;
    std::lock_guard<std::mutex> lock(s_fresh.mutex);
    if (s_fresh.fd < 0) s_fresh.fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    bool bRead = !s_fresh.pTable || s_fresh.fd < 0;
    if (!bRead) {
        pollfd p{s_fresh.fd, POLLPRI, 0};
        bRead = poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR)) != 0;
    }
    if (bRead) s_fresh.pTable = CVolumeTable::Build(ReadSystemFile("/proc/self/mountinfo"), {});
    return s_fresh.pTable->IsMountPoint(strPath);
}

bool IsRemovableBlockDevice(dev_t dev, const std::string& strSource, const char* pszSysRoot)
{
    if (major(dev) == 0) {
        // The filesystem reports no device of its own; its source names the device, if any.
        struct stat st {};
        if (!strSource.starts_with("/dev/") || stat(strSource.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
        dev = st.st_rdev;
    }
    const std::string strPath =
        std::string(pszSysRoot) + "/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    const int fd = open(strPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool bRemovable = DeviceIsRemovable(fd, 0);
    close(fd);
    return bRemovable;
}
