#include "search/store_pieces.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "index/store_format.h"
#include "index/term_index.h"
#include "kit/exceptions.h"
#include "kit/parallel.h"
#include "search/term_scan.h"

namespace {

// A piece holds about this many bytes (a few L2 caches' worth: its bytes are searched while they
// are still near); one entry longer than that is a piece of its own.
constexpr std::size_t kPieceSize = 256 * 1024;

// The bytes matched on the calling thread alone before helper threads start: an answer among the
// first entries costs no thread.
constexpr std::uint64_t kAloneBytes = 1 << 20;

// How far a view's walk of the length prefixes goes before it takes the index's blocks instead.
constexpr std::uint64_t kWalkBytes = kAloneBytes;

inline const unsigned char* Bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

// Walks the entries that lie whole in pBuf[p, nEnd), at most nMax of them, moving p past them;
// stops at an entry that is cut off or damaged. The one place entries are parsed from bytes.
struct CEntriesTaken {
    std::uint64_t nTaken = 0;
    bool bDamaged = false;  // stopped at a field no file can hold
};

template <class OnEntry>
CEntriesTaken WalkEntries(const char* pBuf, std::size_t nEnd, std::size_t& p, std::uint64_t nMax, OnEntry onEntry)
{
    CEntriesTaken taken;
    while (taken.nTaken < nMax) {
        store_format::CPrefixField prefix;
        const store_format::CParse result = store_format::ParsePrefix(Bytes(pBuf + p), nEnd - p, prefix);
        taken.bDamaged = result == store_format::CParse::damaged;
        if (result != store_format::CParse::ok || nEnd - p - prefix.nBytes < prefix.TextBytes()) break;
        onEntry(p + prefix.nBytes, prefix);
        p += prefix.nBytes + static_cast<std::size_t>(prefix.TextBytes());
        ++taken.nTaken;
    }
    return taken;
}

// The matches of one piece.
struct CPieceMatches {
    bool bExact = true;  // the bytes were exactly the entries the piece was said to hold
    std::vector<CString> entries;
};

// Matches pieces, one at a time; one for each thread.
class CPieceMatcher {
public:
    explicit CPieceMatcher(const CString& strTerm) : m_scan(strTerm.View()) {}

    void Match(const CPiece& piece, CPieceMatches& out)
    {
        out.entries.clear();
        m_spans.clear();
        m_wide.clear();
        std::size_t p = 0;
        const CEntriesTaken taken =
            WalkEntries(piece.pBytes, piece.nBytes, p, piece.nEntries, [&](std::size_t nText, const auto& prefix) {
                if (prefix.bWide) m_wide.push_back(m_spans.size());
                m_spans.push_back({nText, prefix.TextBytes()});
            });
        out.bExact = taken.nTaken == piece.nEntries && p == piece.nBytes;
        if (!out.bExact || m_scan.MatchesNothing() || m_spans.empty()) return;
        auto entry = [&](std::size_t i) {
            const std::string_view text(piece.pBytes + m_spans[i].nText, static_cast<std::size_t>(m_spans[i].nLength));
            if (!std::binary_search(m_wide.begin(), m_wide.end(), i)) return CString(store_format::NarrowEntry(text));
            std::string str;
            store_format::WideEntry(text, str);
            return CString(std::move(str));
        };
        if (m_scan.MatchesEverything()) {
            for (std::size_t i = 0; i < m_spans.size(); ++i) out.entries.push_back(entry(i));
            return;
        }
        m_candidates.clear();
        m_scan.FindCandidates(piece.pBytes, m_spans.data(), m_spans.size(), m_candidates);
        // Wide entries' bytes are UTF-16: only their conversion can tell.
        if (!m_wide.empty()) {
            const std::size_t nOwn = m_candidates.size();
            m_candidates.insert(m_candidates.end(), m_wide.begin(), m_wide.end());
            std::inplace_merge(m_candidates.begin(), m_candidates.begin() + static_cast<std::ptrdiff_t>(nOwn),
                               m_candidates.end());
            m_candidates.erase(std::unique(m_candidates.begin(), m_candidates.end()), m_candidates.end());
        }
        for (const std::size_t i : m_candidates) {
            CString strEntry = entry(i);
            if (m_scan.Matches(strEntry.View())) out.entries.push_back(std::move(strEntry));
        }
    }

private:
    CTermScan m_scan;
    std::vector<CTextSpan> m_spans;
    std::vector<std::size_t> m_wide;
    std::vector<std::size_t> m_candidates;
};

// The pieces of one run: made by the calling thread, matched by any, handed over in order by the
// calling thread. Slots live in a deque, whose elements stay in place while others are added
// at its end or taken from its front.
class CPieceRun {
public:
    CPieceRun(CPieceSource& source, const CString& strTerm) : m_source(source), m_strTerm(strTerm) {}
    ~CPieceRun() { StopHelpers(); }

