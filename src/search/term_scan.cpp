/*
 * Lowers a search term into a key once, picks from the key's bytes one way of searching, and then
 * answers in two steps: a cheap pass over raw bytes names candidate entries, and a full comparison
 * of lowered text settles them. The mode set at construction steers the later calls. Candidate
 * search and comparison write scratch members kept between calls, so one object must not serve two
 * threads at once.
 */
#include "search/term_scan.h"

#include <algorithm>

#include "kit/lower.h"
#include "search/find_bytes.h"
#include "search/lower_spellings.h"

CTermScan::CTermScan(std::string_view strTerm) : m_strKey(ToLower(strTerm))
{
    if (m_strKey.find('\0') != std::string::npos) {
        m_mode = CMode::none;
        return;
    }
    if (m_strKey.empty()) {
        m_mode = CMode::all;
        return;
    }
    // The longest run of ASCII bytes of the key.
    std::size_t nBest = 0, nBestLength = 0;
    for (std::size_t i = 0; i < m_strKey.size();) {
        if (static_cast<unsigned char>(m_strKey[i]) >= 0x80) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < m_strKey.size() && static_cast<unsigned char>(m_strKey[j]) < 0x80) ++j;
        // Strictly longer, so the first of equal runs stays: with three ASCII bytes, a two-byte
        // character and three more ASCII bytes, the run at 0 wins over the one at 5.
        if (j - i > nBestLength) {
            nBest = i;
            nBestLength = j - i;
        }
        i = j;
    }
    if (nBestLength == 0) {
        m_spellings = GetRawSpellings(m_strKey);
        m_mode = m_spellings.empty() ? CMode::nonAscii : CMode::spellings;
    } else {
        m_mode = CMode::needle;
        m_needle = MakeFoldNeedle(std::string_view(m_strKey).substr(nBest, nBestLength));
        m_traceNeedle = m_needle;
        m_traceNeedle.bSpecialWide = true;
    }
}

// Needs h at or after the start of span nCursor, or the subtraction below would step before the
// first span; callers keep this by searching upwards from the first text. With spans at 0 (5
// bytes) and 8 (4 bytes), place 6 marks nothing and returns 7, while place 9 marks entry 1 and
// returns 12.
std::size_t CTermScan::MarkPlace(const CTextSpan* pSpans, std::size_t nSpans, std::size_t h, std::size_t& nCursor,
                                 std::vector<std::size_t>& candidates)
{
    // The entry whose text starts last at or before the place.
    const CTextSpan* it = std::upper_bound(pSpans + nCursor, pSpans + nSpans, h,
                                           [](std::size_t at, const CTextSpan& s) { return at < s.nText; });
    const std::size_t e = static_cast<std::size_t>(it - pSpans) - 1;
    nCursor = e;
    const std::size_t nEnd = pSpans[e].nText + static_cast<std::size_t>(pSpans[e].nLength);
    if (h >= nEnd) return h + 1;  // between two texts
    candidates.push_back(e);
    return nEnd;
}

void CTermScan::FindCandidates(const char* pBuf, const CTextSpan* pSpans, std::size_t nSpans,
                               std::vector<std::size_t>& candidates)
{
    if (nSpans == 0) return;
    const std::size_t nFrom = pSpans[0].nText;
    const std::size_t nTo = pSpans[nSpans - 1].nText + static_cast<std::size_t>(pSpans[nSpans - 1].nLength);
    // Starts at pBuf, not at the first text, so that places found in it compare directly with the
    // spans' offsets.
    const std::string_view region(pBuf, nTo);
    switch (m_mode) {
    case CMode::none:
    case CMode::all: return;
    case CMode::needle: {
        std::size_t nCursor = 0;
        for (std::size_t h = FindFolded(region, nFrom, m_needle); h != std::string_view::npos;) {
            const std::size_t nNext = MarkPlace(pSpans, nSpans, h, nCursor, candidates);
            h = nNext < nTo ? FindFolded(region, nNext, m_needle) : std::string_view::npos;
        }
        return;
    }
    case CMode::spellings: {
        // The next place of each spelling, each looked for again only once passed.
        std::vector<std::size_t>& next = m_next;
        next.assign(m_spellings.size(), 0);
        auto find = [&](std::size_t i, std::size_t at) {
            const std::size_t n = at < nTo ? FindBytes(region.substr(at), m_spellings[i]) : std::string_view::npos;
            next[i] = n == std::string_view::npos ? std::string_view::npos : at + n;
        };
        for (std::size_t i = 0; i < m_spellings.size(); ++i) find(i, nFrom);
        std::size_t nCursor = 0;
        for (;;) {
            // Taking the smallest place keeps the places ascending, as MarkPlace's cursor and the
            // order of candidates require. The list is never empty in this mode.
            const std::size_t h = *std::min_element(next.begin(), next.end());
            if (h == std::string_view::npos) break;
            const std::size_t nNext = MarkPlace(pSpans, nSpans, h, nCursor, candidates);
            // nNext lies beyond h, so at least the spelling just found moves on and the loop ends.
            for (std::size_t i = 0; i < next.size(); ++i)
                if (next[i] < nNext) find(i, nNext);
        }
        return;
    }
    case CMode::nonAscii:
        for (std::size_t i = 0; i < nSpans; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(pBuf + pSpans[i].nText);
            if (std::any_of(p, p + pSpans[i].nLength, [](unsigned char c) { return c >= 0x80; }))
                candidates.push_back(i);
        }
        return;
    }
}

bool CTermScan::MayHoldKey(std::string_view bytes)
{
    switch (m_mode) {
    case CMode::needle: return FindFolded(bytes, 0, m_traceNeedle) != std::string_view::npos;
    case CMode::spellings:
        return FindBytes(bytes, std::string_view("\xff\xfe\xff", 3)) != std::string_view::npos ||
               std::any_of(m_spellings.begin(), m_spellings.end(),
                           [&](const std::string& s) { return FindBytes(bytes, s) != std::string_view::npos; });
    // True for the empty key and for the non-ASCII mode, false for a key with a NUL.
    default: return m_mode != CMode::none;
    }
}

bool CTermScan::Matches(std::string_view strEntry)
{
    if (m_mode == CMode::none) return false;
    // AppendLower adds to what is there, so the previous entry's text must go first.
    m_strLowered.clear();
    AppendLower(strEntry, m_strLowered);
    return FindBytes(m_strLowered, m_strKey) != std::string_view::npos;
}
