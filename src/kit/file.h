// CFile: a file opened by name. Opening reports failure by its result (and through pError), never
// by raising; every later transfer through a file whose opening failed raises the CFileError of
// that failure's cause (a missing file: fileNotFound; a denied access: accessDenied; and so on).
// Errors name the file by the full path that was recorded when opening started, also when the
// opening then failed. Destroying a CFile closes it as Abort does.
//
// Only regular files are opened. Anything else at the path (a folder, a FIFO, a socket, a
// device) is refused with accessDenied (the system's own cause for a folder there) without being
// opened in a way that could block or have an effect: the path is examined first, and the open
// itself does not wait (O_NONBLOCK) and is examined again. DescribeNonFile says what it is.
//
// Files are shared between processes this way:
// - Reading takes no lock: any number of readers, and readers while a file is replaced. Since a
//   file is only ever replaced by renaming a whole new one over it, an open file stays one whole
//   version, the old or the new.
// - modeCreate | modeWrite replaces the file. Writers are serialised by the writers' lock: an
//   exclusive flock(2) on the file of the same name with ".lock" appended (created with mode 0600
//   and left in place), never on the file itself, which is replaced. Open waits up to GetWritersLockWait()
//   for another writer to finish, then fails with sharingViolation; the lock is held until Close
//   or Abort. Under the lock, Open first removes what killed writers left behind: files in the
//   same folder named like its temporary files (the file's name, ".tmp-" and six letters or
//   digits) that are regular files. No other file is touched.
// - The bytes go to that temporary file (mode 0600), and only Close makes them the file's
//   contents, by flushing them to disk, renaming the temporary file over the file and flushing
//   the folder. Until then the file keeps its old contents, and a file that is closed by Abort or
//   by destruction, or whose Close fails before the rename, is left unchanged with the temporary
//   file removed. A process ended by a signal while writing can have RemoveReplacementInProgress
//   (below) remove it; anything still left is removed by the next replacement.
// - IsUnchangedSince lets a writer that read the file earlier make sure, under the lock, that
//   nobody replaced it meanwhile: a CFileIdentity (device, inode, size and modification time)
//   names one version of a file. Every replacement is a new inode, so a file replaced since has
//   another identity; the size and the time guard against a freed inode number being reused.
//
// Since nobody sees the temporary file, what is written to it is gathered into system writes of
// kWriteGather bytes: on ext4 every write call costs about as much as copying 20 KB, because each
// one updates the file's times through the journal. A write error therefore surfaces at a later
// Write, at Flush or at Close; the file is left unchanged all the same. On Linux, every
// kWritebackStride bytes handed to the system, the system is asked to start writing them out
// (a hint that may fail unnoticed), so that the flush before the rename finds little left.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include <string>
#include <string_view>

#include "kit/exceptions.h"

// One version of a file: a file replaced since has another.
struct CFileIdentity {
    std::uint64_t nDevice = 0;
    std::uint64_t nInode = 0;
    std::uint64_t nSize = 0;
    std::int64_t nModified = 0;  // modification time, in nanoseconds since the epoch
    bool operator==(const CFileIdentity&) const = default;
};

// The identity of what is at the path now (following symbolic links); nullopt when nothing is
// there or it cannot be examined.
std::optional<CFileIdentity> GetFileIdentity(const std::string& strPath);

// What is at the path (following symbolic links) when it is something but no regular file: "a
// folder", "a FIFO", "a socket" or "a device" (in English, marked in the catalogues' context
// "CFile"); nullptr for a regular file, for nothing, and when it cannot be examined.
const char* DescribeNonFile(const std::string& strPath);

// How long a replacement's Open waits for another writer: 5 s. Defined alone in
// kit/lock_wait.cpp, an object that a test program replaces (tests/support/lock_wait_fixture.cpp)
// to wait less.
std::chrono::milliseconds GetWritersLockWait();

class CFile {
public:
    // How Open opens: the flags combined with |.
    enum class OpenFlags : std::uint32_t {
        modeRead = 0x0000,      // an existing file, for reading
        modeWrite = 0x0001,     // with modeCreate: replace the file (above)
        modeNoFollow = 0x0002,  // with modeRead: a symbolic link at the path is refused
        modeCreate = 0x1000,
    };
    using enum OpenFlags;
    friend constexpr OpenFlags operator|(OpenFlags a, OpenFlags b)
    {
        return static_cast<OpenFlags>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
    }
    // Where Seek counts from.
    enum class SeekFrom : std::uint8_t { begin, current, end };
    using enum SeekFrom;

    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    // Closes the file if it is still open, as Abort does: a replacement not yet committed by
    // Close is dropped.
    virtual ~CFile();

    // Opens modeRead (optionally | modeNoFollow) or modeCreate | modeWrite (other combinations
    // fail with badPath). On failure returns false and, when pError is given, sets it to the
    // cause, the system's error and the full path.
    virtual bool Open(std::string_view strFileName, OpenFlags nOpenFlags, CFileError* pError = nullptr);

