#include "index/archive.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "index/entry_set.h"
#include "index/folder_list.h"
#include "index/store_format.h"
#include "index/store_text.h"
#include "kit/unicode.h"

namespace {

constexpr std::size_t kMinBufSize = 16;  // room for the widest field and then some

// The count of entries from which a load makes their room at once (CFolderList::BeginBulkAdd).
constexpr std::uint32_t kBulkFrom = 1 << 16;

}  // namespace

CStoreWriter::CStoreWriter(CFile& file, std::size_t nBufSize)
    : m_pFile(&file), m_nBufSize(std::max(nBufSize, kMinBufSize)), m_pBuf(new std::uint8_t[m_nBufSize])
{
}

void CStoreWriter::Close()
{
    if (m_pFile == nullptr) return;
    FlushBuffer();
    m_pFile = nullptr;
}

void CStoreWriter::FlushBuffer()
{
    // The buffer counts as written before the file has it: if the write raises, its bytes are
    // dropped rather than offered to the file again.
    const std::size_t n = m_nPos;
    m_nPos = 0;
    if (n > 0) m_pFile->Write(m_pBuf.get(), n);
}

void CStoreWriter::Write(const void* pBuf, std::size_t nMax)
{
    assert(m_pFile != nullptr);
    auto* p = static_cast<const std::uint8_t*>(pBuf);
    std::size_t nTemp = std::min(nMax, m_nBufSize - m_nPos);
    if (nTemp > 0) std::memcpy(m_pBuf.get() + m_nPos, p, nTemp);
    m_nPos += nTemp;
    p += nTemp;
    nMax -= nTemp;
    if (nMax == 0) return;
    FlushBuffer();
    nTemp = nMax - nMax % m_nBufSize;
    if (nTemp > 0) {
        m_pFile->Write(p, nTemp);
        p += nTemp;
        nMax -= nTemp;
    }
    if (nMax > 0) std::memcpy(m_pBuf.get(), p, nMax);
    m_nPos = nMax;
}

void CStoreWriter::WriteCount(std::uint32_t nCount)
{
    unsigned char field[store_format::kMaxCountBytes];
    const std::size_t n = store_format::EncodeCount(nCount, field);
    // Integer by integer, as the buffer takes them: 16 bits, then 32.
    WriteField(field, 2);
    if (n > 2) WriteField(field + 2, 4);
}

void CStoreWriter::WriteStringLength(std::uint32_t nLength)
{
    unsigned char field[store_format::kMaxLengthBytes];
    const std::size_t n = store_format::EncodeLength(nLength, field);
    // Integer by integer, as the buffer takes them: a byte, then 16 bits, then 32.
    WriteField(field, 1);
    if (n > 1) WriteField(field + 1, 2);
    if (n > 3) WriteField(field + 3, 4);
}

void CStoreWriter::WriteField(const std::uint8_t* p, std::size_t n)
{
    // An integer is never split over two buffer-fulls.
    assert(m_pFile != nullptr);
    if (m_nPos + n > m_nBufSize) FlushBuffer();
    std::memcpy(m_pBuf.get() + m_nPos, p, n);
    m_nPos += n;
}

CStoreReader::CStoreReader(CFile& file, std::size_t nBufSize)
    : m_pFile(&file), m_nBufSize(std::max(nBufSize, kMinBufSize)), m_pBuf(new std::uint8_t[m_nBufSize])
{
}

void CStoreReader::Close()
{
    if (m_pFile == nullptr) return;
    if (m_nEnd > m_nPos) {
        const std::size_t nUnread = m_nEnd - m_nPos;
        m_nPos = m_nEnd = 0;
        m_pFile->Seek(-static_cast<std::int64_t>(nUnread), CFile::current);
    }
    m_pFile = nullptr;
}

void CStoreReader::ThrowEndOfFile() const
{
    throw CStoreError(CStoreError::endOfFile,
                      m_pFile != nullptr ? std::string_view(m_pFile->GetFilePath()) : std::string_view());
}

bool CStoreReader::FillBuffer(std::size_t nNeeded)
{
    assert(m_pFile != nullptr && nNeeded <= m_nBufSize);
    const std::size_t nAvail = m_nEnd - m_nPos;
    if (nAvail >= nNeeded) return true;
    if (m_nPos > 0) {
        std::memmove(m_pBuf.get(), m_pBuf.get() + m_nPos, nAvail);
        m_nPos = 0;
        m_nEnd = nAvail;
    }
    while (m_nEnd < nNeeded) {
        const std::size_t nRead = m_pFile->Read(m_pBuf.get() + m_nEnd, m_nBufSize - m_nEnd);
        if (nRead == 0) return false;
        m_nEnd += nRead;
    }
    return true;
}

