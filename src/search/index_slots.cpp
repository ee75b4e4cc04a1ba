#include "search/index_slots.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <memory>
#include <string>

#include "kit/parallel.h"
#include "search/term_scan.h"

namespace {

// Positions are first noted in small pieces, so that a search whose match is near the head
// pays next to nothing; pieces then double. Once kParallelFrom are noted, the rest is noted at
// once and searched on the search's threads (GetSearchThreadCount), in parts of kPart slots; a
// search over that many noted slots is shared out likewise.
constexpr std::size_t kFirstPiece = 4096;
constexpr std::size_t kParallelFrom = 1 << 15;
constexpr std::size_t kPart = 1 << 14;

// Entries are laid out for the scan in batches that stay in a core's cache while they are
// searched: the first one small, so that a search resumed just after a match (the next match,
// or the one after a vanished entry) lays out little, then doubling up to kBatchBytes.
constexpr std::size_t kFirstBatchBytes = 1024;
constexpr std::size_t kBatchBytes = 48 * 1024;

unsigned ThreadCount() { return GetSearchThreadCount(); }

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
        while (nPart < nBest && !m_nBest.compare_exchange_weak(nBest, nPart, std::memory_order_relaxed)) {
        }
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

void CIndexSlots::Sync(const CStringList& list)
{
    if (m_bSynced && m_pList == &list && m_nVersion == list.GetVersion()) return;
    m_pList = &list;
    m_bSynced = true;
    m_nVersion = list.GetVersion();
    m_bSlotOrder = list.IsInSlotOrder();
    m_nSlots = m_bSlotOrder ? list.GetSlotCount() : 0;
    m_nKnown = 0;
    std::vector<POSITION>().swap(m_positions);
    m_posNext = m_bSlotOrder ? nullptr : list.GetHeadPosition();
    if (!m_bSlotOrder) m_positions.reserve(static_cast<std::size_t>(list.GetCount()));
}

bool CIndexSlots::NoteMore()
{
    if (!m_bSynced || AllKnown()) return false;
    if (m_bSlotOrder) {
        m_nKnown = std::min(m_nSlots, m_nKnown + std::max(m_nKnown, kFirstPiece));
        return true;
    }
    const std::size_t nNoted = m_positions.size();
    const std::size_t nWanted = std::max(nNoted, kFirstPiece);
    while (m_posNext != nullptr && m_positions.size() - nNoted < nWanted) {
        m_positions.push_back(m_posNext);
        m_pList->GetNext(m_posNext);
    }
    return true;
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
            // The nodes and the entries' bytes lie all over the heap: ask for them well before
            // they are read, so that the memory waits overlap instead of adding up.
            constexpr std::size_t kAhead = 8;
            if (!m_bSlotOrder && nSlot + 2 * kAhead < nEnd) __builtin_prefetch(m_positions[nSlot + 2 * kAhead]);
            if (nSlot + kAhead < nEnd) {
                if (const POSITION posAhead = GetPosition(nSlot + kAhead); posAhead != nullptr)
                    __builtin_prefetch(m_pList->GetAt(posAhead).GetString());
            }
            const POSITION pos = GetPosition(nSlot);
            if (pos == nullptr) continue;
            if (scan.MatchesEverything()) return nSlot;
            const std::string_view entry = m_pList->GetAt(pos).View();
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

std::size_t CIndexSlots::ScanNoted(std::string_view strTerm, std::size_t nFirst, std::size_t nEnd)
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
            const std::size_t nSlot = ScanSlots(scan, scratch, nFirst + i * kPart, std::min(nEnd, nFirst + (i + 1) * kPart));
            if (nSlot != npos) results.Found(i, nSlot);
        }
    });
    return results.First();
}

