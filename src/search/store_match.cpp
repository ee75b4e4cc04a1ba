#include "search/store_match.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/store_format.h"
#include "index/term_index.h"
#include "kit/exceptions.h"
#include "search/term_scan.h"

namespace {

// The store is read in pieces of this size (a few L2 caches' worth: the bytes are searched while
// they are still near); a piece grows only for an entry longer than itself.
constexpr std::size_t kPieceSize = 256 * 1024;

class CStoreStream {
public:
    explicit CStoreStream(CFile& file) : m_file(file), m_nCapacity(kPieceSize), m_pBuf(new char[kPieceSize]) {}

    const char* Data() const { return m_pBuf.get(); }
    std::size_t Pos() const { return m_nPos; }
    std::size_t End() const { return m_nEnd; }
    void Consume(std::size_t nPos) { m_nPos = nPos; }

    // Brings more bytes of the file behind the unconsumed ones; false at the end of the file.
    // The buffer grows only when it is full of one unfinished entry, so its size follows bytes
    // that really arrived, never a (possibly damaged) length.
    bool More()
    {
        if (m_nPos > 0) {
            std::memmove(m_pBuf.get(), m_pBuf.get() + m_nPos, m_nEnd - m_nPos);
            m_nEnd -= m_nPos;
            m_nPos = 0;
        }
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

    // Makes at least n unconsumed bytes available; false when the file ends first.
    bool Need(std::size_t n)
    {
        while (m_nEnd - m_nPos < n)
            if (!More()) return false;
        return true;
    }

    [[noreturn]] void ThrowEndOfFile() const
    {
        throw CArchiveException(CArchiveException::endOfFile, m_file.GetFilePath());
    }

private:
    CFile& m_file;
    std::size_t m_nCapacity;
    std::unique_ptr<char[]> m_pBuf;
    std::size_t m_nPos = 0;
    std::size_t m_nEnd = 0;
};

inline const unsigned char* Bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

// The entries that lie whole in pBuf[p, nEnd), at most nMax of them, taken from p on: their texts'
// spans appended to spans, the places among spans of the wide ones to wide, and p moved past
// them. Stops at an entry that is cut off, or damaged (the one place both readers of entries from
// a buffer parse them).
struct CEntriesTaken {
    std::uint64_t nTaken = 0;
    bool bDamaged = false;
};

CEntriesTaken TakeEntries(const char* pBuf, std::size_t nEnd, std::size_t& p, std::uint64_t nMax,
                          std::vector<CTextSpan>& spans, std::vector<std::size_t>& wide)
{
    CEntriesTaken taken;
    while (taken.nTaken < nMax) {
        store_format::CPrefixField prefix;
        const store_format::CParse result = store_format::ParsePrefix(Bytes(pBuf + p), nEnd - p, prefix);
        taken.bDamaged = result == store_format::CParse::damaged;
        if (result != store_format::CParse::ok || nEnd - p - prefix.nBytes < prefix.TextBytes()) break;
        if (prefix.bWide) wide.push_back(spans.size());
        spans.push_back({p + prefix.nBytes, prefix.TextBytes()});
        p += prefix.nBytes + static_cast<std::size_t>(prefix.TextBytes());
        ++taken.nTaken;
    }
    return taken;
}

// Hands the matching entries of each piece to the callback, in store order, until it wants no
// more.
class CMatcher {
public:
    CMatcher(const CString& strTerm, const StoreMatchFn& pfnOnMatch) : m_scan(strTerm.View()), m_pfnOnMatch(pfnOnMatch)
    {
        m_bWanted = !m_scan.MatchesNothing();
    }

    // Handles the complete entries of one piece; their bytes stay in place meanwhile. wide: the
    // indexes of the wide entries among them.
    void Piece(const char* pBuf, const std::vector<CTextSpan>& spans, const std::vector<std::size_t>& wide)
    {
        if (!m_bWanted || spans.empty()) return;
        auto entry = [&](std::size_t i) {
            const std::string_view text(pBuf + spans[i].nText, static_cast<std::size_t>(spans[i].nLength));
            if (!std::binary_search(wide.begin(), wide.end(), i)) return CString(store_format::NarrowEntry(text));
            std::string str;
            store_format::WideEntry(text, str);
            return CString(std::move(str));
        };
        if (m_scan.MatchesEverything()) {
            for (std::size_t i = 0; i < spans.size() && m_bWanted; ++i) m_bWanted = m_pfnOnMatch(entry(i));
            return;
        }
        m_candidates.clear();
        m_scan.FindCandidates(pBuf, spans.data(), spans.size(), m_candidates);
        // Wide entries' bytes are UTF-16: only their conversion can tell.
        if (!wide.empty()) {
            const std::size_t nOwn = m_candidates.size();
            m_candidates.insert(m_candidates.end(), wide.begin(), wide.end());
            std::inplace_merge(m_candidates.begin(), m_candidates.begin() + static_cast<std::ptrdiff_t>(nOwn),
                               m_candidates.end());
            m_candidates.erase(std::unique(m_candidates.begin(), m_candidates.end()), m_candidates.end());
        }
        for (std::size_t i = 0; i < m_candidates.size() && m_bWanted; ++i) {
            const CString strEntry = entry(m_candidates[i]);
            if (m_scan.Matches(strEntry.View())) m_bWanted = m_pfnOnMatch(strEntry);
        }
    }