std::uint32_t CStoreReader::ReadCount()
{
    store_format::CCountField field;
    ReadField(store_format::ParseCount, field);
    return field.nCount;
}

template <class Field>
void CStoreReader::ReadField(store_format::CParse (*pfnParse)(const unsigned char*, std::size_t, Field&), Field& field)
{
    assert(m_pFile != nullptr);
    for (;;) {
        const std::size_t nAvail = m_nEnd - m_nPos;
        const store_format::CParse result = pfnParse(m_pBuf.get() + m_nPos, nAvail, field);
        if (result == store_format::CParse::ok) {
            m_nPos += field.nBytes;
            return;
        }
        // Fields are far shorter than the buffer; a field the file ends inside, or one no file
        // can hold, is a damaged file.
        if (result == store_format::CParse::damaged || !FillBuffer(nAvail + 1)) ThrowEndOfFile();
    }
}

void CStoreReader::ReadEntries(std::uint32_t nCount, CFolderList& list, CEntrySet* pSkip)
{
    assert(m_pFile != nullptr);
    // The file in pieces that start at the reader's buffer size and double up to kPiece bytes
    // (a small store is read as before; a large one in few calls, each piece parsed while it is
    // in the cache); an entry longer than a piece makes room for itself. A narrow entry goes
    // from the piece straight into the list's text.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::size_t nReadSize = m_nBufSize;
    std::size_t nCapacity = std::max<std::size_t>(kPiece, m_nBufSize);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[nCapacity]);
    // What the reader's own buffer holds comes first.
    std::size_t nPos = 0, nEnd = m_nEnd - m_nPos;
    std::memcpy(buffer.get(), m_pBuf.get() + m_nPos, nEnd);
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
            const std::size_t nAsk =
                std::min({nCapacity - nEnd, std::max(nReadSize, nNeeded - nEnd), std::size_t{1} << 30});
            nReadSize = std::min(2 * nReadSize, kPiece);
            const std::size_t nRead = m_pFile->Read(buffer.get() + nEnd, nAsk);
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
            list.BeginBulkAdd(std::min<std::size_t>(nCount, static_cast<std::size_t>(nLeft)),
                              static_cast<std::size_t>(nLeft));
    }
    std::string strEntry;
    for (std::uint32_t i = 0; i < nCount; ++i) {
        store_format::CPrefixField prefix;
        for (;;) {
            const store_format::CParse result = store_format::ParsePrefix(buffer.get() + nPos, nEnd - nPos, prefix);
            if (result == store_format::CParse::ok) break;
            if (result == store_format::CParse::damaged || !fill(nEnd - nPos + 1)) ThrowEndOfFile();
        }
        const std::uint64_t nText = prefix.TextBytes();
        if (prefix.nBytes + nText > std::numeric_limits<std::size_t>::max() / 2 ||
            !fill(prefix.nBytes + static_cast<std::size_t>(nText)))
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

void CStoreWriter::WriteString(std::string_view str)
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
        m_pBuf[m_nPos] = static_cast<std::uint8_t>(nLength);
        std::memcpy(m_pBuf.get() + m_nPos + 1, str.data(), nLength);
        m_nPos += nLength + 1;
        return;
    }
    WriteStringLength(nLength);
    if (nLength > 0) Write(str.data(), nLength);
}

void CStoreWriter::WriteWideString(std::string_view str, std::uint32_t nUnits)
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
    if (!units.empty()) Write(units.data(), units.size());
}

void Serialize(CFolderList& list, CStoreWriter& ar)
{
    // Removed entries go at a save: the list is written as it is after compaction.
    list.Compact();
    ar.WriteCount(static_cast<std::uint32_t>(list.GetCount()));
    for (const std::string_view entry : std::as_const(list)) ar.WriteString(entry);
}

void Serialize(CFolderList& list, CStoreReader& ar)
{
    // Entries are appended one by one as they are read, so that a damaged file keeps every
    // entry that was complete before the damage.
    const std::uint32_t nCount = ar.ReadCount();
    ar.ReadEntries(nCount, list);
}

void LoadEntriesNotIn(CFolderList& list, CStoreReader& ar, CEntrySet& skip)
{
    const std::uint32_t nCount = ar.ReadCount();
    ar.ReadEntries(nCount, list, skip.IsEmpty() ? nullptr : &skip);
}
