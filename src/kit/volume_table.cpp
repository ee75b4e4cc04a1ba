// The current volume table, the same on every platform; each platform reads and classifies its
// own volumes (BuildSystemVolumeTable).
#include <mutex>
#include <utility>

#include "kit/volumes.h"

namespace {

// The table the last ReadVolumeTable made current, for the walks that follow it. Owned by this
// file; set by whoever collects the drives (the scan worker's thread, tarnvale-find's main
// thread) and read by every walk's thread and its listing threads, all under the mutex; the
// tables themselves are never changed once built, so a reader keeps its own shared reference.
struct CCurrentTable {
    std::mutex mutex;
    std::shared_ptr<const CVolumeTable> pTable;  // guarded by mutex; empty until first read
};
CCurrentTable g_current;

void Install(std::shared_ptr<const CVolumeTable> pTable)
{
    std::lock_guard lock(g_current.mutex);
    g_current.pTable = std::move(pTable);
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
        std::lock_guard lock(g_current.mutex);
        if (g_current.pTable) return g_current.pTable;
    }
    ReadVolumeTable();
    return GetVolumeTable();
}
