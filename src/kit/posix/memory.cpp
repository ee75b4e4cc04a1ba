#include "kit/memory.h"

#include <sys/mman.h>

#include <new>

// Bulk blocks are mappings of their own, given back to the system as soon as they are freed.
// (Huge pages and mappings filled up front were tried: on a virtual machine, faulting them in
// cost more than it saved.)
std::size_t GetBulkGranularity() { return std::size_t{2} << 20; }

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's leak check looks for pointers in the heap only, not in mappings of
// the program's own: there bulk blocks are heap blocks.
void* AllocateBulk(std::size_t nBytes) { return ::operator new(nBytes); }
void FreeBulk(void* p, std::size_t) noexcept { ::operator delete(p); }
#else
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
