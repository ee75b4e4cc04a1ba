// A temporary folder for a test, removed with everything in it (however deep) when it goes.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "../common/string_list_items.h"
#include "../common/temp_dir.h"
#include "index/folder_list.h"
#include "scan/walk.h"

// A folder on a tmpfs, a file system whose folders' link counts count their subfolders: a tmpfs
// this process mounts when it may (as root), else /dev/shm; empty when neither is at hand. Made
// once, unmounted at exit.
inline const std::string& TmpfsBase()
{
    static char s_szMounted[] = "/tmp/tv-tmpfs-XXXXXX";  // a plain array: it outlives exit handlers
    static const std::string s_strBase = [] {
        if (::mkdtemp(s_szMounted) != nullptr) {
            if (::mount("tmpfs", s_szMounted, "tmpfs", 0, "size=16m,mode=0700") == 0) {
                std::atexit([] {
                    ::umount2(s_szMounted, MNT_DETACH);
                    ::rmdir(s_szMounted);
                });
                return std::string(s_szMounted);
            }
            ::rmdir(s_szMounted);
        }
        constexpr long kTmpfsMagic = 0x01021994;
        struct statfs st {};
        if (::statfs("/dev/shm", &st) == 0 && static_cast<long>(st.f_type) == kTmpfsMagic &&
            ::access("/dev/shm", W_OK) == 0)
            return std::string("/dev/shm");
        return std::string();
    }();
    return s_strBase;
}

class CTempTree {
public:
    // Under strBase, by default under $TMPDIR (or /tmp).
    explicit CTempTree(const std::string& strBase = {}) : m_dir(strBase)
    {
        if (m_dir.Path().empty()) throw std::runtime_error("mkdtemp failed");
    }

    const std::string& Root() const { return m_dir.Path(); }
    std::string Path(const std::string& strRelative) const { return m_dir / strRelative; }

    void MakeFolder(const std::string& strRelative) const { Check(mkdir(Path(strRelative).c_str(), 0755)); }
    void MakeFile(const std::string& strRelative) const
    {
        const int fd = open(Path(strRelative).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        Check(fd);
        close(fd);
    }
    void MakeLink(const std::string& strTarget, const std::string& strRelative) const
    {
        Check(symlink(strTarget.c_str(), Path(strRelative).c_str()));
    }

private:
    static void Check(int nResult)
    {
        if (nResult < 0) throw std::runtime_error("cannot build the test tree");
    }

    test_trees::CTempDir m_dir;
};

using test_lists::Items;

// The subfolders of one folder listed on its own, as the root of a walk, in listing order.
inline std::vector<std::string> Subfolders(const std::string& strFolder)
{
    std::vector<std::string> subfolders;
    CSubfolderLister(GetVolumeTable(), {})
        .List(strFolder.c_str(), strFolder.size(), kListRoot, CRootFileSystem{},
              [&](std::string_view strName, bool) { subfolders.push_back(JoinSubfolderPath(strFolder, strName)); });
    return subfolders;
}

// The walk of the roots given, in order, as the scan worker walks them.
inline std::vector<std::string> WalkRoots(const std::vector<std::string>& roots, CWalkOptions options = {})
{
    std::vector<std::string> rootList = roots;
    CFolderList index;
    CFolderWalk(std::move(options)).Run(&rootList, &index, std::stop_token());
    return Items(index);
}

inline std::vector<std::string> Walk(const std::string& strRoot)
{
    return WalkRoots({strRoot});
}
