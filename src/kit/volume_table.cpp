// The current volume table, each thread's view of it, and the test seam's table in place of the
// system's: the same on every platform; each platform reads and classifies its own volumes
// (BuildSystemVolumeTable).
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "kit/volumes.h"

namespace {

struct CTestTable {
    std::string strMountInfo;
    CRemovableProbe isRemovable;
};

std::mutex g_mutex;
std::shared_ptr<const CVolumeTable> g_pCurrent;     // guarded by g_mutex
std::optional<CTestTable> g_testTable;              // guarded by g_mutex
std::atomic<std::uint64_t> g_nGeneration{0};        // grows whenever g_pCurrent changes

void Install(std::shared_ptr<const CVolumeTable> pTable)
{
    std::lock_guard lock(g_mutex);
    g_pCurrent = std::move(pTable);
    g_nGeneration.fetch_add(1, std::memory_order_release);
}

}  // namespace

std::shared_ptr<const CVolumeTable> ReadVolumeTable()
{
    std::optional<CTestTable> testTable;
    {
        std::lock_guard lock(g_mutex);
        testTable = g_testTable;
    }
    std::shared_ptr<const CVolumeTable> pTable =
        testTable ? CVolumeTable::Build(testTable->strMountInfo, testTable->isRemovable) : BuildSystemVolumeTable();
    Install(pTable);
    return pTable;
}

namespace {

std::shared_ptr<const CVolumeTable> CurrentTable(std::uint64_t* pGeneration)
{
    {
        std::lock_guard lock(g_mutex);
        if (g_pCurrent) {
            if (pGeneration) *pGeneration = g_nGeneration.load(std::memory_order_relaxed);
            return g_pCurrent;
        }
    }
    ReadVolumeTable();
    return CurrentTable(pGeneration);
}

}  // namespace

std::shared_ptr<const CVolumeTable> GetVolumeTable() { return CurrentTable(nullptr); }

const CVolumeTable& GetThreadVolumeTable()
{
    thread_local std::shared_ptr<const CVolumeTable> t_pTable;
    thread_local std::uint64_t t_nGeneration = 0;
    if (!t_pTable || g_nGeneration.load(std::memory_order_acquire) != t_nGeneration)
        t_pTable = CurrentTable(&t_nGeneration);
    return *t_pTable;
}

UINT GetDriveType(LPCTSTR pszRoot)
{
    return GetVolumeTable()->GetDriveType(pszRoot ? pszRoot : "");
}

void SetVolumeTableForTesting(std::string strMountInfo, CRemovableProbe isRemovable)
{
    {
        std::lock_guard lock(g_mutex);
        g_testTable = CTestTable{std::move(strMountInfo), std::move(isRemovable)};
    }
    ReadVolumeTable();
}

void ResetVolumeTableForTesting()
{
    {
        std::lock_guard lock(g_mutex);
        g_testTable.reset();
    }
    ReadVolumeTable();
}
