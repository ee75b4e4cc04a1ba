// The program's catalogue folder. Nothing else may live in this file (a test program replaces
// all of it).
#include <string>

#include <unistd.h>

#include "kit/translate.h"

std::string GetCatalogueFolder()
{
    // The installed layout, PREFIX/bin (or PREFIX/libexec) and PREFIX/share; the build tree
    // repeats it for the programs (build/src/app, build/src/cli and build/src/share).
    std::string strPath(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", strPath.data(), strPath.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= strPath.size()) return {};
    strPath.resize(static_cast<std::size_t>(n));
    const std::size_t nSlash = strPath.rfind('/');
    if (nSlash == std::string::npos) return {};
    return strPath.substr(0, nSlash) + "/../share/tarnvale/translations";
}
