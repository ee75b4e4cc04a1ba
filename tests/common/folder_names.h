// The names in a folder, sorted, "." and ".." left out: what a test expects to find beside a file.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace test_folders {

inline std::vector<std::string> FolderNames(const std::string& strFolder)
{
    std::vector<std::string> out;
    if (DIR* pDir = ::opendir(strFolder.c_str())) {
        while (const dirent* pEnt = ::readdir(pDir)) {
            const std::string name = pEnt->d_name;
            if (name != "." && name != "..") out.push_back(name);
        }
        ::closedir(pDir);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace test_folders
