/*
 * Builds a subfolder's path in one string reserved beforehand.
 */
#include "kit/path.h"

#include "kit/lower.h"

std::string JoinSubfolderPath(std::string_view parent, std::string_view name)
{
    // An empty parent gets a separator too: "" and "usr" give "/usr" on Linux.
    const bool bSeparator = parent.empty() || parent.back() != kPathSeparator;
    std::string strPath;
    strPath.reserve(parent.size() + (bSeparator ? 1 : 0) + name.size());
    strPath.append(parent);
    if (bSeparator) strPath += kPathSeparator;
    strPath.append(name);
    if constexpr (kLowerCasedPaths) LowerInPlace(strPath);
    return strPath;
}
