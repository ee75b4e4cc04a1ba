// The kit's files and file-system services: opening and its failures, exclusive opening, the
// atomic replacement, the existence test, full paths and the store's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "../common/deep_path.h"
#include "../common/folder_watch.h"
#include "../common/remove_tree.h"
#include "kit/file.h"
#include "kit/fs.h"
#include "store_test_support.h"
#include "support/fault.h"
#include "support/lock_wait_fixture.h"

using namespace store_test;

namespace {

std::string Cwd()
{
    char buf[4096];
    return ::getcwd(buf, sizeof buf) != nullptr ? buf : "";
}

std::string Message(const CError& e)
{
    return e.what();
}

}  // namespace

TEST(FullPath, IsAbsoluteAndPlain)
{
    const std::string cwd = Cwd();
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"/a/b/c", "/a/b/c"}, {"/a//b/./c/", "/a/b/c"},  {"/a/b/../c", "/a/c"},    {"/..", "/"},
        {"/", "/"},           {"x.dat", cwd + "/x.dat"}, {"./d/../x", cwd + "/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetFullPathName(c.in.c_str()), c.out.c_str()) << c.in;
}

TEST(FileOpen, AFailedOpenRecordsThePathAndTransfersRaiseItsCause)
{
    CTempDir dir;
    const std::string cwd = Cwd();
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    struct CBack {
        std::string path;
        ~CBack() { (void)::chdir(path.c_str()); }
    } back{cwd};
    const std::string full = dir.Path() + "/missing/folders.dat";

    struct Case {
        const char* name;
        CFile::OpenFlags nFlags;
        CFileError::Cause nCause;  // of the open's failure, and of every transfer through the file
        const char* pszMessage;
    };
    const Case cases[] = {
        {"read", CFile::modeRead, CFileError::fileNotFound, "%1 was not found."},
        {"write", CFile::modeCreate | CFile::modeWrite, CFileError::fileNotFound, "%1 was not found."},
        {"unsupported flags", CFile::modeWrite, CFileError::badPath, "%1 contains an invalid path."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFile file;
        CFileError error(CFileError::none, 0, "");
        EXPECT_FALSE(file.Open("missing/folders.dat", c.nFlags, &error));
        EXPECT_EQ(error.m_cause, c.nCause);
        EXPECT_EQ(error.m_strFileName, full.c_str());
        EXPECT_EQ(file.GetFilePath(), full.c_str());

        char buf[4];
        for (int nOp = 0; nOp < 3; ++nOp) {
            try {
                if (nOp == 0) file.Read(buf, 4);
                if (nOp == 1) file.Write(buf, 4);
                if (nOp == 2) file.Flush();
                ADD_FAILURE() << "no error raised by operation " << nOp;
            } catch (const CFileError& e) {
                EXPECT_EQ(e.m_cause, c.nCause);
                EXPECT_EQ(e.m_strFileName, full.c_str());
                EXPECT_EQ(Message(e), FormatFileMessage(c.pszMessage, full.c_str()));
            }
        }
        file.Close();  // nothing is open: nothing to report
    }
    EXPECT_TRUE(FolderNames(dir.Path()).empty());
    // A file that was never opened reads as not found.
    CFile never;
    char buf[1];
    EXPECT_THROW(never.Read(buf, 1), CFileError);
}

// Every kind of failure to open reads as its own cause, in both modes, with the full path; the
// file keeps its contents and no temporary file stays.
TEST(FileOpen, EachFailureHasItsOwnCause)
{
    CTempDir dir;
    const std::string path = dir.Path() + "/folders.dat";
    const std::string tooLong = dir.Path() + "/" + std::string(300, 'n');
    const CFile::OpenFlags kRead = CFile::modeRead;
    const CFile::OpenFlags kWrite = CFile::modeCreate | CFile::modeWrite;
    struct Case {
        const char* name;
        CFile::OpenFlags nFlags;
        CFaultCall call;  // the failing call, nErrno 0 for none
        int nErrno;
        CFileError::Cause nCause;
        const char* pszMessage;
        bool bTooLong = false;  // opens tooLong instead of path
    };
    const Case cases[] = {
        {"read: access denied", kRead, CFaultCall::open, EACCES, CFileError::accessDenied, "Access to %1 was denied."},
        {"write: access denied", kWrite, CFaultCall::open, EACCES, CFileError::accessDenied,
         "Access to %1 was denied."},
        {"write: a read-only folder", kWrite, CFaultCall::open, EROFS, CFileError::accessDenied,
         "Access to %1 was denied."},
        {"write: no inodes left", kWrite, CFaultCall::create, ENOSPC, CFileError::diskFull,
         "Disk full while accessing %1."},
        {"write: over quota", kWrite, CFaultCall::create, EDQUOT, CFileError::diskFull,
         "Disk full while accessing %1."},
        {"read: too many open files", kRead, CFaultCall::open, EMFILE, CFileError::tooManyOpenFiles,
         "%1 could not be opened because there are too many open files."},
        {"read: an I/O error", kRead, CFaultCall::open, EIO, CFileError::hardIO,
         "A hardware I/O error was reported while accessing %1."},
        {"read: a name too long", kRead, CFaultCall::open, 0, CFileError::badPath, "%1 contains an invalid path.",
         true},
        {"write: a name too long", kWrite, CFaultCall::open, 0, CFileError::badPath, "%1 contains an invalid path.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, B("kept"));
        const std::string& target = c.bTooLong ? tooLong : path;
        if (c.nErrno != 0) SetFault(c.call, 1, c.nErrno);
        CFile file;
        CFileError error(CFileError::none, 0, "");
        EXPECT_FALSE(file.Open(target.c_str(), c.nFlags, &error));
        ClearFaults();
        EXPECT_EQ(error.m_cause, c.nCause);
        EXPECT_EQ(Message(error), FormatFileMessage(c.pszMessage, target.c_str()));
        char buf[4];
        try {
            if (c.nFlags == kRead)
                file.Read(buf, 4);
            else
                file.Write(buf, 4);
            ADD_FAILURE() << "no error";
        } catch (const CFileError& e) {
            EXPECT_EQ(e.m_cause, c.nCause);
            EXPECT_EQ(Message(e), Message(error));
        }
        EXPECT_EQ(ReadBytes(path), B("kept"));
        const std::vector<std::string> names = FolderNames(dir.Path());
        EXPECT_TRUE(names == std::vector<std::string>{"folders.dat"} || names == StoreAndLock()) << names.size();
    }
}

// A FIFO, a socket, a device or a folder at the path is refused at once in either mode, as access
// denied (not as an invalid path: the path is fine), and stays what it was; DescribeNonFile
// says what it is. (Opening a FIFO without a writer would wait forever: this
// test's end shows that nothing waited.)
TEST(FileOpen, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    CTempDir dir;
    const std::string path = dir.Path() + "/folders.dat";
    struct Case {
        const char* name;
        std::function<bool()> make;
        mode_t type;
        const char* pszKind;
    };
    const Case cases[] = {
        {"FIFO", [&] { return ::mkfifo(path.c_str(), 0600) == 0; }, S_IFIFO, "a FIFO"},
        {"socket",
         [&] {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             if (path.size() >= sizeof addr.sun_path) return false;
             std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
             const bool bOk = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
             ::close(fd);
             return bOk;
         },
         S_IFSOCK, "a socket"},
        {"device, through a symbolic link", [&] { return ::symlink("/dev/null", path.c_str()) == 0; }, S_IFCHR,
         "a device"},
        {"folder", [&] { return ::mkdir(path.c_str(), 0700) == 0; }, S_IFDIR, "a folder"},
    };
    EXPECT_EQ(DescribeNonFile(path.c_str()), nullptr);  // nothing there
    WriteBytes(path, B("a file"));
    EXPECT_EQ(DescribeNonFile(path.c_str()), nullptr);
    ::unlink(path.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        EXPECT_STREQ(DescribeNonFile(path.c_str()), c.pszKind);
        for (CFile::OpenFlags nFlags : {CFile::modeRead, CFile::modeCreate | CFile::modeWrite}) {
            CFile file;
            CFileError error(CFileError::none, 0, "");
            EXPECT_FALSE(file.Open(path.c_str(), nFlags, &error));
            EXPECT_EQ(error.m_cause, CFileError::accessDenied);
            EXPECT_EQ(Message(error), ("Access to " + path + " was denied.").c_str());
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, c.type);
            EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"folders.dat"});  // no lock, no temporary
        }
        ::unlink(path.c_str());
        ::rmdir(path.c_str());
    }
}

