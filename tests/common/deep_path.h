// Folders whose paths are longer than PATH_MAX, made one level at a time relative to descriptors
// (as only such paths can be made). Remove them with test_trees::RemoveTree.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace test_trees {

// Makes nLevels nested folders named "d<level>-" and x's (200 bytes a name) under strRoot, and
// returns the deepest one's full path ("" on failure). 21 levels make a path beyond 4,200 bytes.
inline std::string MakeDeepFolder(const std::string& strRoot, int nLevels = 21)
{
    int fd = ::open(strRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string strPath = strRoot;
    for (int i = 0; i < nLevels && fd >= 0; ++i) {
        std::string strName = "d" + std::to_string(i) + "-";
        strName.resize(200, 'x');
        ::mkdirat(fd, strName.c_str(), 0700);
        const int fdNext = ::openat(fd, strName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = fdNext;
        strPath += "/" + strName;
    }
    if (fd < 0) return "";
    ::close(fd);
    return strPath;
}

}  // namespace test_trees
