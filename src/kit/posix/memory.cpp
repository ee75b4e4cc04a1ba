#include "kit/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's leak check looks for pointers in the heap only, not in mappings of
// the program's own: there bulk blocks are heap blocks.
std::size_t GetBulkGranularity() { return kHugePage; }
void* AllocateBulk(std::size_t nBytes) { return ::operator new(nBytes); }
void FreeBulk(void* p, std::size_t) noexcept { ::operator delete(p); }
#else
std::size_t GetBulkGranularity() { return kHugePage; }

void* AllocateBulk(std::size_t nBytes)
{
    // Mapped with a huge page's slack and trimmed, so that the block starts on a huge page.
    const std::size_t nMapped = nBytes + kHugePage;
    void* p = ::mmap(nullptr, nMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto nAt = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t nAligned = (nAt + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    const std::size_t nBefore = nAligned - nAt;
    if (nBefore > 0) ::munmap(p, nBefore);
    const std::size_t nAfter = nMapped - nBefore - nBytes;
    if (nAfter > 0) ::munmap(reinterpret_cast<void*>(nAligned + nBytes), nAfter);
    // A hint only: without huge pages the block works the same.
    ::madvise(reinterpret_cast<void*>(nAligned), nBytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(nAligned);
}

void FreeBulk(void* p, std::size_t nBytes) noexcept
{
    if (p != nullptr) ::munmap(p, nBytes);
}
#endif
