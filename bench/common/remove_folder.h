// Removes a benchmark's scratch folder and everything in it, deepest entries first, never
// following a symbolic link out of it. Errors are ignored: what is left is only scratch.
#pragma once

#include <cstdio>
#include <string>

#include <ftw.h>
#include <sys/stat.h>

namespace bench_folder {

inline void RemoveFolder(const std::string& strFolder)
{
    ::nftw(
        strFolder.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

}  // namespace bench_folder
