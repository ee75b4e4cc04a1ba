/*
 * Searches through string_view, whose lengths are explicit, so zero bytes in either block are
 * compared like any others.
 */
#include "kit/win32/libc_extras.h"

#include <string_view>

extern "C" void* memmem(const void* pHaystack, size_t nHaystack, const void* pNeedle, size_t nNeedle)
{
    const std::string_view haystack(static_cast<const char*>(pHaystack), nHaystack);
    const std::size_t n = haystack.find(std::string_view(static_cast<const char*>(pNeedle), nNeedle));
    return n == std::string_view::npos ? nullptr : const_cast<char*>(haystack.data() + n);
}
