// The folder index and its store: loading and saving through the real per-user store file in a
// throw-away state folder, damaged stores, failing saves, exclusive opening and concurrent use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "index/folder_index.h"
#include "init_order_probe.h"
#include "kit/exceptions.h"
#include "support/fault.h"
#include "kit/file.h"
#include "kit/fs.h"
#include "store_test_support.h"

using namespace store_test;

// First in this file, before any test empties the index.
TEST(FolderIndexStart, ExistsBeforeOtherGlobalsAreConstructed)
{
    EXPECT_EQ(g_nProbeCountSeen, 1);
    ASSERT_EQ(g_folderIndex.GetCount(), 1);
    EXPECT_EQ(g_folderIndex.GetHead(), "probe entry");
    g_folderIndex.RemoveAll();
}

namespace {

class FolderIndex : public testing::Test {
protected:
    void SetUp() override
    {
        ClearFaults();
        g_folderIndex.RemoveAll();
        m_pState = std::make_unique<CEnvVar>("XDG_STATE_HOME", (m_dir.Path() + "/state").c_str());
        m_strStore = GetStorePath().Str();
        m_strFolder = m_strStore.substr(0, m_strStore.rfind('/'));
    }
    void TearDown() override
    {
        ClearFaults();
        g_folderIndex.RemoveAll();
    }

    // What a load from the store does to an index holding `before`: the entries afterwards and
    // the text of the error it raised ("" for none).
    std::pair<std::vector<std::string>, std::string> LoadInto(const std::vector<std::string>& before)
    {
        Fill(g_folderIndex, before);
        std::string strError;
        try {
            LoadFolderIndex();
        } catch (const CException& e) {
            CString text;
            e.GetErrorMessage(text);
            strError = text.Str();
        }
        return {Items(g_folderIndex), strError};
    }

    std::string EndOfFile() const { return "An attempt was made to access " + m_strStore + " past its end."; }

    CTempDir m_dir;
    std::unique_ptr<CEnvVar> m_pState;
    std::string m_strStore;
    std::string m_strFolder;
};

std::vector<std::string> ManyEntries(int n, const std::string& tag)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back("/home/ann/" + tag + "/Ordner " + std::to_string(i) + "/" + std::string(i % 40, 'x'));
    return out;
}

}  // namespace

TEST_F(FolderIndex, TheStoreLivesInThePrivateStateFolder)
{
    EXPECT_EQ(m_strStore, m_dir.Path() + "/state/tarnvale/folders.dat");
    Fill(g_folderIndex, {"/"});
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0377}}) {
        SCOPED_TRACE(mask);
        ::unlink(m_strStore.c_str());
        ::rmdir(m_strFolder.c_str());
        {
            CUmask scoped(mask);
            SaveFolderIndex();
        }
        EXPECT_EQ(Mode(m_strFolder), 0700u);
        EXPECT_EQ(Mode(m_strStore), 0600u);
        EXPECT_EQ(LoadInto({}).first, std::vector<std::string>{"/"});
    }
}

TEST_F(FolderIndex, SavesTheWorkedExample)
{
    Fill(g_folderIndex, {"C:\\", "c:\\windows"});
    SaveFolderIndex();
    EXPECT_EQ(ReadBytes(m_strStore), B({0x02, 0x00, 0x03, 0x43, 0x3A, 0x5C, 0x0A, 0x63, 0x3A, 0x5C, 0x77, 0x69, 0x6E,
                                        0x64, 0x6F, 0x77, 0x73}));
    EXPECT_EQ(FolderNames(m_strFolder), std::vector<std::string>{"folders.dat"});
}

TEST_F(FolderIndex, AnEmptyIndexIsStoredAsTheZeroCount)
{
    SaveFolderIndex();
    EXPECT_EQ(ReadBytes(m_strStore), B({0x00, 0x00}));
    EXPECT_EQ(LoadInto({}), (std::pair<std::vector<std::string>, std::string>{{}, ""}));
}

TEST_F(FolderIndex, NoStoreLeavesTheIndexAlone)
{
    EXPECT_EQ(LoadInto({}).first, std::vector<std::string>{});
    EXPECT_EQ(LoadInto({"/a", "/b"}), (std::pair<std::vector<std::string>, std::string>{{"/a", "/b"}, ""}));
}

