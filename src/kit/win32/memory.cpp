#include "kit/memory.h"

#include <new>

std::size_t GetBulkGranularity()
{
    return std::size_t{64} << 10;
}

void* AllocateBulk(std::size_t nBytes)
{
    return ::operator new(nBytes);
}

void FreeBulk(void* p, std::size_t) noexcept
{
    ::operator delete(p);
}
// Bulk blocks are heap blocks here: their pages go with the block.
void ReleaseBulkPages(void*, std::size_t) noexcept {}

// The process heap has no such setting.
void SetHeapGrowthStep(std::size_t) noexcept {}
void BoundThreadArenas() noexcept {}

// Heap blocks: nothing to make resident ahead.
bool CanPrefaultBulk()
{
    return false;
}
void PrefaultBulk(void*, std::size_t) noexcept {}
