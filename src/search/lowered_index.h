// The lowered copy of the folder index that the search scans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/cstringlist.h"
#include "kit/types.h"

// Entries keep their real spelling, so every search compares each entry's lowered form. Lowering
// a million paths for every term would cost far more than the comparison itself, so the lowered
// forms are kept here: back to back in a few large buffers (pieces), each entry followed by a NUL
// byte (a key never holds one, so no match can run from one entry into the next), with the list
// position of each slot. One vectorised scan of a piece then covers many entries at once.
//
// The list stays the one source of truth. The copy is made lazily, in list order and only as far
// as a search needs (an early match costs no full build; a search that goes on past the first
// few ten thousand entries has the rest made at once, on as many threads as the processors
// allow, so that the first search after a load or a scan costs little more than later ones),
// and it is remade when the list's
// membership changes (its version differs from the one the copy was made at), reusing the memory
// it had. The search's own removals are applied in place instead: the slot is blanked and the new
// version recorded.
class CLoweredIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Ties the copy to the list, starting it afresh when the list changed since it was made.
    void Sync(const CStringList& list);

    // The first live slot at or after nSlot whose lowered entry contains key (already lowered, no
    // NUL byte; an empty key matches every slot), building further as needed; npos when none.
    std::size_t FindFrom(std::string_view key, std::size_t nSlot);

    // The list position of a live slot.
    POSITION GetPosition(std::size_t nSlot) const { return m_positions[nSlot]; }

    // Records that the slot's node has just been removed from the list with RemoveAt.
    void OnRemoved(std::size_t nSlot);

    // Builds the copy of the whole list at once (a search does it piecemeal).
    void BuildAll();

    // Lets every buffer go.
    void Release();

    std::size_t GetBuiltCount() const { return m_positions.size(); }
    bool IsComplete() const { return m_bSynced && m_posNext == nullptr; }
    // Bytes held: the lowered text, the slot offsets and the positions (capacities).
    std::size_t GetMemoryBytes() const;

private:
    struct CPiece {
        std::size_t nFirstSlot = 0;
        std::string text;                 // lowered entries, each followed by a NUL
        std::vector<std::size_t> starts;  // offset of each slot in text, then text's size
        bool bKeyAbsent = false;          // m_strPrescanKey was looked for and is not in text
    };

    // Copies a further part of the list; false when it is all copied. key: the key the search
    // is looking for, which the helpers of a parallel copy look for at once in their pieces.
    bool Extend(std::string_view key);
    // Lowers the slots nFirst..nEnd into piece; only reads the list and m_positions.
    void BuildPiece(CPiece& piece, std::size_t nFirst, std::size_t nEnd) const;
    void BuildRestInParallel(std::string_view key, unsigned nThreads);
    CPiece& NextPiece();
    std::size_t PieceOf(std::size_t nSlot) const;

    const CStringList* m_pList = nullptr;
    bool m_bSynced = false;
    std::uint64_t m_nVersion = 0;
    POSITION m_posNext = nullptr;        // first entry not copied yet; nullptr when all are
    std::vector<CPiece> m_pieces;        // the first m_nPieces hold the copy; the rest keep
    std::size_t m_nPieces = 0;           // their memory for the next build
    std::vector<POSITION> m_positions;   // list position of each slot; nullptr once removed
    std::string m_strPrescanKey;         // what the pieces' bKeyAbsent answers
};