TEST_F(FolderIndex, SaveThenLoadGivesTheSameEntriesInOrder)
{
    std::vector<std::string> items = {"/",
                                      "/home",
                                      "",
                                      "/home/ann/Bücher/日本語",
                                      "/srv/\xff\xfe not utf-8",
                                      "/same",
                                      "/same",
                                      std::string(254, 'a'),
                                      std::string(255, 'b'),
                                      std::string(65533, 'c'),
                                      std::string(65534, 'd'),
                                      std::string(70000, 'e')};
    for (const auto& s : ManyEntries(2000, "many")) items.push_back(s);
    Fill(g_folderIndex, items);
    SaveFolderIndex();
    const Bytes first = ReadBytes(m_strStore);
    EXPECT_EQ(LoadInto({}).first, items);
    SaveFolderIndex();
    EXPECT_EQ(ReadBytes(m_strStore), first);  // byte for byte
}

TEST_F(FolderIndex, LoadingAppendsBehindThePresentEntries)
{
    Fill(g_folderIndex, {"/x", "/y"});
    SaveFolderIndex();
    Fill(g_folderIndex, {"/first"});
    LoadFolderIndex();
    LoadFolderIndex();
    EXPECT_EQ(Items(g_folderIndex), (std::vector<std::string>{"/first", "/x", "/y", "/x", "/y"}));
}

TEST_F(FolderIndex, SavingAShortIndexOverALongStoreLeavesOnlyTheNewBytes)
{
    Fill(g_folderIndex, ManyEntries(500, "long"));
    SaveFolderIndex();
    Fill(g_folderIndex, {"/a"});
    SaveFolderIndex();
    EXPECT_EQ(ReadBytes(m_strStore), B({0x01, 0x00, 0x02}) + B("/a"));
}

TEST_F(FolderIndex, ReadsEveryFormTheFormatAllows)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"zero entries", B({0x00, 0x00}), {}},
        {"a longer length form than needed", B({0x01, 0x00, 0xFF, 0x03, 0x00}) + B("abc"), {"abc"}},
        {"a 32-bit length of 3", B({0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00}) + B("abc"), {"abc"}},
        {"a long count form for 2", B({0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x01}) + B("a") + B({0x01}) + B("b"),
         {"a", "b"}},
        {"an empty entry", B({0x02, 0x00, 0x00, 0x01}) + B("z"), {"", "z"}},
        {"bytes after the last entry", B({0x01, 0x00, 0x01}) + B("q") + B({0xFF, 0xFF, 0x07}), {"q"}},
        {"a 0 byte inside a text", B({0x02, 0x00, 0x05}) + B("ab") + B({0x00}) + B("cd") + B({0x01}) + B("x"),
         {"ab", "x"}},
        {"a text that starts with 0", B({0x01, 0x00, 0x02, 0x00}) + B("a"), {""}},
        {"wide AB", B({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42, 0x00}), {"AB"}},
        {"wide empty", B({0x02, 0x00, 0xFF, 0xFE, 0xFF, 0x00, 0x01}) + B("n"), {"", "n"}},
        {"wide count in its 16-bit form", B({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0xFF, 0x01, 0x00, 0x41, 0x00}), {"A"}},
        {"wide count in its 32-bit form",
         B({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x41, 0x00}),
         {"A"}},
        {"wide non-ASCII to UTF-8", B({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0x03, 0xE9, 0x00, 0xE5, 0x65, 0x2F, 0x00}),
         {"\xC3\xA9\xE6\x97\xA5/"}},
        {"wide surrogate pair", B({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 0x00, 0xDE}), {"\xF0\x9F\x98\x80"}},
        {"wide unpaired surrogate", B({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0x02, 0x00, 0xD8, 0x41, 0x00}),
         {"\xEF\xBF\xBD" "A"}},
        {"wide up to its first 0 character",
         B({0x02, 0x00, 0xFF, 0xFE, 0xFF, 0x03, 0x41, 0x00, 0x00, 0x00, 0x42, 0x00, 0x01}) + B("c"),
         {"A", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(m_strStore, c.bytes);
        std::vector<std::string> expected = {"present"};
        expected.insert(expected.end(), c.entries.begin(), c.entries.end());
        EXPECT_EQ(LoadInto({"present"}), std::make_pair(expected, std::string()));
    }
}

