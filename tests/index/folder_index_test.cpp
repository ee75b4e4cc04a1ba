// The folder index and its store: loading and saving through the real per-user store file in a
// throw-away state folder, damaged stores, failing saves, exclusive opening and concurrent use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../common/folder_watch.h"
#include "index/archive.h"
#include "index/folder_index.h"
#include "index/term_index.h"
#include "init_order_probe.h"
#include "kit/exceptions.h"
#include "kit/file.h"
#include "kit/fs.h"
#include "store_test_support.h"
#include "support/fault.h"
#include "support/save_baseline.h"

using namespace store_test;

// First in this file, before any test empties the index.
TEST(FolderIndexStart, ExistsBeforeOtherGlobalsAreConstructed)
{
    EXPECT_EQ(g_nProbeCountSeen, 1);
    ASSERT_EQ(g_folderIndex.GetCount(), 1);
    EXPECT_EQ(*g_folderIndex.begin(), "probe entry");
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
        m_strStore = GetStorePath();
        m_strFolder = m_strStore.substr(0, m_strStore.rfind('/'));
        CreateFolderFor(m_strStore.c_str());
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
        } catch (const CError& e) {
            strError = e.what();
        }
        return {Items(g_folderIndex), strError};
    }

    std::string EndOfFile() const { return "An attempt was made to access " + m_strStore + " past its end."; }

    // Declared first, so destroyed last: the folder is still there while the members below it go.
    CTempDir m_dir;
    std::unique_ptr<CEnvVar> m_pState;
    std::string m_strStore;
    std::string m_strFolder;
};

// Makes n distinct paths ending in 0 to 39 x's, so that record lengths vary and buffer boundaries
// fall at different points in them. With tag "old", i = 41 gives "/home/ann/old/Ordner 41/x", and
// i = 40 ends at the slash.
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
    // The modes must not depend on the caller's umask. A plain create asking for 0600 would come
    // out as 0400 under 0377, and a create asking for 0666 would be open to everyone under 0.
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
    // The count 2 as a 16-bit little-endian number, then for each entry a length byte and its
    // text: 3 for the three characters of the first, 0x0A for the ten of the second, 17 bytes in
    // all. No terminators or padding are stored.
    EXPECT_EQ(ReadBytes(m_strStore), B({0x02, 0x00, 0x03, 0x43, 0x3A, 0x5C, 0x0A, 0x63, 0x3A, 0x5C, 0x77, 0x69, 0x6E,
                                        0x64, 0x6F, 0x77, 0x73}));
    // Only the store and its lock file may remain; a leftover working file would show up here.
    EXPECT_EQ(FolderNames(m_strFolder), StoreAndLock());
}

TEST_F(FolderIndex, AnEmptyIndexIsStoredAsTheZeroCount)
{
    SaveFolderIndex();
    // An empty index still writes two bytes. A file of no bytes is something else: loading it is
    // an end-of-file error, as the damaged-store cases check.
    EXPECT_EQ(ReadBytes(m_strStore), B({0x00, 0x00}));
    EXPECT_EQ(LoadInto({}), (std::pair<std::vector<std::string>, std::string>{{}, ""}));
}

TEST_F(FolderIndex, NoStoreLeavesTheIndexAlone)
{
    // A missing store is not an error: the load raises nothing and adds nothing.
    EXPECT_EQ(LoadInto({}).first, std::vector<std::string>{});
    EXPECT_EQ(LoadInto({"/a", "/b"}), (std::pair<std::vector<std::string>, std::string>{{"/a", "/b"}, ""}));
}

TEST_F(FolderIndex, SaveThenLoadGivesTheSameEntriesInOrder)
{
    // The lengths sit on the edges of the length forms. 254 is the last to fit one byte and 255
    // the first to need 0xFF and 16 bits. 65533 is the last 16-bit one, because 65534 is 0xFFFE,
    // which after 0xFF marks a wide text, so it takes the 32-bit form. The empty, repeated and
    // non-UTF-8 entries must come back unchanged too.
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
    // This leaves the loaded entries in the index, so the save that follows writes what was read,
    // not the original list.
    EXPECT_EQ(LoadInto({}).first, items);
    SaveFolderIndex();
    EXPECT_EQ(ReadBytes(m_strStore), first);  // byte for byte
}

