// A generated folder tree for the walk benchmarks: folders named like a source tree's, filled
// level by level with nFanout subfolders each, every folder holding one file beside them.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace bench_tree {

inline std::string SubfolderName(int i)
{
    return "module_" + std::to_string(i) + "_src";
}

// A new empty folder under $TMPDIR (or /tmp) whose name starts with pszPrefix; ends the program
// when it cannot be made.
inline std::string MakeTempFolder(const char* pszPrefix)
{
    const char* pszBase = std::getenv("TMPDIR");
    std::string strTemplate = std::string(pszBase && *pszBase ? pszBase : "/tmp") + "/" + pszPrefix + "-XXXXXX";
    if (mkdtemp(strTemplate.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return strTemplate;
}

// Fills the existing folder strRoot with nFolders folders, breadth-first.
inline void Build(const std::string& strRoot, int nFolders, int nFanout)
{
    std::vector<std::string> level{strRoot};
    int nMade = 0;
    while (nMade < nFolders) {
        std::vector<std::string> next;
        for (const std::string& strParent : level) {
            const int fd = open(strParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            for (int i = 0; i < nFanout && nMade < nFolders; ++i, ++nMade) {
                const std::string strName = SubfolderName(i);
                mkdirat(fd, strName.c_str(), 0755);
                next.push_back(strParent + "/" + strName);
            }
            close(openat(fd, "README.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            close(fd);
            if (nMade >= nFolders) break;
        }
        level.swap(next);
    }
}

// Removes what Build made, deepest folders first (far quicker than a recursive walk), and
// strRoot itself.
inline void Remove(const std::string& strRoot, int nFanout)
{
    std::vector<std::string> folders{strRoot};
    for (std::size_t i = 0; i < folders.size(); ++i)
        for (int j = 0; j < nFanout; ++j) {
            std::string strPath = folders[i] + "/" + SubfolderName(j);
            struct stat st {};
            if (lstat(strPath.c_str(), &st) == 0) folders.push_back(std::move(strPath));
        }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        unlink((*it + "/README.txt").c_str());
        rmdir(it->c_str());
    }
}

}  // namespace bench_tree
