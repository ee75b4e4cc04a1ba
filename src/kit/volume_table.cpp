// The current volume table, the same on every platform; each platform reads and classifies its
// own volumes (BuildSystemVolumeTable).
#include <mutex>
#include <utility>

#include "kit/volumes.h"

namespace {

std::mutex g_mutex;
std::shared_ptr<const CVolumeTable> g_pCurrent;  // guarded by g_mutex

void Install(std::shared_ptr<const CVolumeTable> pTable)
{
    std::lock_guard lock(g_mutex);
    g_pCurrent = std::move(pTable);
}

}  // namespace

std::shared_ptr<const CVolumeTable> ReadVolumeTable()
{
    std::shared_ptr<const CVolumeTable> pTable = BuildVolumeTable();
    Install(pTable);
    return pTable;
}

std::shared_ptr<const CVolumeTable> GetVolumeTable()
{
    {
        std::lock_guard lock(g_mutex);
        if (g_pCurrent) return g_pCurrent;
    }
    ReadVolumeTable();
    return GetVolumeTable();
}