TEST_F(FolderIndex, LoadingAppendsBehindThePresentEntries)
{
    Fill(g_folderIndex, {"/x", "/y"});
    SaveFolderIndex();
    Fill(g_folderIndex, {"/first"});
    // A load neither empties the index nor drops duplicates, so two loads add /x and /y twice. A
    // caller that wants the store alone must clear the index first.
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
    // Five bytes: the count, the length 2 and the text. Nothing of the 500 longer entries may
    // remain behind them.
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
        {"a long count form for 2",
         B({0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x01}) + B("a") + B({0x01}) + B("b"),
         {"a", "b"}},
        {"an empty entry", B({0x02, 0x00, 0x00, 0x01}) + B("z"), {"", "z"}},
        {"bytes after the last entry", B({0x01, 0x00, 0x01}) + B("q") + B({0xFF, 0xFF, 0x07}), {"q"}},
        {"a 0 byte inside a text",
         B({0x02, 0x00, 0x05}) + B("ab") + B({0x00}) + B("cd") + B({0x01}) + B("x"),
         {"ab", "x"}},
        {"a text that starts with 0", B({0x01, 0x00, 0x02, 0x00}) + B("a"), {""}},
        {"wide AB", B({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42, 0x00}), {"AB"}},
        {"wide empty", B({0x02, 0x00, 0xFF, 0xFE, 0xFF, 0x00, 0x01}) + B("n"), {"", "n"}},
        {"wide count in its 16-bit form", B({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0xFF, 0x01, 0x00, 0x41, 0x00}), {"A"}},
        {"wide count in its 32-bit form",
         B({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x41, 0x00}),
         {"A"}},
        {"wide non-ASCII to UTF-8",
         B({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0x03, 0xE9, 0x00, 0xE5, 0x65, 0x2F, 0x00}),
         {"\xC3\xA9\xE6\x97\xA5/"}},
        {"wide surrogate pair", B({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 0x00, 0xDE}), {"\xF0\x9F\x98\x80"}},
        {"wide unpaired surrogate",
         B({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0x02, 0x00, 0xD8, 0x41, 0x00}),
         {"\xEF\xBF\xBD"
          "A"}},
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
        {"a length larger than the file",
         B({0x02, 0x00}) + wholeEntry + B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + B("tiny"),
         {"/ok"}},
        {"a text cut across a buffer-full",
         B({0x02, 0x00}) + wholeEntry + B({0xFF, 0x00, 0x20}) + B(std::string(5000, 'x')),
         {"/ok"}},
        {"after the wide marker", B({0x02, 0x00}) + wholeEntry + B({0xFF, 0xFE, 0xFF}), {"/ok"}},
        {"inside a wide text", B({0x02, 0x00}) + wholeEntry + B({0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42}), {"/ok"}},
        {"a wide marker after a wide marker",
         B({0x02, 0x00}) + wholeEntry + B({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x01, 0x41, 0x00}),
         {"/ok"}},
        {"a huge wide count",
         B({0x02, 0x00}) + wholeEntry + B({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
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
    const auto [newBytes, oldBytes, nWrites] = SaveBaseline(oldItems, newItems, [&] { return ReadBytes(m_strStore); });
    const int nFlushes = GetFaultCalls(CFaultCall::flush);
    const int nRenames = GetFaultCalls(CFaultCall::rename);
    ASSERT_GE(nWrites, 4);
    ASSERT_EQ(nFlushes, 2);  // the file, then its folder
    ASSERT_EQ(nRenames, 1);

    struct Fault {
        CFaultCall call;
        int nCall;
        int nErrno;  // 0: a short write
        CFileError::Cause nCause;
        bool bReplaced;  // the failure came after the rename
    };
    std::vector<Fault> faults;
    const int errnos[] = {ENOSPC, EIO, EDQUOT, EACCES};
    const CFileError::Cause causes[] = {CFileError::diskFull, CFileError::hardIO, CFileError::diskFull,
                                        CFileError::accessDenied};
    for (int n = 1; n <= nWrites; ++n) {
        faults.push_back({CFaultCall::write, n, errnos[n % 4], causes[n % 4], false});
        faults.push_back({CFaultCall::write, n, 0, CFileError::diskFull, false});
    }
    faults.push_back({CFaultCall::flush, 1, EIO, CFileError::hardIO, false});
    faults.push_back({CFaultCall::flush, 1, ENOSPC, CFileError::diskFull, false});
    faults.push_back({CFaultCall::rename, 1, EXDEV, CFileError::generic, false});
    faults.push_back({CFaultCall::rename, 1, ENOSPC, CFileError::diskFull, false});
    faults.push_back({CFaultCall::flush, 2, EIO, CFileError::hardIO, true});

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
        } catch (const CFileError& e) {
            bRaised = true;
            EXPECT_EQ(e.m_cause, f.nCause);
            EXPECT_EQ(e.m_lOsError, f.nErrno == 0 ? -1 : f.nErrno);
            EXPECT_EQ(e.m_strFileName, m_strStore.c_str());
            EXPECT_EQ(e.m_bReplaced, f.bReplaced);
        }
        ClearFaults();
        EXPECT_TRUE(bRaised);
        EXPECT_EQ(ReadBytes(m_strStore), f.bReplaced ? newBytes : oldBytes);
        // The version held is the store in place: the new one when the failure came after the
        // rename, so that a later save after pruning does not take it for another's.
        EXPECT_FALSE(IsStoreReplaced());
        // A new store in place gets its term index all the same.
        std::vector<std::string> names = StoreAndLock();
        if (f.bReplaced && newBytes.size() >= term_index::kMinStoreBytes)
            names.insert(names.begin() + 1, "folders.dat.grams");
        EXPECT_EQ(FolderNames(m_strFolder), names);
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
    // Reads 1 and 2 succeed and the third fails, in the middle of the file.
    SetFault(CFaultCall::read, 3, EIO);
    const auto [entries, error] = LoadInto({});
    ClearFaults();
    EXPECT_EQ(error, "A hardware I/O error was reported while accessing " + m_strStore + ".");
    // Two buffer-fulls were read: the complete entries in them are kept, in order.
    ASSERT_GT(entries.size(), 50u);
    // Proves that the load stopped early, and keeps the comparison below within items, since
    // std::equal reads as many elements there as entries has.
    ASSERT_LT(entries.size(), items.size());
    EXPECT_TRUE(std::equal(entries.begin(), entries.end(), items.begin()));
}

// A store that cannot even be looked at is not taken for a missing one: the load says why.
TEST_F(FolderIndex, AStoreThatCannotBeLookedAtIsReportedWithItsCause)
{
    Fill(g_folderIndex, {"/kept"});
    SaveFolderIndex();
    // Armed only after the save, which makes file calls of its own.
    SetFault(CFaultCall::stat, 1, EACCES);  // the look at the store
    SetFault(CFaultCall::open, 1, EACCES);  // and its opening
    const auto loaded = LoadInto({"/mine"});
    ClearFaults();
    EXPECT_EQ(loaded, std::make_pair(std::vector<std::string>{"/mine"}, "Access to " + m_strStore + " was denied."));
}

TEST_F(FolderIndex, AStoreOpenElsewhereCanBeReadAndReplaced)
{
    Fill(g_folderIndex, {"/kept"});
    SaveFolderIndex();
    const Bytes before = ReadBytes(m_strStore);

    CFile holder;
    ASSERT_TRUE(holder.Open(m_strStore.c_str(), CFile::modeRead));
    EXPECT_EQ(LoadInto({"/mine"}).first, (std::vector<std::string>{"/mine", "/kept"}));
    Fill(g_folderIndex, {"/other"});
    SaveFolderIndex();
    EXPECT_EQ(LoadInto({}).first, std::vector<std::string>{"/other"});
    // The holder still reads the version it opened, whole.
    std::vector<char> buf(before.size() + 8);
    // The buffer is 8 bytes larger than the old version, so a count equal to the old size shows
    // that the file ends there for the holder.
    EXPECT_EQ(holder.Read(buf.data(), static_cast<UINT>(buf.size())), before.size());
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + static_cast<long>(before.size())), before);
    holder.Close();
    EXPECT_EQ(FolderNames(m_strFolder), StoreAndLock());
}

