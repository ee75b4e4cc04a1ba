// The kit's files and file-system services: opening and its failures, exclusive opening, the
// atomic replacement, the existence test, full paths and the store's place.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "kit/archive.h"
#include "support/fault.h"
#include "kit/file.h"
#include "kit/fs.h"
#include "store_test_support.h"

using namespace store_test;

namespace {

std::string Cwd()
{
    char buf[4096];
    return ::getcwd(buf, sizeof buf) != nullptr ? buf : "";
}

CString Message(const CException& e)
{
    CString text;
    e.GetErrorMessage(text);
    return text;
}

}  // namespace

TEST(FullPath, IsAbsoluteAndPlain)
{
    const std::string cwd = Cwd();
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"/a/b/c", "/a/b/c"},       {"/a//b/./c/", "/a/b/c"}, {"/a/b/../c", "/a/c"}, {"/..", "/"},
        {"/", "/"},                 {"x.dat", cwd + "/x.dat"}, {"./d/../x", cwd + "/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetFullPathName(c.in.c_str()), c.out.c_str()) << c.in;
}

TEST(FileOpen, AFailedOpenRecordsThePathAndTransfersRaiseNotFound)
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
        UINT nFlags;
        int nCause;  // of the open's failure
    };
    const Case cases[] = {
        {"read", CFile::modeRead, CFileException::fileNotFound},
        {"write", CFile::modeCreate | CFile::modeWrite, CFileException::fileNotFound},
        {"unsupported flags", CFile::modeWrite, CFileException::badPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFile file;
        CFileException error(CFileException::none, 0, "");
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
            } catch (const CFileException& e) {
                EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
                EXPECT_EQ(e.m_strFileName, full.c_str());
                EXPECT_EQ(Message(e), (full + " was not found.").c_str());
            }
        }
        file.Close();  // nothing is open: nothing to report
    }
    EXPECT_TRUE(FolderNames(dir.Path()).empty());
}

TEST(FileOpen, AFolderIsNoFile)
{
    CTempDir dir;
    for (UINT nFlags : {UINT{CFile::modeRead}, UINT{CFile::modeCreate | CFile::modeWrite}}) {
        CFile file;
        CFileException error(CFileException::none, 0, "");
        EXPECT_FALSE(file.Open(dir.Path().c_str(), nFlags, &error));
        EXPECT_EQ(error.m_cause, CFileException::badPath);
    }
}

TEST(FileOpen, OpeningIsExclusive)
{
    CTempDir dir;
    const std::string path = dir.Path() + "/folders.dat";
    WriteBytes(path, B({0x00, 0x00}));
    const UINT kRead = CFile::modeRead;
    const UINT kWrite = CFile::modeCreate | CFile::modeWrite;
    const UINT modes[][2] = {{kRead, kRead}, {kRead, kWrite}, {kWrite, kRead}, {kWrite, kWrite}};
    for (const auto& m : modes) {
        SCOPED_TRACE(testing::Message() << m[0] << " then " << m[1]);
        CFile first;
        ASSERT_TRUE(first.Open(path.c_str(), m[0]));
        CFile second;
        CFileException error(CFileException::none, 0, "");
        EXPECT_FALSE(second.Open(path.c_str(), m[1], &error));
        EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
        EXPECT_EQ(error.m_strFileName, path.c_str());
        EXPECT_EQ(Message(error), ("A sharing violation occurred while accessing " + path + ".").c_str());
        first.Abort();
        EXPECT_TRUE(second.Open(path.c_str(), m[1]));
        second.Abort();
    }
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"folders.dat"});
    EXPECT_EQ(ReadBytes(path), B({0x00, 0x00}));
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
            EXPECT_EQ(FolderNames(dir.Path()).size(), 2u);  // the store and the replacement
            if (c.nEnd == 0) file.Close();
            if (c.nEnd == 1) file.Abort();
        }
        EXPECT_EQ(ReadBytes(path), c.after);
        EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"folders.dat"});
    }
    EXPECT_EQ(Mode(path), 0600u);
}

