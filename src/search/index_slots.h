// The slots of the folder index: each entry's list position in list order, so that a search can
// share the entries out among threads and match lowered keys against them, fast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kit/cstringlist.h"
#include "kit/types.h"

class CTermScan;

// Entries keep their real spelling, and a search compares each entry's lowered form with the
// lowered key. Nothing is copied for that: an entry's raw bytes are first searched for the key
// with ASCII letters in either case (search/term_scan.h), and only the few entries where it may
// be are lowered. What is kept is the list position of each entry in order (its slot), so that
// many threads can each take a part of the list at once: a search of a million entries then costs
// a few milliseconds, the first one after a load or a scan included.
//
// The list stays the one source of truth. While the list is in slot order (kit/cstringlist.h:
// as a load or a walk leaves it, prunes included) its node numbers are the slots and nothing is
// noted: the parts are known at once. Otherwise the positions are noted lazily, in list order and only
// as far as a search needs (an early match costs no walk of the whole list); a search that goes
// on past the first few ten thousand entries has the rest noted at once by two walks, one from
// each end (a walk waits on memory at each node, so two halve it), while helper threads search
// each part as soon as its positions are known. They are noted afresh when the list's membership
// changes (its version differs from the one they were noted at). The search's own removals are
// applied in place instead: the slot is blanked and the new version recorded.
class CIndexSlots {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Ties the index to the list, starting afresh when the list changed since it was noted.
    void Sync(const CStringList& list);

    // The first live slot at or after nSlot whose lowered entry contains the lowered term (an
    // empty term matches every slot, one holding a NUL byte none), noting further positions as
    // needed; npos when there is none.
    std::size_t FindFrom(std::string_view strTerm, std::size_t nSlot);

    // The list position of a live slot.
    POSITION GetPosition(std::size_t nSlot) const
    {
        return m_bSlotOrder ? m_pList->GetSlotPosition(nSlot) : m_positions[nSlot];
    }

    // Records that the slot's node has just been removed from the list with RemoveAt.
    void OnRemoved(std::size_t nSlot);

    // Slots known so far (in slot order, as many as a search has reached).
    std::size_t GetBuiltCount() const { return m_bSlotOrder ? m_nKnown : m_positions.size(); }
    bool IsComplete() const { return m_bSynced && AllKnown(); }
    // Bytes held: the positions (capacity).
    std::size_t GetMemoryBytes() const { return m_positions.capacity() * sizeof(POSITION); }

private:
    struct CScratch;

    bool AllKnown() const { return m_bSlotOrder ? m_nKnown == m_nSlots : m_posNext == nullptr; }

    // Notes the next few positions on this thread; false when all are noted.
    bool NoteMore();
    // The first match in the noted slots nFirst..nEnd, on helper threads when they are many.
    std::size_t ScanNoted(std::string_view strTerm, std::size_t nFirst, std::size_t nEnd);
    // Notes every position left and searches them, nFirst being the first of them.
    std::size_t NoteAndScanRest(std::string_view strTerm, std::size_t nFirst);
    // The first match in slots nFirst..nEnd, on this thread.
    std::size_t ScanSlots(CTermScan& scan, CScratch& scratch, std::size_t nFirst, std::size_t nEnd) const;

    const CStringList* m_pList = nullptr;
    bool m_bSynced = false;
    std::uint64_t m_nVersion = 0;
    POSITION m_posNext = nullptr;       // first entry not noted yet; nullptr when all are
    std::vector<POSITION> m_positions;  // list position of each slot; nullptr once removed
    // In slot order: the list's slots, and how many of them a search has reached.
    bool m_bSlotOrder = false;
    std::size_t m_nSlots = 0;
    std::size_t m_nKnown = 0;
};