// Readers never keep each other or a writer out; writers take turns through the lock beside the
// file, and one that waits too long gets a sharing violation.
TEST(FileOpen, ReadersShareAndWritersTakeTurns)
{
    CTempDir dir;
    const std::string path = dir.Path() + "/folders.dat";
    WriteBytes(path, B("old contents"));
    const CFile::OpenFlags kWrite = CFile::modeCreate | CFile::modeWrite;

    CFile reader1, reader2;
    ASSERT_TRUE(reader1.Open(path.c_str(), CFile::modeRead));
    ASSERT_TRUE(reader2.Open(path.c_str(), CFile::modeRead));
    CFile writer;
    ASSERT_TRUE(writer.Open(path.c_str(), kWrite));
    CFile reader3;
    ASSERT_TRUE(reader3.Open(path.c_str(), CFile::modeRead));  // a writer keeps no reader out
    writer.Write("new", 3);

    // A second writer waits for the first, and gives up after the lock's wait (shortened here).
    SetWritersLockWaitForTesting(std::chrono::milliseconds(100));
    CFile second;
    CFileError error(CFileError::none, 0, "");
    EXPECT_FALSE(second.Open(path.c_str(), kWrite, &error));
    EXPECT_EQ(error.m_cause, CFileError::sharingViolation);
    EXPECT_EQ(Message(error), ("A sharing violation occurred while accessing " + path + ".").c_str());
    SetWritersLockWaitForTesting(std::chrono::seconds(5));  // the program's, for the wait below

    writer.Close();
    // Those who opened the old version read it whole; a new reader reads the new one.
    char buf[32];
    EXPECT_EQ(std::string(buf, reader1.Read(buf, sizeof buf)), "old contents");
    EXPECT_EQ(std::string(buf, reader3.Read(buf, sizeof buf)), "old contents");
    CFile reader4;
    ASSERT_TRUE(reader4.Open(path.c_str(), CFile::modeRead));
    EXPECT_EQ(std::string(buf, reader4.Read(buf, sizeof buf)), "new");

    // A writer that comes while another writes waits for it and then goes ahead.
    ASSERT_TRUE(writer.Open(path.c_str(), kWrite));
    writer.Write("third", 5);
    test_watch::CFolderWatch watch(dir.Path(), IN_OPEN);
    std::thread waiting([&] {
        CFile later;
        EXPECT_TRUE(later.Open(path.c_str(), kWrite));
        later.Write("fourth", 6);
        later.Close();
    });
    EXPECT_TRUE(watch.WaitFor("folders.dat.lock", IN_OPEN));  // the later writer is at the lock
    writer.Close();
    waiting.join();
    EXPECT_EQ(ReadBytes(path), B("fourth"));
    EXPECT_EQ(FolderNames(dir.Path()), StoreAndLock());
}

