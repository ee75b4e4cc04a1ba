#include "search/find_bytes.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TV_FIND_BYTES_AVX2 1
#endif

namespace {

constexpr std::size_t npos = std::string_view::npos;

// How often a byte turns up in lowered folder paths, roughly (higher is more often): the
// separator, then letters by their frequency in names, digits and the usual name punctuation;
// upper-case ASCII is rare once lowered, and each byte of a multi-byte character is rare by
// itself. Only the order matters: it picks the two key bytes the vector filter tests.
int Commonness(unsigned char c)
{
    static constexpr std::string_view kLetters = "etaoinsrlcdhumpgfbywvkxjzq";  // commonest first
    if (c == '/') return 250;
    if (c >= 'a' && c <= 'z') return 200 - 4 * static_cast<int>(kLetters.find(static_cast<char>(c)));
    if (c >= '0' && c <= '9') return 120;
    if (c == '.' || c == '-' || c == '_') return 125;
    if (c == ' ') return 100;
    if (c >= 0x80 && c <= 0xBF) return 45;  // UTF-8 continuation bytes
    if (c >= 0xC2 && c <= 0xDF) return 40;  // leads of Latin, Greek, Cyrillic, ... letters
    if (c >= 0xE0 && c <= 0xEF) return 35;
    if (c >= 'A' && c <= 'Z') return 20;
    if (c < 0x80) return 30;
    return 10;
}

#ifdef TV_FIND_BYTES_AVX2

// Candidate starts are filtered 64 at a time on two bytes of the key (at nAt1 and nAt2); a start
// survives only when both are right, and survivors are compared in full. Reads stay inside the
// text: the vector loop stops while 64 + key length - 1 bytes remain, and the rest is scanned
// plainly.
__attribute__((target("avx2"))) std::size_t FindAvx2(const char* s, std::size_t n, const char* k,
                                                      std::size_t m, std::size_t nAt1,
                                                      std::size_t nAt2)
{
    const __m256i want1 = _mm256_set1_epi8(k[nAt1]);
    const __m256i want2 = _mm256_set1_epi8(k[nAt2]);
    std::size_t i = 0;
    while (i + 64 + m - 1 <= n) {
        const char* q = s + i;
#define TV_LOAD(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
        const __m256i lo = _mm256_and_si256(_mm256_cmpeq_epi8(want1, TV_LOAD(q + nAt1)),
                                            _mm256_cmpeq_epi8(want2, TV_LOAD(q + nAt2)));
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

bool HasAvx2()
{
    static const bool s_bAvx2 = __builtin_cpu_supports("avx2");
    return s_bAvx2;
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
#ifdef TV_FIND_BYTES_AVX2
    if (HasAvx2()) {
        // The rarest byte of the key, and the rarest other one (of a different value if the key
        // has one: two equal bytes filter less).
        const auto* k = reinterpret_cast<const unsigned char*>(key.data());
        std::size_t nAt1 = 0;
        for (std::size_t j = 1; j < key.size(); ++j)
            if (Commonness(k[j]) < Commonness(k[nAt1])) nAt1 = j;
        std::size_t nAt2 = nAt1 == 0 ? 1 : 0;
        for (std::size_t j = 0; j < key.size(); ++j) {
            if (j == nAt1) continue;
            const bool bDiffers = k[j] != k[nAt1], bBestDiffers = k[nAt2] != k[nAt1];
            if ((bDiffers && !bBestDiffers) ||
                (bDiffers == bBestDiffers && Commonness(k[j]) < Commonness(k[nAt2])))
                nAt2 = j;
        }
        return FindAvx2(text.data(), text.size(), key.data(), key.size(), nAt1, nAt2);
    }
#endif
    return FindBytesPortable(text, key);
}