    // Reads up to nCount bytes; fewer only at the end of the file.
    virtual std::size_t Read(void* pBuf, std::size_t nCount);
    // Reads up to nCount bytes from the place nAt, as Read does, without using or moving the file
    // position: safe from several threads at once (a file open for reading).
    std::size_t ReadAt(std::uint64_t nAt, void* pBuf, std::size_t nCount);
    // Writes all nCount bytes; a write the system cuts short raises diskFull (system error -1).
    virtual void Write(const void* pBuf, std::size_t nCount);
    // Flushes what was written to the disk.
    virtual void Flush();
    // Moves the file position; returns the new position.
    virtual std::uint64_t Seek(std::int64_t lOff, SeekFrom nFrom);
    // Closes the file; for a replacement, commits it (above). Raises on failure; the file is
    // closed afterwards either way. Closing a file that is not open does nothing. A failure that
    // comes after the new contents are in place (making the rename durable) raises with
    // m_bReplaced set; GetIdentity then names the new version.
    virtual void Close();
    // Closes without raising and drops an uncommitted replacement.
    virtual void Abort();

    // For a replacement between Open and Close: commits it as Close does, but keeps the writers'
    // lock, so that files derived from the new contents can be replaced under that same lock
    // (OpenReplacementUnder, RemoveUnderLock) before another writer comes in. Close (or Abort)
    // then releases the lock. Raises as Close does; the lock is released on failure, but for one
    // with m_bReplaced (the contents are in place), after which it is still held.
    void Commit();

    // Opens a replacement of strFileName, a file that belongs with holder's file and is only ever
    // written under its writers' lock, while holder holds that lock (a replacement open or
    // committed by Commit). Otherwise as Open(modeCreate | modeWrite): things that are no file
    // are refused, leftovers of killed writers of strFileName are removed, the temporary file is
    // covered by RemoveReplacementInProgress, and Close commits. false (sharingViolation) when
    // holder holds no lock.
    bool OpenReplacementUnder(const CFile& holder, std::string_view strFileName, CFileError* pError = nullptr);

    // Under the writers' lock this file holds (as for OpenReplacementUnder), removes the file
    // strFileName, unless it is a folder, and the leftovers of killed writers of it. false when
    // no lock is held or something was left.
    bool RemoveUnderLock(std::string_view strFileName) const;

    // For a replacement between Open and Close (the writers' lock held): whether the file it
    // replaces is still the version `identity` names. Nothing at the path counts as unchanged:
    // there is nothing to lose.
    bool IsUnchangedSince(const CFileIdentity& identity) const;

    // The version of the file this object read (from a successful modeRead Open on) or put in
    // place (after a replacement's Close renamed it); nullopt otherwise.
    const std::optional<CFileIdentity>& GetIdentity() const { return m_identity; }

    // The full path recorded by the last Open.
    const std::string& GetFilePath() const { return m_strFileName; }

protected:
    std::string m_strFileName;

private:
    [[noreturn]] void ThrowNotOpen() const;
    [[noreturn]] void ThrowError(int nErrno);  // gives the file up, then raises
    bool OpenForReading(CFileError* pError);
    bool OpenReplacement(CFileError* pError, bool bTakeLock = true);
    void CommitReplacement(bool bKeepLock);
    bool Fail(int nErrno, CFileError* pError);
    static const int kBadFlagsError;  // the system's error for open flags Open does not take
    static const int kNoLockError;    // the system's error for a writers' lock that is held elsewhere

    int m_hFile = -1;           // the open file: the file itself, or a replacement's temporary file
    int m_hLock = -1;           // a replacement: the writers' lock, held until Close
    bool m_bNoFollow = false;   // the last Open refused symbolic links
    int m_nOpenError = EBADF;   // why no file is open: the last Open's errno (EBADF: never opened)
    std::string m_strTempName;  // a replacement: its temporary file, until committed
    int m_nPendingSlot = -1;    // a replacement: its entry for RemoveReplacementInProgress
    std::optional<CFileIdentity> m_identity;

    static constexpr std::size_t kWriteGather = std::size_t{256} * 1024;
    void WritePending();
    void WriteThrough(const std::uint8_t* p, std::size_t nCount);
    std::unique_ptr<std::uint8_t[]> m_pGather;  // a replacement: bytes not yet handed to the system
    std::size_t m_nGathered = 0;
    static constexpr std::size_t kWritebackStride = std::size_t{8} * 1024 * 1024;
    std::size_t m_nUnsubmitted = 0;  // a replacement: bytes written since writeback was last started
};

// For a handler of a signal that is about to end the process: removes the temporary file of
// every replacement this process is writing, and writes to descriptor fdReport, for each, a line
// that says whether the file keeps its previous contents, already has its new ones (the rename
// had happened) or, on Linux, was not written (there is none at its path). Async-signal-safe; replacements of this
// process that have not finished are thereby abandoned, so the process must end. Paths of PATH_MAX bytes or more are
// not covered (no temporary file can be made for them).
void RemoveReplacementInProgress(int fdReport) noexcept;
