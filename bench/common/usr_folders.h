// This machine's /usr folders, for benchmarks on a realistic tree: the paths `find /usr -xdev
// -type d` prints, in its order (parents first).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace bench_usr {

inline std::vector<std::string> ListUsrFolders()
{
    std::vector<std::string> usr;
    std::string strLine;
    FILE* pipe = ::popen("find /usr -xdev -type d 2>/dev/null", "r");
    if (pipe == nullptr) return usr;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c != '\n') {
            strLine.push_back(static_cast<char>(c));
            continue;
        }
        usr.push_back(strLine);
        strLine.clear();
    }
    ::pclose(pipe);
    return usr;
}

}  // namespace bench_usr
