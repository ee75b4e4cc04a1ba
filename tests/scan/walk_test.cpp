// Listing folders and queueing subfolders on temporary trees, and walks that stay on one mount.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "index/folder_list.h"
#include "kit/dirlist.h"
#include "kit/helper_thread.h"
#include "kit/volumes.h"
#include "scan/walk.h"
#include "support/listing_hook.h"
#include "support/volume_fixture.h"
#include "temp_tree.h"

namespace {

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Every way the walk lists: each folder or only those with subfolders, alone or with the pool.
template <class Fn>
void ForEachWayOfListing(Fn&& fn)
{
    for (bool bSkip : {false, true}) {
        for (int nThreads : {0, 4}) {
            CWalkOptions options;
            options.bSkipLeaves = bSkip;
            options.lookahead.nThreads = nThreads;
            SCOPED_TRACE(testing::Message()
                         << (bSkip ? "leaves skipped, " : "every folder listed, ") << nThreads << " threads");
            fn(std::move(options));
        }
    }
}

TEST(SubfolderEntry, FoldersWithoutLeadingDotJoinTheirParent)
{
    const DWORD kHidden = 0x02, kSystem = 0x04, kReadOnly = 0x01, kArchive = 0x20;
    const struct {
        const char* pszParent;
        DWORD dwAttributes;
        const char* pszName;
        const char* pszQueued;  // nullptr: nothing
    } cases[] = {
        {"/", FILE_ATTRIBUTE_DIRECTORY, "usr", "/usr"},
        {"/home", FILE_ATTRIBUTE_DIRECTORY, "Program Files", "/home/Program Files"},
        {"/a/b", FILE_ATTRIBUTE_DIRECTORY | kHidden | kSystem | kReadOnly, "X", "/a/b/X"},
        {"/mnt/Old Disk", FILE_ATTRIBUTE_DIRECTORY, "\xff\n", "/mnt/Old Disk/\xff\n"},
        {"/a", kArchive, "notes", nullptr},
        {"/a", 0, "dir", nullptr},
        {"/a", FILE_ATTRIBUTE_DIRECTORY, ".config", nullptr},
        {"/a", FILE_ATTRIBUTE_DIRECTORY, ".", nullptr},
        {"/a", FILE_ATTRIBUTE_DIRECTORY, "..", nullptr},
    };
    for (const auto& c : cases) {
        const bool bQueued =
            IsSubfolderEntry(c.pszName, [&c] { return (c.dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; });
        EXPECT_EQ(bQueued, c.pszQueued != nullptr) << c.pszParent << " + " << c.pszName;
        if (bQueued) {
            EXPECT_EQ(SubfolderPath(c.pszParent, std::strlen(c.pszParent), c.pszName, std::strlen(c.pszName)),
                      c.pszQueued);
        }
    }
}

TEST(FolderListing, QueuesOnlyFoldersKeepingTheirSpelling)
{
    CTempTree tree;
    for (const char* psz :
         {"Program Files", "MiXeD", ".config", ".config/inner", "a\nb", "\xff\xfe\x80 latin1 \xe9", "empty", "plain"})
        tree.MakeFolder(psz);
    for (const char* psz : {"notes", ".profile", "plain/file.txt"}) tree.MakeFile(psz);
    tree.MakeLink("plain", "link-to-folder");
    tree.MakeLink("missing", "dangling");

    const std::string r = tree.Root();
    EXPECT_EQ(Sorted(Subfolders(r)), Sorted({r + "/Program Files", r + "/MiXeD", r + "/a\nb",
                                             r + "/\xff\xfe\x80 latin1 \xe9", r + "/empty", r + "/plain"}));
    EXPECT_EQ(Subfolders(r + "/empty"), std::vector<std::string>{});
    EXPECT_EQ(Subfolders(r + "/plain"), std::vector<std::string>{});
}

TEST(FolderListing, QueuesInTheOrderTheFileSystemLists)
{
    CTempTree tree;
    for (int i = 0; i < 300; ++i) tree.MakeFolder("d" + std::to_string(i * 7919 % 1000));
    std::vector<std::string> listed;
    DIR* pDir = opendir(tree.Root().c_str());
    ASSERT_NE(pDir, nullptr);
    while (const dirent* pEntry = readdir(pDir))
        if (pEntry->d_name[0] != '.') listed.push_back(tree.Root() + "/" + pEntry->d_name);
    closedir(pDir);
    EXPECT_EQ(Subfolders(tree.Root()), listed);
}

TEST(FolderListing, WalkDoesNotFollowLinks)
{
    CTempTree tree;
    tree.MakeFolder("a");
    tree.MakeFolder("a/b");
    tree.MakeLink("..", "a/b/up");  // a loop
    tree.MakeLink(".", "a/self");   // another
    tree.MakeLink(tree.Root() + "/a", "abs");
    const std::string r = tree.Root();
    EXPECT_EQ(Walk(r), (std::vector<std::string>{r, r + "/a", r + "/a/b"}));
}

// Folders that cannot be listed queue nothing and raise nothing.
TEST(FolderListing, UnlistableFolderQueuesNothing)
{
    CTempTree tree;
    tree.MakeFolder("real");
    tree.MakeFolder("real/sub");
    tree.MakeFile("file");
    tree.MakeLink("real", "link");
    tree.MakeFolder("gone");
    tree.MakeFolder("gone/sub");
    const std::string r = tree.Root();

    // Queued, then removed before it is listed.
    ASSERT_NE(Subfolders(r), std::vector<std::string>{});
    ASSERT_EQ(rmdir((r + "/gone/sub").c_str()), 0);
    ASSERT_EQ(rmdir((r + "/gone").c_str()), 0);

    for (const std::string& strPath :
         {r + "/gone", r + "/file", r + "/file/x", r + "/missing", std::string(), std::string(5000, '/') + "x"})
        EXPECT_EQ(Subfolders(strPath), std::vector<std::string>{}) << strPath;
    // A root names a folder however it is spelt: through a link, its subfolders spelt below it.
    EXPECT_EQ(Subfolders(r + "/link"), std::vector<std::string>{r + "/link/sub"});
    EXPECT_EQ(Walk(r + "/link/"), (std::vector<std::string>{r + "/link/", r + "/link/sub"}));
}

TEST(FolderListing, FolderWithoutReadPermissionQueuesNothing)
{
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not keep root from reading";
    CTempTree tree;
    tree.MakeFolder("locked");
    tree.MakeFolder("locked/sub");
    ASSERT_EQ(chmod(tree.Path("locked").c_str(), 0), 0);
    EXPECT_EQ(Subfolders(tree.Path("locked")), std::vector<std::string>{});
    EXPECT_EQ(Walk(tree.Root()), (std::vector<std::string>{tree.Root(), tree.Path("locked")}));
}

// A chain of folders with names of 250 bytes, deep enough that its paths run past PATH_MAX
// twice; built relative to descriptors, since no path names its depths.
TEST(FolderListing, WalksPathsLongerThanPathMax)
{
    CTempTree tree;
    const std::string strName(250, 'n');
    const int nDepth = 40;
    int fd = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < nDepth; ++i) {
        const std::string strLevel = strName.substr(0, 240) + std::to_string(1000 + i);
        ASSERT_EQ(mkdirat(fd, strLevel.c_str(), 0755), 0);
        if (i == nDepth - 1) {
            ASSERT_EQ(mkdirat(fd, "sibling", 0755), 0);
        }
        const int fdNext = openat(fd, strLevel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(fdNext, 0);
        fd = fdNext;
    }
    ASSERT_EQ(mkdirat(fd, "leaf", 0755), 0);
    close(fd);

    const std::vector<std::string> walked = Walk(tree.Root());
    ASSERT_EQ(walked.size(), static_cast<std::size_t>(nDepth + 3));
    std::string strDeepest = tree.Root();
    for (int i = 0; i < nDepth; ++i) strDeepest += "/" + strName.substr(0, 240) + std::to_string(1000 + i);
    EXPECT_GT(strDeepest.size(), 2u * 4096);
    EXPECT_EQ(walked.back(), strDeepest + "/leaf");
    EXPECT_NE(std::find(walked.begin(), walked.end(), strDeepest), walked.end());
}

// Names of a listing, sorted; nullopt when the folder could not be opened.
std::optional<std::vector<std::string>> Listed(CFolderReader& reader, bool bOpened)
{
    if (!bOpened) return std::nullopt;
    std::vector<std::string> names;
    while (reader.Next()) names.emplace_back(reader.Name());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FolderListing, OpeningByNameInAHeldParentListsWhatOpeningByPathLists)
{
    CTempTree tree;
    for (const char* psz : {"a", "a/x", "a/y", "b", "b/z", "a/x/deep"}) tree.MakeFolder(psz);
    tree.MakeFile("a/file");
    tree.MakeLink("a", "b/link");
    // A chain past PATH_MAX, built relative to descriptors.
    std::string strLong = tree.Path("b");
    int fd = open(strLong.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 20; ++i) {
        const std::string strLevel = std::string(240, 'l') + std::to_string(100 + i);
        ASSERT_EQ(mkdirat(fd, strLevel.c_str(), 0755), 0);
        const int fdNext = openat(fd, strLevel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(fdNext, 0);
        fd = fdNext;
        strLong += "/" + strLevel;
    }
    ASSERT_EQ(mkdirat(fd, "end", 0755), 0);
    close(fd);
    ASSERT_GT(strLong.size(), 4096u);

    // In this order the handle is made, kept for a sibling, and moved on.
    const std::vector<std::string> paths = {
        tree.Path("a"),      tree.Path("b"),      tree.Path("a/x"),       tree.Path("a/y"),       tree.Path("a/x/deep"),
        tree.Path("a/file"), tree.Path("b/link"), tree.Path("a/missing"), tree.Path("missing/x"), strLong,
        strLong + "/end",    tree.Path("b/z"),
    };
    CFolderHandle parent;
    for (const std::string& strPath : paths) {
        SCOPED_TRACE(strPath.substr(0, 120));
        CFolderReader byPath, byName;
        const auto expected = Listed(byPath, byPath.Open(strPath.c_str(), strPath.size()));
        EXPECT_EQ(Listed(byName, byName.Open(strPath.c_str(), strPath.size(), parent)), expected);
    }
}

TEST(FolderListing, UnknownTypeIsSettledWithoutFollowingLinks)
{
    CTempTree tree;
    tree.MakeFolder("dir");
    tree.MakeFile("file");
    tree.MakeLink("dir", "link");
    const int fd = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const struct {
        const char* pszName;
        unsigned char nType;
        bool bDirectory;
    } cases[] = {
        {"dir", DT_UNKNOWN, true},      {"file", DT_UNKNOWN, false}, {"link", DT_UNKNOWN, false},
        {"missing", DT_UNKNOWN, false}, {"missing", DT_DIR, true},  // a known type is trusted
        {"dir", DT_LNK, false},         {"dir", DT_REG, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDirectoryEntry(fd, c.pszName, c.nType), c.bDirectory) << c.pszName << " " << int(c.nType);
    close(fd);
}

TEST(FolderListing, NestedListingsKeepTheirOwnBuffers)
{
    CTempTree tree;
    tree.MakeFolder("a");
    tree.MakeFolder("b");
    tree.MakeFolder("a/x");
    CFolderReader outer;
    ASSERT_TRUE(outer.Open(tree.Root().c_str()));
    std::vector<std::string> seen;
    while (outer.Next()) {
        const std::string strName = outer.Name();
        seen.push_back(strName);
        CFolderReader inner;
        if (inner.Open((tree.Root() + "/" + strName).c_str())) {
            while (inner.Next()) seen.push_back(strName + "/" + inner.Name());
        }
    }
    EXPECT_EQ(Sorted(seen), (std::vector<std::string>{"a", "a/x", "b"}));
    EXPECT_FALSE(outer.Next());
}

// Walks whose trees hold mount points, with the mount table supplied through the test seam.
class MountedWalk : public ::testing::Test {
protected:
    // The tree under strBase (by default the temporary folder).
    explicit MountedWalk(const std::string& strBase = {}) : m_tree(strBase) {}
    void TearDown() override { ResetVolumeTableForTesting(); }

    // "id parent dev / path rw - type source rw" for each mount, paths relative to the tree.
    void Mount(const std::vector<std::vector<std::string>>& mounts)
    {
        std::string strText;
        for (const auto& m : mounts)
            strText += m[0] + " " + m[1] + " " + m[2] + " / " + m_tree.Path(m[3]) + " rw - " + m[4] + " src rw\n";
        SetVolumeTableForTesting(strText, [](dev_t, const std::string&) { return false; });
    }

    // The worker's walk: each collected root, breadth-first, through one pending queue.
    std::vector<std::string> WalkAll()
    {
        std::vector<std::string> drives;
        CollectDrives(&drives);
        return WalkRoots(drives);
    }

    std::string P(const std::string& strRelative) const { return m_tree.Path(strRelative); }

    CTempTree m_tree;
};

// MountedWalk with its tree on a tmpfs (TmpfsBase), where the link counts count subfolders.
class MountedWalkOnTmpfs : public MountedWalk {
protected:
    MountedWalkOnTmpfs() : MountedWalk(TmpfsBase()) {}
    void SetUp() override
    {
        if (TmpfsBase().empty()) GTEST_SKIP() << "no tmpfs: this process may not mount one and /dev/shm is none";
    }
};

TEST_F(MountedWalkOnTmpfs, LinkCountsCountSubfoldersOnTmpfs)
{
    EXPECT_TRUE(ReadFolderFileSystem(m_tree.Root().c_str()).bLinksShowLeaves);
    m_tree.MakeFolder("leaf");
    EXPECT_TRUE(ReadFolderFileSystem(m_tree.Path("leaf").c_str()).bLinksShowLeaves);
}

TEST_F(MountedWalk, MountPointsAreListedButNotEntered)
{
    for (const char* psz : {"root", "root/a", "root/a/deep", "root/tmp", "root/tmp/inner", "root/home",
                            "root/home/user", "root/home/user/docs", "root/usb", "root/usb/photos"})
        m_tree.MakeFolder(psz);
    Mount({{"10", "1", "8:2", "root", "ext4"},
           {"11", "10", "0:50", "root/tmp", "tmpfs"},
           {"12", "10", "8:20", "root/home", "ext4"},
           {"13", "10", "0:51", "root/usb", "proc"}});

    const std::vector<std::string> walked = WalkAll();
    // The first walk ends where its filesystem does; /home is then walked as its own root.
    const auto itHomeRoot = std::find(walked.begin(), walked.end(), P("root/a/deep")) + 1;
    ASSERT_LE(itHomeRoot - walked.begin(), static_cast<long>(walked.size()));
    EXPECT_EQ(Sorted({walked.begin(), itHomeRoot}),
              Sorted({P("root"), P("root/a"), P("root/tmp"), P("root/home"), P("root/usb"), P("root/a/deep")}));
    EXPECT_EQ(std::vector<std::string>(itHomeRoot, walked.end()),
              (std::vector<std::string>{P("root/home"), P("root/home/user"), P("root/home/user/docs")}));
}

TEST_F(MountedWalk, RootThatEndedTheWalkBeforeIsStillWalked)
{
    // The mount point is the last folder of the first walk, so the queue is empty both when it is
    // met there and when it is taken as a root of its own.
    for (const char* psz : {"root", "root/home", "root/home/user"}) m_tree.MakeFolder(psz);
    Mount({{"10", "1", "8:2", "root", "ext4"}, {"12", "10", "8:20", "root/home", "ext4"}});
    EXPECT_EQ(WalkAll(), (std::vector<std::string>{P("root"), P("root/home"), P("root/home"), P("root/home/user")}));
}

TEST_F(MountedWalk, WalkStoppedWithAMountPointQueuedDoesNotHideItAsANextRoot)
{
    for (const char* psz : {"root", "root/home", "root/home/user", "root/other"}) m_tree.MakeFolder(psz);
    Mount({{"10", "1", "8:2", "root", "ext4"}, {"12", "10", "8:20", "root/home", "ext4"}});

    // A walk stopped after its root, with the mount point still queued, leaves the roots not
    // begun; a new walk from the mount point lists it as the root it is.
    std::vector<std::string> roots;
    roots.emplace_back(P("root"));
    roots.emplace_back(P("root/home"));
    CFolderList index;
    std::stop_source stop;
    struct CStopAfterRoot : CWalkObserver {
        std::stop_source* pStop;
        void OnFolderListed(std::string_view) override { pStop->request_stop(); }
    } observer;
    observer.pStop = &stop;
    CFolderWalk walk;
    EXPECT_EQ(walk.Run(&roots, &index, stop.get_token(), &observer), CWalkEnd::stopped);
    EXPECT_EQ(Items(index), std::vector<std::string>{P("root")});
    EXPECT_EQ(roots, std::vector<std::string>{P("root/home")});
    EXPECT_EQ(WalkRoots(roots), (std::vector<std::string>{P("root/home"), P("root/home/user")}));
    // Listed on its own, a mount point's folder is a root and is listed.
    EXPECT_EQ(Subfolders(P("root/home")), std::vector<std::string>{P("root/home/user")});
}

}  // namespace

// Where the file system's link counts count subfolders, a folder that holds none is indexed in
// its turn without being listed; the index is the one of listing every folder, with the pool and
// without. The shapes: leaves with files, links and nothing in them, a folder whose only
// subfolder is hidden (it counts, so that folder is listed), and a mount point that is a leaf on
// disk (left unexamined, and listing nothing). Paths beyond PATH_MAX: WalksPathsLongerThanPathMax.
TEST_F(MountedWalkOnTmpfs, FoldersWithoutSubfoldersAreIndexedInTurnWithoutBeingListed)
{
    const std::vector<std::string> folders = {"root",
                                              "root/files",
                                              "root/empty",
                                              "root/links",
                                              "root/hiding",
                                              "root/hiding/.cache",
                                              "root/hiding/.cache/deep",
                                              "root/mnt",
                                              "root/b",
                                              "root/b/leaf1",
                                              "root/b/leaf2",
                                              "root/b/c",
                                              "root/b/c/leaf3"};
    for (const std::string& s : folders) m_tree.MakeFolder(s);
    m_tree.MakeFile("root/files/a.txt");
    m_tree.MakeFile("root/b/c/b.txt");
    m_tree.MakeLink(P("root/b"), "root/links/to_b");
    m_tree.MakeLink("nowhere", "root/links/dangling");
    Mount({{"10", "1", "8:2", "root", "ext4"}, {"11", "10", "0:50", "root/mnt", "proc"}});

    const auto walk = [&](bool bSkip, int nThreads, std::vector<std::string>* pListed) {
        CWalkOptions options;
        options.bSkipLeaves = bSkip;
        options.lookahead.nThreads = nThreads;
        std::mutex mutex;
        options.onListing = [&](std::string_view strFolder, bool) {
            std::lock_guard<std::mutex> lock(mutex);
            if (pListed != nullptr) pListed->push_back(std::string(strFolder));
        };
        return WalkRoots({P("root")}, std::move(options));
    };
    const std::vector<std::string> every = walk(false, 0, nullptr);
    EXPECT_EQ(every.size(), folders.size() - 2);  // nothing below the hidden folder
    std::vector<std::string> listed;
    EXPECT_EQ(walk(true, 0, &listed), every);
    for (int nThreads : {1, 4}) EXPECT_EQ(walk(true, nThreads, nullptr), every) << nThreads << " threads";

    // Listed: the folders with subfolders (the hidden one counts) and the mount point, which
    // lists nothing; never a leaf.
    EXPECT_EQ(Sorted(listed), Sorted({P("root"), P("root/hiding"), P("root/mnt"), P("root/b"), P("root/b/c")}));
}

// Walks over real mounts (tmpfs, made by the test as root) that the mount table read at the
// start does not show where the walk meets them.
class LiveMounts : public ::testing::Test {
protected:
    void SetUp() override { ResetVolumeTableForTesting(); }
    void TearDown() override
    {
        for (auto it = m_mounted.rbegin(); it != m_mounted.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
        ReadVolumeTable();
    }

    // Mounts an empty tmpfs on the folder; false when this process may not mount.
    bool MountTmpfs(const std::string& strRelative)
    {
        const std::string strPath = m_tree.Path(strRelative);
        if (mount("tv-walk", strPath.c_str(), "tmpfs", 0, "size=1m") != 0) return false;
        m_mounted.push_back(strPath);
        return true;
    }

    // Binds the folder onto another of the tree; false when this process may not mount.
    bool BindMount(const std::string& strFrom, const std::string& strOnto)
    {
        const std::string strPath = m_tree.Path(strOnto);
        if (mount(m_tree.Path(strFrom).c_str(), strPath.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        m_mounted.push_back(strPath);
        return true;
    }

    std::string P(const std::string& strRelative) const { return m_tree.Path(strRelative); }

    CTempTree m_tree;
    std::vector<std::string> m_mounted;
};

// A mount made while the walk runs, on a folder queued but not yet listed (with subfolders of its
// own on disk, so that it is listed), is a folder of the index and nothing below it is walked: a
// file system of its own, or a bind mount of a folder of the same file system (which would be
// walked twice).
TEST_F(LiveMounts, MountMadeDuringTheWalkIsNotEntered)
{
    for (const char* psz : {"root", "root/a", "root/b", "root/b/x", "root/c", "root/c/hidden"}) m_tree.MakeFolder(psz);
    ReadVolumeTable();
    for (const bool bBind : {false, true}) {
        SCOPED_TRACE(bBind ? "a bind mount" : "a tmpfs");
        ForEachWayOfListing([&](CWalkOptions options) {
            bool bMounted = false, bCannot = false;
            options.onListing = [&](std::string_view strFolder, bool) {
                if (std::string(strFolder) != P("root") || bMounted) return;
                bMounted = true;
                bCannot = bBind ? !BindMount("root/b", "root/c") : !MountTmpfs("root/c");
                if (!bCannot && !bBind) {
                    m_tree.MakeFolder("root/c/in");
                    m_tree.MakeFolder("root/c/in/deep");
                }
            };
            const std::vector<std::string> walked = WalkRoots({P("root")}, std::move(options));
            if (bCannot) GTEST_SKIP() << "cannot mount here (not root?)";
            EXPECT_EQ(Sorted(walked), Sorted({P("root"), P("root/a"), P("root/b"), P("root/c"), P("root/b/x")}));
            umount2(P("root/c").c_str(), MNT_DETACH);
            m_mounted.clear();
        });
    }
}

// A root spelled through a symbolic link spells the mount points below it otherwise than the
// mount table does; they are still not entered, and the root's link-count rule is not applied
// to what is mounted there.
TEST_F(LiveMounts, MountsBelowARootSpelledThroughALinkAreNotEntered)
{
    for (const char* psz : {"real", "real/a", "real/a/m", "real/b"}) m_tree.MakeFolder(psz);
    m_tree.MakeLink(m_tree.Root(), "via");
    if (!MountTmpfs("real/a/m")) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    for (const char* psz : {"real/a/m/x", "real/a/m/x/y", "real/a/m/z"}) m_tree.MakeFolder(psz);
    ReadVolumeTable();
    ForEachWayOfListing([&](CWalkOptions options) {
        EXPECT_EQ(Sorted(WalkRoots({P("via/real")}, std::move(options))),
                  Sorted({P("via/real"), P("via/real/a"), P("via/real/b"), P("via/real/a/m")}));
    });
}

// Mounts below a root, a same-device bind among them, give the same index whether the root is
// spelt directly or through a symbolic link (whose spelling the mount table does not know).
TEST_F(LiveMounts, ARootThroughALinkGivesTheIndexOfTheRootSpeltDirectly)
{
    for (const char* psz : {"real", "real/a", "real/a/m", "real/a/t", "real/b", "real/b/x", "real/b/x/y"})
        m_tree.MakeFolder(psz);
    m_tree.MakeLink(m_tree.Root(), "via");
    if (!BindMount("real/b", "real/a/m") || !MountTmpfs("real/a/t")) GTEST_SKIP() << "cannot mount here (not root?)";
    m_tree.MakeFolder("real/a/t/in");
    ReadVolumeTable();
    const std::vector<std::string> direct = Sorted(WalkRoots({P("real")}));
    EXPECT_EQ(direct, Sorted({P("real"), P("real/a"), P("real/b"), P("real/a/m"), P("real/a/t"), P("real/b/x"),
                              P("real/b/x/y")}));
    ForEachWayOfListing([&](CWalkOptions options) {
        std::vector<std::string> viaLink = WalkRoots({P("via/real")}, std::move(options));
        for (std::string& s : viaLink)
            if (s.compare(0, P("via/").size(), P("via/")) == 0) s = P(s.substr(P("via/").size()));
        EXPECT_EQ(Sorted(viaLink), direct);
    });
}

// Roots that the walk of another root reaches are dropped, the rest keep their order: the same
// folder spelt otherwise, a folder below another root (given before or after it); kept are one
// below a dot folder, a mount point and what lies below it.
TEST_F(LiveMounts, RootsReachedByAnotherRootsWalkAreDropped)
{
    for (const char* psz : {"A", "A/b", "A/b/c", "A/.h", "A/.h/c", "A/m", "A/m/n", "B"}) m_tree.MakeFolder(psz);
    m_tree.MakeLink(P("A"), "linkA");
    const bool bMounted = MountTmpfs("A/m");
    if (bMounted) m_tree.MakeFolder("A/m/n");
    const struct {
        std::vector<std::string> given;
        std::vector<std::string> kept;
    } cases[] = {
        {{"A", "A/b"}, {"A"}},
        {{"A/b/c", "B", "A"}, {"B", "A"}},
        {{"A", "linkA/", "A/b/../b"}, {"A"}},
        {{"linkA", "A"}, {"linkA"}},
        {{"linkA", "A/b"}, {"linkA"}},
        {{"A", "A/.h/c", "B", "B"}, {"A", "A/.h/c", "B"}},
        {{"A/m", "A", "A/m/n"}, {"A/m", "A"}},
    };
    for (const auto& c : cases) {
        if (!bMounted && c.given[0] == "A/m") continue;  // a mount point is needed
        std::vector<std::string> roots;
        std::string strTrace;
        for (const std::string& s : c.given) {
            roots.emplace_back(P(s));
            strTrace += s + " ";
        }
        SCOPED_TRACE(strTrace);
        DropRootsWalkedByOthers(roots);
        const std::vector<std::string>& kept = roots;
        std::vector<std::string> expected;
        for (const std::string& s : c.kept) expected.push_back(P(s));
        EXPECT_EQ(kept, expected);
    }
    if (!bMounted) GTEST_SKIP() << "the mount point's cases need a tmpfs mounted here (not root?)";
}

namespace {

// A tree whose listings take several reads: in root/many, 3,000 files with subfolders among them
// (first, amid and last of what was made), a hidden subfolder, links to folders; beside it a
// folder of files only, an empty one and a folder of one subfolder.
void BuildCountedTree(const CTempTree& tree)
{
    for (const char* psz : {"root", "root/many", "root/files", "root/empty", "root/one", "root/one/only"})
        tree.MakeFolder(psz);
    char szName[64];
    for (int i = 0; i < 3000; ++i) {
        if (i == 0 || i == 1500 || i == 2999) {
            std::snprintf(szName, sizeof szName, "root/many/sub-%04d", i);
            tree.MakeFolder(szName);
        }
        std::snprintf(szName, sizeof szName, "root/many/a-file-with-a-long-name-%04d", i);
        tree.MakeFile(szName);
    }
    tree.MakeFolder("root/many/.hidden");
    tree.MakeFolder("root/many/sub-1500/deep");
    tree.MakeLink(tree.Path("root/one"), "root/many/link-to-a-folder");
    for (const char* psz : {"root/files/a", "root/files/b"}) tree.MakeFile(psz);
}

const std::vector<std::string> kCountedFolders =
    {"root",          "root/many",          "root/files",         "root/empty",         "root/one",
     "root/one/only", "root/many/sub-0000", "root/many/sub-1500", "root/many/sub-2999", "root/many/sub-1500/deep"};

// Every entry of the folder, in listing order, read to the end or ended by rule.
std::vector<std::string> Entries(const std::string& strFolder, CListingEnd rule)
{
    CFolderReader reader;
    std::vector<std::string> names;
    if (!reader.Open(strFolder.c_str())) return names;
    reader.EndListingBy(rule);
    while (reader.Next()) names.emplace_back(reader.Name());
    return names;
}

// The walks of the counted tree: each ended early or read to the end, alone and with the pool.
void ExpectEarlyEndsChangeNoWalk(const CTempTree& tree)
{
    std::vector<std::string> expected;
    for (const std::string& s : kCountedFolders) expected.push_back(tree.Path(s));
    const std::vector<std::string> full = [&] {
        CWalkOptions options;
        options.bEndListingsEarly = false;
        options.lookahead.nThreads = 0;
        return WalkRoots({tree.Path("root")}, std::move(options));
    }();
    EXPECT_EQ(Sorted(full), Sorted(expected));
    ForEachWayOfListing(
        [&](CWalkOptions options) { EXPECT_EQ(WalkRoots({tree.Path("root")}, std::move(options)), full); });
}

// Runs the command line (its paths quoted: the test's own folders, without a quote) to its end, its
// output thrown away; whether it ran and succeeded.
bool RunQuietly(const std::string& strCommand)
{
    const int nStatus = std::system((strCommand + " >/dev/null 2>&1").c_str());
    return nStatus != -1 && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

// A file system of the test's own, made in an image file and mounted through a loop device;
// Root() is empty when that cannot be done here (not root, no mkfs, no loop device). Unmount and
// Remount let a test change the image between (debugfs).
class CImageMount {
public:
    // strType: "btrfs", "ext4" or "xfs".
    explicit CImageMount(const std::string& strType) : m_strType(strType)
    {
        if (m_dir.Path().empty()) return;
        m_strImage = m_dir / "image";
        const std::string strMount = m_dir / "mnt";
        if (mkdir(strMount.c_str(), 0755) != 0) return;
        const int fd = open(m_strImage.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return;
        const bool bSized = ftruncate(fd, 320L << 20) == 0;  // XFS's smallest
        close(fd);
        const std::string strMake = strType == "btrfs" ? "mkfs.btrfs -q '"
                                    : strType == "xfs" ? "mkfs.xfs -q -f '"
                                                       : "mkfs.ext4 -q -F '";
        if (!bSized || !RunQuietly(strMake + m_strImage + "'")) return;
        m_strMount = strMount;
        if (!Remount()) m_strMount.clear();
    }
    ~CImageMount() { Unmount(); }
    const std::string& Root() const { return m_strRoot; }
    const std::string& Image() const { return m_strImage; }
    void Unmount()
    {
        if (!m_strRoot.empty()) umount2(m_strRoot.c_str(), 0);
        m_strRoot.clear();
    }
    bool Remount()
    {
        if (m_strMount.empty() ||
            !RunQuietly("mount -t " + m_strType + " -o loop '" + m_strImage + "' '" + m_strMount + "'"))
            return false;
        m_strRoot = m_strMount;
        return true;
    }

private:
    test_trees::CTempDir m_dir;
    std::string m_strType;
    std::string m_strImage;
    std::string m_strMount;
    std::string m_strRoot;
};

// The file systems whose listings end early, that a test can have here: the temporary folder's
// own (when it is one of them), a tmpfs, and a btrfs, an ext4 and an XFS of the test's own.
struct CEarlyEndFileSystems {
    CImageMount btrfs{"btrfs"};
    CImageMount ext4{"ext4"};
    CImageMount xfs{"xfs"};
    // Name and base folder of each at hand.
    std::vector<std::pair<std::string, std::string>> Bases() const
    {
        std::vector<std::pair<std::string, std::string>> bases;
        const CTempTree probe;
        if (ReadFolderFileSystem(probe.Root().c_str()).end != CListingEnd::readToEnd)
            bases.emplace_back("temporary folder", "");
        if (!TmpfsBase().empty()) bases.emplace_back("tmpfs", TmpfsBase());
        if (!btrfs.Root().empty()) bases.emplace_back("btrfs", btrfs.Root());
        if (!ext4.Root().empty()) bases.emplace_back("ext4", ext4.Root());
        if (!xfs.Root().empty()) bases.emplace_back("xfs", xfs.Root());
        return bases;
    }
};

bool SameFolder(int fd, const std::string& strPath)
{
    struct stat a {
    }, b{};
    return fstat(fd, &a) == 0 && stat(strPath.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// Where the file system fills each read until the folder's end, a listing ends with the first
// read that left room for more: it gives every entry, as one read to its end does, and the walk
// is the one of reading every listing to its end.
TEST(ListingEnd, ListingsEndedEarlyGiveEveryEntry)
{
    const CEarlyEndFileSystems systems;
    for (const auto& [strName, strBase] : systems.Bases()) {
        SCOPED_TRACE(strName);
        const CTempTree tree(strBase);
        BuildCountedTree(tree);
        ASSERT_EQ(ReadFolderFileSystem(tree.Root().c_str()).end, CListingEnd::shortRead);
        for (const char* psz : {"root/many", "root/files", "root/empty", "root/one"}) {
            SCOPED_TRACE(psz);
            EXPECT_EQ(Entries(tree.Path(psz), CListingEnd::shortRead), Entries(tree.Path(psz), CListingEnd::readToEnd));
        }
        ExpectEarlyEndsChangeNoWalk(tree);
    }
}

// Subfolders made and removed while a folder is listed, after the listing looked at the folder
// and before it reads (as builds, package managers and mail spools make and remove them beside
// folders that stay): every subfolder that exists throughout is listed, whatever the file system
// lists first, by the listing alone and in every way the walk lists.
TEST(ListingEnd, SubfoldersMadeAndRemovedWhileListedHideNoOther)
{
    const CEarlyEndFileSystems systems;
    for (const auto& [strName, strBase] : systems.Bases()) {
        SCOPED_TRACE(strName);
        const CTempTree tree(strBase);
        tree.MakeFolder("root");
        tree.MakeFolder("root/busy");
        std::vector<std::string> kept;
        char szName[64];
        for (int i = 0; i < 600; ++i) {
            std::snprintf(szName, sizeof szName, "root/busy/a-file-with-a-long-name-%04d", i);
            tree.MakeFile(szName);
            if (i % 50 == 0) {
                std::snprintf(szName, sizeof szName, "root/busy/static-%02d", i / 50);
                tree.MakeFolder(szName);
                kept.emplace_back(tree.Path(szName));
            }
        }
        // Each listing of root/busy: half the subfolders made before go, a hundred new ones come.
        std::vector<std::string> churn;
        int nGeneration = 0;
        const auto change = [&] {
            for (std::size_t i = 0; i < churn.size() / 2; ++i) rmdir(churn[i].c_str());
            churn.erase(churn.begin(), churn.begin() + static_cast<long>(churn.size() / 2));
            for (int i = 0; i < 100; ++i) {
                std::snprintf(szName, sizeof szName, "root/busy/churn-%03d-%02d", nGeneration, i);
                tree.MakeFolder(szName);
                churn.emplace_back(tree.Path(szName));
            }
            ++nGeneration;
        };
        change();
        SetListingReadHookForTest([&](int fd) {
            if (SameFolder(fd, tree.Path("root/busy"))) change();
        });
        const CListingEnd rule = ReadFolderFileSystem(tree.Root().c_str()).end;
        for (int nRun = 0; nRun < 5; ++nRun) {
            const std::vector<std::string> listed = Entries(tree.Path("root/busy"), rule);
            for (const std::string& s : kept)
                EXPECT_NE(std::find(listed.begin(), listed.end(), s.substr(s.rfind('/') + 1)), listed.end()) << s;
        }
        ForEachWayOfListing([&](CWalkOptions options) {
            const std::vector<std::string> walked = WalkRoots({tree.Path("root")}, std::move(options));
            for (const std::string& s : kept) EXPECT_NE(std::find(walked.begin(), walked.end(), s), walked.end()) << s;
        });
        SetListingReadHookForTest({});
    }
}

// A folder whose link count on disk is wrong (3 for its 5 subfolders, as a damaged file system
// keeps it until checked): every subfolder is walked all the same.
TEST(ListingEnd, AWrongLinkCountOnDiskHidesNoSubfolder)
{
    CImageMount ext4("ext4");
    if (ext4.Root().empty()) GTEST_SKIP() << "cannot make and mount an ext4 here (root, mkfs.ext4 and a loop device)";
    const CTempTree tree(ext4.Root());
    tree.MakeFolder("root");
    tree.MakeFolder("root/d");
    std::vector<std::string> expected = {tree.Path("root"), tree.Path("root/d")};
    for (int i = 0; i < 5; ++i) {
        const std::string strSub = "root/d/s" + std::to_string(i);
        tree.MakeFolder(strSub);
        tree.MakeFolder(strSub + "/inner");
        tree.MakeFile(strSub + "/inner/file");
        expected.push_back(tree.Path(strSub));
        expected.push_back(tree.Path(strSub + "/inner"));
    }
    const std::string strInImage = tree.Path("root/d").substr(ext4.Root().size());
    ext4.Unmount();
    if (!RunQuietly("debugfs -w -R 'sif " + strInImage + " links_count 3' '" + ext4.Image() + "'"))
        GTEST_SKIP() << "cannot change the image with debugfs";
    ASSERT_TRUE(ext4.Remount());
    struct stat st {};
    ASSERT_EQ(stat(tree.Path("root/d").c_str(), &st), 0);
    ASSERT_EQ(st.st_nlink, 3u);
    ForEachWayOfListing([&](CWalkOptions options) {
        EXPECT_EQ(Sorted(WalkRoots({tree.Path("root")}, std::move(options))), Sorted(expected));
    });
}

// btrfs counts 1 for every folder; a folder's size of 0 shows it empty. Only empty folders are
// taken without a listing (one emptied again among them): one holding a file, a hidden folder or
// a subfolder is listed, and one that holds something by the time its parent is listed (made from the
// hook just before that listing reads) is listed too; the index is that of listing every folder.
TEST(ListingEnd, BtrfsFoldersOfSizeZeroAreTheLeaves)
{
    CImageMount btrfs("btrfs");
    if (btrfs.Root().empty()) GTEST_SKIP() << "cannot make and mount a btrfs here (root, mkfs.btrfs and a loop device)";
    const CTempTree tree(btrfs.Root());
    for (const char* psz : {"root", "root/empty", "root/file", "root/hidden", "root/hidden/.h", "root/sub",
                            "root/sub/inner", "root/emptied", "root/emptied/gone", "root/late"})
        tree.MakeFolder(psz);
    tree.MakeFile("root/file/f");
    ASSERT_EQ(rmdir(tree.Path("root/emptied/gone").c_str()), 0);
    // root/late is empty when the walk begins; a subfolder comes into it just before root is read.
    SetListingReadHookForTest([&](int fd) {
        if (SameFolder(fd, tree.Path("root"))) mkdir(tree.Path("root/late/new").c_str(), 0755);
    });
    std::vector<std::string> every;
    ForEachWayOfListing([&](CWalkOptions options) {
        rmdir(tree.Path("root/late/new").c_str());
        const bool bSkip = options.bSkipLeaves;
        std::mutex mutex;
        std::vector<std::string> listed;
        options.onListing = [&](std::string_view strFolder, bool) {
            std::lock_guard<std::mutex> lock(mutex);
            listed.push_back(std::string(strFolder));
        };
        const std::vector<std::string> walked = WalkRoots({tree.Path("root")}, std::move(options));
        if (every.empty()) every = walked;
        EXPECT_EQ(walked, every);
        EXPECT_NE(std::find(walked.begin(), walked.end(), tree.Path("root/late/new")), walked.end());
        if (bSkip) {
            std::vector<std::string> expected;
            for (const char* psz : {"root", "root/file", "root/hidden", "root/sub", "root/late"})
                expected.push_back(tree.Path(psz));
            EXPECT_EQ(Sorted(listed), Sorted(expected));
        }
    });
    SetListingReadHookForTest({});
}

// btrfs subvolumes and snapshots that are not mounted have devices of their own but belong to
// the file system they lie in: they are walked as any folder, one below a dot folder (where
// snapshots are kept) is left out with it.
TEST(MountRoots, UnmountedBtrfsSubvolumesAndSnapshotsAreWalked)
{
    const CImageMount btrfs("btrfs");
    if (btrfs.Root().empty()) GTEST_SKIP() << "cannot make and mount a btrfs here (root, mkfs.btrfs and a loop device)";
    const CTempTree tree(btrfs.Root());
    tree.MakeFolder("root");
    tree.MakeFolder("root/plain");
    tree.MakeFolder("root/.snapshots");
    const auto btrfsCommand = [&](const std::string& strArgs) { return RunQuietly("btrfs subvolume " + strArgs); };
    if (!btrfsCommand("create '" + tree.Path("root/vol") + "'"))
        GTEST_SKIP() << "cannot make a btrfs subvolume (no btrfs tool?)";
    tree.MakeFolder("root/vol/inner");
    tree.MakeFolder("root/vol/inner/deep");
    ASSERT_TRUE(btrfsCommand("snapshot '" + tree.Path("root/vol") + "' '" + tree.Path("root/.snapshots/1") + "'"));
    ASSERT_TRUE(btrfsCommand("snapshot '" + tree.Path("root/vol") + "' '" + tree.Path("root/plain/copy") + "'"));
    struct stat stRoot {
    }, stVol{};
    ASSERT_EQ(stat(tree.Path("root").c_str(), &stRoot), 0);
    ASSERT_EQ(stat(tree.Path("root/vol").c_str(), &stVol), 0);
    ASSERT_NE(stRoot.st_dev, stVol.st_dev);  // the case at hand: a device of its own
    ReadVolumeTable();
    const std::vector<std::string> expected =
        Sorted({tree.Path("root"), tree.Path("root/plain"), tree.Path("root/vol"), tree.Path("root/vol/inner"),
                tree.Path("root/vol/inner/deep"), tree.Path("root/plain/copy"), tree.Path("root/plain/copy/inner"),
                tree.Path("root/plain/copy/inner/deep")});
    ForEachWayOfListing(
        [&](CWalkOptions options) { EXPECT_EQ(Sorted(WalkRoots({tree.Path("root")}, std::move(options))), expected); });
}

// Listings that wait on a server, not on a processor, grow the pool beyond its first threads;
// the walk is still the one-thread walk's and no folder is listed twice.
TEST(ListingPool, GrowsWhileListingsWaitWithProcessorsIdle)
{
    CTempTree tree;
    tree.MakeFolder("root");
    std::vector<std::string> expected = {tree.Path("root")};
    for (int i = 0; i < 24; ++i) {
        const std::string strTop = "root/t" + std::to_string(i);
        tree.MakeFolder(strTop);
        expected.push_back(tree.Path(strTop));
    }
    for (int i = 0; i < 24; ++i) {
        for (int j = 0; j < 24; ++j) {
            const std::string strSub = "root/t" + std::to_string(i) + "/s" + std::to_string(j);
            tree.MakeFolder(strSub);
            expected.push_back(tree.Path(strSub));
        }
    }
    CWalkOptions one;
    one.lookahead.nThreads = 0;
    const std::vector<std::string> oneThread = WalkRoots({tree.Path("root")}, std::move(one));
    EXPECT_EQ(Sorted(oneThread), Sorted(expected));

    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::set<std::string> listed;
    bool bTwice = false;
    CWalkOptions options;  // the pool's own size, free to grow
    options.bSkipLeaves = false;
    options.onListing = [&](std::string_view strFolder, bool bAhead) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (bAhead) threads.insert(std::this_thread::get_id());
            bTwice |= !listed.insert(std::string(strFolder)).second;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));  // a server far away
    };
    EXPECT_EQ(WalkRoots({tree.Path("root")}, std::move(options)), oneThread);
    EXPECT_FALSE(bTwice);
    EXPECT_GT(threads.size(), static_cast<std::size_t>(GetLookaheadThreadCount()));
}

namespace {

bool WriteSystemFile(const std::string& strPath, const std::string& strText)
{
    const int fd = open(strPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool bWritten = write(fd, strText.data(), strText.size()) == static_cast<ssize_t>(strText.size());
    close(fd);
    return bWritten;
}

// A control group of the test's own that allows two processors' worth of time, in version 2
// where its cpu controller is enabled below the root already, else in version 1; Dir() is empty
// when neither can be made here.
class CQuotaGroup {
public:
    CQuotaGroup()
    {
        const std::string strName = "/tv-walk-test-" + std::to_string(getpid());
        struct stat st {};
        const std::string strControl = TextOf("/sys/fs/cgroup/cgroup.subtree_control");
        if (stat("/sys/fs/cgroup/cgroup.controllers", &st) == 0 &&
            (" " + strControl).find(" cpu") != std::string::npos) {
            if (Make("/sys/fs/cgroup" + strName) && WriteSystemFile(m_strDir + "/cpu.max", "200000 100000")) return;
        } else if (Make("/sys/fs/cgroup/cpu" + strName) && WriteSystemFile(m_strDir + "/cpu.cfs_period_us", "100000") &&
                   WriteSystemFile(m_strDir + "/cpu.cfs_quota_us", "200000")) {
            return;
        }
        Remove();
    }
    ~CQuotaGroup() { Remove(); }
    const std::string& Dir() const { return m_strDir; }

private:
    static std::string TextOf(const char* pszPath)
    {
        char sz[512] = {};
        const int fd = open(pszPath, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {};
        const ssize_t n = read(fd, sz, sizeof sz - 1);
        close(fd);
        return n > 0 ? std::string(sz, static_cast<std::size_t>(n)) : std::string();
    }
    bool Make(const std::string& strDir)
    {
        if (mkdir(strDir.c_str(), 0755) != 0) return false;
        m_strDir = strDir;
        return true;
    }
    void Remove()
    {
        if (!m_strDir.empty()) rmdir(m_strDir.c_str());
        m_strDir.clear();
    }
    std::string m_strDir;
};

// GetUsableProcessorCount in a child process that first gives itself the first nAffinity
// processors it may use (all for 0) and, with strGroup, joins that control group; -1 when the
// child could not do so.
int ProcessorsOfAChild(int nAffinity, const std::string& strGroup)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (nAffinity > 0) {
            cpu_set_t mine, set;
            CPU_ZERO(&set);
            if (sched_getaffinity(0, sizeof mine, &mine) != 0) _exit(255);
            for (int i = 0, n = 0; i < CPU_SETSIZE && n < nAffinity; ++i) {
                if (CPU_ISSET(i, &mine)) {
                    CPU_SET(i, &set);
                    ++n;
                }
            }
            if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(255);
        }
        if (!strGroup.empty() && !WriteSystemFile(strGroup + "/cgroup.procs", std::to_string(getpid()))) _exit(255);
        _exit(static_cast<int>(std::min(GetUsableProcessorCount(), 200u)));
    }
    int nStatus = 0;
    if (pid < 0 || waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) == 255) return -1;
    return WEXITSTATUS(nStatus);
}

}  // namespace

// The pool is sized by the processors the process may use: those its affinity leaves it (as
// taskset sets), and no more than its control groups' processor quota allows.
TEST(UsableProcessors, FollowTheAffinityAndTheControlGroupsQuota)
{
    const int nAll = ProcessorsOfAChild(0, {});
    ASSERT_GE(nAll, 1);
    EXPECT_EQ(ProcessorsOfAChild(1, {}), 1);
    if (nAll >= 2) {
        EXPECT_EQ(ProcessorsOfAChild(2, {}), 2);
    }
    const CQuotaGroup group;
    if (group.Dir().empty()) GTEST_SKIP() << "cannot make a control group with a processor quota here (not root?)";
    EXPECT_EQ(ProcessorsOfAChild(0, group.Dir()), std::min(nAll, 2));
    EXPECT_EQ(ProcessorsOfAChild(1, group.Dir()), 1);
}

TEST(FolderLinks, CountSubfoldersOnlyOnFileSystemsKnownToKeepThem)
{
    EXPECT_FALSE(ReadFolderFileSystem("/proc").bLinksShowLeaves);
    EXPECT_FALSE(ReadFolderFileSystem("/no/such/folder/anywhere").bLinksShowLeaves);
    EXPECT_FALSE(ReadFolderFileSystem("").bLinksShowLeaves);
}
