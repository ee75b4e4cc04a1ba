// Helpers shared by the search's tests: throw-away folders, the index's contents as a vector, and
// a stand-in for a program that records the arguments it was started with.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/string_list_items.h"
#include "../common/temp_dir.h"
#include "index/folder_list.h"

namespace search_test {

using test_trees::CTempDir;

inline void MakeFolder(const std::string& strPath)
{
    ::mkdir(strPath.c_str(), 0700);
}

using test_lists::Fill;
using test_lists::Items;

// Writes an executable shell script that stores its arguments, each followed by a NUL byte, in
// the file named by $TV_STUB_OUT (written aside and renamed, so a reader never sees half of it).
inline void WriteRecordingStub(const std::string& strPath, const std::string& strExtra = "")
{
    std::ofstream out(strPath, std::ios::trunc);
    out << "#!/bin/sh\n"
        << strExtra << "printf '%s\\0' \"$@\" > \"$TV_STUB_OUT.part\" && mv \"$TV_STUB_OUT.part\" \"$TV_STUB_OUT\"\n";
    out.close();
    ::chmod(strPath.c_str(), 0755);
}

// Waits (up to ten seconds) for a file to appear and returns its bytes.
inline std::optional<std::string> AwaitFile(const std::string& strPath)
{
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(strPath, std::ios::binary);
        if (in) return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// Splits NUL-terminated records.
inline std::vector<std::string> SplitNul(const std::string& strBytes)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = strBytes.find('\0', from)) != std::string::npos; from = at + 1)
        out.push_back(strBytes.substr(from, at - from));
    return out;
}

// Waits (up to five seconds) until no child of this process is a zombie; false if one stays.
inline bool NoZombieChildrenLeft()
{
    for (int i = 0; i < 500; ++i) {
        bool bZombie = false;
        if (DIR* pDir = ::opendir("/proc")) {
            while (dirent* pEnt = ::readdir(pDir)) {
                if (pEnt->d_name[0] < '0' || pEnt->d_name[0] > '9') continue;
                // Any process may end while it is read: a failed read just means it is gone.
                std::string stat;
                const int fd = ::open((std::string("/proc/") + pEnt->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
                char buf[512];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                ::close(fd);
                if (n <= 0) continue;
                stat.assign(buf, static_cast<std::size_t>(n));
                const std::size_t at = stat.rfind(')');
                if (at == std::string::npos || at + 4 > stat.size()) continue;
                const char state = stat[at + 2];
                const long ppid = std::strtol(stat.c_str() + at + 4, nullptr, 10);
                if (ppid == ::getpid() && state == 'Z') bZombie = true;
            }
            ::closedir(pDir);
        }
        if (!bZombie) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Sets an environment variable for the life of the object.
class CScopedEnv {
public:
    CScopedEnv(const char* pszName, const std::string& strValue) : m_strName(pszName)
    {
        if (const char* p = std::getenv(pszName)) m_old = p;
        ::setenv(pszName, strValue.c_str(), 1);
    }
    ~CScopedEnv()
    {
        if (m_old)
            ::setenv(m_strName.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_strName.c_str());
    }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_strName;
    std::optional<std::string> m_old;
};

}  // namespace search_test
