#include "search/lowered_index.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "kit/lower.h"
#include "search/find_bytes.h"

namespace {

// The first piece is small, so that a search whose match is near the head pays next to nothing
// for the copy; pieces then double, so that a search that meets no match pays few restarts, up
// to a size whose buffer (some ten megabytes) is cheap to allocate at once.
constexpr std::size_t kFirstPiece = 4096;
constexpr std::size_t kLargestPiece = 1 << 17;

}  // namespace

void CLoweredIndex::Sync(const CStringList& list)
{
    if (m_bSynced && m_pList == &list && m_nVersion == list.GetVersion()) return;
    m_pList = &list;
    m_bSynced = true;
    m_nVersion = list.GetVersion();
    m_posNext = list.GetHeadPosition();
    m_nPieces = 0;
    m_positions.clear();
    m_positions.reserve(static_cast<std::size_t>(list.GetCount()));
}

void CLoweredIndex::Release()
{
    m_bSynced = false;
    m_posNext = nullptr;
    m_nPieces = 0;
    std::vector<CPiece>().swap(m_pieces);
    std::vector<POSITION>().swap(m_positions);
}

bool CLoweredIndex::Extend()
{
    if (!m_bSynced || m_posNext == nullptr) return false;
    const std::size_t nBuilt = m_positions.size();
    const std::size_t nWanted = std::clamp(nBuilt, kFirstPiece, kLargestPiece);

    // Note the piece's positions and measure it first, so that its buffer is allocated once at
    // its final size (lowering keeps the byte length of nearly every text): no copies while it
    // grows, and no more fresh pages than it needs.
    std::size_t nBytes = 0;
    while (m_posNext != nullptr && m_positions.size() - nBuilt < nWanted) {
        m_positions.push_back(m_posNext);
        nBytes += static_cast<std::size_t>(m_pList->GetNext(m_posNext).GetLength()) + 1;
    }
    const std::size_t nEnd = m_positions.size();

    if (m_nPieces == m_pieces.size()) m_pieces.emplace_back();
    CPiece& piece = m_pieces[m_nPieces++];
    piece.nFirstSlot = nBuilt;
    piece.text.clear();
    piece.text.reserve(nBytes);
    piece.starts.clear();
    piece.starts.reserve(nEnd - nBuilt + 1);
    piece.starts.push_back(0);
    for (std::size_t i = nBuilt; i < nEnd; ++i) {
        // The entries' bytes lie all over the heap: ask for them well before they are lowered,
        // so that the memory waits overlap instead of adding up.
        constexpr std::size_t kAhead = 16;
        if (i + kAhead < nEnd) __builtin_prefetch(m_pList->GetAt(m_positions[i + kAhead]).GetString());
        AppendLower(m_pList->GetAt(m_positions[i]).View(), piece.text);
        piece.text.push_back('\0');
        piece.starts.push_back(piece.text.size());
    }
    // Memory left over from a larger earlier copy goes once the copy is whole.
    if (m_posNext == nullptr) m_pieces.resize(m_nPieces);
    return true;
}

void CLoweredIndex::BuildAll()
{
    while (Extend()) {
    }
}

std::size_t CLoweredIndex::PieceOf(std::size_t nSlot) const
{
    const auto end = m_pieces.begin() + static_cast<std::ptrdiff_t>(m_nPieces);
    const auto it = std::upper_bound(m_pieces.begin(), end, nSlot,
                                     [](std::size_t s, const CPiece& p) { return s < p.nFirstSlot; });
    return static_cast<std::size_t>(it - m_pieces.begin()) - 1;
}

std::size_t CLoweredIndex::FindFrom(std::string_view key, std::size_t nSlot)
{
    if (!m_bSynced) return npos;
    for (;;) {
        if (key.empty()) {
            for (; nSlot < m_positions.size(); ++nSlot)
                if (m_positions[nSlot] != nullptr) return nSlot;
        }
        while (nSlot < m_positions.size()) {
            const CPiece& piece = m_pieces[PieceOf(nSlot)];
            const std::size_t nFrom = piece.starts[nSlot - piece.nFirstSlot];
            const std::size_t nAt = FindBytes(std::string_view(piece.text).substr(nFrom), key);
            if (nAt == std::string_view::npos) {
                nSlot = piece.nFirstSlot + piece.starts.size() - 1;  // on to the next piece
                continue;
            }
            // Slot offsets grow strictly (every slot holds at least its NUL), so the slot holding
            // the match is the last one starting at or before it.
            const auto it = std::upper_bound(piece.starts.begin(), piece.starts.end(), nFrom + nAt);
            const std::size_t nHit = piece.nFirstSlot + static_cast<std::size_t>(it - piece.starts.begin()) - 1;
            if (m_positions[nHit] != nullptr) return nHit;
            nSlot = nHit + 1;  // cannot happen (removed slots are blanked), but stay correct
        }
        if (!Extend()) return npos;
    }
}

void CLoweredIndex::OnRemoved(std::size_t nSlot)
{
    // A removal changes the list's version by exactly one; any other change in between would
    // have made Sync start the copy afresh.
    assert(m_bSynced && m_pList->GetVersion() == m_nVersion + 1);
    m_positions[nSlot] = nullptr;
    // NUL bytes can match no key, so the blanked slot drops out of every later scan.
    CPiece& piece = m_pieces[PieceOf(nSlot)];
    const std::size_t i = nSlot - piece.nFirstSlot;
    std::memset(piece.text.data() + piece.starts[i], 0, piece.starts[i + 1] - piece.starts[i]);
    m_nVersion = m_pList->GetVersion();
}

std::size_t CLoweredIndex::GetMemoryBytes() const
{
    std::size_t n = m_positions.capacity() * sizeof(POSITION) + m_pieces.capacity() * sizeof(CPiece);
    for (const CPiece& piece : m_pieces) n += piece.text.capacity() + piece.starts.capacity() * sizeof(std::size_t);
    return n;
}