// What killed writers left (a temporary file of the store's exact name pattern) goes with the
// next replacement; nothing else in the folder is touched.
TEST(FileReplace, LeftoversOfKilledWritersGoWithTheNextReplacement)
{
    CTempDir dir;
    const std::string path = dir.Path() + "/folders.dat";
    WriteBytes(path, B("old"));
    const std::vector<std::string> stale = {"folders.dat.tmp-a1B2c3", "folders.dat.tmp-ZZZZZZ"};
    const std::vector<std::string> kept = {"folders.dat.tmp-abc12",  "folders.dat.tmp-abc1234",
                                           "folders.dat.tmp-ab.c12", "other.dat.tmp-a1B2c3",
                                           "folders.dat.bak",        "xfolders.dat.tmp-a1B2c3",
                                           "folders.dat.tmp-dir123", "folders.dat.tmp-lnk123"};
    for (const std::string& name : stale) WriteBytes(dir.Path() + "/" + name, B("left by kill -9"));
    for (const std::string& name : kept) {
        if (name == "folders.dat.tmp-dir123")
            ASSERT_EQ(::mkdir((dir.Path() + "/" + name).c_str(), 0700), 0);
        else if (name == "folders.dat.tmp-lnk123")
            ASSERT_EQ(::symlink("folders.dat", (dir.Path() + "/" + name).c_str()), 0);
        else
            WriteBytes(dir.Path() + "/" + name, B("not ours"));
    }
    // Reading removes nothing.
    CFile reader;
    ASSERT_TRUE(reader.Open(path.c_str(), CFile::modeRead));
    reader.Close();
    EXPECT_EQ(FolderNames(dir.Path()).size(), 1 + stale.size() + kept.size());

    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    file.Write("new", 3);
    file.Close();
    std::vector<std::string> expected = kept;
    expected.push_back("folders.dat");
    expected.push_back("folders.dat.lock");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(dir.Path()), expected);
    EXPECT_EQ(ReadBytes(path), B("new"));
    EXPECT_EQ(ReadBytes(dir.Path() + "/folders.dat.tmp-abc12"), B("not ours"));
}

