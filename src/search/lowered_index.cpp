#include "search/lowered_index.h"

#include <algorithm>
#include <cassert>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "kit/helper_thread.h"
#include <system_error>
#include <thread>
#include <utility>
#include <vector>
#include <atomic>

#include "kit/helper_thread.h"

#include "kit/lower.h"
#include "search/find_bytes.h"

namespace {

// The first piece is small, so that a search whose match is near the head pays next to nothing
// for the copy; pieces then double, so that a search that meets no match pays few restarts, up
// to a size whose buffer (some ten megabytes) is cheap to allocate at once.
constexpr std::size_t kFirstPiece = 4096;
constexpr std::size_t kLargestPiece = 1 << 17;

// Once this many entries are copied (a search that has come this far is likely to go on), the
// rest of the list is copied at once by up to kMaxThreads threads, in pieces of kParallelPiece
// entries.
constexpr std::size_t kParallelFrom = 1 << 15;
constexpr std::size_t kParallelPiece = 1 << 14;
constexpr unsigned kMaxThreads = 16;

}  // namespace

void CLoweredIndex::Sync(const CStringList& list)
{
    if (m_bSynced && m_pList == &list && m_nVersion == list.GetVersion()) return;
    m_pList = &list;
    m_bSynced = true;
    m_nVersion = list.GetVersion();
    m_posNext = list.GetHeadPosition();
    m_nPieces = 0;
    m_strPrescanKey.clear();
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

void CLoweredIndex::BuildPiece(CPiece& piece, std::size_t nFirst, std::size_t nEnd) const
{
    // Measure first, so that the piece's buffer is allocated once at its final size (lowering
    // keeps the byte length of nearly every text): no copies while it grows, and no more fresh
    // pages than it needs.
    std::size_t nBytes = 0;
    for (std::size_t i = nFirst; i < nEnd; ++i)
        nBytes += static_cast<std::size_t>(m_pList->GetAt(m_positions[i]).GetLength()) + 1;
    piece.nFirstSlot = nFirst;
    piece.bKeyAbsent = false;
    piece.text.clear();
    piece.text.reserve(nBytes);
    piece.starts.clear();
    piece.starts.reserve(nEnd - nFirst + 1);
    piece.starts.push_back(0);
    for (std::size_t i = nFirst; i < nEnd; ++i) {
        // The entries' bytes lie all over the heap: ask for them well before they are lowered,
        // so that the memory waits overlap instead of adding up.
        constexpr std::size_t kAhead = 16;
        if (i + kAhead < nEnd) __builtin_prefetch(m_pList->GetAt(m_positions[i + kAhead]).GetString());
        AppendLower(m_pList->GetAt(m_positions[i]).View(), piece.text);
        piece.text.push_back('\0');
        piece.starts.push_back(piece.text.size());
    }
}

CLoweredIndex::CPiece& CLoweredIndex::NextPiece()
{
    if (m_nPieces == m_pieces.size()) m_pieces.emplace_back();
    return m_pieces[m_nPieces++];
}

void CLoweredIndex::BuildRestInParallel(std::string_view key, unsigned nThreads)
{
    const std::size_t nFirst = m_positions.size();
    const std::size_t nCount = static_cast<std::size_t>(m_pList->GetCount());
    const std::size_t nPieces = (nCount - nFirst + kParallelPiece - 1) / kParallelPiece;
    m_positions.resize(nCount);
    const std::size_t nFirstPiece = m_nPieces;
    for (std::size_t i = 0; i < nPieces; ++i) NextPiece();  // before any helper starts: none moves
    m_strPrescanKey.assign(key);

    // The forward walk notes the positions of the first half of the pieces, the backward walk
    // those of the rest; a piece is ready once its positions are all noted.
    const std::size_t nForward = (nPieces + 1) / 2;
    std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[nPieces]);
    for (std::size_t i = 0; i < nPieces; ++i) ready[i].store(false, std::memory_order_relaxed);
    auto pieceBegin = [&](std::size_t i) { return nFirst + i * kParallelPiece; };
    auto pieceEnd = [&](std::size_t i) { return std::min(nCount, nFirst + (i + 1) * kParallelPiece); };
    auto markReady = [&](std::size_t i) {
        ready[i].store(true, std::memory_order_release);
        ready[i].notify_all();
    };
    auto walkForward = [&, posNext = m_posNext] {
        POSITION pos = posNext;
        for (std::size_t i = 0; i < nForward; ++i) {
            for (std::size_t nSlot = pieceBegin(i); nSlot < pieceEnd(i); ++nSlot) {
                m_positions[nSlot] = pos;
                m_pList->GetNext(pos);
            }
            markReady(i);
        }
    };
    auto walkBackward = [&] {
        POSITION pos = m_pList->GetTailPosition();
        for (std::size_t i = nPieces; i-- > nForward;) {
            for (std::size_t nSlot = pieceEnd(i); nSlot-- > pieceBegin(i);) {
                m_positions[nSlot] = pos;
                m_pList->GetPrev(pos);
            }
            markReady(i);
        }
    };
    // Pieces are taken from both ends towards the middle, the order in which they get ready.
    // A helper that runs out of memory leaves its piece and stops; the error is raised here.
    std::atomic<std::size_t> nNext{0};
    std::mutex errorLock;
    std::exception_ptr pError;
    auto lower = [&] {
        try {
            for (std::size_t n; (n = nNext.fetch_add(1, std::memory_order_relaxed)) < nPieces;) {
                const std::size_t i = n % 2 == 0 ? n / 2 : nPieces - 1 - n / 2;
                ready[i].wait(false, std::memory_order_acquire);
                CPiece& piece = m_pieces[nFirstPiece + i];
                BuildPiece(piece, pieceBegin(i), pieceEnd(i));
                piece.bKeyAbsent = !key.empty() && FindBytes(piece.text, key) == std::string_view::npos;
            }
        } catch (...) {
            const std::lock_guard<std::mutex> hold(errorLock);
            if (!pError) pError = std::current_exception();
        }
    };

    std::vector<std::thread> helpers;
    try {
        helpers.emplace_back([&] {
            walkBackward();
            lower();
        });
        for (unsigned i = 2; i < nThreads; ++i) helpers.emplace_back(lower);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one do the rest.
    }
    walkForward();
    if (helpers.empty()) walkBackward();
    lower();
    for (std::thread& t : helpers) t.join();
    m_posNext = nullptr;
    if (pError) {
        // Half a copy is no copy: the next search starts afresh.
        Release();
        std::rethrow_exception(pError);
    }
}

