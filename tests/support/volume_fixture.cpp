/*
 * Builds the volume table from a mount text and probe stored by a test, or from the system when
 * none is stored; both setters change the store first and then have the table read again.
 */
#include "support/volume_fixture.h"

#include <mutex>
#include <optional>
#include <utility>

namespace {

struct CFixture {
    std::string strMountInfo;
    CRemovableProbe isRemovable;
};

std::mutex g_mutex;
std::optional<CFixture> g_fixture;  // guarded by g_mutex

}  // namespace

std::shared_ptr<const CVolumeTable> BuildVolumeTable()
{
    std::optional<CFixture> fixture;
    {
        std::lock_guard lock(g_mutex);
        fixture = g_fixture;
    }
    return fixture ? CVolumeTable::Build(fixture->strMountInfo, fixture->isRemovable) : BuildSystemVolumeTable();
}

void SetVolumeTableForTesting(std::string strMountInfo, CRemovableProbe isRemovable)
{
    {
        std::lock_guard lock(g_mutex);
        g_fixture = CFixture{std::move(strMountInfo), std::move(isRemovable)};
    }
    // Called after the lock is released: the read comes back to BuildVolumeTable, which locks
    // g_mutex, and a std::mutex cannot be locked twice by one thread.
    ReadVolumeTable();
}

void ResetVolumeTableForTesting()
{
    {
        std::lock_guard lock(g_mutex);
        g_fixture.reset();
    }
    ReadVolumeTable();
}
