#include "index/archive.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "index/store_format.h"
#include "index/store_text.h"
#include "kit/cstringlist.h"
#include "kit/unicode.h"

namespace {

constexpr UINT kMinBufSize = 16;  // room for the widest field and then some

// The count of entries from which a load makes their room at once (CStringList::BeginBulkAdd).
constexpr DWORD kBulkFrom = 1 << 16;

// How much a string whose length is not yet backed by read bytes may reserve up front.
constexpr std::size_t kMaxReserve = 64 * 1024;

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

void CArchive::Flush()
{
    assert(IsStoring() && m_pFile != nullptr);
    FlushBuffer();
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

UINT CArchive::Read(void* pBuf, UINT nMax)
{
    assert(IsLoading() && m_pFile != nullptr);
    auto* p = static_cast<BYTE*>(pBuf);
    const UINT nWanted = nMax;
    UINT nTemp = std::min(nMax, m_nEnd - m_nPos);
    if (nTemp > 0)
        std::memcpy(p, m_pBuf + m_nPos, nTemp);
    m_nPos += nTemp;
    p += nTemp;
    nMax -= nTemp;
    if (nMax == 0)
        return nWanted;
    // Whole buffer-fulls straight into the caller's memory, the rest through the buffer.
    nTemp = nMax - nMax % m_nBufSize;
    if (nTemp > 0) {
        const UINT nRead = m_pFile->Read(p, nTemp);
        p += nRead;
        nMax -= nRead;
        if (nRead < nTemp)
            return nWanted - nMax;
    }
    if (nMax > 0) {
        m_nPos = m_nEnd = 0;
        FillBuffer(nMax);
        nTemp = std::min(nMax, m_nEnd);
        std::memcpy(p, m_pBuf, nTemp);
        m_nPos = nTemp;
        nMax -= nTemp;
    }
    return nWanted - nMax;
}

CArchive& CArchive::operator<<(BYTE by)
{
    assert(IsStoring() && m_pFile != nullptr);
    if (m_nPos + 1 > m_nBufSize)
        FlushBuffer();
    m_pBuf[m_nPos++] = by;
    return *this;
}

CArchive& CArchive::operator<<(WORD w)
{
    assert(IsStoring() && m_pFile != nullptr);
    if (m_nPos + 2 > m_nBufSize)
        FlushBuffer();
    m_pBuf[m_nPos++] = static_cast<BYTE>(w);
    m_pBuf[m_nPos++] = static_cast<BYTE>(w >> 8);
    return *this;
}

CArchive& CArchive::operator<<(DWORD dw)
{
    assert(IsStoring() && m_pFile != nullptr);
    if (m_nPos + 4 > m_nBufSize)
        FlushBuffer();
    for (int i = 0; i < 4; ++i)
        m_pBuf[m_nPos++] = static_cast<BYTE>(dw >> (8 * i));
    return *this;
}

CArchive& CArchive::operator>>(BYTE& by)
{
    if (m_nEnd - m_nPos < 1 && !FillBuffer(1))
        ThrowEndOfFile();
    by = m_pBuf[m_nPos++];
    return *this;
}

CArchive& CArchive::operator>>(WORD& w)
{
    if (m_nEnd - m_nPos < 2 && !FillBuffer(2))
        ThrowEndOfFile();
    w = static_cast<WORD>(m_pBuf[m_nPos] | (m_pBuf[m_nPos + 1] << 8));
    m_nPos += 2;
    return *this;
}

CArchive& CArchive::operator>>(DWORD& dw)
{
    if (m_nEnd - m_nPos < 4 && !FillBuffer(4))
        ThrowEndOfFile();
    dw = 0;
    for (int i = 0; i < 4; ++i)
        dw |= static_cast<DWORD>(m_pBuf[m_nPos + i]) << (8 * i);
    m_nPos += 4;
    return *this;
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

void CArchive::ReadText(std::string& strOut, std::uint64_t nBytes)
{
    const UINT nAvail = m_nEnd - m_nPos;
    if (nBytes <= nAvail) {
        strOut.assign(reinterpret_cast<const char*>(m_pBuf + m_nPos), static_cast<std::size_t>(nBytes));
        m_nPos += static_cast<UINT>(nBytes);
        return;
    }
    strOut.clear();
    strOut.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(nBytes, kMaxReserve)));
    strOut.append(reinterpret_cast<const char*>(m_pBuf + m_nPos), nAvail);
    m_nPos = m_nEnd = 0;
    nBytes -= nAvail;
    // Whole buffer-fulls go straight into the string, in pieces that at most double it, so
    // memory follows the bytes that really arrive.
    while (nBytes >= m_nBufSize) {
        std::uint64_t nChunk = std::min<std::uint64_t>(nBytes, std::max<std::size_t>(strOut.size(), m_nBufSize));
        nChunk = std::min<std::uint64_t>(nChunk, std::uint64_t{1} << 30);
        nChunk -= nChunk % m_nBufSize;
        const std::size_t nOld = strOut.size();
        strOut.resize(nOld + static_cast<std::size_t>(nChunk));
        const UINT nRead = m_pFile->Read(strOut.data() + nOld, static_cast<UINT>(nChunk));
        if (nRead < nChunk)
            ThrowEndOfFile();
        nBytes -= nChunk;
    }
    if (nBytes > 0) {
        if (!FillBuffer(static_cast<UINT>(nBytes)))
            ThrowEndOfFile();
        strOut.append(reinterpret_cast<const char*>(m_pBuf), static_cast<std::size_t>(nBytes));
        m_nPos = static_cast<UINT>(nBytes);
    }
}

void CArchive::ReadString(std::string& strOut)
{
    // The common case, a one-byte length whose text is in the buffer, without calls.
    if (m_nPos < m_nEnd && m_pBuf[m_nPos] != store_format::kLengthEscape) {
        const UINT nLength = m_pBuf[m_nPos];
        if (m_nEnd - m_nPos - 1 >= nLength) {
            const char* p = reinterpret_cast<const char*>(m_pBuf + m_nPos + 1);
            strOut.assign(store_format::NarrowEntry(std::string_view(p, nLength)));
            m_nPos += 1 + nLength;
            if constexpr (kStoreTextConverted) FromStoredPlain(strOut);
            return;
        }
    }

    store_format::CPrefixField prefix;
    ReadField(store_format::ParsePrefix, prefix);
    if (!prefix.bWide) {
        ReadText(strOut, prefix.nLength);
        strOut.resize(store_format::NarrowEntry(strOut).size());
        if constexpr (kStoreTextConverted) FromStoredPlain(strOut);
        return;
    }
    std::string strRaw;
    ReadText(strRaw, prefix.TextBytes());
    store_format::WideEntry(strRaw, strOut);
}

void CArchive::ReadEntries(DWORD nCount, CStringList& list)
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
        CStringList& list;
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
        if (prefix.bWide) {
            store_format::WideEntry(text, strEntry);
            list.AddTailText(strEntry);
        } else if constexpr (kStoreTextConverted) {
            strEntry.assign(store_format::NarrowEntry(text));
            FromStoredPlain(strEntry);
            list.AddTailText(strEntry);
        } else {
            list.AddTailText(store_format::NarrowEntry(text));
        }
    }
    if (nEnd > nPos) m_pFile->Seek(-static_cast<std::int64_t>(nEnd - nPos), CFile::current);
}

