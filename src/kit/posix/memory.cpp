#include "kit/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include <new>

void SetHeapGrowthStep(std::size_t nBytes) noexcept
{
#ifdef M_TOP_PAD
    ::mallopt(M_TOP_PAD, static_cast<int>(std::min<std::size_t>(nBytes, INT_MAX)));
#else
    (void)nBytes;
#endif
}

namespace {

// The allocator's arenas, its main one included: each reserves 64 MiB of address space, about
// what the whole index of a walk of a million folders holds. The pools' threads allocate little
// and seldom (a listing's names, into buffers that are reused), but the walk and the threads that
// build the store's term index allocate all the time: with one arena for all of them a reload of
// /usr took a third longer, with two about a tenth (a few milliseconds), with three about as long
// as with the allocator's default, which left a reload of a million folders too little room under
// four times its store's size.
constexpr int kArenas = 2;

}  // namespace

void BoundThreadArenas() noexcept
{
    ::mallopt(M_ARENA_MAX, kArenas);
}

// Bulk blocks are mappings of their own, given back to the system as soon as they are freed.
// (Huge pages and mappings filled up front were tried: on a virtual machine, faulting them in
// cost more than it saved.)
std::size_t GetBulkGranularity()
{
    return std::size_t{2} << 20;
}

#if defined(__SANITIZE_ADDRESS__)
bool CanPrefaultBulk()
{
    return false;
}
void PrefaultBulk(void*, std::size_t) noexcept {}
// The address sanitizer's leak check looks for pointers in the heap only, not in mappings of
// the program's own: there bulk blocks are heap blocks.
void* AllocateBulk(std::size_t nBytes)
{
    return ::operator new(nBytes);
}
void FreeBulk(void* p, std::size_t) noexcept
{
    ::operator delete(p);
}
void ReleaseBulkPages(void*, std::size_t) noexcept {}
#else
bool CanPrefaultBulk()
{
    return true;
}

namespace {

// madvise over the whole pages inside [p, p + nBytes).
void AdviseWholePages(void* p, std::size_t nBytes, int nAdvice) noexcept
{
    const std::uintptr_t nPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t nBegin = (reinterpret_cast<std::uintptr_t>(p) + nPage - 1) / nPage * nPage;
    const std::uintptr_t nEnd = (reinterpret_cast<std::uintptr_t>(p) + nBytes) / nPage * nPage;
    // The page-aligned ends are integers; the pointer made of one is inside the allocation at p,
    // and madvise only reads the address.
    if (nEnd > nBegin)
        ::madvise(reinterpret_cast<void*>(nBegin), nEnd - nBegin, nAdvice);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

void PrefaultBulk(void* p, std::size_t nBytes) noexcept
{
#ifdef MADV_POPULATE_WRITE
    AdviseWholePages(p, nBytes, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)nBytes;
#endif
}

// Bulk blocks are private anonymous mappings: pages given back read as zeros if touched again.
void ReleaseBulkPages(void* p, std::size_t nBytes) noexcept
{
    AdviseWholePages(p, nBytes, MADV_DONTNEED);
}

void* AllocateBulk(std::size_t nBytes)
{
    void* p = ::mmap(nullptr, nBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

void FreeBulk(void* p, std::size_t nBytes) noexcept
{
    if (p != nullptr) ::munmap(p, nBytes);
}
#endif
