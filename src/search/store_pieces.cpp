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
// are still near); one entry longer than that is a piece of its own. Beyond the first
// kAloneBytes, where helper threads share the work, the pieces that threads read themselves are
// larger, so that they meet less often.
constexpr std::size_t kPieceSize = std::size_t{256} * 1024;
constexpr std::size_t kSharedPieceSize = std::size_t{1024} * 1024;

// A thread reads the runs of a piece one at a time into a buffer of its own and matches each while
// it is still in the processor's cache: adjacent blocks make one run up to this size.
constexpr std::size_t kRunBytes = std::size_t{128} * 1024;

// The bytes matched on the calling thread alone before helper threads start: an answer among the
// first entries costs no thread.
constexpr std::uint64_t kAloneBytes = 1 << 20;

// The bytes still ahead for which one more helper thread pays: fewer threads than processors
// matched a store of 100 MB sooner, more so on a busy machine (the copies of the bytes, not the
// matching, set the pace).
constexpr std::uint64_t kBytesPerHelper = 16 << 20;

inline const unsigned char* Bytes(const char* p)
{
    return reinterpret_cast<const unsigned char*>(p);
}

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
    std::vector<std::string> entries;
};

// Matches pieces, one at a time; one for each thread.
class CPieceMatcher {
public:
    explicit CPieceMatcher(std::string_view strTerm) : m_scan(strTerm) {}

    void Match(const CPiece& piece, CPieceMatches& out)
    {
        out.entries.clear();
        out.bExact = true;
        const char* pBase = piece.pBytes.get();
        if (piece.pFile != nullptr) {
            // Each run in turn in this thread's buffer.
            for (const CPieceRun& run : piece.runs) {
                if (m_nBuffer < run.nBytes) {
                    m_pBuffer.reset(new char[run.nBytes]);
                    m_nBuffer = run.nBytes;
                }
                const std::size_t nGot = piece.pFile->ReadAt(run.nAt, m_pBuffer.get(), run.nBytes);
                if (nGot != run.nBytes) {
                    out.bExact = false;  // the file ends sooner than the index says
                    return;
                }
                MatchRun(m_pBuffer.get(), {0, run.nBytes, run.nEntries}, out);
                if (!out.bExact) return;
            }
            return;
        }
        for (const CPieceRun& run : piece.runs) {
            MatchRun(pBase, run, out);
            if (!out.bExact) return;
        }
    }

private:
    void MatchRun(const char* pBase, const CPieceRun& run, CPieceMatches& out)
    {
        const std::size_t nAt = static_cast<std::size_t>(run.nAt);
        // Bytes without a trace of the key hold no match, however they divide into entries: they
        // are not parsed (the walk that made the run, or the term index, vouches for its bounds).
        if (!m_scan.MatchesNothing() && !m_scan.MatchesEverything() &&
            !m_scan.MayHoldKey(std::string_view(pBase + nAt, run.nBytes)))
            return;
        m_spans.clear();
        m_wide.clear();
        std::size_t p = nAt;
        const CEntriesTaken taken =
            WalkEntries(pBase, nAt + run.nBytes, p, run.nEntries, [&](std::size_t nText, const auto& prefix) {
                if (prefix.bWide) m_wide.push_back(m_spans.size());
                m_spans.push_back({nText, prefix.TextBytes()});
            });
        out.bExact = taken.nTaken == run.nEntries && p == nAt + run.nBytes;
        if (!out.bExact || m_scan.MatchesNothing() || m_spans.empty()) return;
        auto entry = [&](std::size_t i) {
            const std::string_view text(pBase + m_spans[i].nText, static_cast<std::size_t>(m_spans[i].nLength));
            if (!std::binary_search(m_wide.begin(), m_wide.end(), i))
                return std::string(store_format::NarrowEntry(text));
            std::string str;
            store_format::WideEntry(text, str);
            return str;
        };
        if (m_scan.MatchesEverything()) {
            for (std::size_t i = 0; i < m_spans.size(); ++i) out.entries.push_back(entry(i));
            return;
        }
        m_candidates.clear();
        m_scan.FindCandidates(pBase, m_spans.data(), m_spans.size(), m_candidates);
        // Wide entries' bytes are UTF-16: only their conversion can tell.
        if (!m_wide.empty()) {
            const std::size_t nOwn = m_candidates.size();
            m_candidates.insert(m_candidates.end(), m_wide.begin(), m_wide.end());
            std::inplace_merge(m_candidates.begin(), m_candidates.begin() + static_cast<std::ptrdiff_t>(nOwn),
                               m_candidates.end());
            m_candidates.erase(std::unique(m_candidates.begin(), m_candidates.end()), m_candidates.end());
        }
        for (const std::size_t i : m_candidates) {
            std::string strEntry = entry(i);
            if (m_scan.Matches(strEntry)) out.entries.push_back(std::move(strEntry));
        }
    }

