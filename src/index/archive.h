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

class CEntrySet;
class CFolderList;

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

    // Store mode: writes the buffer's bytes out. Load mode: puts the file position back to just
    // after the last byte consumed. The archive is detached from its file afterwards.
    void Close();
    // Store mode: raw bytes through the buffer.
    void Write(const void* pBuf, UINT nMax);

    // A count: 16 bits, or the 16-bit escape 0xFFFF followed by 32 bits from 0xFFFF on.
    void WriteCount(DWORD dwCount);
    DWORD ReadCount();

private:
    friend void Serialize(CFolderList& list, CArchive& ar);
    friend void LoadEntriesNotIn(CFolderList& list, CArchive& ar, CEntrySet& skip);

    // Detaches from the file, dropping the buffer's bytes, without any transfer.
    void Abort();
    [[noreturn]] void ThrowEndOfFile() const;

    void WriteStringLength(std::uint32_t nLength);
    // One field of the store's format (index/store_format.h), whole in the buffer.
    void WriteField(const unsigned char* p, std::size_t n);
    template <class Field>
    void ReadField(store_format::CParse (*pfnParse)(const unsigned char*, std::size_t, Field&), Field& field);
    // Makes at least nNeeded (<= buffer size) unread bytes available; false at the end of the file.
    bool FillBuffer(UINT nNeeded);
    // Reads nCount entries through a large buffer of its own, handing each to list in turn; the
    // file is left just after the last byte consumed. An entry is read from a length prefix in
    // any of its forms, longer ones than needed included, or from the wide marker and a count of
    // UTF-16LE characters (index/store_format.h). A damaged file raises endOfFile, after every
    // entry complete before the damage. With pSkip, an entry it contains is read but not added.
    void ReadEntries(DWORD nCount, CFolderList& list, CEntrySet* pSkip = nullptr);
    // An entry: its length prefix in the shortest form, then its bytes (on Windows, the wide
    // form for text beyond ASCII).
    void WriteString(std::string_view str);
    // The wide form (index/store_text.h) of str, nUnits 16-bit characters (GetStoredText).
    void WriteWideString(std::string_view str, std::uint32_t nUnits);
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
void Serialize(CFolderList& list, CArchive& ar);

// Appends the entries of a load-mode archive that skip does not contain at the list's tail, in
// file order, as Serialize does all of them.
void LoadEntriesNotIn(CFolderList& list, CArchive& ar, CEntrySet& skip);
