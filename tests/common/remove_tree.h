// Removing a test's temporary tree relative to descriptors, so that paths longer than PATH_MAX
// and folders a test locked (no permissions) go too.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace test_trees {

// Removes everything inside the open folder dirfd.
inline void RemoveContents(int dirfd)
{
    fchmod(dirfd, 0700);
    const int fdList = dup(dirfd);
    DIR* pDir = fdopendir(fdList);
    if (pDir == nullptr) {
        close(fdList);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* pEntry = readdir(pDir)) {
        const std::string strName = pEntry->d_name;
        if (strName != "." && strName != "..") names.push_back(strName);
    }
    closedir(pDir);
    for (const std::string& strName : names) {
        if (unlinkat(dirfd, strName.c_str(), 0) == 0) continue;
        // A folder the test locked is opened again after giving its owner access back.
        int fd = openat(dirfd, strName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && fchmodat(dirfd, strName.c_str(), 0700, 0) == 0)
            fd = openat(dirfd, strName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        RemoveContents(fd);
        close(fd);
        unlinkat(dirfd, strName.c_str(), AT_REMOVEDIR);
    }
}

// Removes the folder strRoot and everything in it.
inline void RemoveTree(const std::string& strRoot)
{
    const int fd = open(strRoot.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        RemoveContents(fd);
        close(fd);
    }
    rmdir(strRoot.c_str());
}

}  // namespace test_trees
