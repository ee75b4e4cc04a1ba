/*
 * Answers whether a text is among a folder list's entries, fastest when the texts come in the
 * list's own order. Contains first tries the entry after its last hit, then a bit filter that
 * turns absent texts away, and last the hash table, which decides. Each hit moves that position,
 * so a lookup changes the set.
 */
#include "index/entry_set.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#include "index/folder_list.h"

namespace {

constexpr std::size_t kFilterBitsPerEntry = 16;
constexpr std::size_t kMinFilterBits = std::size_t{1} << 16;
constexpr std::size_t kMaxFilterBits = std::size_t{1} << 30;  // 128 MiB: 67 million entries

std::uint64_t Load64(const char* p)
{
    std::uint64_t n;
    std::memcpy(&n, p, sizeof n);
    return n;
}

}  // namespace

CEntrySet::CEntrySet(const CFolderList& list)
{
    const std::size_t nCount = list.GetCount();
    if (nCount == 0) return;
    m_entries.reserve(nCount);
    // A power of two, so that a mask can pick the word: 100,000 entries ask for 1,600,000 bits and
    // get 2,097,152, or 32,768 words.
    const std::size_t nFilterBits =
        std::clamp(std::bit_ceil(nCount * kFilterBitsPerEntry), kMinFilterBits, kMaxFilterBits);
    m_filter.assign(nFilterBits / 64, 0);
    m_nFilterMask = nFilterBits / 64 - 1;
    // At least half the slots stay empty, which is what ends the probe in Slot; 3 entries get 8
    // slots.
    m_table.assign(std::bit_ceil(2 * nCount), CSlot{});
    for (const std::string_view text : list) {
        const std::uint64_t nMix = Mix(text);
        m_filter[FilterWord(nMix)] |= FilterBits(nMix);
        const std::size_t nHash = std::hash<std::string_view>{}(text);
        const std::size_t nSlot = Slot(text, nHash);
        if (m_table[nSlot].nEntry != 0) continue;  // a repeat
        m_entries.push_back(text);
        m_table[nSlot] = {static_cast<std::uint32_t>(m_entries.size()), Tag(nHash)};
    }
}

bool CEntrySet::Contains(std::string_view text)
{
    if (m_nNext < m_entries.size() && m_entries[m_nNext] == text) {
        ++m_nNext;
        return true;
    }
    // An empty list left no filter or table to index, so this test comes first.
    if (m_entries.empty() || !MayContain(Mix(text))) return false;
    const std::uint32_t nFound = m_table[Slot(text, std::hash<std::string_view>{}(text))].nEntry;
    if (nFound == 0) return false;
    // Slots number entries from 1, with 0 for a free slot, so this number is already the following
    // entry's index.
    m_nNext = nFound;
    return true;
}

// Reads at most the text's length, 8 bytes from its middle and its last 16 bytes, which are still
// in the cache when a load has just copied the text.
std::uint64_t CEntrySet::Mix(std::string_view text)
{
    const std::size_t n = text.size();
    std::uint64_t nA = 0, nB = 0, nC = 0;
    if (n >= 16) {
        nA = Load64(text.data() + n - 16);
        nB = Load64(text.data() + n - 8);
        // At 16 bytes this starts at offset 0, so it never reaches before the text.
        nC = Load64(text.data() + n / 2 - 8);
    } else if (n >= 8) {
        nA = Load64(text.data());
        nB = Load64(text.data() + n - 8);
    } else if (n > 0) {
        std::memcpy(&nA, text.data(), n);
    }
    std::uint64_t h = (n + 0x9E3779B97F4A7C15u) ^ nA;
    h *= 0xBF58476D1CE4E5B9u;
    h ^= (h >> 31) ^ nB;
    h *= 0x94D049BB133111EBu;
    h ^= (h >> 29) ^ nC;
    h *= 0xBF58476D1CE4E5B9u;
    return h ^ (h >> 32);
}

bool CEntrySet::MayContain(std::uint64_t nMix) const
{
    const std::uint64_t nBits = FilterBits(nMix);
    return (m_filter[FilterWord(nMix)] & nBits) == nBits;
}

std::size_t CEntrySet::Slot(std::string_view text, std::size_t nHash) const
{
    const std::size_t nMask = m_table.size() - 1;
    const std::uint32_t nTag = Tag(nHash);
    for (std::size_t nSlot = nHash & nMask;; nSlot = (nSlot + 1) & nMask) {
        const CSlot& slot = m_table[nSlot];
        // The tag spares most text comparisons, but only equal text is a match.
        if (slot.nEntry == 0 || (slot.nTag == nTag && m_entries[slot.nEntry - 1] == text)) return nSlot;
    }
}