TEST_F(FolderIndex, ADamagedStoreKeepsTheCompleteEntriesAndEndsWithEndOfFile)
{
    const Bytes wholeEntry = B({0x03}) + B("/ok");
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> entries;  // appended before the error
    };
    const Case cases[] = {
        {"an empty file", B({}), {}},
        {"one byte", B({0x01}), {}},
        {"inside the long count", B({0xFF, 0xFF, 0x02, 0x00}), {}},
        {"a count larger than the entries present", B({0x03, 0x00}) + wholeEntry + wholeEntry, {"/ok", "/ok"}},
        {"before a length prefix", B({0x02, 0x00}) + wholeEntry, {"/ok"}},
        {"inside a 3-byte length prefix", B({0x02, 0x00}) + wholeEntry + B({0xFF, 0x2C}), {"/ok"}},
        {"inside a 7-byte length prefix", B({0x02, 0x00}) + wholeEntry + B({0xFF, 0xFF, 0xFF, 0xFE, 0xFF}), {"/ok"}},
        {"inside a text", B({0x02, 0x00}) + wholeEntry + B({0x05}) + B("/cu"), {"/ok"}},
        {"a length larger than the file", B({0x02, 0x00}) + wholeEntry + B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) +
                                              B("tiny"),
         {"/ok"}},
        {"a text cut across a buffer-full", B({0x02, 0x00}) + wholeEntry + B({0xFF, 0x00, 0x20}) + B(std::string(5000, 'x')),
         {"/ok"}},
        {"after the wide marker", B({0x02, 0x00}) + wholeEntry + B({0xFF, 0xFE, 0xFF}), {"/ok"}},
        {"inside a wide text", B({0x02, 0x00}) + wholeEntry + B({0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42}), {"/ok"}},
        {"a wide marker after a wide marker",
         B({0x02, 0x00}) + wholeEntry + B({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x01, 0x41, 0x00}), {"/ok"}},
        {"a huge wide count", B({0x02, 0x00}) + wholeEntry + B({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
         {"/ok"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(m_strStore, c.bytes);
        std::vector<std::string> expected = {"present"};
        expected.insert(expected.end(), c.entries.begin(), c.entries.end());
        EXPECT_EQ(LoadInto({"present"}), std::make_pair(expected, EndOfFile()));
    }
}

TEST_F(FolderIndex, AFailedSaveLeavesThePreviousStoreWhole)
{
    // The stores span several of the file's gathered system writes, each of which is a case.
    const std::vector<std::string> oldItems = ManyEntries(20000, "old");
    const std::vector<std::string> newItems = ManyEntries(24000, "new");
    Fill(g_folderIndex, newItems);
    SaveFolderIndex();
    const Bytes newBytes = ReadBytes(m_strStore);
    Fill(g_folderIndex, oldItems);
    ClearFaults();
    SaveFolderIndex();
    const int nWrites = GetFaultCalls(CFaultCall::write);
    const int nFlushes = GetFaultCalls(CFaultCall::flush);
    const int nRenames = GetFaultCalls(CFaultCall::rename);
    const Bytes oldBytes = ReadBytes(m_strStore);
    ASSERT_GE(nWrites, 4);
    ASSERT_EQ(nFlushes, 2);  // the file, then its folder
    ASSERT_EQ(nRenames, 1);

    struct Fault {
        CFaultCall call;
        int nCall;
        int nErrno;  // 0: a short write
        int nCause;
        bool bReplaced;  // the failure came after the rename
    };
    std::vector<Fault> faults;
    const int errnos[] = {ENOSPC, EIO, EDQUOT, EACCES};
    const int causes[] = {CFileException::diskFull, CFileException::hardIO, CFileException::diskFull,
                          CFileException::accessDenied};
    for (int n = 1; n <= nWrites; ++n) {
        faults.push_back({CFaultCall::write, n, errnos[n % 4], causes[n % 4], false});
        faults.push_back({CFaultCall::write, n, 0, CFileException::diskFull, false});
    }
    faults.push_back({CFaultCall::flush, 1, EIO, CFileException::hardIO, false});
    faults.push_back({CFaultCall::flush, 1, ENOSPC, CFileException::diskFull, false});
    faults.push_back({CFaultCall::rename, 1, EXDEV, CFileException::generic, false});
    faults.push_back({CFaultCall::rename, 1, ENOSPC, CFileException::diskFull, false});
    faults.push_back({CFaultCall::flush, 2, EIO, CFileException::hardIO, true});

    for (const Fault& f : faults) {
        SCOPED_TRACE(testing::Message() << "call kind " << static_cast<int>(f.call) << " #" << f.nCall << " errno "
                                        << f.nErrno);
        Fill(g_folderIndex, newItems);
        if (f.nErrno == 0)
            SetShortWrite(f.nCall);
        else
            SetFault(f.call, f.nCall, f.nErrno);
        bool bRaised = false;
        try {
            SaveFolderIndex();
        } catch (const CFileException& e) {
            bRaised = true;
            EXPECT_EQ(e.m_cause, f.nCause);
            EXPECT_EQ(e.m_lOsError, f.nErrno == 0 ? -1 : f.nErrno);
            EXPECT_EQ(e.m_strFileName, m_strStore.c_str());
        }
        ClearFaults();
        EXPECT_TRUE(bRaised);
        EXPECT_EQ(ReadBytes(m_strStore), f.bReplaced ? newBytes : oldBytes);
        EXPECT_EQ(FolderNames(m_strFolder), std::vector<std::string>{"folders.dat"});
        EXPECT_EQ(Items(g_folderIndex).size(), newItems.size());  // the index itself is untouched
        if (f.bReplaced) {
            Fill(g_folderIndex, oldItems);
            SaveFolderIndex();
        }
        if (HasFailure()) break;
    }
    EXPECT_EQ(LoadInto({}).first, oldItems);
}

TEST_F(FolderIndex, AReadErrorKeepsTheEntriesReadBefore)
{
    const std::vector<std::string> items = ManyEntries(1000, "r");
    Fill(g_folderIndex, items);
    SaveFolderIndex();
    g_folderIndex.RemoveAll();
    SetFault(CFaultCall::read, 3, EIO);
    const auto [entries, error] = LoadInto({});
    ClearFaults();
    EXPECT_EQ(error, "A hardware I/O error was reported while accessing " + m_strStore + ".");
    // Two buffer-fulls were read: the complete entries in them are kept, in order.
    ASSERT_GT(entries.size(), 50u);
    ASSERT_LT(entries.size(), items.size());
    EXPECT_TRUE(std::equal(entries.begin(), entries.end(), items.begin()));
}

TEST_F(FolderIndex, AStoreOpenElsewhereCannotBeReadOrReplaced)
{
    Fill(g_folderIndex, {"/kept"});
    SaveFolderIndex();
    const Bytes before = ReadBytes(m_strStore);

    CFile holder;
    ASSERT_TRUE(holder.Open(m_strStore.c_str(), CFile::modeRead));
    CFile second;
    CFileException error(CFileException::none, 0, "");
    EXPECT_FALSE(second.Open(m_strStore.c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);

    // The load and the save ignore the failed opening and fail at their first transfer: the
    // store was not found.
    const std::string notFound = m_strStore + " was not found.";
    EXPECT_EQ(LoadInto({"/mine"}), std::make_pair(std::vector<std::string>{"/mine"}, notFound));
    Fill(g_folderIndex, {"/other"});
    try {
        SaveFolderIndex();
        ADD_FAILURE() << "the save went through";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e.m_strFileName, m_strStore.c_str());
    }
    holder.Close();
    EXPECT_EQ(ReadBytes(m_strStore), before);
    EXPECT_EQ(FolderNames(m_strFolder), std::vector<std::string>{"folders.dat"});
    EXPECT_EQ(LoadInto({}).first, std::vector<std::string>{"/kept"});
}

TEST_F(FolderIndex, ConcurrentSavesAndLoadsFromOtherProcessesNeverSeeAPartStore)
{
    const std::vector<std::string> a = ManyEntries(400, "a");
    const std::vector<std::string> b = ManyEntries(600, "b");
    Fill(g_folderIndex, a);
    SaveFolderIndex();

    // Two writer processes replace the store over and over, one with a, one with b.
    std::vector<pid_t> writers;
    for (const auto* pItems : {&a, &b}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Fill(g_folderIndex, *pItems);
            for (int i = 0; i < 60; ++i) {
                try {
                    SaveFolderIndex();
                } catch (const CFileException&) {
                    // the store was open elsewhere at that moment
                }
                ::usleep(200);  // let the reader in now and then
            }
            ::_exit(0);
        }
        writers.push_back(pid);
    }

    int nLoads = 0, nShared = 0;
    auto allDone = [&] {
        for (pid_t& pid : writers) {
            if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == pid) pid = 0;
        }
        return std::all_of(writers.begin(), writers.end(), [](pid_t pid) { return pid == 0; });
    };
    while (!allDone()) {
        g_folderIndex.RemoveAll();
        try {
            LoadFolderIndex();
            const std::vector<std::string> got = Items(g_folderIndex);
            ASSERT_TRUE(got == a || got == b) << "a load saw " << got.size() << " entries";
            ++nLoads;
        } catch (const CFileException& e) {
            ASSERT_EQ(e.m_cause, CFileException::fileNotFound);  // open elsewhere
            ++nShared;
        }
    }
    g_folderIndex.RemoveAll();
    LoadFolderIndex();
    const std::vector<std::string> last = Items(g_folderIndex);
    EXPECT_TRUE(last == a || last == b);
    EXPECT_EQ(FolderNames(m_strFolder), std::vector<std::string>{"folders.dat"});
    EXPECT_GT(nLoads + nShared, 0);
}
