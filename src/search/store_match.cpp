#include "search/store_match.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/exceptions.h"
#include "kit/lower.h"
#include "kit/lower_spellings.h"
#include "kit/store_format.h"
#include "search/find_bytes.h"
#include "search/fold_find.h"

namespace {

// The store is read in pieces of this size (a few L2 caches' worth: the bytes are searched while
// they are still near); a piece grows only for an entry longer than itself.
constexpr std::size_t kPieceSize = 256 * 1024;

// One entry of the piece in the buffer: where its text lies, and whether it is a wide entry.
struct CEntrySpan {
    std::size_t nPrefix;    // offset of its length prefix
    std::size_t nText;      // offset of its text
    std::uint64_t nLength;  // bytes of text
    bool bWide;             // UTF-16 characters behind the wide marker
};

// How a term is looked for.
enum class CMode {
    none,      // the key holds a NUL byte: no entry can match (as the search decides)
    all,       // the empty key: every entry matches
    needle,    // candidates are the entries where the key's ASCII part turns up
    spellings, // the key has no ASCII part: candidates are the entries holding one of the raw
               // spellings of one of its characters
    nonAscii,  // nor is it valid UTF-8: candidates are the entries with a byte outside ASCII
};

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

class CMatcher {
public:
    CMatcher(const CString& strTerm, const StoreMatchFn& pfnOnMatch) : m_pfnOnMatch(pfnOnMatch)
    {
        m_strKey = ToLower(strTerm.View());
        if (m_strKey.find('\0') != std::string::npos) {
            m_mode = CMode::none;
        } else if (m_strKey.empty()) {
            m_mode = CMode::all;
        } else {
            // The longest run of ASCII bytes of the key.
            std::size_t nBest = 0, nBestLength = 0;
            for (std::size_t i = 0; i < m_strKey.size();) {
                if (static_cast<unsigned char>(m_strKey[i]) >= 0x80) {
                    ++i;
                    continue;
                }
                std::size_t j = i;
                while (j < m_strKey.size() && static_cast<unsigned char>(m_strKey[j]) < 0x80) ++j;
                if (j - i > nBestLength) {
                    nBest = i;
                    nBestLength = j - i;
                }
                i = j;
            }
            if (nBestLength == 0) {
                m_spellings = GetRawSpellings(m_strKey);
                m_mode = m_spellings.empty() ? CMode::nonAscii : CMode::spellings;
            } else {
                m_mode = CMode::needle;
                m_needle = MakeFoldNeedle(std::string_view(m_strKey).substr(nBest, nBestLength));
            }
        }
        if (m_mode == CMode::none) m_bWanted = false;
    }

    // Handles the complete entries of one piece; their bytes stay in place meanwhile.
    void Piece(const char* pBuf, const std::vector<CEntrySpan>& spans, const std::vector<std::size_t>& wide)
    {
        if (!m_bWanted || spans.empty()) return;
        m_candidates.clear();
        switch (m_mode) {
        case CMode::none:
            return;
        case CMode::all:
            for (std::size_t i = 0; i < spans.size() && m_bWanted; ++i) Deliver(pBuf, spans[i]);
            return;
        case CMode::needle: {
            const std::size_t nFrom = spans.front().nText;
            const std::size_t nTo = spans.back().nText + spans.back().nLength;
            const std::string_view region(pBuf, nTo);
            std::size_t nCursor = 0;
            for (std::size_t h = FindFolded(region, nFrom, m_needle); h != std::string_view::npos;) {
                const std::size_t nNext = MarkPlace(spans, h, nCursor);
                h = nNext < nTo ? FindFolded(region, nNext, m_needle) : std::string_view::npos;
            }
            break;
        }
        case CMode::spellings: {
            const std::size_t nFrom = spans.front().nText;
            const std::size_t nTo = spans.back().nText + spans.back().nLength;
            const std::string_view region(pBuf, nTo);
            // The next place of each spelling, each looked for again only once passed.
            std::vector<std::size_t>& next = m_next;
            next.assign(m_spellings.size(), 0);
            auto find = [&](std::size_t i, std::size_t at) {
                const std::size_t n = at < nTo ? FindBytes(region.substr(at), m_spellings[i]) : std::string_view::npos;
                next[i] = n == std::string_view::npos ? std::string_view::npos : at + n;
            };
            for (std::size_t i = 0; i < m_spellings.size(); ++i) find(i, nFrom);
            std::size_t nCursor = 0;
            for (;;) {
                const std::size_t h = *std::min_element(next.begin(), next.end());
                if (h == std::string_view::npos) break;
                const std::size_t nNext = MarkPlace(spans, h, nCursor);
                for (std::size_t i = 0; i < next.size(); ++i)
                    if (next[i] < nNext) find(i, nNext);
            }
            break;
        }
        case CMode::nonAscii:
            for (std::size_t i = 0; i < spans.size(); ++i) {
                const auto* p = reinterpret_cast<const unsigned char*>(pBuf + spans[i].nText);
                if (std::any_of(p, p + spans[i].nLength, [](unsigned char c) { return c >= 0x80; }))
                    m_candidates.push_back(i);
            }
            break;
        }
        // Wide entries' bytes are UTF-16: only their conversion can tell.
        if (!wide.empty()) {
            const std::size_t nOwn = m_candidates.size();
            m_candidates.insert(m_candidates.end(), wide.begin(), wide.end());
            std::inplace_merge(m_candidates.begin(), m_candidates.begin() + static_cast<std::ptrdiff_t>(nOwn),
                               m_candidates.end());
            m_candidates.erase(std::unique(m_candidates.begin(), m_candidates.end()), m_candidates.end());
        }
        for (std::size_t i = 0; i < m_candidates.size() && m_bWanted; ++i) {
            const CEntrySpan& span = spans[m_candidates[i]];
            CString strEntry = Entry(pBuf, span);
            m_strLowered.clear();
            AppendLower(strEntry.View(), m_strLowered);
            if (FindBytes(m_strLowered, m_strKey) != std::string_view::npos) m_bWanted = m_pfnOnMatch(strEntry);
        }
    }

private:
    // Makes the entry whose text holds the place h a candidate; returns where to look on (the
    // entry's end: one place is enough for an entry). nCursor: the entry of the last place.
    std::size_t MarkPlace(const std::vector<CEntrySpan>& spans, std::size_t h, std::size_t& nCursor)
    {
        // The entry whose text starts last at or before the place.
        const auto it = std::upper_bound(spans.begin() + static_cast<std::ptrdiff_t>(nCursor), spans.end(), h,
                                         [](std::size_t at, const CEntrySpan& s) { return at < s.nText; });
        const std::size_t e = static_cast<std::size_t>(it - spans.begin()) - 1;
        nCursor = e;
        const std::size_t nEnd = spans[e].nText + static_cast<std::size_t>(spans[e].nLength);
        if (h >= nEnd) return h + 1;  // in the next entry's length prefix
        m_candidates.push_back(e);
        return nEnd;
    }