    CTermScan m_scan;
    std::unique_ptr<char[]> m_pBuffer;  // runs this thread reads itself
    std::size_t m_nBuffer = 0;
    std::vector<CTextSpan> m_spans;
    std::vector<std::size_t> m_wide;
    std::vector<std::size_t> m_candidates;
};

// The pieces of one run: made by the calling thread, matched by any, handed over in order by the
// calling thread. Slots live in a deque, whose elements stay in place while others are added
// at its end or taken from its front.
class CPiecesRun {
public:
    CPiecesRun(CPieceSource& source, std::string_view strTerm) : m_source(source), m_strTerm(strTerm) {}
    ~CPiecesRun() { StopHelpers(); }

    CPiecesEnd Run(const std::function<bool(std::string&)>& pfnTake)
    {
        CPieceMatcher matcher(m_strTerm);
        std::uint64_t nHandled = 0;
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
            for (std::string& strEntry : slot.matches.entries)
                if (!pfnTake(strEntry)) return CPiecesEnd::stopped;
            if (slot.piece.bDamagedAfter) return CPiecesEnd::damaged;
            nHandled += slot.piece.nBytes;
            if (nHandled >= kAloneBytes && !m_bHelpersStarted) StartHelpers();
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
        // Past the first pieces, one helper; one more is worth its start (its stack, its heap, its
        // buffer) for each kBytesPerHelper ahead.
        const std::uint64_t nWorth = m_source.BytesAhead() / kBytesPerHelper;
        const unsigned nThreads = static_cast<unsigned>(std::min<std::uint64_t>(GetSearchThreadCount(), nWorth + 2));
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
    std::string_view m_strTerm;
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
    if (file.GetIdentity()) m_nSize = file.GetIdentity()->nSize;
    store_format::CCountField count;
    while (store_format::ParseCount(Bytes(m_pBuf.get()), m_nEnd, count) != store_format::CParse::ok)
        if (!ReadMore()) throw CStoreError(CStoreError::endOfFile, m_file.GetFilePath());
    m_nCount = m_nLeft = count.nCount;
    std::memmove(m_pBuf.get(), m_pBuf.get() + count.nBytes, m_nEnd - count.nBytes);
    m_nEnd -= count.nBytes;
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
    const std::size_t nGot = m_file.Read(m_pBuf.get() + m_nEnd, nWant);
    m_nEnd += nGot;
    m_nAt += nGot;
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
        piece.runs.push_back({0, p, taken.nTaken});
        piece.nBytes = p;
        piece.bDamagedAfter = bDamaged;
        std::unique_ptr<char[]> pRest(new char[m_nCapacity]);
        std::memcpy(pRest.get(), m_pBuf.get() + p, m_nEnd - p);
        piece.pBytes = std::move(m_pBuf);
        m_pBuf = std::move(pRest);
        m_nEnd -= p;
        m_nLeft -= taken.nTaken;
        m_bOver = bDamaged;
        return true;
    }
}

// ---- The index's blocks

CBlockPieces::CBlockPieces(const CTermIndex& index, std::vector<std::uint32_t> blocks, CFile& file)
    : m_index(index), m_blocks(std::move(blocks)), m_file(file)
{
    for (const std::uint32_t b : m_blocks) m_nBytes += m_index.GetBlock(b).nBytes;
}

bool CBlockPieces::Next(CPiece& piece)
{
    if (m_nNext == m_blocks.size()) return false;
    piece.pFile = &m_file;
    const std::size_t nShare = m_nGiven < kAloneBytes ? kPieceSize : kSharedPieceSize;
    while (m_nNext < m_blocks.size() && (piece.runs.empty() || piece.nBytes < nShare)) {
        const CTermIndex::CBlock block = m_index.GetBlock(m_blocks[m_nNext]);
        if (!piece.runs.empty() && m_blocks[m_nNext] == m_blocks[m_nNext - 1] + 1 &&
            piece.runs.back().nBytes + block.nBytes <= kRunBytes) {
            piece.runs.back().nBytes += static_cast<std::size_t>(block.nBytes);
            piece.runs.back().nEntries += block.nEntries;
        } else {
            piece.runs.push_back({block.nOffset, static_cast<std::size_t>(block.nBytes), block.nEntries});
        }
        piece.nBytes += block.nBytes;
        ++m_nNext;
    }
    m_nGiven += piece.nBytes;
    return true;
}

CPiecesEnd RunPieces(CPieceSource& source, std::string_view strTerm, const std::function<bool(std::string&)>& pfnTake)
{
    CPiecesRun run(source, strTerm);
    return run.Run(pfnTake);
}
