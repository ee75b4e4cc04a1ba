// C library functions that the GNU C library has and MinGW-w64's lacks, for every file of the
// Windows build (the kit's CMake file includes this header ahead of each source).
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The first occurrence of the needle's bytes in the haystack's, NULL when there is none; an
// empty needle is found at the haystack's start.
void* memmem(const void* pHaystack, size_t nHaystack, const void* pNeedle, size_t nNeedle);

#ifdef __cplusplus
}
#endif