bool CLoweredIndex::Extend(std::string_view key)
{
    if (!m_bSynced || m_posNext == nullptr) return false;
    const std::size_t nBuilt = m_positions.size();
    const std::size_t nLeft = static_cast<std::size_t>(m_pList->GetCount()) - nBuilt;
    const unsigned nThreads = std::min(GetUsableProcessorCount(), kMaxThreads);
    if (nBuilt >= kParallelFrom && nThreads >= 2 && nLeft >= 2 * kParallelPiece) {
        BuildRestInParallel(key, nThreads);
    } else {
        const std::size_t nWanted = std::clamp(nBuilt, kFirstPiece, kLargestPiece);
        while (m_posNext != nullptr && m_positions.size() - nBuilt < nWanted) {
            m_positions.push_back(m_posNext);
            m_pList->GetNext(m_posNext);
        }
        BuildPiece(NextPiece(), nBuilt, m_positions.size());
    }
    // Memory left over from a larger earlier copy goes once the copy is whole.
    if (m_posNext == nullptr) m_pieces.resize(m_nPieces);
    return true;
}

void CLoweredIndex::BuildAll()
{
    while (Extend({})) {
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
            if (piece.bKeyAbsent && key == m_strPrescanKey) {
                nSlot = piece.nFirstSlot + piece.starts.size() - 1;  // looked for when it was made
                continue;
            }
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
        if (!Extend(key)) return npos;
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
