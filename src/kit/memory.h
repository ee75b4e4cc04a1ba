// Large blocks of memory for bulk data (a long list's nodes and texts): allocated and freed as
// a whole, on Linux in huge pages where the system offers them, so that filling millions of
// entries costs few page faults and freeing them is quick.
#pragma once

#include <cstddef>

// The size the platform likes bulk blocks to be a multiple of (a huge page on Linux).
std::size_t GetBulkGranularity();

// nBytes of uninitialised memory, aligned for any object; raises std::bad_alloc.
void* AllocateBulk(std::size_t nBytes);
// Gives back a block from AllocateBulk, with the size it was allocated with.
void FreeBulk(void* p, std::size_t nBytes) noexcept;
