#include "search/find_bytes.h"

#include <cstdint>
#include <cstring>

#include "search/filter_bytes.h"

#ifdef TV_SCAN_AVX2
#include <immintrin.h>
#endif

namespace {

constexpr std::size_t npos = std::string_view::npos;

#ifdef TV_SCAN_AVX2

// Candidate starts are filtered 64 at a time on two bytes of the key (at nAt1 and nAt2); a start
// survives only when both are right, and survivors are compared in full. Reads stay inside the
// text: the vector loop stops while 64 + key length - 1 bytes remain, and the rest is scanned
// plainly.
__attribute__((target("avx2"))) std::size_t FindAvx2(const char* s, std::size_t n, const char* k, std::size_t m,
                                                     std::size_t nAt1, std::size_t nAt2)
{
    const __m256i want1 = _mm256_set1_epi8(k[nAt1]);
    const __m256i want2 = _mm256_set1_epi8(k[nAt2]);
    std::size_t i = 0;
    while (i + 64 + m - 1 <= n) {
        const char* q = s + i;
#define TV_LOAD(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
        const __m256i lo =
            _mm256_and_si256(_mm256_cmpeq_epi8(want1, TV_LOAD(q + nAt1)), _mm256_cmpeq_epi8(want2, TV_LOAD(q + nAt2)));
        const __m256i hi = _mm256_and_si256(_mm256_cmpeq_epi8(want1, TV_LOAD(q + 32 + nAt1)),
                                            _mm256_cmpeq_epi8(want2, TV_LOAD(q + 32 + nAt2)));
#undef TV_LOAD
        std::uint64_t mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(lo)) |
                             static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32;
        while (mask != 0) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctzll(mask));
            if (std::memcmp(q + bit, k, m) == 0) return i + bit;
            mask &= mask - 1;
        }
        i += 64;
    }
    const std::size_t r = std::string_view(s + i, n - i).find(std::string_view(k, m));
    return r == npos ? npos : i + r;
}

#endif

}  // namespace

std::size_t FindBytesPortable(std::string_view text, std::string_view key)
{
    const void* p = memmem(text.data(), text.size(), key.data(), key.size());
    return p == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(p) - text.data());
}

std::size_t FindBytes(std::string_view text, std::string_view key)
{
    if (key.size() > text.size()) return npos;
    if (key.size() <= 1) {
        if (key.empty()) return 0;
        const void* p = std::memchr(text.data(), key[0], text.size());
        return p == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(p) - text.data());
    }
#ifdef TV_SCAN_AVX2
    if (HasAvx2()) {
        // The key has at least two bytes here, so the two filter places differ.
        const CFilterBytes f = PickFilterBytes(reinterpret_cast<const unsigned char*>(key.data()), key.size());
        return FindAvx2(text.data(), text.size(), key.data(), key.size(), f.nAt1, f.nAt2);
    }
#endif
    return FindBytesPortable(text, key);
}