// Other processes save over and over while this one loads: every load sees one whole store, and
// no load or save fails.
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
            int nFailed = 0;
            for (int i = 0; i < 60; ++i) {
                try {
                    SaveFolderIndex();
                } catch (const CFileError&) {
                    ++nFailed;
                }
            }
            ::_exit(nFailed == 0 ? 0 : 1);
        }
        writers.push_back(pid);
    }

    int nLoads = 0;
    std::vector<int> statuses;
    auto allDone = [&] {
        for (pid_t& pid : writers) {
            int nStatus = 0;
            if (pid > 0 && ::waitpid(pid, &nStatus, WNOHANG) == pid) {
                pid = 0;
                statuses.push_back(nStatus);
            }
        }
        return std::all_of(writers.begin(), writers.end(), [](pid_t pid) { return pid == 0; });
    };
    while (!allDone()) {
        g_folderIndex.RemoveAll();
        LoadFolderIndex();  // raises, and so fails the test, if any load fails
        const std::vector<std::string> got = Items(g_folderIndex);
        ASSERT_TRUE(got == a || got == b) << "a load saw " << got.size() << " entries";
        ++nLoads;
    }
    for (int nStatus : statuses) EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << "a save failed";
    g_folderIndex.RemoveAll();
    LoadFolderIndex();
    const std::vector<std::string> last = Items(g_folderIndex);
    EXPECT_TRUE(last == a || last == b);
    EXPECT_EQ(FolderNames(m_strFolder), StoreAndLock());
    EXPECT_GT(nLoads, 0);
}

