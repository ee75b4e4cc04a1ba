// CArchive: the buffered writer and reader of the index store's bytes over a CFile. The fields
// themselves (counts, length prefixes, the wide marker, what a damaged file is) are
// index/store_format.h's.
//
// Store mode collects output in the buffer. An integer field that does not fit into the space
// left first writes the buffer's bytes out and then starts the next buffer-full; a run of bytes
// (a string's text) fills the buffer to its end, writes the full buffer, writes any further whole
// buffer-fulls of it to the file directly, and keeps the rest in the buffer. Close writes what is
// left. Load mode reads the file in buffer-fulls; a field that straddles the end of one is
// completed from the next, and is taken only when all of its bytes are there: otherwise
// CArchiveException endOfFile is raised, naming the file.
//
// An archive that raised while storing is abandoned: what is still in its buffer is dropped, and
// destroying an archive that was not closed drops it too, without writing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "index/store_format.h"
#include "kit/cstring.h"
#include "kit/file.h"
#include "kit/types.h"

using BYTE = std::uint8_t;
using WORD = std::uint16_t;

class CStringList;

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1 };

    // pBuf: a buffer of nBufSize bytes owned by the caller; nullptr to have the archive allocate
    // (and free) its own.
    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* pBuf = nullptr);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return m_nMode == load; }
    BOOL IsStoring() const { return m_nMode == store; }
    CFile* GetFile() const { return m_pFile; }

    // Store mode: writes the buffer's bytes out. Load mode: puts the file position back to just
    // after the last byte consumed. The archive is detached from its file afterwards.
    void Close();
    // Detaches from the file, dropping the buffer's bytes, without any transfer.
    void Abort();
    // Store mode: writes the buffer's bytes to the file (no flush to the disk).
    void Flush();

    // Raw bytes through the buffer. Read returns fewer than nMax only at the end of the file.
    UINT Read(void* pBuf, UINT nMax);
    void Write(const void* pBuf, UINT nMax);

    // A count: 16 bits, or the 16-bit escape 0xFFFF followed by 32 bits from 0xFFFF on.
    void WriteCount(DWORD dwCount);
    DWORD ReadCount();

    // Little-endian integers.
    CArchive& operator<<(BYTE by);
    CArchive& operator<<(WORD w);
    CArchive& operator<<(DWORD dw);
    CArchive& operator>>(BYTE& by);
    CArchive& operator>>(WORD& w);
    CArchive& operator>>(DWORD& dw);

    // A string: its length prefix in the shortest form (one byte below 255; 0xFF and 16 bits
    // below 0xFFFE; 0xFF, 0xFFFF and 32 bits above), then its bytes.
    friend CArchive& operator<<(CArchive& ar, const CString& str);
    // Reads a length prefix in any of its forms, longer ones than needed included, or the wide
    // marker FF FE FF followed by a count of UTF-16LE characters, which are converted to UTF-8
    // up to the first 0 character (a character UTF-8 cannot hold, an unpaired surrogate, becomes
    // U+FFFD). The string is then cut at its first 0 byte; the bytes after it are consumed. A
    // second marker in place of the count is a damaged file: endOfFile.
    friend CArchive& operator>>(CArchive& ar, CString& str);

    [[noreturn]] void ThrowEndOfFile() const;

private:
    friend void Serialize(CStringList& list, CArchive& ar);

    void WriteStringLength(std::uint32_t nLength);
    // One field of the store's format (index/store_format.h), whole in the buffer.
    void WriteField(const unsigned char* p, std::size_t n);
    template <class Field>
    void ReadField(store_format::CParse (*pfnParse)(const unsigned char*, std::size_t, Field&), Field& field);
    // Makes at least nNeeded (<= buffer size) unread bytes available; false at the end of the file.
    bool FillBuffer(UINT nNeeded);
    // Replaces strOut with the next nBytes bytes; grows strOut only by bytes actually read, so a
    // damaged length cannot make it allocate more than the file holds.
    void ReadText(std::string& strOut, std::uint64_t nBytes);
    void ReadString(std::string& strOut);
    // Reads nCount entries through a large buffer of its own, handing each to list in turn; the
    // file is left just after the last byte consumed. Raises as ReadString does, after every
    // entry complete before the damage.
    void ReadEntries(DWORD nCount, CStringList& list);
    void WriteString(std::string_view str);
    void WriteWideString(std::string_view str);  // the wide form (index/store_text.h)
    void FlushBuffer();

    CFile* m_pFile;
    UINT m_nMode;
    UINT m_nBufSize;
    BYTE* m_pBuf;
    bool m_bUserBuf;
    UINT m_nPos = 0;  // next byte to write or read
    UINT m_nEnd = 0;  // load: end of the valid bytes
};

// Writes the list to a store-mode archive (the count, then every entry from head to tail), or
// appends the entries of a load-mode archive at the list's tail, in file order; the list is not
// emptied first.
void Serialize(CStringList& list, CArchive& ar);
