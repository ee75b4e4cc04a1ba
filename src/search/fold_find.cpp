/*
 * Searches raw bytes for a lowered ASCII needle in either case, and for a few multi-byte sequences
 * the needle asks for. FindFolded picks the route: where AVX2 is compiled in and present, two
 * needle bytes chosen by PickFilterBytes feed FindAvx2, otherwise FindFoldedPortable walks byte by
 * byte. Both routes accept a place only through MatchesAt and go through starts in rising order,
 * so they give the same first place. The vector filter may therefore let false candidates through,
 * but must never drop a true one.
 */
#include "search/fold_find.h"

#include <algorithm>
#include <cstdint>

#include "search/filter_bytes.h"

#ifdef TV_SCAN_AVX2
#include <immintrin.h>
#endif

namespace {

constexpr std::size_t npos = std::string_view::npos;

inline unsigned char Fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

inline bool IsLetter(unsigned char c)
{
    return c >= 'a' && c <= 'z';
}

// Whether a reported place begins at p.
inline bool MatchesAt(const unsigned char* s, std::size_t n, std::size_t p, const CFoldNeedle& needle)
{
    const auto* k = reinterpret_cast<const unsigned char*>(needle.strNeedle.data());
    const std::size_t m = needle.strNeedle.size();
    // Only the text is folded, so a capital in the needle would never match. The length test comes
    // first because it keeps every s[p + j] inside the text.
    if (p + m <= n && Fold(s[p]) == k[0]) {
        std::size_t j = 1;
        while (j < m && Fold(s[p + j]) == k[j]) ++j;
        if (j == m) return true;
    }
    if (needle.bSpecialI && p + 2 <= n && s[p] == 0xC4 && s[p + 1] == 0xB0) return true;
    if (needle.bSpecialK && p + 3 <= n && s[p] == 0xE2 && s[p + 1] == 0x84 && s[p + 2] == 0xAA) return true;
    if (needle.bSpecialWide && p + 3 <= n && s[p] == 0xFF && s[p + 1] == 0xFE && s[p + 2] == 0xFF) return true;
    return false;
}

#ifdef TV_SCAN_AVX2

// One needle byte compared against 32 loaded bytes: a letter in either case, anything else as it is.
struct CLane {
    __m256i want;
    __m256i fold;  // 0x20 for a letter (sets the case bit of the loaded byte), else 0
};

__attribute__((target("avx2"))) inline CLane MakeLane(unsigned char c)
{
    return {_mm256_set1_epi8(static_cast<char>(c)), _mm256_set1_epi8(IsLetter(c) ? 0x20 : 0)};
}

__attribute__((target("avx2"))) inline __m256i LaneEq(const CLane& lane, const unsigned char* p)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // For a needle 'k' (0x6B), 'K' is 0x4B and 0x4B | 0x20 gives 0x6B, and no other byte but 'k'
    // itself does. Other needle bytes need the zero: '_' (0x5F) would turn into 0x7F and never
    // match.
    return _mm256_cmpeq_epi8(_mm256_or_si256(v, lane.fold), lane.want);
}

