// The slots of the folder index: its entries in list order, so that a search can share them out
// among threads and match lowered keys against them, fast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "index/folder_list.h"

class CTermScan;

// Entries keep their real spelling, and a search compares each entry's lowered form with the
// lowered key. Nothing is copied for that: an entry's raw bytes are first searched for the key
// with ASCII letters in either case (search/term_scan.h), and only the few entries where it may
// be are lowered. A slot is an entry number of the list (index/folder_list.h), so that many
// threads can each take a part of the list at once: a search of a million entries then costs a
// few milliseconds, the first one after a load or a scan included.
//
// The list stays the one source of truth. Slots are taken in pieces that double, so that an
// early match costs no look at the whole list; a search that goes on past the first few ten
// thousand entries has the rest shared out among helper threads. The slots start afresh when
// the list's membership changes (its version differs from the one they were taken at); the
// search's own removals leave the numbers as they are: the list marks the entry removed and
// the new version is recorded.
class CIndexSlots {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Ties the index to the list, starting afresh when the list changed since it was noted.
    void Sync(const CFolderList& list);

    // The first live slot at or after nSlot whose lowered entry contains the lowered term (an
    // empty term matches every slot, one holding a NUL byte none); npos when there is none.
    std::size_t FindFrom(std::string_view strTerm, std::size_t nSlot);

    // The list's entry number of a slot.
    std::size_t GetEntry(std::size_t nSlot) const { return nSlot; }

    // Records that the slot's entry has just been removed from the list with Remove.
    void OnRemoved(std::size_t nSlot);

    // Slots reached so far (as many as a search has reached).
    std::size_t GetBuiltCount() const { return m_nKnown; }
    bool IsComplete() const { return m_bSynced && m_nKnown == m_nSlots; }
    // Bytes held beside the list: none (the slots are the list's own numbers).
    std::size_t GetMemoryBytes() const { return 0; }

private:
    struct CScratch;

    // The first match in slots nFirst..nEnd, on helper threads when they are many.
    std::size_t ScanKnown(std::string_view strTerm, std::size_t nFirst, std::size_t nEnd);
    // The first match in slots nFirst..nEnd, on this thread.
    std::size_t ScanSlots(CTermScan& scan, CScratch& scratch, std::size_t nFirst, std::size_t nEnd) const;

    const CFolderList* m_pList = nullptr;
    bool m_bSynced = false;
    std::uint64_t m_nVersion = 0;
    std::size_t m_nSlots = 0;  // the list's entry numbers in use
    std::size_t m_nKnown = 0;  // how many of them a search has reached
};