// Whether another open of the writers' lock of path could take it now.
bool IsLockFree(const std::string& path)
{
    const int fd = ::open((path + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool bFree = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return bFree;
}

// A file that belongs with another is replaced, or removed with its leftovers, under the other's
// lock, which Commit keeps past the other's rename until Close.
TEST(FileReplace, FilesThatBelongWithAFileGoUnderItsLock)
{
    CTempDir dir;
    const std::string path = dir.Path() + "/folders.dat", companion = path + ".grams";
    WriteBytes(path, B("old"));
    WriteBytes(companion, B("old index"));
    WriteBytes(companion + ".tmp-a1B2c3", B("left by kill -9"));

    CFile stranger;
    EXPECT_FALSE(stranger.OpenReplacementUnder(CFile(), companion.c_str()));
    CFile holder;
    ASSERT_TRUE(holder.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    holder.Write("new", 3);
    holder.Commit();
    EXPECT_EQ(ReadBytes(path), B("new"));
    EXPECT_TRUE(holder.GetIdentity().has_value());
    EXPECT_FALSE(IsLockFree(path));

    CFile file;
    ASSERT_TRUE(file.OpenReplacementUnder(holder, companion.c_str()));
    EXPECT_NE(::access((companion + ".tmp-a1B2c3").c_str(), F_OK), 0);  // swept
    file.Write("new index", 9);
    EXPECT_EQ(ReadBytes(companion), B("old index"));
    file.Close();
    EXPECT_EQ(ReadBytes(companion), B("new index"));
    EXPECT_FALSE(IsLockFree(path));  // still the holder's

    WriteBytes(companion + ".tmp-Q1w2E3", B("left by kill -9"));
    EXPECT_TRUE(holder.RemoveUnderLock(companion.c_str()));
    EXPECT_TRUE(holder.RemoveUnderLock(companion.c_str()));  // nothing there is nothing left
    ASSERT_EQ(::mkdir(companion.c_str(), 0700), 0);
    EXPECT_FALSE(holder.RemoveUnderLock(companion.c_str()));  // a folder is left alone
    holder.Close();
    EXPECT_TRUE(IsLockFree(path));
    EXPECT_FALSE(holder.RemoveUnderLock(companion.c_str()));  // no lock held
    std::vector<std::string> expected = {"folders.dat", "folders.dat.grams", "folders.dat.lock"};
    EXPECT_EQ(FolderNames(dir.Path()), expected);
}

// modeNoFollow refuses a link, even to a good file, and opens the file itself.
TEST(FileOpen, NoFollowRefusesLinks)
{
    CTempDir dir;
    const std::string file = dir.Path() + "/f", link = dir.Path() + "/l";
    WriteBytes(file, B("x"));
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    CFile f;
    EXPECT_FALSE(f.Open(link.c_str(), CFile::modeRead | CFile::modeNoFollow));
    EXPECT_TRUE(f.Open(link.c_str(), CFile::modeRead));
    EXPECT_TRUE(f.Open(file.c_str(), CFile::modeRead | CFile::modeNoFollow));
}

// The identity names one version of a file: a replacement has another, reading changes nothing,
// and IsUnchangedSince tells a replaced file from the one read.
TEST(FileReplace, EachVersionHasItsOwnIdentity)
{
    CTempDir dir;
    const std::string path = dir.Path() + "/folders.dat";
    EXPECT_FALSE(GetFileIdentity(path.c_str()));
    WriteBytes(path, B("first"));
    CFile reader;
    ASSERT_TRUE(reader.Open(path.c_str(), CFile::modeRead));
    const std::optional<CFileIdentity> first = reader.GetIdentity();
    ASSERT_TRUE(first);
    EXPECT_EQ(GetFileIdentity(path.c_str()), first);
    reader.Close();
    EXPECT_EQ(reader.GetIdentity(), first);  // kept after Close

    CFile writer;
    ASSERT_TRUE(writer.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    EXPECT_FALSE(writer.GetIdentity());
    EXPECT_TRUE(writer.IsUnchangedSince(*first));
    writer.Write("first", 5);  // the same bytes: still another version
    writer.Close();
    const std::optional<CFileIdentity> second = writer.GetIdentity();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(GetFileIdentity(path.c_str()), second);

    ASSERT_TRUE(writer.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    EXPECT_FALSE(writer.IsUnchangedSince(*first));
    EXPECT_TRUE(writer.IsUnchangedSince(*second));
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_TRUE(writer.IsUnchangedSince(*first));  // nothing there: nothing to lose
    writer.Abort();
}

TEST(FileReplace, TheOldContentsStayUntilCloseCommits)
{
    CTempDir dir;
    const std::string path = dir.Path() + "/folders.dat";
    WriteBytes(path, B("old contents"));
    CUmask mask(0);  // the file is private whatever the umask allows

    struct Case {
        const char* name;
        int nEnd;  // 0 Close, 1 Abort, 2 destruction without Close
        Bytes after;
    };
    const Case cases[] = {
        {"abort", 1, B("old contents")},
        {"destroyed unclosed", 2, B("old contents")},
        {"close", 0, B("new")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CFile file;
            ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
            file.Write("new", 3);
            EXPECT_EQ(ReadBytes(path), B("old contents"));
            EXPECT_EQ(FolderNames(dir.Path()).size(), 3u);  // the store, its lock and the replacement
            if (c.nEnd == 0) file.Close();
            if (c.nEnd == 1) file.Abort();
        }
        EXPECT_EQ(ReadBytes(path), c.after);
        EXPECT_EQ(FolderNames(dir.Path()), StoreAndLock());
    }
    EXPECT_EQ(Mode(path), 0600u);
}

TEST(FileReplace, ACloseThatFailsBeforeTheRenameKeepsTheOldFile)
{
    CTempDir dir;
    const std::string path = dir.Path() + "/folders.dat";
    struct Case {
        CFaultCall call;
        int nCall, nErrno;
        CFileError::Cause nCause;
        bool bReplaced;
    };
    const Case cases[] = {
        {CFaultCall::flush, 1, EIO, CFileError::hardIO, false},
        {CFaultCall::rename, 1, EACCES, CFileError::accessDenied, false},
        {CFaultCall::flush, 2, EIO, CFileError::hardIO, true},   // the folder's flush
        {CFaultCall::flush, 2, EINVAL, CFileError::none, true},  // a folder that cannot be flushed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.call) << "#" << c.nCall << " errno " << c.nErrno);
        WriteBytes(path, B("old"));
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("new", 3);
        SetFault(c.call, c.nCall, c.nErrno);
        CFileError::Cause nCause = CFileError::none;
        try {
            file.Close();
        } catch (const CFileError& e) {
            nCause = e.m_cause;
            EXPECT_EQ(e.m_lOsError, c.nErrno);
            EXPECT_EQ(e.m_strFileName, path.c_str());
            EXPECT_EQ(e.m_bReplaced, c.bReplaced);  // a report can say that the new contents are in place
        }
        ClearFaults();
        EXPECT_EQ(nCause, c.nCause);
        EXPECT_EQ(file.GetIdentity().has_value(), c.bReplaced);
        EXPECT_EQ(ReadBytes(path), c.bReplaced ? B("new") : B("old"));
        EXPECT_EQ(FolderNames(dir.Path()), StoreAndLock());
        // The file is given up either way: it can be opened again at once.
        CFile again;
        EXPECT_TRUE(again.Open(path.c_str(), CFile::modeRead));
    }
}

TEST(FileRead, AReadErrorNamesTheFile)
{
    CTempDir dir;
    const std::string path = dir.Path() + "/folders.dat";
    WriteBytes(path, B("abc"));
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    SetFault(CFaultCall::read, 1, EIO);
    char buf[3];
    try {
        file.Read(buf, 3);
        ADD_FAILURE() << "no error";
    } catch (const CFileError& e) {
        EXPECT_EQ(e.m_cause, CFileError::hardIO);
        EXPECT_EQ(e.m_strFileName, path.c_str());
    }
    ClearFaults();
    EXPECT_EQ(file.Read(buf, 3), 3u);
    EXPECT_EQ(file.Read(buf, 3), 0u);
}

TEST(FileWrite, WritesAreGatheredAndAShortOneIsADiskFull)
{
    CTempDir dir;
    const std::string path = dir.Path() + "/folders.dat";
    WriteBytes(path, B("old"));
    const std::string big(700 * 1024, 'w');
    struct Case {
        const char* name;
        std::vector<std::size_t> writes;  // sizes handed to Write
        int nSystemWrites;                // what reaches the system by Close
    };
    const Case cases[] = {
        {"small writes are gathered", {4096, 4096, 4096}, 1},
        {"a gathering that overflows goes out first", {200 * 1024, 100 * 1024}, 2},
        {"a write larger than the gathering goes straight through", {4096, 700 * 1024, 4096}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clean, then with the last system write cut short.
        for (bool bShort : {false, true}) {
            ClearFaults();
            CFile file;
            ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
            std::string expected;
            if (bShort) SetShortWrite(c.nSystemWrites);
            try {
                for (std::size_t n : c.writes) {
                    file.Write(big.data(), static_cast<UINT>(n));
                    expected.append(big.data(), n);
                }
                file.Close();
                EXPECT_FALSE(bShort) << "no error";
                EXPECT_EQ(GetFaultCalls(CFaultCall::write), c.nSystemWrites);
                EXPECT_EQ(ReadBytes(path), B(expected));
                WriteBytes(path, B("old"));
            } catch (const CFileError& e) {
                EXPECT_TRUE(bShort) << Message(e);
                EXPECT_EQ(e.m_cause, CFileError::diskFull);
                EXPECT_EQ(e.m_lOsError, -1);
                EXPECT_EQ(Message(e), ("Disk full while accessing " + path + ".").c_str());
                file.Abort();
                EXPECT_EQ(ReadBytes(path), B("old"));
            }
            EXPECT_EQ(FolderNames(dir.Path()), StoreAndLock());
        }
    }
    ClearFaults();
}

TEST(FileWrite, WritebackStartsAlongTheWayAndItsFailureIsNoError)
{
    // 20 MiB pass two of the points where the system is asked to start writing out; that request
    // is only a hint, and the flush before the rename happens whether it fails or not.
    CTempDir dir;
    const std::string path = dir.Path() + "/folders.dat";
    const std::string block(64 * 1024, 'b');
    constexpr int kBlocks = 320;
    for (int nFailAt : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "failing writeback #" << nFailAt);
        WriteBytes(path, B("old"));
        ClearFaults();
        if (nFailAt > 0) SetFault(CFaultCall::writeback, nFailAt, EIO);
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        for (int i = 0; i < kBlocks; ++i) file.Write(block.data(), static_cast<UINT>(block.size()));
        file.Close();
        EXPECT_EQ(GetFaultCalls(CFaultCall::writeback), 2);
        EXPECT_EQ(GetFaultCalls(CFaultCall::flush), 2);  // the file, then its folder
        const Bytes bytes = ReadBytes(path);
        ASSERT_EQ(bytes.size(), block.size() * kBlocks);
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](auto c) { return c == 'b'; }));
        EXPECT_EQ(FolderNames(dir.Path()), StoreAndLock());
    }
    ClearFaults();
}

TEST(PathKind, TellsWhatExists)
{
    CTempDir dir;
    const std::string file = dir.Path() + "/f";
    WriteBytes(file, B("x"));
    ASSERT_EQ(::symlink(dir.Path().c_str(), (dir.Path() + "/to-dir").c_str()), 0);
    ASSERT_EQ(::symlink((dir.Path() + "/nowhere").c_str(), (dir.Path() + "/dangling").c_str()), 0);
    struct Case {
        std::string path;
        CPathKind kind;
    };
    const Case cases[] = {
        {dir.Path(), CPathKind::folder},
        {file, CPathKind::other},
        {"/dev/null", CPathKind::other},
        {dir.Path() + "/to-dir", CPathKind::folder},
        {dir.Path() + "/dangling", CPathKind::none},
        {dir.Path() + "/missing", CPathKind::none},
        {file + "/below-a-file", CPathKind::none},
        {"", CPathKind::none},
    };
    for (const Case& c : cases) EXPECT_EQ(GetPathKind(c.path), c.kind) << c.path;
}

TEST(StorePath, FollowsTheStateHome)
{
    CTempDir dir;
    const std::string home = dir.Path() + "/home";
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    const std::string fallback = home + "/.local/state/tarnvale/folders.dat";
    struct Case {
        const char* name;
        std::optional<std::string> state;
        std::string expected;
    };
    const Case cases[] = {
        {"absolute", dir.Path() + "/state", dir.Path() + "/state/tarnvale/folders.dat"},
        {"absolute with a trailing slash", dir.Path() + "/s2/", dir.Path() + "/s2/tarnvale/folders.dat"},
        {"relative is ignored", std::string("rel/state"), fallback},
        {"empty is ignored", std::string(), fallback},
        {"unset", std::nullopt, fallback},
    };
    CEnvVar homeVar("HOME", home.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEnvVar state("XDG_STATE_HOME", c.state ? c.state->c_str() : nullptr);
        EXPECT_EQ(GetStorePath(), c.expected.c_str());
    }
}

TEST(StorePath, OnlyASaveCreatesPrivateFoldersWhateverTheUmask)
{
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        CTempDir dir;
        const std::string state = dir.Path() + "/a/b";
        CEnvVar var("XDG_STATE_HOME", state.c_str());
        std::string strPath;
        {
            CUmask scoped(mask);
            strPath = GetStorePath();
            EXPECT_TRUE(FolderNames(dir.Path()).empty());  // finding the store's place creates nothing
            CreateFolderFor(strPath);
        }
        EXPECT_EQ(strPath, (state + "/tarnvale/folders.dat").c_str());
        for (const std::string& folder : {dir.Path() + "/a", state, state + "/tarnvale"})
            EXPECT_EQ(Mode(folder), 0700u) << folder;
        EXPECT_EQ(GetPathKind(strPath), CPathKind::none);  // only the folders
        // An existing folder's mode is the user's business and stays.
        ASSERT_EQ(::chmod((state + "/tarnvale").c_str(), 0750), 0);
        CreateFolderFor(strPath);
        EXPECT_EQ(Mode(state + "/tarnvale"), 0750u);
    }
}

// The search's existence test: only "nothing is there" counts as absent; what cannot be told
// is unknown; paths beyond PATH_MAX are reached as the walk reaches them.
TEST(FolderPresence, OnlyNothingThereIsAbsent)
{
    CTempDir dir;
    const std::string file = dir.Path() + "/f";
    WriteBytes(file, B("x"));
    ASSERT_EQ(::symlink((dir.Path() + "/nowhere").c_str(), (dir.Path() + "/dangling").c_str()), 0);
    const std::string deep = test_trees::MakeDeepFolder(dir.Path());
    ASSERT_GT(deep.size(), 4096u);
    const std::string deepParent = deep.substr(0, deep.rfind('/'));
    struct Case {
        const char* name;
        std::string path;
        int nFaultErrno;  // the look fails with this; 0 for none
        CPresence expected;
    };
    const Case cases[] = {
        {"folder", dir.Path(), 0, CPresence::exists},
        {"file", file, 0, CPresence::exists},
        {"missing", dir.Path() + "/missing", 0, CPresence::absent},
        {"below a file", file + "/below", 0, CPresence::absent},
        {"dangling link", dir.Path() + "/dangling", 0, CPresence::absent},
        {"empty", "", 0, CPresence::absent},
        {"holding a NUL", dir.Path() + std::string(1, '\0') + "x", 0, CPresence::absent},
        {"no permission on the way", dir.Path(), EACCES, CPresence::unknown},
        {"an I/O error", dir.Path(), EIO, CPresence::unknown},
        {"a hung mount's error", dir.Path(), ETIMEDOUT, CPresence::unknown},
        {"missing, a name too long", dir.Path(), ENAMETOOLONG, CPresence::unknown},
        {"beyond PATH_MAX", deep, 0, CPresence::exists},
        {"beyond PATH_MAX, missing", deep + "/gone", 0, CPresence::absent},
        {"beyond PATH_MAX, a piece missing", deepParent + "-gone/" + deep.substr(deep.rfind('/') + 1), 0,
         CPresence::absent},
        {"beyond PATH_MAX, no permission", deep, EACCES, CPresence::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.nFaultErrno != 0) SetFault(CFaultCall::stat, 1, c.nFaultErrno);
        EXPECT_EQ(GetFolderPresence(c.path.c_str(), c.path.size()), c.expected);
        ClearFaults();
    }
    // Tested at once, many times over and beside siblings that share a parent, the same.
    std::vector<std::string> paths;
    std::vector<CPresence> expected;
    for (int i = 0; i < 400; ++i)
        for (const Case& c : cases) {
            if (c.nFaultErrno != 0) continue;
            paths.emplace_back(c.path);
            expected.push_back(c.expected);
            paths.emplace_back(dir.Path() + "/" + (i % 2 ? "f" : "missing"));
            expected.push_back(i % 2 ? CPresence::exists : CPresence::absent);
        }
    std::vector<CPresence> presence;
    GetFolderPresences(paths, presence);
    EXPECT_EQ(presence, expected);
    test_trees::RemoveTree(
        dir.Path() + "/" +
        deep.substr(dir.Path().size() + 1, deep.find('/', dir.Path().size() + 1) - dir.Path().size() - 1));
}

// Paths in a walk's order lie in runs below shared folders at every depth (siblings, cousins,
// second cousins): tested at once, each gives what testing it alone gives, also where a folder
// between the shared one and the name is gone, is a file, or the name is missing; and a folder
// removed between two tests of paths below it is seen by the second.
TEST(FolderPresence, PathsBelowSharedFoldersAreTestedAsAlone)
{
    CTempDir dir;
    std::vector<std::string> paths;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 4; ++b)
            for (int c = 0; c < 4; ++c) {
                const std::string strB = dir.Path() + "/a" + std::to_string(a) + "/b" + std::to_string(b);
                const std::string strC = strB + "/c" + std::to_string(c);
                ASSERT_TRUE(std::filesystem::create_directories(strC));
                paths.emplace_back(strC);
                paths.emplace_back(strC + "/missing");
                paths.emplace_back(strB + "/gone/c");
            }
    WriteBytes(dir.Path() + "/a1/b2/c1/file", B("x"));
    paths.emplace_back(dir.Path() + "/a1/b2/c1/file/below");
    paths.emplace_back(dir.Path() + "/a1/b2/c1/file");
    // Gone below folders that runs share: a whole middle folder, and single names.
    std::filesystem::remove_all(dir.Path() + "/a1/b1");
    std::filesystem::remove_all(dir.Path() + "/a2/b3/c2");
    std::vector<CPresence> alone;
    for (const std::string& strPath : paths) alone.push_back(GetFolderPresence(strPath.c_str(), strPath.size()));
    EXPECT_EQ(std::count(alone.begin(), alone.end(), CPresence::absent), 2 * 48 + 4 + 1 + 1);
    for (int nRound = 0; nRound < 3; ++nRound) {
        std::vector<CPresence> presence;
        GetFolderPresences(paths, presence);
        EXPECT_EQ(presence, alone);
    }

    // Removed while held: the paths below a1/b0 run in turn, so a1/b0 or a1 is held open when
    // c3 goes; the tests after that see it gone.
    std::vector<std::string> run;
    for (int c = 0; c < 4; ++c) run.emplace_back(dir.Path() + "/a1/b0/c" + std::to_string(c));
    std::vector<CPresence> presence;
    GetFolderPresences(run, presence);
    EXPECT_EQ(presence, std::vector<CPresence>(4, CPresence::exists));
    ASSERT_EQ(::rmdir((dir.Path() + "/a1/b0/c3").c_str()), 0);
    GetFolderPresences(run, presence);
    EXPECT_EQ(presence,
              (std::vector<CPresence>{CPresence::exists, CPresence::exists, CPresence::exists, CPresence::absent}));
}

