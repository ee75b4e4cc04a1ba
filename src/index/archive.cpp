#include "index/archive.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "index/entry_set.h"
#include "index/store_format.h"
#include "index/store_text.h"
#include "index/folder_list.h"
#include "kit/unicode.h"

namespace {

constexpr UINT kMinBufSize = 16;  // room for the widest field and then some

// The count of entries from which a load makes their room at once (CFolderList::BeginBulkAdd).
constexpr DWORD kBulkFrom = 1 << 16;

}  // namespace

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* pBuf)
    : m_pFile(pFile),
      m_nMode(nMode),
      m_nBufSize(std::max<UINT>(static_cast<UINT>(std::max(nBufSize, 0)), kMinBufSize)),
      m_pBuf(pBuf != nullptr && nBufSize >= static_cast<int>(kMinBufSize) ? static_cast<BYTE*>(pBuf)
                                                                          : new BYTE[m_nBufSize]),
      m_bUserBuf(pBuf != nullptr && nBufSize >= static_cast<int>(kMinBufSize))
{
    assert(pFile != nullptr);
}

CArchive::~CArchive()
{
    Abort();
    if (!m_bUserBuf)
        delete[] m_pBuf;
}

void CArchive::Abort()
{
    m_pFile = nullptr;
    m_nPos = m_nEnd = 0;
}

void CArchive::Close()
{
    if (m_pFile == nullptr)
        return;
    if (IsStoring()) {
        FlushBuffer();
    } else if (m_nEnd > m_nPos) {
        const UINT nUnread = m_nEnd - m_nPos;
        m_nPos = m_nEnd = 0;
        m_pFile->Seek(-static_cast<std::int64_t>(nUnread), CFile::current);
    }
    Abort();
}

void CArchive::FlushBuffer()
{
    // The buffer counts as written before the file has it: if the write raises, its bytes are
    // dropped rather than offered to the file again.
    const UINT n = m_nPos;
    m_nPos = 0;
    if (n > 0)
        m_pFile->Write(m_pBuf, n);
}

void CArchive::ThrowEndOfFile() const
{
    throw CArchiveException(CArchiveException::endOfFile, m_pFile != nullptr ? m_pFile->GetFilePath() : CString());
}

void CArchive::Write(const void* pBuf, UINT nMax)
{
    assert(IsStoring() && m_pFile != nullptr);
    auto* p = static_cast<const BYTE*>(pBuf);
    UINT nTemp = std::min(nMax, m_nBufSize - m_nPos);
    if (nTemp > 0)
        std::memcpy(m_pBuf + m_nPos, p, nTemp);
    m_nPos += nTemp;
    p += nTemp;
    nMax -= nTemp;
    if (nMax == 0)
        return;
    FlushBuffer();
    nTemp = nMax - nMax % m_nBufSize;
    if (nTemp > 0) {
        m_pFile->Write(p, nTemp);
        p += nTemp;
        nMax -= nTemp;
    }
    if (nMax > 0)
        std::memcpy(m_pBuf, p, nMax);
    m_nPos = nMax;
}

bool CArchive::FillBuffer(UINT nNeeded)
{
    assert(IsLoading() && m_pFile != nullptr && nNeeded <= m_nBufSize);
    const UINT nAvail = m_nEnd - m_nPos;
    if (nAvail >= nNeeded)
        return true;
    if (m_nPos > 0) {
        std::memmove(m_pBuf, m_pBuf + m_nPos, nAvail);
        m_nPos = 0;
        m_nEnd = nAvail;
    }
    while (m_nEnd < nNeeded) {
        const UINT nRead = m_pFile->Read(m_pBuf + m_nEnd, m_nBufSize - m_nEnd);
        if (nRead == 0)
            return false;
        m_nEnd += nRead;
    }
    return true;
}

void CArchive::WriteCount(DWORD dwCount)
{
    unsigned char field[store_format::kMaxCountBytes];
    const std::size_t n = store_format::EncodeCount(dwCount, field);
    // Integer by integer, as the buffer takes them: 16 bits, then 32.
    WriteField(field, 2);
    if (n > 2)
        WriteField(field + 2, 4);
}

DWORD CArchive::ReadCount()
{
    store_format::CCountField field;
    ReadField(store_format::ParseCount, field);
    return field.nCount;
}