    bool Wanted() const { return m_bWanted; }
    const std::string& GetKey() const { return m_scan.GetKey(); }

private:
    CTermScan m_scan;
    const StoreMatchFn& m_pfnOnMatch;
    bool m_bWanted = true;
    std::vector<std::size_t> m_candidates;
};

}  // namespace

CStoreScan MatchStore(CFile& file, const CString& strTerm, const StoreMatchFn& pfnOnMatch)
{
    CMatcher matcher(strTerm, pfnOnMatch);
    CStoreStream stream(file);

    store_format::CCountField count;
    for (;;) {
        const std::size_t nAvail = stream.End() - stream.Pos();
        if (store_format::ParseCount(Bytes(stream.Data() + stream.Pos()), nAvail, count) == store_format::CParse::ok)
            break;
        if (!stream.Need(nAvail + 1)) stream.ThrowEndOfFile();
    }
    const std::uint64_t nCount = count.nCount;
    stream.Consume(stream.Pos() + count.nBytes);

    CStoreScan scan;
    scan.nEntries = nCount;
    std::uint64_t nLeft = nCount;
    std::vector<CTextSpan> spans;
    std::vector<std::size_t> wide;
    while (nLeft > 0) {
        // Every entry that is whole in the buffer, then the matching over them.
        spans.clear();
        wide.clear();
        std::size_t p = stream.Pos();
        const CEntriesTaken taken = TakeEntries(stream.Data(), stream.End(), p, nLeft, spans, wide);
        if (taken.bDamaged) stream.ThrowEndOfFile();
        nLeft -= taken.nTaken;
        matcher.Piece(stream.Data(), spans, wide);
        stream.Consume(p);
        if (nLeft > 0 && !stream.More()) stream.ThrowEndOfFile();
    }
    // Bytes after the last entry are ignored, as loading ignores them.
    scan.nBytes = file.Seek(0, CFile::end);
    return scan;
}

namespace {

// The matching entries of the index's candidate blocks, read from the store file alone; false,
// after nGiven matches were given, when a block is not what the index says (the plain scan then
// takes over).
bool MatchBlocks(CFile& file, const CTermIndex& index, const std::vector<std::uint32_t>& blocks,
                 CMatcher& matcher)
{
    std::string buf;
    std::vector<CTextSpan> spans;
    std::vector<std::size_t> wide;
    for (const std::uint32_t b : blocks) {
        if (!matcher.Wanted()) break;
        const CTermIndex::CBlock block = index.GetBlock(b);
        buf.resize(static_cast<std::size_t>(block.nBytes));
        file.Seek(static_cast<std::int64_t>(block.nOffset), CFile::begin);
        if (file.Read(buf.data(), static_cast<UINT>(buf.size())) != buf.size()) return false;
        spans.clear();
        wide.clear();
        std::size_t p = 0;
        if (TakeEntries(buf.data(), buf.size(), p, block.nEntries, spans, wide).nTaken != block.nEntries ||
            p != buf.size())
            return false;
        matcher.Piece(buf.data(), spans, wide);
    }
    return true;
}

}  // namespace

CStoreScan MatchStoreFile(LPCTSTR pszPath, const CString& strTerm, const StoreMatchFn& pfnOnMatch)
{
    // The result of opening is not looked at, as in LoadFolderIndex: reading through a file that
    // did not open raises the error that names the store.
    const CString strStore(pszPath);
    CFile file;
    const bool bOpened = file.Open(pszPath, CFile::modeRead);
    const std::optional<CFileIdentity>& opened = file.GetIdentity();

    // Through the term index, when one describes this very file. It only ever describes a store
    // that a writer wrote whole; whatever in it is not as written sends the answer to the plain
    // scan below, which passes over the matches already given.
    std::uint64_t nGiven = 0;
    const StoreMatchFn counted = [&](const CString& strEntry) {
        ++nGiven;
        return pfnOnMatch(strEntry);
    };
    if (bOpened && opened && opened->nSize >= term_index::kMinStoreBytes) {
        CMatcher matcher(strTerm, counted);
        if (!matcher.Wanted()) return MatchStore(file, strTerm, pfnOnMatch);
        CTermIndex index;
        if (matcher.GetKey().size() >= 3 && index.Open(strStore, *opened)) {
            const std::optional<std::vector<std::uint32_t>> blocks = index.GetCandidates(matcher.GetKey());
            if (blocks && MatchBlocks(file, index, *blocks, matcher)) {
                file.Close();
                return {index.GetEntryCount(), opened->nSize};
            }
        }
        file.Seek(0, CFile::begin);
    }
    std::uint64_t nSkip = nGiven;
    const CStoreScan scan = MatchStore(file, strTerm, [&](const CString& strEntry) {
        if (nSkip > 0) {
            --nSkip;
            return true;
        }
        return pfnOnMatch(strEntry);
    });
    file.Close();
    return scan;
}
