// The volume table: parsing mountinfo, classifying mounts, keeping each filesystem once, and the
// roots CollectDrives takes from it.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "index/folder_list.h"
#include "kit/volumes.h"
#include "scan/walk.h"
#include "support/volume_fixture.h"
#include "temp_tree.h"

namespace {

// A desktop with a separate /boot and /home, a btrfs with two subvolumes, a bind mount of a
// subtree of /home, network shares, a USB stick, a loop-mounted image, a container's overlay
// and the usual virtual filesystems.
const char* const kDesktop =
    "21 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
    "22 21 0:20 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "23 21 0:21 / /sys rw,nosuid,nodev,noexec,relatime shared:2 - sysfs sysfs rw\n"
    "24 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 rw,nsdelegate\n"
    "25 21 0:5 / /dev rw,nosuid,relatime shared:8 - devtmpfs udev rw,size=8057632k,mode=755\n"
    "26 25 0:23 / /dev/pts rw,nosuid,noexec,relatime shared:3 - devpts devpts rw,gid=5,mode=620\n"
    "27 21 0:24 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1617004k,mode=755\n"
    "28 21 8:1 / /boot rw,relatime shared:28 - ext4 /dev/sda1 rw\n"
    "29 28 8:3 / /boot/efi rw,relatime shared:29 - vfat /dev/sda3 rw,fmask=0077,dmask=0077\n"
    "30 21 259:2 / /home rw,relatime shared:30 - ext4 /dev/nvme0n1p2 rw\n"
    "31 21 0:35 /@data /data rw,relatime shared:31 - btrfs /dev/sdb1 rw,space_cache=v2,subvolid=256,subvol=/@data\n"
    "32 21 0:35 /@media /srv/media rw,relatime shared:32 - btrfs /dev/sdb1 "
    "rw,space_cache=v2,subvolid=257,subvol=/@media\n"
    "33 21 259:2 /alice/projects /srv/projects rw,relatime shared:30 - ext4 /dev/nvme0n1p2 rw\n"
    "34 21 0:40 / /mnt/nas rw,relatime shared:33 - nfs4 nas.local:/export rw,vers=4.2,addr=192.168.1.5\n"
    "35 21 0:41 / /mnt/share rw,relatime shared:34 - cifs //fileserver/share rw,vers=3.1.1\n"
    "36 30 0:42 / /home/alice/remote rw,nosuid,nodev,relatime shared:35 - fuse.sshfs alice@host:/home/alice "
    "rw,user_id=1000\n"
    "37 27 8:33 / /run/media/alice/USB\\040STICK rw,nosuid,nodev,relatime shared:36 - vfat /dev/sdc1 rw,uid=1000\n"
    "38 21 7:0 / /mnt/iso ro,relatime shared:37 - iso9660 /dev/loop0 ro\n"
    "39 21 0:45 / /tmp rw,nosuid,nodev shared:38 - tmpfs tmpfs rw\n"
    "40 21 0:46 / /net rw,relatime shared:39 - autofs /etc/auto.net rw,fd=7,pgrp=1,timeout=300\n"
    "41 21 0:47 / /var/lib/docker/overlay2/3f9a/merged rw,relatime - overlay overlay "
    "rw,lowerdir=/l,upperdir=/u,workdir=/w\n"
    "42 21 8:4 / /mnt/Old\\040Disk rw,relatime shared:40 - ext4 /dev/sda4 rw\n";

// Linux gives each SCSI disk 16 minor numbers under major 8, so minors 32 to 47 are sdc and its
// partitions; the stick at 8:33 is sdc1. The source is compared as well, for mounts whose device
// number doesn't lead to the disk.
bool StickIsRemovable(dev_t dev, const std::string& strSource)
{
    return (major(dev) == 8 && minor(dev) >= 32 && minor(dev) < 48) || strSource == "/dev/sdc1";
}

// Reads whichever table was installed last, so SetVolumeTableForTesting has to come first or the
// machine's own mounts would be collected.
std::vector<std::string> CollectedRoots()
{
    std::vector<std::string> drives;
    CollectDrives(&drives);
    return drives;
}

class VolumeSeam : public ::testing::Test {
protected:
    // The installed table is shared by the whole process. Resetting it here also covers a test
    // that stopped at a failed assertion, so a made-up table doesn't reach the tests that follow.
    void TearDown() override { ResetVolumeTableForTesting(); }
};

TEST_F(VolumeSeam, DesktopYieldsFixedAndNetworkRootsInByteOrder)
{
    SetVolumeTableForTesting(kDesktop, StickIsRemovable);
    // Both btrfs mounts stay although they share device 0:35, because /@data and /@media don't
    // overlap. /srv/projects is dropped: it shows a subtree of 259:2, which is walked whole at
    // /home. The stick, the image, the tmpfs mounts and the virtual file systems don't qualify by
    // type. In byte order "Old Disk" comes before "nas", since upper-case letters sort before
    // lower-case ones.
    EXPECT_EQ(CollectedRoots(), (std::vector<std::string>{
                                    "/",
                                    "/boot",
                                    "/boot/efi",
                                    "/data",
                                    "/home",
                                    "/home/alice/remote",
                                    "/mnt/Old Disk",
                                    "/mnt/nas",
                                    "/mnt/share",
                                    "/srv/media",
                                    "/var/lib/docker/overlay2/3f9a/merged",
                                }));
}

TEST_F(VolumeSeam, DesktopMountsAreClassified)
{
    SetVolumeTableForTesting(kDesktop, StickIsRemovable);
    // Paths are given decoded, as the table keeps them: "/run/media/alice/USB STICK" is found,
    // while the last row, which still has the octal escape, names no mount. The answer noRootDir
    // covers three situations: a file system that isn't to be walked, a duplicate of one walked
    // elsewhere, and a path where nothing is mounted.
    const struct {
        const char* pszRoot;
        CDriveType type;
    } cases[] = {
        {"/", CDriveType::fixed},
        {"/boot/efi", CDriveType::fixed},
        {"/data", CDriveType::fixed},
        {"/srv/media", CDriveType::fixed},  // the second subvolume
        {"/var/lib/docker/overlay2/3f9a/merged", CDriveType::fixed},
        {"/mnt/nas", CDriveType::remote},
        {"/mnt/share", CDriveType::remote},
        {"/home/alice/remote", CDriveType::remote},
        {"/run/media/alice/USB STICK", CDriveType::removable},
        {"/mnt/iso", CDriveType::cdrom},
        {"/tmp", CDriveType::ramDisk},
        {"/run", CDriveType::ramDisk},
        {"/proc", CDriveType::noRootDir},
        {"/sys", CDriveType::noRootDir},
        {"/sys/fs/cgroup", CDriveType::noRootDir},
        {"/dev", CDriveType::noRootDir},
        {"/dev/pts", CDriveType::noRootDir},
        {"/net", CDriveType::noRootDir},
        {"/srv/projects", CDriveType::noRootDir},  // a bind mount: /home is walked instead
        {"/srv", CDriveType::noRootDir},           // not a mount point
        {"/mnt/Old\\040Disk", CDriveType::noRootDir},
    };
    for (const auto& c : cases) EXPECT_EQ(GetVolumeTable()->GetDriveType(c.pszRoot), c.type) << c.pszRoot;

    // Being a mount point is a wider question than having a drive type: /proc and the bind mount
    // /srv/projects are noRootDir above and are mount points all the same.
    const auto pTable = GetVolumeTable();
    for (const char* pszMount : {"/proc", "/srv/projects", "/run/media/alice/USB STICK", "/dev/pts"})
        EXPECT_TRUE(pTable->IsMountPoint(pszMount)) << pszMount;
    // Only a whole path counts. /mnt/Old is merely the beginning of "/mnt/Old Disk", and
    // /home/alice lies inside a mount and above another without being one itself.
    for (const char* pszPath : {"/srv", "/home/alice", "/mnt/Old", "/prox", ""})
        EXPECT_FALSE(pTable->IsMountPoint(pszPath)) << pszPath;
}

// Which roots are collected when one filesystem is mounted at several places, or one place holds
// several mounts.
TEST_F(VolumeSeam, EachFilesystemIsWalkedOnce)
{
    // A line starts with the mount's id, its parent's id, the device, the folder of the file
    // system that is shown, and the mount point. Ids decide what covers what: in the /data case,
    // mount 4 sits on mount 2 at the same place, which hides 2 and also its child 3 at /data/old.
    // Mount 5 hangs on 4 and stays visible, and 4 itself is a tmpfs, so the roots are / and
    // /data/new. In the last case the good line has two optional fields before the dash and no
    // newline at its end, and still counts.
    const struct {
        const char* pszName;
        const char* pszMountInfo;
        std::vector<std::string> roots;
    } cases[] = {
        {"same filesystem twice: the first mount point",
         "1 0 8:5 / /mnt/b rw - ext4 /dev/sda5 rw\n"
         "2 0 8:5 / /media/a rw - ext4 /dev/sda5 rw\n",
         {"/media/a"}},
        {"a subtree bound before its whole filesystem in byte order is still a duplicate",
         "1 0 8:5 /x /mnt/b rw - ext4 /dev/sda5 rw\n"
         "2 0 8:5 / /mnt/c rw - ext4 /dev/sda5 rw\n",
         {"/mnt/c"}},
        {"a folder bound onto itself is hidden from its parent's walk, so it is kept",
         "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
         "2 1 8:2 /srv/data /srv/data rw - ext4 /dev/sda2 rw\n",
         {"/", "/srv/data"}},
        {"a bound subtree whose place in the whole is covered by another mount is kept",
         "1 0 8:5 / /mnt/c rw - ext4 /dev/sda5 rw\n"
         "2 1 0:60 / /mnt/c/x rw - tmpfs tmpfs rw\n"
         "3 0 8:5 /x /mnt/b rw - ext4 /dev/sda5 rw\n",
         {"/mnt/b", "/mnt/c"}},
        {"btrfs subvolumes with disjoint roots are each kept; a subtree of one is not",
         "1 0 0:31 /@ / rw - btrfs /dev/sda2 rw,subvol=/@\n"
         "2 1 0:31 /@home /home rw - btrfs /dev/sda2 rw,subvol=/@home\n"
         "3 1 0:31 /@home/bob/music /srv/music rw - btrfs /dev/sda2 rw,subvol=/@home\n",
         {"/", "/home"}},
        {"a mount covered by a later one on the same place gives way to it",
         "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
         "2 1 8:5 / /data rw - ext4 /dev/sda5 rw\n"
         "3 2 8:5 / /data/old rw - ext4 /dev/sda6 rw\n"
         "4 2 0:50 / /data rw - tmpfs tmpfs rw\n"
         "5 4 8:7 / /data/new rw - xfs /dev/sda7 rw\n",
         {"/", "/data/new"}},
        {"several layers on one place: the top one counts",
         "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
         "2 1 0:50 / /mnt rw - tmpfs tmpfs rw\n"
         "3 2 0:51 / /mnt rw - tmpfs tmpfs rw\n"
         "4 3 0:52 / /mnt rw - nfs srv:/x rw\n",
         {"/", "/mnt"}},
        {"byte order of the raw names, whatever the locale",
         "1 0 8:1 / /mnt/\\303\\251t\\303\\251 rw - ext4 /dev/sda1 rw\n"
         "2 0 8:2 / /mnt/zed rw - ext4 /dev/sda2 rw\n"
         "3 0 8:3 / /mnt/apple rw - ext4 /dev/sda3 rw\n"
         "4 0 8:4 / /mnt/Zed rw - ext4 /dev/sda4 rw\n"
         "5 0 8:5 / /mnt/apple\\040pie rw - ext4 /dev/sda5 rw\n"
         "6 0 8:6 / /mnt/apple/pie rw - ext4 /dev/sda6 rw\n",
         {"/mnt/Zed", "/mnt/apple", "/mnt/apple pie", "/mnt/apple/pie", "/mnt/zed", "/mnt/\xc3\xa9t\xc3\xa9"}},
        {"nothing qualifies", "1 0 0:20 / /proc rw - proc proc rw\n", {}},
        {"malformed lines are skipped",
         "garbage\n"
         "\n"
         "1 0 8:2 / / rw - ext4\n"
         "x 0 8:2 / /a rw - ext4 /dev/sda2 rw\n"
         "2 0 8:2 / /b rw no-dash ext4 /dev/sda2 rw\n"
         "3 0 8 / /c rw - ext4 /dev/sda2 rw\n"
         "4 0 8:3 / relative rw - ext4 /dev/sda3 rw\n"
         "5 0 8:4 / /good rw shared:1 master:2 - ext4 /dev/sda4 rw",
         {"/good"}},
    };
    for (const auto& c : cases) {
        // Each call replaces the whole table, so nothing carries over from one case to the next.
        SetVolumeTableForTesting(c.pszMountInfo, StickIsRemovable);
        EXPECT_EQ(CollectedRoots(), c.roots) << c.pszName;
    }
}

TEST_F(VolumeSeam, RemovableDiskIsAskedByDeviceOrSource)
{
    // btrfs reports an anonymous device, so its disk is known by the source alone.
    std::vector<std::string> asked;
    // The question about removable disks is put while the table is being built, so asked is
    // already filled when this call returns, before any drive type is looked up.
    SetVolumeTableForTesting(
        "1 0 0:40 /@ /media/usb rw - btrfs /dev/sdc1 rw\n"
        "2 0 8:33 / /media/stick rw - exfat /dev/sdc2 rw\n"
        "3 0 0:41 / /media/phone rw - fuse.jmtpfs jmtpfs rw\n",
        [&](dev_t dev, const std::string& strSource) {
            asked.push_back(std::to_string(major(dev)) + ":" + std::to_string(minor(dev)) + " " + strSource);
            return strSource.starts_with("/dev/sdc");
        });
    // The order is that of the mount points, /media/stick before /media/usb, and not that of the
    // lines. The phone is missing because its file system type already rules it out, so there is
    // no disk to ask about.
    EXPECT_EQ(asked, (std::vector<std::string>{"8:33 /dev/sdc2", "0:40 /dev/sdc1"}));
    EXPECT_EQ(GetVolumeTable()->GetDriveType("/media/usb"), CDriveType::removable);
    EXPECT_EQ(GetVolumeTable()->GetDriveType("/media/stick"), CDriveType::removable);
    EXPECT_EQ(GetVolumeTable()->GetDriveType("/media/phone"), CDriveType::noRootDir);
    // Removable mounts are known by type but aren't collected as roots.
    EXPECT_EQ(CollectedRoots(), std::vector<std::string>{});
}

// A worker may be walking while the next scan reads the table afresh.
TEST_F(VolumeSeam, TableIsReplacedWhileAnotherThreadReadsIt)
{
    // Both tables hold /x as a fixed disk and differ only in /x/y, so the reader must get the same
    // answers whichever table it meets. Any other answer means it saw a table in the middle of a
    // change.
    const char* const kOne = "1 0 8:1 / /x rw - ext4 /dev/sda1 rw\n";
    const char* const kTwo = "1 0 8:1 / /x rw - ext4 /dev/sda1 rw\n2 1 0:50 / /x/y rw - tmpfs tmpfs rw\n";
    // Installed before the reader starts; otherwise its first rounds could look at a table without
    // /x and be counted as wrong.
    SetVolumeTableForTesting(kOne, nullptr);
    std::atomic<bool> bDone{false};
    std::atomic<int> nWrong{0};
    std::thread reader([&] {
        while (!bDone.load()) {
            // One fetch serves both questions, so they are answered from the same table even when
            // it is replaced between them.
            const auto pTable = GetVolumeTable();
            if (!pTable->IsMountPoint("/x") || pTable->GetDriveType("/x") != CDriveType::fixed) ++nWrong;
        }
    });
    // The last round has i = 199, which is odd, so kTwo is the table left in place and /x/y must
    // be a mount point at the end.
    for (int i = 0; i < 200; ++i) SetVolumeTableForTesting(i % 2 ? kTwo : kOne, nullptr);
    bDone = true;
    // Joined before the count is checked, so that the reader's last round is included.
    reader.join();
    EXPECT_EQ(nWrong.load(), 0);
    EXPECT_TRUE(GetVolumeTable()->IsMountPoint("/x/y"));
}

TEST(VolumeTable, FileBoundOverFileIsNoRoot)
{
    // Containers bind single files such as /etc/hosts from the host's disk.
    const auto pTable = CVolumeTable::Build(
        "1 0 0:60 / / rw - overlay overlay rw\n"
        "2 1 8:1 /var/lib/docker/containers/ab/hosts /etc/hosts rw - ext4 /dev/sda1 rw\n"
        "3 1 8:1 /srv/shared /shared rw - ext4 /dev/sda1 rw\n",
        nullptr, [](const std::string& strMount) { return strMount != "/etc/hosts"; });
    // The last argument given to Build answers whether a mount point is a folder, and says no for
    // /etc/hosts alone. That mount and /shared come from the same disk and differ only in this
    // answer. /shared shows just a subtree, but it is kept because the whole of 8:1 isn't mounted
    // anywhere in this table.
    EXPECT_EQ(pTable->GetDriveType("/"), CDriveType::fixed);
    EXPECT_EQ(pTable->GetDriveType("/etc/hosts"), CDriveType::noRootDir);
    EXPECT_EQ(pTable->GetDriveType("/shared"), CDriveType::fixed);
}

TEST(VolumeTable, NetworkAndOtherTypes)
{
    // The type name decides, and it has to be compared with care because names share their
    // beginnings and ends: fuseblk is a disk while fusectl is virtual, and devtmpfs isn't a tmpfs.
    // A fuse mount counts as remote only for certain subtypes; plain fuse and fuse.portal give no
    // root.
    const struct {
        const char* pszType;
        const char* pszDevice;
        CDriveType type;
    } cases[] = {
        {"nfs", "0:50", CDriveType::remote},
        {"smb3", "0:50", CDriveType::remote},
        {"9p", "0:50", CDriveType::remote},
        {"ceph", "0:50", CDriveType::remote},
        {"fuse.rclone", "0:50", CDriveType::remote},
        {"fuse.s3fs", "0:50", CDriveType::remote},
        {"xfs", "253:1", CDriveType::fixed},
        {"zfs", "0:50", CDriveType::fixed},
        {"ntfs3", "8:1", CDriveType::fixed},
        {"fuseblk", "8:1", CDriveType::fixed},
        {"udf", "11:0", CDriveType::cdrom},
        {"squashfs", "7:3", CDriveType::cdrom},
        {"ramfs", "0:50", CDriveType::ramDisk},
        {"fuse", "0:50", CDriveType::noRootDir},
        {"fuse.portal", "0:50", CDriveType::noRootDir},
        {"devtmpfs", "0:5", CDriveType::noRootDir},
        {"fusectl", "0:50", CDriveType::noRootDir},
        {"cgroup", "0:50", CDriveType::noRootDir},
    };
    for (const auto& c : cases) {
        const std::string strLine = std::string("1 0 ") + c.pszDevice + " / /m rw - " + c.pszType + " src rw\n";
        // Without a function to ask about removable disks, a mount on a block device such as ntfs3
        // on 8:1 is taken as fixed.
        EXPECT_EQ(CVolumeTable::Build(strLine, nullptr)->GetDriveType("/m"), c.type) << c.pszType;
    }
}

TEST(VolumeTable, DecodesOctalEscapes)
{
    // An escape is a backslash and exactly three octal digits whose value fits a byte: \040 is 32,
    // a space, and \303\251 becomes the bytes C3 A9. Anything else stays as written: \04 is a
    // digit short, \089 has digits that aren't octal, and \400 would be 256. A backslash at the
    // very end must not make the decoder read past the field.
    const struct {
        const char* pszField;
        std::string decoded;
    } cases[] = {
        {"/mnt/My\\040Disk", "/mnt/My Disk"}, {"/a\\011b\\012c", "/a\tb\nc"}, {"/back\\134slash", "/back\\slash"},
        {"/raw\\303\\251", "/raw\xc3\xa9"},   {"/short\\04", "/short\\04"},   {"/notoctal\\089", "/notoctal\\089"},
        {"/toolarge\\400", "/toolarge\\400"}, {"/end\\", "/end\\"},           {"/plain", "/plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeMountField(c.pszField), c.decoded) << c.pszField;
}

TEST(VolumeTable, SystemTableHasRoot)
{
    // The machine running the tests: whatever it mounts, "/" is there and a mount point.
    const auto pTable = ReadVolumeTable();
    EXPECT_TRUE(pTable->IsMountPoint("/"));
    // Nothing more exact can be asked, since the root may be a disk, an overlay or a tmpfs
    // depending on where the tests run.
    EXPECT_NE(pTable->GetDriveType("/"), CDriveType::unknown);
}

// The mount table as it is now: a mount made or removed a moment ago is seen at once, one made
// on a folder bound from the same file system included.
TEST(VolumeTable, MountPointsNowFollowTheSystemsChanges)
{
    const CTempTree tree;
    tree.MakeFolder("a");
    tree.MakeFolder("b");
    const std::string strA = tree.Path("a"), strB = tree.Path("b");
    EXPECT_TRUE(IsMountPointNow("/"));
    EXPECT_FALSE(IsMountPointNow(strA));
    // Mounting needs privileges. Without them the test is skipped only here, after the checks that
    // work for any user have been made.
    if (mount("tv-now", strA.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    EXPECT_TRUE(IsMountPointNow(strA));
    // A folder bound onto itself keeps the device number of its parent folder, so comparing device
    // numbers wouldn't reveal this mount; it has to be found in the mount table.
    ASSERT_EQ(mount(strB.c_str(), strB.c_str(), nullptr, MS_BIND, nullptr), 0);
    EXPECT_TRUE(IsMountPointNow(strB));
    // MNT_DETACH takes the mount out of the tree at once even if something still uses it, so the
    // checks below don't depend on it being idle. It also has to be gone before the tree is
    // removed.
    umount2(strA.c_str(), MNT_DETACH);
    umount2(strB.c_str(), MNT_DETACH);
    EXPECT_FALSE(IsMountPointNow(strA));
    EXPECT_FALSE(IsMountPointNow(strB));
}

// A small sysfs: a fixed disk sda with sda1, a removable disk sdb with sdb1, and an encrypted
// volume dm-0 on sdb1.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Parents come before their children because MakeFolder creates a single level and throws
        // when the parent is missing.
        for (const char* psz :
             {"devices", "devices/pci", "devices/pci/block", "devices/pci/block/sda", "devices/pci/block/sda/sda1",
              "devices/pci/block/sdb", "devices/pci/block/sdb/sdb1", "devices/virtual", "devices/virtual/block",
              "devices/virtual/block/dm-0", "devices/virtual/block/dm-0/slaves", "dev", "dev/block"})
            m_tree.MakeFolder(psz);
        // As in the real sysfs, the removable flag belongs to the disk's folder, and a partition
        // has only its partition file. The flag for sda1 therefore has to be looked up one level
        // above.
        Write("devices/pci/block/sda/removable", "0\n");
        Write("devices/pci/block/sda/sda1/partition", "1\n");
        Write("devices/pci/block/sdb/removable", "1\n");
        Write("devices/pci/block/sdb/sdb1/partition", "1\n");
        Write("devices/virtual/block/dm-0/removable", "0\n");
        // A relative link is resolved from the folder that holds it: four steps up from slaves
        // lead to devices, and from there down to sdb1. The links in dev/block need two steps to
        // reach the top of the tree.
        m_tree.MakeLink("../../../../pci/block/sdb/sdb1", "devices/virtual/block/dm-0/slaves/sdb1");
        m_tree.MakeLink("../../devices/pci/block/sda/sda1", "dev/block/8:1");
        m_tree.MakeLink("../../devices/pci/block/sda", "dev/block/8:0");
        m_tree.MakeLink("../../devices/pci/block/sdb/sdb1", "dev/block/8:17");
        m_tree.MakeLink("../../devices/pci/block/sdb", "dev/block/8:16");
        m_tree.MakeLink("../../devices/virtual/block/dm-0", "dev/block/254:0");
    }

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so the text is on disk before the next step. The folder must exist already, since a
    // stream doesn't create it.
    void Write(const char* pszRelative, const char* pszText) { std::ofstream(m_tree.Path(pszRelative)) << pszText; }

    CTempTree m_tree;
};

TEST_F(FakeSysfs, RemovableFlagComesFromTheDisk)
{
    // 8:17 leads through its link to sdb1, which is a partition, so the flag 1 is taken from sdb.
    // 254:0 has a flag of 0 itself and is removable only because its slaves folder leads to sdb1.
    // 9:9 has no link in this tree, and the 0:40 rows have neither a link nor a source that names
    // an existing device, so these count as not removable.
    const struct {
        unsigned nMajor, nMinor;
        const char* pszSource;
        bool bRemovable;
    } cases[] = {
        {8, 1, "/dev/sda1", false},  {8, 0, "/dev/sda", false},
        {8, 17, "/dev/sdb1", true},  {8, 16, "/dev/sdb", true},
        {254, 0, "/dev/dm-0", true}, {9, 9, "/dev/md9", false},
        {0, 40, "server:/x", false}, {0, 40, "/dev/does-not-exist", false},
    };
    // The root of the made-up tree is passed in place of the system's sysfs, so the device links
    // and flags come from the files written in SetUp.
    for (const auto& c : cases)
        EXPECT_EQ(IsRemovableBlockDevice(makedev(c.nMajor, c.nMinor), c.pszSource, m_tree.Root().c_str()), c.bRemovable)
            << c.nMajor << ":" << c.nMinor;
}

}  // namespace