void CArchive::WriteStringLength(std::uint32_t nLength)
{
    unsigned char field[store_format::kMaxLengthBytes];
    const std::size_t n = store_format::EncodeLength(nLength, field);
    // Integer by integer, as the buffer takes them: a byte, then 16 bits, then 32.
    WriteField(field, 1);
    if (n > 1)
        WriteField(field + 1, 2);
    if (n > 3)
        WriteField(field + 3, 4);
}

void CArchive::WriteField(const unsigned char* p, std::size_t n)
{
    // An integer is never split over two buffer-fulls.
    assert(IsStoring() && m_pFile != nullptr);
    if (m_nPos + n > m_nBufSize)
        FlushBuffer();
    std::memcpy(m_pBuf + m_nPos, p, n);
    m_nPos += static_cast<UINT>(n);
}

template <class Field>
void CArchive::ReadField(store_format::CParse (*pfnParse)(const unsigned char*, std::size_t, Field&), Field& field)
{
    assert(IsLoading() && m_pFile != nullptr);
    for (;;) {
        const UINT nAvail = m_nEnd - m_nPos;
        const store_format::CParse result = pfnParse(m_pBuf + m_nPos, nAvail, field);
        if (result == store_format::CParse::ok) {
            m_nPos += static_cast<UINT>(field.nBytes);
            return;
        }
        // Fields are far shorter than the buffer; a field the file ends inside, or one no file
        // can hold, is a damaged file.
        if (result == store_format::CParse::damaged || !FillBuffer(nAvail + 1))
            ThrowEndOfFile();
    }
}

void CArchive::ReadEntries(DWORD nCount, CFolderList& list, CEntrySet* pSkip)
{
    assert(IsLoading() && m_pFile != nullptr);
    // The file in pieces that start at the archive's buffer size and double up to kPiece bytes
    // (a small store is read as before; a large one in few calls, each piece parsed while it is
    // in the cache); an entry longer than a piece makes room for itself. A narrow entry goes
    // from the piece straight into the list's text.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::size_t nReadSize = m_nBufSize;
    std::size_t nCapacity = std::max<std::size_t>(kPiece, m_nBufSize);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[nCapacity]);
    // What the archive's own buffer holds comes first.
    std::size_t nPos = 0, nEnd = m_nEnd - m_nPos;
    std::memcpy(buffer.get(), m_pBuf + m_nPos, nEnd);
    m_nPos = m_nEnd = 0;
    bool bEof = false;
    // Makes at least nNeeded unread bytes available if the file has them.
    auto fill = [&](std::size_t nNeeded) {
        if (nEnd - nPos >= nNeeded) return true;
        if (nPos > 0) {
            std::memmove(buffer.get(), buffer.get() + nPos, nEnd - nPos);
            nEnd -= nPos;
            nPos = 0;
        }
        while (nEnd < nNeeded && !bEof) {
            if (nEnd == nCapacity) {
                // An entry longer than the buffer: it grows only by bytes actually read, so a
                // damaged length cannot make it allocate more than the file holds.
                const std::size_t nNew = std::max(nCapacity + 1, std::min(nNeeded, 2 * nCapacity));
                std::unique_ptr<unsigned char[]> bigger(new unsigned char[nNew]);
                std::memcpy(bigger.get(), buffer.get(), nEnd);
                buffer = std::move(bigger);
                nCapacity = nNew;
            }
            const std::size_t nAsk = std::min({nCapacity - nEnd, std::max(nReadSize, nNeeded - nEnd), std::size_t{1} << 30});
            nReadSize = std::min(2 * nReadSize, kPiece);
            const UINT nRead = m_pFile->Read(buffer.get() + nEnd, static_cast<UINT>(nAsk));
            if (nRead == 0) bEof = true;
            nEnd += nRead;
        }
        return nEnd - nPos >= nNeeded;
    };
    // A large store: its entries' room made at once, its memory made resident alongside.
    struct CBulkAdd {
        CFolderList& list;
        ~CBulkAdd() { list.EndBulkAdd(); }
    } bulk{list};
    if (nCount >= kBulkFrom) {
        const std::uint64_t nHere = m_pFile->Seek(0, CFile::current);
        const std::uint64_t nFileEnd = m_pFile->Seek(0, CFile::end);
        m_pFile->Seek(static_cast<std::int64_t>(nHere), CFile::begin);
        const std::uint64_t nLeft = nFileEnd - std::min(nHere, nFileEnd) + nEnd;
        // A count larger than the bytes can hold is a damaged store: no more room than they need.
        if (nLeft <= std::numeric_limits<std::size_t>::max() / 8)
            list.BeginBulkAdd(std::min<std::size_t>(nCount, static_cast<std::size_t>(nLeft)), static_cast<std::size_t>(nLeft));
    }
    std::string strEntry;
    for (DWORD i = 0; i < nCount; ++i) {
        store_format::CPrefixField prefix;
        for (;;) {
            const store_format::CParse result = store_format::ParsePrefix(buffer.get() + nPos, nEnd - nPos, prefix);
            if (result == store_format::CParse::ok) break;
            if (result == store_format::CParse::damaged || !fill(nEnd - nPos + 1)) ThrowEndOfFile();
        }
        const std::uint64_t nText = prefix.TextBytes();
        if (prefix.nBytes + nText > std::numeric_limits<std::size_t>::max() / 2 || !fill(prefix.nBytes + static_cast<std::size_t>(nText)))
            ThrowEndOfFile();
        const std::string_view text(reinterpret_cast<const char*>(buffer.get() + nPos + prefix.nBytes),
                                    static_cast<std::size_t>(nText));
        nPos += prefix.nBytes + static_cast<std::size_t>(nText);
        std::string_view entry;
        if (prefix.bWide) {
            store_format::WideEntry(text, strEntry);
            entry = strEntry;
        } else if constexpr (kStoreTextConverted) {
            strEntry.assign(store_format::NarrowEntry(text));
            FromStoredPlain(strEntry);
            entry = strEntry;
        } else {
            entry = store_format::NarrowEntry(text);
        }
        if (pSkip == nullptr || !pSkip->Contains(entry)) list.Append(entry);
    }
    if (nEnd > nPos) m_pFile->Seek(-static_cast<std::int64_t>(nEnd - nPos), CFile::current);
}