    // The entry as loading appends it.
    static CString Entry(const char* pBuf, const CEntrySpan& span)
    {
        const std::string_view text(pBuf + span.nText, static_cast<std::size_t>(span.nLength));
        if (!span.bWide) return CString(store_format::NarrowEntry(text));
        std::string str;
        store_format::WideEntry(text, str);
        return CString(std::move(str));
    }

    void Deliver(const char* pBuf, const CEntrySpan& span) { m_bWanted = m_pfnOnMatch(Entry(pBuf, span)); }

    const StoreMatchFn& m_pfnOnMatch;
    std::string m_strKey;
    CMode m_mode = CMode::none;
    CFoldNeedle m_needle;
    std::vector<std::string> m_spellings;
    std::vector<std::size_t> m_next;
    bool m_bWanted = true;
    std::vector<std::size_t> m_candidates;
    std::string m_strLowered;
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
    std::vector<CEntrySpan> spans;
    std::vector<std::size_t> wide;
    while (nLeft > 0) {
        // Every entry that is whole in the buffer, then the matching over them.
        spans.clear();
        wide.clear();
        const char* pBuf = stream.Data();
        const std::size_t nEnd = stream.End();
        std::size_t p = stream.Pos();
        while (nLeft > 0) {
            store_format::CPrefixField prefix;
            const store_format::CParse result = store_format::ParsePrefix(Bytes(pBuf + p), nEnd - p, prefix);
            if (result == store_format::CParse::damaged) stream.ThrowEndOfFile();
            if (result == store_format::CParse::more) break;
            const std::size_t nPrefix = prefix.nBytes;
            const std::uint64_t nLength = prefix.TextBytes();
            const bool bWide = prefix.bWide;
            if (nEnd - p - nPrefix < nLength) break;
            if (bWide) wide.push_back(spans.size());
            spans.push_back({p, p + nPrefix, nLength, bWide});
            p += nPrefix + static_cast<std::size_t>(nLength);
            --nLeft;
        }
        matcher.Piece(pBuf, spans, wide);
        stream.Consume(p);
        if (nLeft > 0 && !stream.More()) stream.ThrowEndOfFile();
    }
    // Bytes after the last entry are ignored, as loading ignores them.
    scan.nBytes = file.Seek(0, CFile::end);
    return scan;
}

CStoreScan MatchStoreFile(LPCTSTR pszPath, const CString& strTerm, const StoreMatchFn& pfnOnMatch)
{
    // The result of opening is not looked at, as in LoadFolderIndex: reading through a file that
    // did not open raises the error that names the store.
    CFile file;
    file.Open(pszPath, CFile::modeRead);
    const CStoreScan scan = MatchStore(file, strTerm, pfnOnMatch);
    file.Close();
    return scan;
}
