#include "search/index_slots.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <string>

#include "kit/parallel.h"
#include "search/term_scan.h"

namespace {

// Slots are first taken in small pieces, so that a search whose match is near the head pays
// next to nothing; pieces then double. Once kParallelFrom are taken, the rest is taken at once
// and searched on the search's threads (GetSearchThreadCount), in parts of kPart slots.
constexpr std::size_t kFirstPiece = 4096;
constexpr std::size_t kParallelFrom = 1 << 15;
constexpr std::size_t kPart = 1 << 14;

// Entries are laid out for the scan in batches that stay in a core's cache while they are
// searched: the first one small, so that a search resumed just after a match (the next match,
// or the one after a vanished entry) lays out little, then doubling up to kBatchBytes.
constexpr std::size_t kFirstBatchBytes = 1024;
constexpr std::size_t kBatchBytes = std::size_t{48} * 1024;

unsigned ThreadCount()
{
    return GetSearchThreadCount();
}

// The first match found in each part, and the lowest part that has one, so that parts after it
// are not searched.
class CPartResults {
public:
    explicit CPartResults(std::size_t nParts) : m_matches(nParts, CIndexSlots::npos), m_nBest(nParts) {}
    bool Wanted(std::size_t nPart) const { return nPart < m_nBest.load(std::memory_order_relaxed); }
    void Found(std::size_t nPart, std::size_t nSlot)
    {
        m_matches[nPart] = nSlot;
        std::size_t nBest = m_nBest.load(std::memory_order_relaxed);
        while (nPart < nBest && !m_nBest.compare_exchange_weak(nBest, nPart, std::memory_order_relaxed)) {}
    }
    // After the threads are joined.
    std::size_t First() const
    {
        const std::size_t nBest = m_nBest.load(std::memory_order_relaxed);
        return nBest < m_matches.size() ? m_matches[nBest] : CIndexSlots::npos;
    }

private:
    std::vector<std::size_t> m_matches;
    std::atomic<std::size_t> m_nBest;
};

}  // namespace

// One thread's buffers for laying entries out.
struct CIndexSlots::CScratch {
    std::string text;
    std::vector<CTextSpan> spans;
    std::vector<std::size_t> slots;
    std::vector<std::size_t> candidates;
};

void CIndexSlots::Sync(const CFolderList& list)
{
    if (m_bSynced && m_pList == &list && m_nVersion == list.GetVersion()) return;
    m_pList = &list;
    m_bSynced = true;
    m_nVersion = list.GetVersion();
    m_nSlots = list.GetEnd();
    m_nKnown = 0;
}

std::size_t CIndexSlots::ScanSlots(CTermScan& scan, CScratch& scratch, std::size_t nFirst, std::size_t nEnd) const
{
    std::size_t nBatch = kFirstBatchBytes;
    for (std::size_t nSlot = nFirst; nSlot < nEnd; nBatch = std::min(2 * nBatch, kBatchBytes)) {
        // A batch of live entries, raw, each followed by a NUL byte (no key found here holds one,
        // so no place found runs from one entry into the next).
        scratch.text.clear();
        scratch.spans.clear();
        scratch.slots.clear();
        for (; nSlot < nEnd && scratch.text.size() < nBatch; ++nSlot) {
            if (!m_pList->IsLive(nSlot)) continue;
            if (scan.MatchesEverything()) return nSlot;
            const std::string_view entry = m_pList->At(nSlot);
            scratch.spans.push_back({scratch.text.size(), entry.size()});
            scratch.slots.push_back(nSlot);
            scratch.text.append(entry);
            scratch.text.push_back('\0');
        }
        scratch.candidates.clear();
        scan.FindCandidates(scratch.text.data(), scratch.spans.data(), scratch.spans.size(), scratch.candidates);
        for (const std::size_t i : scratch.candidates) {
            const CTextSpan& span = scratch.spans[i];
            if (scan.Matches(std::string_view(scratch.text).substr(span.nText, static_cast<std::size_t>(span.nLength))))
                return scratch.slots[i];
        }
    }
    return npos;
}

std::size_t CIndexSlots::ScanKnown(std::string_view strTerm, std::size_t nFirst, std::size_t nEnd)
{
    // The first part on this thread: a match close ahead (the next of many) costs no helpers.
    const unsigned nThreads = ThreadCount();
    {
        CTermScan scan(strTerm);
        CScratch scratch;
        const std::size_t nNear = nEnd - nFirst < 3 * kPart || nThreads < 2 ? nEnd : nFirst + kPart;
        const std::size_t nHit = ScanSlots(scan, scratch, nFirst, nNear);
        if (nHit != npos || nNear == nEnd) return nHit;
        nFirst = nNear;
    }
    const std::size_t nParts = (nEnd - nFirst + kPart - 1) / kPart;
    CPartResults results(nParts);
    std::atomic<std::size_t> nNext{0};
    RunOnThreads(std::min<std::size_t>(nThreads, nParts), [&](unsigned) {
        CTermScan scan(strTerm);
        CScratch scratch;
        for (std::size_t i; (i = nNext.fetch_add(1, std::memory_order_relaxed)) < nParts && results.Wanted(i);) {
            const std::size_t nSlot =
                ScanSlots(scan, scratch, nFirst + i * kPart, std::min(nEnd, nFirst + (i + 1) * kPart));
            if (nSlot != npos) results.Found(i, nSlot);
        }
    });
    return results.First();
}

std::size_t CIndexSlots::FindFrom(std::string_view strTerm, std::size_t nSlot)
{
    if (!m_bSynced) return npos;
    if (strTerm.find('\0') != std::string_view::npos) return npos;
    for (;;) {
        const std::size_t nKnown = m_nKnown;
        if (nSlot < nKnown) {
            const std::size_t nHit = ScanKnown(strTerm, nSlot, nKnown);
            if (nHit != npos) return nHit;
        }
        nSlot = std::max(nSlot, nKnown);
        if (m_nKnown == m_nSlots) return npos;
        // The rest at once, shared out as it is searched, once a search has gone that far.
        m_nKnown = nKnown >= kParallelFrom ? m_nSlots : std::min(m_nSlots, nKnown + std::max(nKnown, kFirstPiece));
    }
}

void CIndexSlots::OnRemoved(std::size_t nSlot)
{
    // A removal changes the list's version by exactly one; any other change in between would
    // have made Sync start afresh.
    assert(m_bSynced && m_pList->GetVersion() == m_nVersion + 1 && !m_pList->IsLive(nSlot));
    (void)nSlot;
    m_nVersion = m_pList->GetVersion();
}
