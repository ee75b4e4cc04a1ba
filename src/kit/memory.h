// The allocator: large blocks of memory for bulk data (a long list's records and texts), allocated
// and freed as a whole and given back to the system when freed, and the C library allocator's
// settings for the program's threads.
#pragma once

#include <cstddef>

// The size from which a block is worth allocating in bulk; bulk blocks are multiples of it.
std::size_t GetBulkGranularity();

// nBytes of uninitialised memory, aligned for any object; raises std::bad_alloc.
void* AllocateBulk(std::size_t nBytes);
// Gives back a block from AllocateBulk, with the size it was allocated with.
void FreeBulk(void* p, std::size_t nBytes) noexcept;
// Gives the whole pages inside [p, p + nBytes), a part of one bulk block that the caller is done
// with, back to the system now; their bytes are lost, and the block is still freed whole with
// FreeBulk. A hint: does nothing where it cannot (the pages then go with the block).
void ReleaseBulkPages(void* p, std::size_t nBytes) noexcept;

// Has the heap grow in steps of at least nBytes (address space only, until used) rather than the
// allocator's small default, for a process whose one thread allocates much while another must
// not wait: every step changes the process's address space, and the other threads' own mappings
// and allocations wait for each change. Does nothing where the allocator has no such setting.
void SetHeapGrowthStep(std::size_t nBytes) noexcept;

// Bounds the memory arenas the C library's allocator keeps for threads: without a bound it
// gives each new thread an arena of its own, up to eight per processor, and each reserves
// 64 MiB of address space on Linux, so that a pool of a few dozen threads maps gigabytes for a
// few MiB of blocks. Called before a pool's threads are started; effective where fewer than
// nine arenas exist yet. Nothing where the allocator has no such arenas (Windows).
void BoundThreadArenas() noexcept;

// Whether PrefaultBulk does anything here.
bool CanPrefaultBulk();
// Makes the pages of [p, p + nBytes), inside one bulk block, resident and writable now, as a
// first write would (their bytes stay as they are); a hint: does nothing where it cannot. Used
// on a helper thread ahead of the writes, so that the cost of fresh memory overlaps them.
void PrefaultBulk(void* p, std::size_t nBytes) noexcept;