namespace {

// Another process saving entries over the store, as a reload from a shell does.
void SaveInOtherProcess(const std::vector<std::string>& entries)
{
    // The parent's index, and its record of which store version it holds, stay as they were; only
    // the file changes. The parent waits for the child, so the new store is in place on return.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Fill(g_folderIndex, entries);
        try {
            SaveFolderIndex();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int nStatus = 0;
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
}

}  // namespace

// A save after pruning writes only over the version this process holds; a walk's save always
// writes. Its own saves count as its own.
TEST_F(FolderIndex, ASaveAfterPruningNeverOverwritesANewerStore)
{
    struct Case {
        const char* name;
        std::function<void()> before;  // after the index was loaded (from {"/old", "/gone"})
        bool bWritten;
    };
    const Case cases[] = {
        {"unchanged", [] {}, true},
        {"replaced by another process", [] { SaveInOtherProcess({"/newer"}); }, false},
        {"replaced with the same bytes",
         [] {
             SaveInOtherProcess({"/old", "/gone"});
         },
         false},
        {"removed", [this] { ASSERT_EQ(::unlink(m_strStore.c_str()), 0); }, true},
        {"saved by this process since", [] { SaveFolderIndex(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_folderIndex.RemoveAll();
        SaveInOtherProcess({"/old", "/gone"});
        LoadFolderIndex();
        EXPECT_FALSE(IsStoreReplaced());
        c.before();
        const Bytes before = ReadBytes(m_strStore);
        g_folderIndex.Remove(g_folderIndex.GetEnd() - 1);  // the search pruned "/gone"
        EXPECT_EQ(SaveFolderIndexIfUnchanged(), c.bWritten ? TRUE : FALSE);
        if (c.bWritten) {
            EXPECT_EQ(LoadInto({}).first, std::vector<std::string>{"/old"});
            EXPECT_FALSE(IsStoreReplaced());  // its own save
        } else {
            EXPECT_EQ(ReadBytes(m_strStore), before);
            EXPECT_TRUE(IsStoreReplaced());
        }
        EXPECT_EQ(FolderNames(m_strFolder), StoreAndLock());
    }
    // An index that holds no version of the store (a stopped first walk) writes over none.
    g_folderIndex.RemoveAll();
    ::unlink(m_strStore.c_str());
    Fill(g_folderIndex, {"/partial"});
    SaveInOtherProcess({"/complete"});
    EXPECT_FALSE(SaveFolderIndexIfUnchanged());
    EXPECT_EQ(LoadInto({}).first, std::vector<std::string>{"/complete"});
}

// The check and the rename are one step under the writers' lock: a store replaced after the
// check's first look but before the lock was taken is still not written over.
TEST_F(FolderIndex, TheCheckIsMadeUnderTheWritersLock)
{
    Fill(g_folderIndex, {"/old", "/gone"});
    SaveFolderIndex();
    int toChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    int fromChild[2];
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Another writer: takes the lock, says so, and commits its store when told.
        Fill(g_folderIndex, {"/newer"});
        CFile file;
        if (!file.Open(m_strStore.c_str(), CFile::modeCreate | CFile::modeWrite)) ::_exit(1);
        (void)::write(fromChild[1], "l", 1);
        char c;
        (void)::read(toChild[0], &c, 1);
        CStoreWriter ar(file);
        Serialize(g_folderIndex, ar);
        ar.Close();
        file.Close();
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(fromChild[0], &c, 1), 1);  // the other writer holds the lock

    test_watch::CFolderWatch watch(m_strFolder, IN_OPEN);
    g_folderIndex.Remove(g_folderIndex.GetEnd() - 1);
    BOOL bSaved = TRUE;
    std::thread prune([&] { bSaved = SaveFolderIndexIfUnchanged(); });
    EXPECT_TRUE(watch.WaitFor("folders.dat.lock", IN_OPEN));  // past the first look, at the lock
    ASSERT_EQ(::write(toChild[1], "c", 1), 1);
    prune.join();
    int nStatus = 0;
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
    EXPECT_FALSE(bSaved);
    EXPECT_EQ(LoadInto({}).first, std::vector<std::string>{"/newer"});
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);
}

// After a stop, the stored entries the walk did not gather go behind it, in file order: every
// search's first match stays what it would be with the whole store behind.
TEST_F(FolderIndex, AStoppedWalkGetsOnlyTheStoredEntriesItDidNotGather)
{
    struct Case {
        const char* name;
        std::vector<std::string> gathered, stored, expected;
    };
    const Case cases[] = {
        {"nothing gathered", {}, {"/", "/a", "/b"}, {"/", "/a", "/b"}},
        {"a prefix gathered", {"/", "/a"}, {"/", "/a", "/b", "/a/x"}, {"/", "/a", "/b", "/a/x"}},
        {"gathered in another order", {"/b", "/"}, {"/", "/a", "/b"}, {"/b", "/", "/a"}},
        {"new folders gathered", {"/", "/new"}, {"/", "/a"}, {"/", "/new", "/a"}},
        {"a doubled store", {"/"}, {"/", "/a", "/", "/a"}, {"/", "/a", "/a"}},
        {"empty entries", {""}, {"", "/a", ""}, {"", "/a"}},
        {"a doubled walk", {"/", "/"}, {"/", "/a"}, {"/", "/", "/a"}},
        {"no store", {"/", "/a"}, {}, {"/", "/a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored.empty()) {
            ::unlink(m_strStore.c_str());
        } else {
            Fill(g_folderIndex, c.stored);
            SaveFolderIndex();
        }
        Fill(g_folderIndex, c.gathered);
        AppendStoredFolders();
        EXPECT_EQ(Items(g_folderIndex), c.expected);
    }
    // A damaged store: the complete entries before the cut go behind, then the error.
    Fill(g_folderIndex, {"/", "/a", "/b"});
    SaveFolderIndex();
    Bytes bytes = ReadBytes(m_strStore);
    bytes.pop_back();
    WriteBytes(m_strStore, bytes);
    EXPECT_EQ(LoadInto({}).second, EndOfFile());
    Fill(g_folderIndex, {"/a"});
    EXPECT_THROW(AppendStoredFolders(), CStoreError);
    EXPECT_EQ(Items(g_folderIndex), (std::vector<std::string>{"/a", "/"}));
}

// A large store behind a stopped walk: exactly the entries the walk did not gather, among many
// that look alike at the end (the set's filter reads the length and the last 16 bytes), and the
// index stays in slot order, so that the search over it runs in parallel as after a load.
TEST_F(FolderIndex, AStoppedWalkLeavesOutExactlyItsFoldersFromALargeStore)
{
    std::vector<std::string> stored;
    for (int i = 0; i < 200000; ++i) {
        const std::string strTail = i % 3 == 0 ? "/node_modules" : i % 3 == 1 ? "/src" : "";
        stored.push_back("/r" + std::to_string(i % 997) + "/p" + std::to_string(i) + strTail);
    }
    stored.insert(stored.end(), {"", "/", "/a", "/Übersicht", "12345678", "1234567", "123456789012345678"});
    Fill(g_folderIndex, stored);
    SaveFolderIndex();
    // The walk's folders: every seventh stored one (short ones included), and new ones that
    // differ from stored ones only before their last 16 bytes.
    std::vector<std::string> gathered;
    for (std::size_t i = 0; i < stored.size(); i += 7) gathered.push_back(stored[i]);
    for (int i = 0; i < 1000; ++i)
        gathered.push_back("/x" + std::to_string(i % 997) + "/p" + std::to_string(i) + "/node_modules");
    Fill(g_folderIndex, gathered);
    AppendStoredFolders();
    std::vector<std::string> expected = gathered;
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (i % 7 != 0) expected.push_back(stored[i]);
    EXPECT_EQ(Items(g_folderIndex), expected);
    EXPECT_EQ(g_folderIndex.GetEnd(), expected.size());  // numbered in store order, nothing between
}

namespace {

// The growth of a child process's peak resident memory, in KiB, while it runs fn.
long PeakGrowthInChild(const std::function<void()>& fn)
{
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        long nPages = 0, nResident = 0;
        if (FILE* pStatm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(pStatm, "%ld %ld", &nPages, &nResident) != 2) nResident = 0;
            std::fclose(pStatm);
        }
        fn();
        struct rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        const long nGrowth = usage.ru_maxrss - nResident * (::sysconf(_SC_PAGESIZE) / 1024);
        ::_exit(::write(fds[1], &nGrowth, sizeof nGrowth) == sizeof nGrowth ? 0 : 1);
    }
    ::close(fds[1]);
    long nGrowth = -1;
    if (pid < 0 || ::read(fds[0], &nGrowth, sizeof nGrowth) != sizeof nGrowth) nGrowth = -1;
    ::close(fds[0]);
    int nStatus = 0;
    if (pid > 0) ::waitpid(pid, &nStatus, 0);
    return nGrowth;
}

}  // namespace

// The stop path's load is a load: behind a few gathered folders it holds what the window's load
// of the same store holds, and nothing per stored entry besides (no second copy of the entries,
// no set of them), which is also what made it cost many times the load's time.
TEST_F(FolderIndex, AStoppedWalkLoadsTheStoreInTheRoomOfALoad)
{
    std::vector<std::string> stored;
    for (int i = 0; i < 400000; ++i)
        stored.push_back("/home/user/projects/p" + std::to_string(i % 1000) + "/f" + std::to_string(i));
    Fill(g_folderIndex, stored);
    SaveFolderIndex();
    const std::vector<std::string> gathered(stored.begin(), stored.begin() + 100);
    g_folderIndex.RemoveAll();
    const long nLoad = PeakGrowthInChild([&] {
        Fill(g_folderIndex, gathered);
        LoadFolderIndex();
    });
    const long nStop = PeakGrowthInChild([&] {
        Fill(g_folderIndex, gathered);
        AppendStoredFolders();
        if (g_folderIndex.GetCount() != stored.size()) ::_exit(2);
    });
    ASSERT_GT(nLoad, 0);
    ASSERT_GT(nStop, 0);
    EXPECT_LE(nStop, nLoad + nLoad / 4 + 4096) << "KiB: the load " << nLoad << ", the stop's " << nStop;
}

// The window's freshness: a store replaced by another process is loaded before the next search,
// in place of the index; one this process loaded or saved is not.
TEST_F(FolderIndex, AReplacedStoreIsReloadedInPlaceOfTheIndex)
{
    EXPECT_FALSE(ReloadReplacedFolderIndex());  // no store
    SaveInOtherProcess({"/first"});
    Fill(g_folderIndex, {"/partial"});  // a stopped first walk holds no version
    EXPECT_TRUE(ReloadReplacedFolderIndex());
    // The partial entry is gone: unlike LoadFolderIndex, this call replaces the index instead of
    // appending to it.
    EXPECT_EQ(Items(g_folderIndex), std::vector<std::string>{"/first"});
    // The reload made the store's version the one held, so a second call finds nothing to do.
    EXPECT_FALSE(ReloadReplacedFolderIndex());

    SaveInOtherProcess({"/second", "/second/a"});
    EXPECT_TRUE(IsStoreReplaced());
    EXPECT_TRUE(ReloadReplacedFolderIndex());
    EXPECT_EQ(Items(g_folderIndex), (std::vector<std::string>{"/second", "/second/a"}));

    Fill(g_folderIndex, {"/mine"});
    SaveFolderIndex();
    EXPECT_FALSE(ReloadReplacedFolderIndex());  // its own save
    ASSERT_EQ(::unlink(m_strStore.c_str()), 0);
    EXPECT_FALSE(ReloadReplacedFolderIndex());  // nothing newer to load: the index stays
    EXPECT_EQ(Items(g_folderIndex), std::vector<std::string>{"/mine"});
}