TEST(FileReplace, ACloseThatFailsBeforeTheRenameKeepsTheOldFile)
{
    CTempDir dir;
    const std::string path = dir.Path() + "/folders.dat";
    struct Case {
        CFaultCall call;
        int nCall, nErrno, nCause;
        bool bReplaced;
    };
    const Case cases[] = {
        {CFaultCall::flush, 1, EIO, CFileException::hardIO, false},
        {CFaultCall::rename, 1, EACCES, CFileException::accessDenied, false},
        {CFaultCall::flush, 2, EIO, CFileException::hardIO, true},  // the folder's flush
        {CFaultCall::flush, 2, EINVAL, CFileException::none, true},  // a folder that cannot be flushed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.call) << "#" << c.nCall << " errno " << c.nErrno);
        WriteBytes(path, B("old"));
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("new", 3);
        SetFault(c.call, c.nCall, c.nErrno);
        int nCause = CFileException::none;
        try {
            file.Close();
        } catch (const CFileException& e) {
            nCause = e.m_cause;
            EXPECT_EQ(e.m_lOsError, c.nErrno);
            EXPECT_EQ(e.m_strFileName, path.c_str());
        }
        ClearFaults();
        EXPECT_EQ(nCause, c.nCause);
        EXPECT_EQ(ReadBytes(path), c.bReplaced ? B("new") : B("old"));
        EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"folders.dat"});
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
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::hardIO);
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
            } catch (const CFileException& e) {
                EXPECT_TRUE(bShort) << Message(e).GetString();
                EXPECT_EQ(e.m_cause, CFileException::diskFull);
                EXPECT_EQ(e.m_lOsError, -1);
                EXPECT_EQ(Message(e), ("Disk full while accessing " + path + ".").c_str());
                file.Abort();
                EXPECT_EQ(ReadBytes(path), B("old"));
            }
            EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"folders.dat"});
        }
    }
    ClearFaults();
}

TEST(FileAttributes, TellWhatExists)
{
    CTempDir dir;
    const std::string file = dir.Path() + "/f";
    WriteBytes(file, B("x"));
    ASSERT_EQ(::symlink(dir.Path().c_str(), (dir.Path() + "/to-dir").c_str()), 0);
    ASSERT_EQ(::symlink((dir.Path() + "/nowhere").c_str(), (dir.Path() + "/dangling").c_str()), 0);
    struct Case {
        std::string path;
        DWORD dwExpected;
    };
    const Case cases[] = {
        {dir.Path(), 0x10},
        {file, 0x80},
        {"/dev/null", 0x80},
        {dir.Path() + "/to-dir", 0x10},
        {dir.Path() + "/dangling", INVALID_FILE_ATTRIBUTES},
        {dir.Path() + "/missing", INVALID_FILE_ATTRIBUTES},
        {file + "/below-a-file", INVALID_FILE_ATTRIBUTES},
        {"", INVALID_FILE_ATTRIBUTES},
    };
    for (const Case& c : cases) EXPECT_EQ(GetFileAttributes(c.path.c_str()), c.dwExpected) << c.path;
    EXPECT_EQ(GetFileAttributes(nullptr), INVALID_FILE_ATTRIBUTES);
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

TEST(StorePath, CreatesPrivateFoldersWhateverTheUmask)
{
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        CTempDir dir;
        const std::string state = dir.Path() + "/a/b";
        CEnvVar var("XDG_STATE_HOME", state.c_str());
        CString strPath;
        {
            CUmask scoped(mask);
            strPath = GetStorePath();
        }
        EXPECT_EQ(strPath, (state + "/tarnvale/folders.dat").c_str());
        for (const std::string& folder : {dir.Path() + "/a", state, state + "/tarnvale"})
            EXPECT_EQ(Mode(folder), 0700u) << folder;
        EXPECT_EQ(GetFileAttributes(strPath), INVALID_FILE_ATTRIBUTES);  // only the folders
        // An existing folder's mode is the user's business and stays.
        ASSERT_EQ(::chmod((state + "/tarnvale").c_str(), 0750), 0);
        GetStorePath();
        EXPECT_EQ(Mode(state + "/tarnvale"), 0750u);
    }
}