void CArchive::WriteString(std::string_view str)
{
    if constexpr (kStoreTextConverted) {
        if (const CStoredText form = GetStoredText(str); form.bWide) {
            WriteWideString(str, form.nUnits);
            return;
        }
    }
    const auto nLength = static_cast<std::uint32_t>(str.size());
    // The common case, a one-byte length and a text that both fit into the space left: the same
    // bytes as the general path below, without its calls.
    if (nLength < store_format::kLengthEscape && m_nBufSize - m_nPos >= nLength + 1) {
        m_pBuf[m_nPos] = static_cast<BYTE>(nLength);
        std::memcpy(m_pBuf + m_nPos + 1, str.data(), nLength);
        m_nPos += nLength + 1;
        return;
    }
    WriteStringLength(nLength);
    if (nLength > 0)
        Write(str.data(), nLength);
}

void CArchive::WriteWideString(std::string_view str, std::uint32_t nUnits)
{
    // The marker, the count of UTF-16 units in a length prefix, the units little-endian.
    static constexpr unsigned char kMarker[] = {store_format::kLengthEscape, store_format::kWideMarker & 0xFF,
                                                store_format::kWideMarker >> 8};
    const std::u16string strWide = Utf8ToWide(str);
    assert(strWide.size() == nUnits);
    WriteField(kMarker, sizeof kMarker);
    WriteStringLength(nUnits);
    std::string units;
    units.reserve(2 * strWide.size());
    for (const char16_t ch : strWide) {
        units += static_cast<char>(ch & 0xFF);
        units += static_cast<char>(ch >> 8);
    }
    if (!units.empty())
        Write(units.data(), static_cast<UINT>(units.size()));
}

void Serialize(CFolderList& list, CArchive& ar)
{
    if (ar.IsStoring()) {
        // Removed entries go at a save: the list is written as it is after compaction.
        list.Compact();
        ar.WriteCount(static_cast<DWORD>(list.GetCount()));
        for (const std::string_view entry : std::as_const(list)) ar.WriteString(entry);
        return;
    }
    // Entries are appended one by one as they are read, so that a damaged file keeps every
    // entry that was complete before the damage.
    const DWORD nCount = ar.ReadCount();
    ar.ReadEntries(nCount, list);
}

void LoadEntriesNotIn(CFolderList& list, CArchive& ar, CEntrySet& skip)
{
    assert(ar.IsLoading());
    const DWORD nCount = ar.ReadCount();
    ar.ReadEntries(nCount, list, skip.IsEmpty() ? nullptr : &skip);
}
