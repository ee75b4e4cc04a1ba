// CFile: a file opened by name, with the toolkit's contract. Opening reports failure by its
// result (and through pError), never by raising; every later transfer through a file whose
// opening failed raises CFileException fileNotFound. Errors name the file by the full path that
// was recorded when opening started, also when the opening then failed.
//
// Opening is exclusive: while a file is open through a CFile, every other CFile opening of it,
// from this process or another, fails with sharingViolation. (An exclusive flock(2) on the file;
// programs that do not take it are not kept out. A replacement holds the file it replaces until
// its Close has renamed the new one into place.)
//
// modeCreate | modeWrite replaces the file atomically: the bytes go to a new temporary file in
// the same folder (mode 0600), and only Close makes them the file's contents, by flushing them
// to disk, renaming the temporary file over the file and flushing the folder. Until then the
// file keeps its old contents, and a file that is closed by Abort or by destruction, or whose
// Close fails before the rename, is left unchanged with the temporary file removed.
//
// Since nobody sees the temporary file, what is written to it is gathered into system writes of
// kWriteGather bytes: on ext4 every write call costs about as much as copying 20 KB, because each
// one updates the file's times through the journal. A write error therefore surfaces at a later
// Write, at Flush or at Close; the file is left unchanged all the same.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/cstring.h"
#include "kit/exceptions.h"
#include "kit/types.h"

using BYTE = std::uint8_t;

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,    // an existing file, for reading
        modeWrite = 0x0001,   // with modeCreate: replace the file (above)
        modeCreate = 0x1000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    // Closes the file if it is still open, as Abort does: a replacement not yet committed by
    // Close is dropped.
    virtual ~CFile();

    // Opens modeRead or modeCreate | modeWrite (other combinations fail with badPath). On
    // failure returns FALSE and, when pError is given, fills it with the cause, errno and the
    // full path.
    virtual BOOL Open(LPCTSTR pszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

    // Reads up to nCount bytes; fewer only at the end of the file.
    virtual UINT Read(void* pBuf, UINT nCount);
    // Writes all nCount bytes; a write the system cuts short raises diskFull (errno -1).
    virtual void Write(const void* pBuf, UINT nCount);
    // Flushes what was written to the disk.
    virtual void Flush();
    // Moves the file position; returns the new position.
    virtual std::uint64_t Seek(std::int64_t lOff, UINT nFrom);
    // Closes the file; for a replacement, commits it (above). Raises on failure; the file is
    // closed afterwards either way. Closing a file that is not open does nothing.
    virtual void Close();
    // Closes without raising and drops an uncommitted replacement.
    virtual void Abort();

    // The full path recorded by the last Open.
    const CString& GetFilePath() const { return m_strFileName; }
    void SetFilePath(LPCTSTR pszNewName) { m_strFileName = pszNewName; }

protected:
    CString m_strFileName;

private:
    [[noreturn]] void ThrowNotOpen() const;
    [[noreturn]] void ThrowError(int nErrno);  // gives the file up, then raises
    void CommitReplacement();

    int m_hFile = -1;        // the open file: the file itself, or a replacement's temporary file
    int m_hLock = -1;        // a replacement: the replaced file, held locked until Close
    CString m_strTempName;   // a replacement: its temporary file, until committed

    static constexpr std::size_t kWriteGather = 256 * 1024;
    void WritePending();
    void WriteThrough(const BYTE* p, std::size_t nCount);
    std::unique_ptr<BYTE[]> m_pGather;  // a replacement: bytes not yet handed to the system
    std::size_t m_nGathered = 0;
};

// A file in memory, for reading a given series of bytes or collecting written ones. Its path is
// only a name for messages; it takes no lock.
class CMemFile : public CFile {
public:
    CMemFile() = default;
    CMemFile(const void* pData, std::size_t nSize);

    UINT Read(void* pBuf, UINT nCount) override;
    void Write(const void* pBuf, UINT nCount) override;
    void Flush() override {}
    std::uint64_t Seek(std::int64_t lOff, UINT nFrom) override;
    void Close() override {}
    void Abort() override {}

    const std::vector<BYTE>& GetData() const { return m_data; }
    std::uint64_t GetPosition() const { return m_nPos; }

private:
    std::vector<BYTE> m_data;
    std::size_t m_nPos = 0;
};
