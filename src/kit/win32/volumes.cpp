// The volume table on Windows: the drive roots A:\ to Z:\ in letter order, each with the type
// GetDriveTypeW gives it. The table's text, which the test seam hands in instead of the system's,
// has one line per drive: its root, a tab and its drive type as a decimal number ("C:\\\t3").
#include "kit/volumes.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "kit/win32/wide.h"

std::shared_ptr<const CVolumeTable> CVolumeTable::Build(std::string_view strTable, const CRemovableProbe&,
                                                        const CFolderProbe&)
{
    auto pTable = std::make_shared<CVolumeTable>();
    std::size_t nPos = 0;
    while (nPos < strTable.size()) {
        std::size_t nEnd = strTable.find('\n', nPos);
        if (nEnd == std::string_view::npos) nEnd = strTable.size();
        const std::string_view line = strTable.substr(nPos, nEnd - nPos);
        nPos = nEnd + 1;
        const std::size_t nTab = line.find('\t');
        if (nTab == std::string_view::npos || nTab + 1 >= line.size()) continue;
        const char chType = line[nTab + 1];
        if (chType < '0' || chType > '6') continue;
        CVolume vol;
        vol.strMountPoint = std::string(line.substr(0, nTab));
        vol.strRoot = vol.strMountPoint;
        vol.driveType = static_cast<CDriveType>(chType - '0');
        pTable->m_volumes.push_back(vol);
    }
    std::stable_sort(pTable->m_volumes.begin(), pTable->m_volumes.end(),
                     [](const CVolume& a, const CVolume& b) { return a.strMountPoint < b.strMountPoint; });
    for (const CVolume& vol : pTable->m_volumes) {
        pTable->m_mountPoints.push_back(vol.strMountPoint);
        const std::size_t n = vol.strMountPoint.size();
        if (pTable->m_lengths.size() <= n) pTable->m_lengths.resize(n + 1);
        pTable->m_lengths[n] = true;
    }
    return pTable;
}

CDriveType CVolumeTable::GetDriveType(std::string_view strRoot) const
{
    for (const CVolume& vol : m_volumes)
        if (vol.strMountPoint == strRoot) return vol.driveType;
    return CDriveType::noRootDir;
}

bool CVolumeTable::IsMountPointSlow(std::string_view strPath) const
{
    return std::binary_search(m_mountPoints.begin(), m_mountPoints.end(), std::string(strPath));
}

namespace {

// The system's drive type as the kit's: the numbers are the same; one the kit does not know (a
// later system's) is unknown.
CDriveType DriveTypeOf(UINT nSystemType)
{
    return nSystemType <= static_cast<UINT>(CDriveType::ramDisk) ? static_cast<CDriveType>(nSystemType)
                                                                 : CDriveType::unknown;
}

}  // namespace

std::shared_ptr<const CVolumeTable> BuildSystemVolumeTable()
{
    std::string strTable;
    for (char chDrive = 'A'; chDrive <= 'Z'; ++chDrive) {
        const wchar_t szRoot[] = {static_cast<wchar_t>(chDrive), L':', L'\\', L'\0'};
        const CDriveType type = DriveTypeOf(::GetDriveTypeW(szRoot));
        if (type == CDriveType::noRootDir) continue;
        strTable += chDrive;
        strTable += ":\\\t";
        strTable += static_cast<char>('0' + static_cast<int>(type));
        strTable += '\n';
    }
    return CVolumeTable::Build(strTable, {});
}

// A drive's mount points are reparse points, which a walk never enters.
bool IsMountPointNow(std::string_view)
{
    return false;
}