std::size_t CIndexSlots::NoteAndScanRest(std::string_view strTerm, std::size_t nFirst)
{
    const std::size_t nCount = static_cast<std::size_t>(m_pList->GetCount());
    const std::size_t nParts = (nCount - nFirst + kPart - 1) / kPart;
    m_positions.resize(nCount);

    // The forward walk notes the positions of the first half of the parts, the backward walk
    // those of the rest; a part is ready once its positions are all noted.
    const std::size_t nForward = (nParts + 1) / 2;
    std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[nParts]);
    for (std::size_t i = 0; i < nParts; ++i) ready[i].store(false, std::memory_order_relaxed);
    auto partBegin = [&](std::size_t i) { return nFirst + i * kPart; };
    auto partEnd = [&](std::size_t i) { return std::min(nCount, nFirst + (i + 1) * kPart); };
    auto markReady = [&](std::size_t i) {
        ready[i].store(true, std::memory_order_release);
        ready[i].notify_all();
    };
    auto walkForward = [&, posNext = m_posNext] {
        POSITION pos = posNext;
        for (std::size_t i = 0; i < nForward; ++i) {
            for (std::size_t nSlot = partBegin(i); nSlot < partEnd(i); ++nSlot) {
                m_positions[nSlot] = pos;
                m_pList->GetNext(pos);
            }
            markReady(i);
        }
    };
    auto walkBackward = [&] {
        POSITION pos = m_pList->GetTailPosition();
        for (std::size_t i = nParts; i-- > nForward;) {
            for (std::size_t nSlot = partEnd(i); nSlot-- > partBegin(i);) {
                m_positions[nSlot] = pos;
                m_pList->GetPrev(pos);
            }
            markReady(i);
        }
    };

    // Thread 0 walks forward and thread 1 backward, then both search as the others do. Parts are
    // taken from both ends towards the middle, the order in which they get ready.
    CPartResults results(nParts);
    std::atomic<std::size_t> nNext{0};
    std::atomic<bool> bBackwardTaken{false};
    const unsigned nThreads = std::max(ThreadCount(), 2u);
    RunOnThreads(nThreads, [&](unsigned nThread) {
        if (nThread == 0) {
            walkForward();
            // Without a second thread this one walks both ways.
            if (!bBackwardTaken.exchange(true)) walkBackward();
        } else if (nThread == 1 && !bBackwardTaken.exchange(true)) {
            walkBackward();
        }
        CTermScan scan(strTerm);
        CScratch scratch;
        for (std::size_t n; (n = nNext.fetch_add(1, std::memory_order_relaxed)) < nParts;) {
            const std::size_t i = n % 2 == 0 ? n / 2 : nParts - 1 - n / 2;
            if (!results.Wanted(i)) continue;
            ready[i].wait(false, std::memory_order_acquire);
            const std::size_t nSlot = ScanSlots(scan, scratch, partBegin(i), partEnd(i));
            if (nSlot != npos) results.Found(i, nSlot);
        }
    });
    m_posNext = nullptr;
    return results.First();
}

std::size_t CIndexSlots::FindFrom(std::string_view strTerm, std::size_t nSlot)
{
    if (!m_bSynced) return npos;
    if (strTerm.find('\0') != std::string_view::npos) return npos;
    for (;;) {
        const std::size_t nNoted = GetBuiltCount();
        if (nSlot < nNoted) {
            const std::size_t nHit = ScanNoted(strTerm, nSlot, nNoted);
            if (nHit != npos) return nHit;
        }
        nSlot = std::max(nSlot, nNoted);
        if (AllKnown()) return npos;
        if (m_bSlotOrder && nNoted >= kParallelFrom) {
            m_nKnown = m_nSlots;  // the rest, shared out as it is searched
            continue;
        }
        const std::size_t nLeft = static_cast<std::size_t>(m_pList->GetCount()) - nNoted;
        if (nNoted >= kParallelFrom && nLeft >= 2 * kPart && ThreadCount() >= 2) {
            const std::size_t nHit = NoteAndScanRest(strTerm, nNoted);
            if (nHit == npos || nHit >= nSlot) return nHit;
            continue;  // a match before the slot asked for: search on from there
        }
        NoteMore();
    }
}

void CIndexSlots::OnRemoved(std::size_t nSlot)
{
    // A removal changes the list's version by exactly one; any other change in between would
    // have made Sync start afresh.
    assert(m_bSynced && m_pList->GetVersion() == m_nVersion + 1);
    // In slot order the list itself tells a removed node.
    if (!m_bSlotOrder) m_positions[nSlot] = nullptr;
    m_nVersion = m_pList->GetVersion();
}