    CPiecesEnd Run(const std::function<bool(const CString&)>& pfnTake)
    {
        CPieceMatcher matcher(m_strTerm);
        std::uint64_t nHandled = 0;
        std::uint64_t nLastEnd = 0;
        bool bAny = false;
        for (;;) {
            Produce();
            std::unique_lock<std::mutex> hold(m_lock);
            if (m_slots.empty()) break;
            CSlot& front = m_slots.front();
            if (!front.bDone) {
                if (m_nClaimed < m_nFirst + m_slots.size()) {
                    // Nothing to wait for: this thread matches the next piece nobody has taken.
                    CSlot& slot = m_slots[m_nClaimed++ - m_nFirst];
                    hold.unlock();
                    matcher.Match(slot.piece, slot.matches);
                    hold.lock();
                    slot.bDone = true;
                } else {
                    m_done.wait(hold, [&] { return front.bDone || m_pError; });
                }
                if (m_pError) std::rethrow_exception(m_pError);
                continue;
            }
            CSlot slot = std::move(front);
            m_slots.pop_front();
            ++m_nFirst;
            hold.unlock();

            if (!slot.matches.bExact) return CPiecesEnd::damaged;
            if (!slot.matches.entries.empty() && !m_source.Trusted(slot.piece)) return CPiecesEnd::untrusted;
            for (const CString& strEntry : slot.matches.entries)
                if (!pfnTake(strEntry)) return CPiecesEnd::stopped;
            if (slot.piece.bDamagedAfter) return CPiecesEnd::damaged;
            bAny = true;
            nLastEnd = slot.piece.nEnd;
            nHandled += slot.piece.nBytes;
            if (nHandled >= kAloneBytes && !m_bHelpersStarted) StartHelpers();
        }
        // Whatever the pieces held was the file's, up to the last of them.
        if (bAny) {
            CPiece last;
            last.nEnd = nLastEnd;
            if (!m_source.Trusted(last)) return CPiecesEnd::untrusted;
        }
        return CPiecesEnd::whole;
    }

private:
    struct CSlot {
        CPiece piece;
        CPieceMatches matches;
        bool bDone = false;
    };

    // Keeps pieces made ahead of those handed over: two for each thread that matches.
    void Produce()
    {
        const std::size_t nAhead = 2 * (m_helpers.size() + 1);
        for (;;) {
            {
                const std::lock_guard<std::mutex> hold(m_lock);
                if (m_bEnded || m_slots.size() >= nAhead) return;
            }
            CPiece piece;
            const bool bPiece = m_source.Next(piece);
            const std::lock_guard<std::mutex> hold(m_lock);
            if (bPiece) {
                m_bEnded = piece.bDamagedAfter;
                m_slots.emplace_back().piece = std::move(piece);
            } else {
                m_bEnded = true;
            }
            m_work.notify_all();
        }
    }

    void StartHelpers()
    {
        m_bHelpersStarted = true;
        const unsigned nThreads = GetSearchThreadCount();
        try {
            for (unsigned i = 1; i < nThreads; ++i) m_helpers.emplace_back([this] { Help(); });
        } catch (const std::system_error&) {
            // No more threads to be had: those started and this one do the work.
        }
    }

    void StopHelpers()
    {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_bStop = true;
        }
        m_work.notify_all();
        for (std::thread& t : m_helpers) t.join();
        m_helpers.clear();
    }

    void Help()
    {
        try {
            CPieceMatcher matcher(m_strTerm);
            std::unique_lock<std::mutex> hold(m_lock);
            for (;;) {
                m_work.wait(hold, [&] { return m_bStop || m_nClaimed < m_nFirst + m_slots.size() || m_bEnded; });
                if (m_bStop) return;
                if (m_nClaimed == m_nFirst + m_slots.size()) {
                    if (m_bEnded) return;
                    continue;
                }
                CSlot& slot = m_slots[m_nClaimed++ - m_nFirst];
                hold.unlock();
                matcher.Match(slot.piece, slot.matches);
                hold.lock();
                slot.bDone = true;
                m_done.notify_all();
            }
        } catch (...) {
            const std::lock_guard<std::mutex> hold(m_lock);
            if (!m_pError) m_pError = std::current_exception();
            m_done.notify_all();
        }
    }

