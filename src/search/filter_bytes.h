// What the two vectorised scans (search/find_bytes.h, search/fold_find.h) share: the processor
// test, and the choice of the two key bytes that their vector filter tests.
#pragma once

#include <cstddef>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#define TV_SCAN_AVX2 1
#endif

#ifdef TV_SCAN_AVX2
// Whether the processor runs AVX2; asked once, a fact of the machine, for any thread.
inline bool HasAvx2()
{
    static const bool s_bAvx2 = __builtin_cpu_supports("avx2");
    return s_bAvx2;
}
#endif

// How often a byte turns up in lowered folder paths, roughly (higher is more often): the
// separator, then letters by their frequency in names, digits and the usual name punctuation;
// upper-case ASCII is rare once lowered, and each byte of a multi-byte character is rare by
// itself. Only the order matters.
inline int ByteCommonness(unsigned char c)
{
    constexpr std::string_view kLetters = "etaoinsrlcdhumpgfbywvkxjzq";  // commonest first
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

// The two places of a key (m >= 1 bytes) whose bytes a filter tests: the rarest byte, and the
// rarest other one, of a different value if the key has one (two equal bytes filter less). With
// one byte, both places are 0.
struct CFilterBytes {
    std::size_t nAt1 = 0;
    std::size_t nAt2 = 0;
};

inline CFilterBytes PickFilterBytes(const unsigned char* k, std::size_t m)
{
    CFilterBytes f;
    for (std::size_t j = 1; j < m; ++j)
        if (ByteCommonness(k[j]) < ByteCommonness(k[f.nAt1])) f.nAt1 = j;
    f.nAt2 = f.nAt1;
    for (std::size_t j = 0; j < m; ++j) {
        if (j == f.nAt1) continue;
        if (f.nAt2 == f.nAt1) {
            f.nAt2 = j;
            continue;
        }
        const bool bDiffers = k[j] != k[f.nAt1], bBestDiffers = k[f.nAt2] != k[f.nAt1];
        if ((bDiffers && !bBestDiffers) ||
            (bDiffers == bBestDiffers && ByteCommonness(k[j]) < ByteCommonness(k[f.nAt2])))
            f.nAt2 = j;
    }
    return f;
}
