// The index store's buffered writer and reader over a CFile. The fields themselves (counts,
// length prefixes, the wide marker, what a damaged file is) are index/store_format.h's.
//
// CStoreWriter collects output in its buffer. An integer field that does not fit into the space
// left first writes the buffer's bytes out and then starts the next buffer-full; a run of bytes
// (a string's text) fills the buffer to its end, writes the full buffer, writes any further whole
// buffer-fulls of it to the file directly, and keeps the rest in the buffer. Close writes what is
// left. A writer that raised is abandoned: what is still in its buffer is dropped, and destroying
// a writer that was not closed drops it too, without writing.
//
// CStoreReader reads the file in buffer-fulls; a field that straddles the end of one is completed
// from the next, and is taken only when all of its bytes are there: otherwise CStoreError
// endOfFile is raised, naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "index/store_format.h"
#include "kit/file.h"

class CEntrySet;
class CFolderList;

// The buffer size of a store's writer or reader unless told otherwise; at least kMinBufSize is
// taken, room for the widest field and then some.
inline constexpr std::size_t kStoreBufferSize = 4096;

class CStoreWriter {
public:
    explicit CStoreWriter(CFile& file, std::size_t nBufSize = kStoreBufferSize);
    CStoreWriter(const CStoreWriter&) = delete;
    CStoreWriter& operator=(const CStoreWriter&) = delete;

    // Writes the buffer's bytes out; the writer is detached from its file afterwards.
    void Close();
    // Raw bytes through the buffer.
    void Write(const void* pBuf, std::size_t nCount);
    // A count: 16 bits, or the 16-bit escape 0xFFFF followed by 32 bits from 0xFFFF on.
    void WriteCount(std::uint32_t nCount);
    // An entry: its length prefix in the shortest form, then its bytes (on Windows, the wide
    // form for text beyond ASCII).
    void WriteString(std::string_view str);

private:
    void WriteStringLength(std::uint32_t nLength);
    // The wide form (index/store_text.h) of str, nUnits 16-bit characters (GetStoredText).
    void WriteWideString(std::string_view str, std::uint32_t nUnits);
    // One field of the store's format, whole in the buffer.
    void WriteField(const std::uint8_t* p, std::size_t n);
    void FlushBuffer();

    CFile* m_pFile;  // nullptr once closed
    std::size_t m_nBufSize;
    std::unique_ptr<std::uint8_t[]> m_pBuf;
    std::size_t m_nPos = 0;  // bytes in the buffer, not yet written
};

class CStoreReader {
public:
    explicit CStoreReader(CFile& file, std::size_t nBufSize = kStoreBufferSize);
    CStoreReader(const CStoreReader&) = delete;
    CStoreReader& operator=(const CStoreReader&) = delete;

    // Puts the file position back to just after the last byte consumed; the reader is detached
    // from its file afterwards.
    void Close();
    std::uint32_t ReadCount();

    // Reads nCount entries through a large buffer of its own, handing each to list in turn; the
    // file is left just after the last byte consumed. An entry is read from a length prefix in
    // any of its forms, longer ones than needed included, or from the wide marker and a count of
    // UTF-16LE characters (index/store_format.h). A damaged file raises endOfFile, after every
    // entry complete before the damage. With pSkip, an entry it contains is read but not added.
    void ReadEntries(std::uint32_t nCount, CFolderList& list, CEntrySet* pSkip = nullptr);

private:
    [[noreturn]] void ThrowEndOfFile() const;
    template <class Field>
    void ReadField(store_format::CParse (*pfnParse)(const unsigned char*, std::size_t, Field&), Field& field);
    // Makes at least nNeeded (<= buffer size) unread bytes available; false at the end of the file.
    bool FillBuffer(std::size_t nNeeded);

    CFile* m_pFile;  // nullptr once closed
    std::size_t m_nBufSize;
    std::unique_ptr<std::uint8_t[]> m_pBuf;
    std::size_t m_nPos = 0;  // next byte to read
    std::size_t m_nEnd = 0;  // end of the valid bytes
};

// Writes the list to the store (the count, then every entry from head to tail).
void Serialize(CFolderList& list, CStoreWriter& ar);
// Appends the store's entries at the list's tail, in file order; the list is not emptied first.
void Serialize(CFolderList& list, CStoreReader& ar);

// Appends the store's entries that skip does not contain at the list's tail, in file order, as
// Serialize does all of them.
void LoadEntriesNotIn(CFolderList& list, CStoreReader& ar, CEntrySet& skip);