    CPieceSource& m_source;
    const CString& m_strTerm;
    std::mutex m_lock;
    std::condition_variable m_work;  // a piece to match, or the end
    std::condition_variable m_done;  // a piece matched
    std::deque<CSlot> m_slots;       // pieces made and not yet handed over, in order
    std::uint64_t m_nFirst = 0;      // the number of the piece at the front
    std::uint64_t m_nClaimed = 0;    // the number of the first piece no thread has taken
    bool m_bEnded = false;           // the source gives no more
    bool m_bStop = false;
    std::exception_ptr m_pError;
    bool m_bHelpersStarted = false;
    std::vector<std::thread> m_helpers;
};

}  // namespace

// ---- Read from the file

CReadPieces::CReadPieces(CFile& file) : m_file(file), m_pBuf(new char[kPieceSize]), m_nCapacity(kPieceSize)
{
    m_nAt = file.Seek(0, CFile::current);
    store_format::CCountField count;
    while (store_format::ParseCount(Bytes(m_pBuf.get()), m_nEnd, count) != store_format::CParse::ok)
        if (!ReadMore()) throw CArchiveException(CArchiveException::endOfFile, m_file.GetFilePath());
    m_nCount = m_nLeft = count.nCount;
    std::memmove(m_pBuf.get(), m_pBuf.get() + count.nBytes, m_nEnd - count.nBytes);
    m_nEnd -= count.nBytes;
    m_nAt += count.nBytes;
}

bool CReadPieces::ReadMore()
{
    // The buffer grows only when it is full of one unfinished entry, so that its size follows
    // bytes that really arrived, never a (possibly damaged) length.
    if (m_nEnd == m_nCapacity) {
        const std::size_t nNew = m_nCapacity * 2;
        std::unique_ptr<char[]> pNew(new char[nNew]);
        std::memcpy(pNew.get(), m_pBuf.get(), m_nEnd);
        m_pBuf = std::move(pNew);
        m_nCapacity = nNew;
    }
    const std::size_t nWant = std::min<std::size_t>(m_nCapacity - m_nEnd, std::size_t{1} << 30);
    const UINT nGot = m_file.Read(m_pBuf.get() + m_nEnd, static_cast<UINT>(nWant));
    m_nEnd += nGot;
    return nGot > 0;
}

bool CReadPieces::Next(CPiece& piece)
{
    if (m_bOver || m_nLeft == 0) return false;
    for (;;) {
        std::size_t p = 0;
        const CEntriesTaken taken = WalkEntries(m_pBuf.get(), m_nEnd, p, m_nLeft, [](std::size_t, const auto&) {});
        bool bDamaged = taken.bDamaged;
        if (taken.nTaken == 0 && !bDamaged) {
            if (ReadMore()) continue;
            bDamaged = true;  // the file ends inside an entry
        }
        // The piece takes the buffer; what follows its entries starts the next one.
        piece.nBytes = p;
        piece.nEntries = taken.nTaken;
        piece.nEnd = m_nAt + p;
        piece.bDamagedAfter = bDamaged;
        std::unique_ptr<char[]> pRest(new char[m_nCapacity]);
        std::memcpy(pRest.get(), m_pBuf.get() + p, m_nEnd - p);
        piece.pOwned = std::move(m_pBuf);
        piece.pBytes = piece.pOwned.get();
        m_pBuf = std::move(pRest);
        m_nEnd -= p;
        m_nAt += p;
        m_nLeft -= taken.nTaken;
        m_bOver = bDamaged;
        return true;
    }
}

// ---- Seen in a view

CViewPieces::CViewPieces(const CFileView& view, std::size_t nCountBytes, std::uint64_t nCount,
                         std::function<CTermIndex*()> indexFor)
    : m_view(view), m_nAt(nCountBytes), m_nCount(nCount), m_indexFor(std::move(indexFor))
{
}

void CViewPieces::TryBlocks()
{
    m_bTriedBlocks = true;
    CTermIndex* pIndex = m_indexFor ? m_indexFor() : nullptr;
    if (pIndex == nullptr || pIndex->GetEntryCount() != m_nCount) return;
    const std::uint64_t nBlock = m_nTaken / term_index::kBlockEntries;
    if (nBlock >= pIndex->GetBlockCount() || pIndex->GetBlock(static_cast<std::uint32_t>(nBlock)).nOffset != m_nAt)
        return;
    m_pIndex = pIndex;
    m_nBlock = static_cast<std::uint32_t>(nBlock);
}