// A folder held open for the tests of the paths below it is renamed away while they run: the
// paths tested from it after that are not there, whatever the open folder still holds, and no
// answer of the run says otherwise.
TEST(FolderPresence, AHeldFolderRenamedAwayAnswersForNoPathBelowIt)
{
    CTempDir dir;
    std::vector<std::string> run;
    for (int c = 0; c < 10; ++c) {
        run.push_back(dir.Path() + "/r/s/c" + std::to_string(c));
        ASSERT_TRUE(std::filesystem::create_directories(run.back()));
    }
    // The first two are looked up whole; from the third on, r/s is held. The rename comes just
    // before the fifth look-up.
    SetBeforeCall(CFaultCall::stat, 5,
                  [&] { ASSERT_EQ(::rename((dir.Path() + "/r").c_str(), (dir.Path() + "/moved").c_str()), 0); });
    std::vector<CPresence> presence;
    GetFolderPresences(run, presence);
    ClearFaults();
    EXPECT_EQ(presence[0], CPresence::exists);
    EXPECT_EQ(presence[1], CPresence::exists);
    for (std::size_t i = 4; i < run.size(); ++i) EXPECT_EQ(presence[i], CPresence::absent) << run[i];
    // The two tested before the rename are either answer: each was true at some moment of the run.
    for (std::size_t i = 2; i < 4; ++i) EXPECT_NE(presence[i], CPresence::unknown) << run[i];
}