// Candidate starts are filtered 32 at a time on two needle bytes (and on the first two bytes of
// the extra characters and the marker); survivors are checked in full. Reads stay inside the text: the vector
// loop stops while 32 + reach bytes remain, and the rest is checked plainly.
template <bool bSpecials>
__attribute__((target("avx2"))) std::size_t FindAvx2(const unsigned char* s, std::size_t n, std::size_t i,
                                                     const CFoldNeedle& needle, std::size_t nAt1, std::size_t nAt2)
{
    const auto* k = reinterpret_cast<const unsigned char*>(needle.strNeedle.data());
    const CLane lane1 = MakeLane(k[nAt1]);
    const CLane lane2 = MakeLane(k[nAt2]);
    // A sequence not asked for gets first byte 0x00. A text holding 00 B0 then still passes the
    // filter, but MatchesAt checks the flag and turns it down.
    const __m256i i0 = _mm256_set1_epi8(static_cast<char>(needle.bSpecialI ? 0xC4 : 0x00));
    const __m256i i1 = _mm256_set1_epi8(static_cast<char>(0xB0));
    const __m256i k0 = _mm256_set1_epi8(static_cast<char>(needle.bSpecialK ? 0xE2 : 0x00));
    const __m256i k1 = _mm256_set1_epi8(static_cast<char>(0x84));
    const __m256i w0 = _mm256_set1_epi8(static_cast<char>(needle.bSpecialWide ? 0xFF : 0x00));
    const __m256i w1 = _mm256_set1_epi8(static_cast<char>(0xFE));
    // The furthest offset a load starts at. With filter bytes at 0 and 5 it is 5, so a round needs
    // 37 bytes from i. A longer needle may still run past the end from a late start, which the
    // length test in MatchesAt catches.
    const std::size_t nReach = std::max<std::size_t>(std::max(nAt1, nAt2), bSpecials ? 1 : 0);
    while (i + 32 + nReach <= n) {
        const unsigned char* q = s + i;
        __m256i hits = _mm256_and_si256(LaneEq(lane1, q + nAt1), LaneEq(lane2, q + nAt2));
        if constexpr (bSpecials) {
            const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
            const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1));
            const __m256i both =
                _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(v0, i0), _mm256_cmpeq_epi8(v1, i1)),
                                                _mm256_and_si256(_mm256_cmpeq_epi8(v0, k0), _mm256_cmpeq_epi8(v1, k1))),
                                _mm256_and_si256(_mm256_cmpeq_epi8(v0, w0), _mm256_cmpeq_epi8(v1, w1)));
            hits = _mm256_or_si256(hits, both);
        }
        // Bit j stands for start i + j, so taking the lowest set bit first yields the earliest
        // place.
        auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
        while (mask != 0) {
            const std::size_t p = i + static_cast<unsigned>(__builtin_ctz(mask));
            if (MatchesAt(s, n, p, needle)) return p;
            mask &= mask - 1;
        }
        i += 32;
    }
    for (; i < n; ++i)
        if (MatchesAt(s, n, i, needle)) return i;
    return npos;
}

#endif

}  // namespace

CFoldNeedle MakeFoldNeedle(std::string_view strLoweredAscii)
{
    CFoldNeedle needle;
    needle.strNeedle = strLoweredAscii;
    // The place reported is where the character begins, not where the needle would: for "bin", the
    // text "B", C4 B0, "N" is reported at 1, not 0.
    needle.bSpecialI = strLoweredAscii.find('i') != std::string_view::npos;
    needle.bSpecialK = strLoweredAscii.find('k') != std::string_view::npos;
    return needle;
}

std::size_t FindFoldedPortable(std::string_view text, std::size_t nFrom, const CFoldNeedle& needle)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t p = nFrom; p < text.size(); ++p)
        if (MatchesAt(s, text.size(), p, needle)) return p;
    return npos;
}

std::size_t FindFolded(std::string_view text, std::size_t nFrom, const CFoldNeedle& needle)
{
#ifdef TV_SCAN_AVX2
    if (HasAvx2() && !needle.strNeedle.empty()) {
        const CFilterBytes f =
            PickFilterBytes(reinterpret_cast<const unsigned char*>(needle.strNeedle.data()), needle.strNeedle.size());
        const auto* s = reinterpret_cast<const unsigned char*>(text.data());
        // Chosen once per call, so a needle without extras skips their loads and compares in every
        // round.
        if (needle.bSpecialI || needle.bSpecialK || needle.bSpecialWide)
            return FindAvx2<true>(s, text.size(), nFrom, needle, f.nAt1, f.nAt2);
        return FindAvx2<false>(s, text.size(), nFrom, needle, f.nAt1, f.nAt2);
    }
#endif
    return FindFoldedPortable(text, nFrom, needle);
}