bool CViewPieces::Next(CPiece& piece)
{
    if (m_bOver || m_nTaken == m_nCount) return false;
    if (m_pIndex == nullptr && !m_bTriedBlocks && m_nAt >= kWalkBytes && m_nTaken % term_index::kBlockEntries == 0)
        TryBlocks();
    piece.pBytes = m_view.Data() + m_nAt;
    if (m_pIndex != nullptr) {
        // Blocks up to the piece's size; their bytes lie within the store (the index's table is
        // checked for that), and each piece's matching checks that they are its entries.
        const std::uint64_t nFrom = m_nAt;
        while (m_nBlock < m_pIndex->GetBlockCount() && (m_nAt == nFrom || m_nAt - nFrom < kPieceSize)) {
            const CTermIndex::CBlock block = m_pIndex->GetBlock(m_nBlock++);
            m_nAt = block.nOffset + block.nBytes;
            piece.nEntries += block.nEntries;
        }
        piece.nBytes = static_cast<std::size_t>(m_nAt - nFrom);
        m_nTaken += piece.nEntries;
        piece.nEnd = m_nAt;
        if (m_nBlock == m_pIndex->GetBlockCount()) m_nTaken = m_nCount;
        return true;
    }
    // Whole blocks' worth of entries (so that the index can take over at a block's start).
    const char* pView = m_view.Data();
    const std::size_t nView = static_cast<std::size_t>(m_view.Size());
    std::size_t p = static_cast<std::size_t>(m_nAt);
    const std::size_t nFrom = p;
    const std::uint64_t nMax = m_nCount - m_nTaken;
    CEntriesTaken taken;
    for (;;) {
        const std::uint64_t nStep = std::min<std::uint64_t>(nMax - taken.nTaken, term_index::kBlockEntries);
        const CEntriesTaken step = WalkEntries(pView, nView, p, nStep, [](std::size_t, const auto&) {});
        taken.nTaken += step.nTaken;
        if (step.nTaken < nStep) {
            taken.bDamaged = true;  // the view ends inside an entry, or a field no file can hold
            break;
        }
        if (taken.nTaken == nMax || p - nFrom >= kPieceSize) break;
    }
    piece.nBytes = p - nFrom;
    piece.nEntries = taken.nTaken;
    piece.nEnd = p;
    piece.bDamagedAfter = taken.bDamaged;
    m_nAt = p;
    m_nTaken += taken.nTaken;
    m_bOver = taken.bDamaged;
    return true;
}

// ---- The index's blocks

CBlockPieces::CBlockPieces(const CTermIndex& index, std::vector<std::uint32_t> blocks, const CFileView* pView,
                           CFile& file)
    : m_index(index), m_blocks(std::move(blocks)), m_pView(pView), m_file(file)
{
}

bool CBlockPieces::Next(CPiece& piece)
{
    if (m_nNext == m_blocks.size()) return false;
    const CTermIndex::CBlock first = m_index.GetBlock(m_blocks[m_nNext++]);
    std::uint64_t nEnd = first.nOffset + first.nBytes;
    piece.nEntries = first.nEntries;
    while (m_nNext < m_blocks.size() && m_blocks[m_nNext] == m_blocks[m_nNext - 1] + 1 &&
           nEnd - first.nOffset < kPieceSize) {
        const CTermIndex::CBlock block = m_index.GetBlock(m_blocks[m_nNext++]);
        nEnd = block.nOffset + block.nBytes;
        piece.nEntries += block.nEntries;
    }
    piece.nBytes = static_cast<std::size_t>(nEnd - first.nOffset);
    piece.nEnd = nEnd;
    if (m_pView != nullptr) {
        piece.pBytes = m_pView->Data() + first.nOffset;
        return true;
    }
    piece.pOwned.reset(new char[piece.nBytes]);
    piece.pBytes = piece.pOwned.get();
    m_file.Seek(static_cast<std::int64_t>(first.nOffset), CFile::begin);
    const UINT nGot = m_file.Read(piece.pOwned.get(), static_cast<UINT>(piece.nBytes));
    if (nGot != piece.nBytes) piece.nBytes = nGot;  // fewer bytes than entries: matching says so
    return true;
}

CPiecesEnd RunPieces(CPieceSource& source, const CString& strTerm, const std::function<bool(const CString&)>& pfnTake)
{
    CPieceRun run(source, strTerm);
    return run.Run(pfnTake);
}
