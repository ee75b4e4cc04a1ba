#include "search/lower_spellings.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "kit/unicode.h"

namespace {

using UChar32 = std::int32_t;

std::string Encode(UChar32 c)
{
    std::string out;
    AppendUtf8(c, out);
    return out;
}

// Every character that is not its own lower case, with the one it lowers to, ordered by the
// latter; made when first needed (by whichever thread asks first), read-only after that, for
// any thread.
const std::vector<std::pair<UChar32, UChar32>>& LoweringPairs()
{
    static const std::vector<std::pair<UChar32, UChar32>> s_pairs = [] {
        std::vector<std::pair<UChar32, UChar32>> pairs = ListLoweredChars();
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }();
    return s_pairs;
}

std::vector<UChar32> LowerPreimages(UChar32 c)
{
    std::vector<UChar32> out;
    if (LowerChar(c) == c) out.push_back(c);
    const auto& pairs = LoweringPairs();
    for (auto it = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(c, UChar32{-1}));
         it != pairs.end() && it->first == c; ++it)
        out.push_back(it->second);
    return out;
}

}  // namespace

std::vector<std::string> GetRawSpellings(std::string_view strLowered)
{
    const auto* p = reinterpret_cast<const unsigned char*>(strLowered.data());
    const std::size_t n = strLowered.size();
    std::vector<UChar32> chars;
    for (std::size_t i = 0; i < n;) {
        const UChar32 c = DecodeUtf8(p, i, n);
        if (c < 0) return {};
        bool bSeen = false;
        for (UChar32 seen : chars) bSeen = bSeen || seen == c;
        if (!bSeen) chars.push_back(c);
    }
    if (chars.empty()) return {};
    // The character with the fewest spellings (one for a character without case).
    std::vector<UChar32> best;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        std::vector<UChar32> pre = LowerPreimages(chars[i]);
        if (i == 0 || pre.size() < best.size()) best = std::move(pre);
    }
    std::vector<std::string> out;
    out.reserve(best.size());
    for (UChar32 r : best) out.push_back(Encode(r));
    return out;
}