void CArchive::WriteString(std::string_view str)
{
    if constexpr (kStoreTextConverted) {
        if (IsStoredWide(str)) {
            WriteWideString(str);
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

void CArchive::WriteWideString(std::string_view str)
{
    // The marker, the count of UTF-16 units in a length prefix, the units little-endian.
    const std::u16string strWide = Utf8ToWide(str);
    *this << static_cast<BYTE>(0xFF);
    *this << static_cast<WORD>(0xFFFE);
    WriteStringLength(static_cast<std::uint32_t>(strWide.size()));
    for (const char16_t ch : strWide) *this << static_cast<WORD>(ch);
}

CArchive& operator<<(CArchive& ar, const CString& str)
{
    assert(ar.IsStoring() && ar.m_pFile != nullptr);
    ar.WriteString(str.View());
    return ar;
}

CArchive& operator>>(CArchive& ar, CString& str)
{
    assert(ar.IsLoading() && ar.m_pFile != nullptr);
    ar.ReadString(str.Str());
    return ar;
}

void Serialize(CStringList& list, CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(list.GetCount()));
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
            ar.WriteString(std::as_const(list).GetNext(pos).View());
        return;
    }
    // Entries are appended one by one as they are read, so that a damaged file keeps every
    // entry that was complete before the damage.
    const DWORD nCount = ar.ReadCount();
    ar.ReadEntries(nCount, list);
}
