// The store as the Windows build writes and reads it: byte tables of plain and wide entries, the
// ANSI code page for old plain entries, the old per-machine store read until the first save, the
// writers' lock, and replacements that fail or are left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "index/archive.h"
#include "index/folder_index.h"
#include "index/folder_list.h"
#include "index/store_text.h"
#include "index/term_index.h"
#include "kit/exceptions.h"
#include "kit/file.h"
#include "kit/fs.h"
#include "search/store_match.h"
#include "support/lock_wait_fixture.h"
#include "support/machine_store_fixture.h"
#include "temp_tree.h"

using namespace win_test;
using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

namespace {

Bytes B(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}
Bytes B(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes ReadBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteBytes(const std::filesystem::path& p, const Bytes& bytes)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Strings Items(const CFolderList& list)
{
    Strings out;
    for (const std::string_view entry : list) out.emplace_back(entry);
    return out;
}

// Every test has a LOCALAPPDATA of its own and no machine-wide store at C:\folders.dat's place.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMachineStorePathForTesting((m_tree.Root() + "\\old\\folders.dat").c_str());
        g_folderIndex.RemoveAll();
    }
    void TearDown() override
    {
        SetMachineStorePathForTesting(nullptr);
        g_folderIndex.RemoveAll();
    }

    std::filesystem::path Store() const { return m_tree.Path("Local\\Tarnvale\\folders.dat"); }
    std::filesystem::path OldStore() const { return m_tree.Path("old\\folders.dat"); }

    Bytes Saved(const Strings& entries)
    {
        g_folderIndex.RemoveAll();
        for (const std::string& s : entries) g_folderIndex.Append(s);
        SaveFolderIndex();
        return ReadBytes(Store());
    }

    Strings Loaded()
    {
        g_folderIndex.RemoveAll();
        LoadFolderIndex();
        return Items(g_folderIndex);
    }

    CTempTree m_tree{"store"};
    CEnvVar m_appData{L"LOCALAPPDATA", m_tree.Path("Local").wstring()};
};

TEST_F(StoreTest, TheStoreIsPerUserUnderLocalAppData)
{
    EXPECT_EQ(GetStorePath(), FromPath(Store()));
    EXPECT_FALSE(std::filesystem::exists(Store().parent_path()));  // looking creates nothing
}

TEST_F(StoreTest, AStoreOfAsciiEntriesIsTheClassicBytes)
{
    EXPECT_EQ(Saved({"C:\\", "c:\\windows", "c:\\program files"}),
              B({3, 0}) + B({3}) + B("C:\\") + B({10}) + B("c:\\windows") + B({16}) + B("c:\\program files"));
    EXPECT_EQ(Saved({}), B({0, 0}));
    const std::string strLong(300, 'a');
    EXPECT_EQ(Saved({strLong}), B({1, 0, 0xFF, 0x2C, 0x01}) + B(strLong));
}

TEST_F(StoreTest, OtherEntriesAreWrittenInTheWideFormAndReadBackAsTheyWere)
{
    // "c:\é" and "c:\δ": the marker FF FE FF, the count of UTF-16 units, the units.
    EXPECT_EQ(Saved({"c:\\\xc3\xa9", "c:\\\xce\xb4", "C:\\"}),
              B({3, 0}) + B({0xFF, 0xFE, 0xFF, 4, 'c', 0, ':', 0, '\\', 0, 0xE9, 0}) +
                  B({0xFF, 0xFE, 0xFF, 4, 'c', 0, ':', 0, '\\', 0, 0xB4, 0x03}) + B({3}) + B("C:\\"));
    EXPECT_EQ(Loaded(), (Strings{"c:\\\xc3\xa9", "c:\\\xce\xb4", "C:\\"}));
    // Beyond the basic plane: a surrogate pair.
    Saved({"c:\\\xf0\x9f\x93\x81"});
    EXPECT_EQ(Loaded(), (Strings{"c:\\\xf0\x9f\x93\x81"}));
}

// What the store's size says of an entry is what the writer writes of it, in each form: the one
// count the term index lays out its blocks by.
TEST_F(StoreTest, EachEntryTakesTheBytesItsStoredSizeSays)
{
    std::string strWideLong;
    for (int i = 0; i < 300; ++i) strWideLong += "\xc3\xa9";  // 300 characters: a 3-byte count
    const std::string texts[] = {"",
                                 "C:\\",
                                 std::string(300, 'a'),
                                 std::string(70000, 'b'),
                                 "c:\\\xc3\xa9",
                                 "c:\\\xf0\x9f\x93\x81",  // a surrogate pair: two characters
                                 "c:\\\xff",
                                 strWideLong,
                                 "c:\\" + strWideLong + std::string(65300, 'c')};
    for (const std::string& strText : texts) {
        SCOPED_TRACE(strText.substr(0, 16));
        EXPECT_EQ(Saved({strText}).size(), 2 + StoredEntryBytes(strText));
    }
}

// A store with entries beyond ASCII, as every real disk has, gets its term index beside it as
// any other; its blocks lie where the writer put them, so answers through it are the whole
// store's.
TEST_F(StoreTest, AStoreWithWideEntriesGetsItsTermIndex)
{
    Strings entries;
    for (int i = 0; i < 60000; ++i) {
        entries.push_back("c:\\folders\\item" + std::to_string(i));
        if (i % 5000 == 17) entries.push_back("c:\\caf\xc3\xa9\\\xce\xb4" + std::to_string(i) + "\xf0\x9f\x93\x81");
    }
    Saved(entries);
    ASSERT_GE(std::filesystem::file_size(Store()), term_index::kMinStoreBytes);
    const std::string strStore = GetStorePath();
    ASSERT_TRUE(std::filesystem::exists(U8(term_index::PathFor(strStore))));
    CTermIndex index;
    ASSERT_TRUE(index.Open(strStore, *GetFileIdentity(strStore)));
    EXPECT_LE(index
                  .GetCandidates("\xce\xb4"
                                 "45017")
                  ->size(),
              1u);
    const auto Matches = [&](const char* pszTerm) {
        Strings out;
        MatchStoreFile(strStore, pszTerm, [&](std::string_view strEntry) {
            out.emplace_back(strEntry);
            return true;
        });
        return out;
    };
    EXPECT_EQ(Matches("CAF\xc3\x89\\\xce\x94"
                      "45017"),
              Strings{"c:\\caf\xc3\xa9\\\xce\xb4"
                      "45017\xf0\x9f\x93\x81"});
    EXPECT_EQ(Matches("item59999"), Strings{"c:\\folders\\item59999"});
    EXPECT_EQ(Matches("\xf0\x9f\x93\x81").size(), 12u);
}

TEST_F(StoreTest, PlainEntriesThatAreNotUtf8AreTakenInTheAnsiCodePage)
{
    // "c:\café" as plain bytes in the ANSI code page.
    WriteBytes(Store(), B({2, 0, 7}) + B("c:\\caf") + B({0xE9}) + B({4}) + B("c:\\x"));
    wchar_t szWide[2] = {};
    const char chE9 = static_cast<char>(0xE9);
    ASSERT_EQ(::MultiByteToWideChar(CP_ACP, 0, &chE9, 1, szWide, 2), 1);
    const std::string strWant = "c:\\caf" + FromPath(std::filesystem::path(std::wstring(szWide, 1)));
    if (::GetACP() == 1252) {
        EXPECT_EQ(strWant, "c:\\caf\xc3\xa9");
    }
    EXPECT_EQ(Loaded(), (Strings{strWant, "c:\\x"}));
    // Plain entries that are UTF-8 (as a Linux build writes them) stay as they are.
    WriteBytes(Store(), B({1, 0, 5}) + B("c:\\\xc3\xa9"));
    EXPECT_EQ(Loaded(), (Strings{"c:\\\xc3\xa9"}));
}

TEST_F(StoreTest, TheOldPerMachineStoreIsReadUntilTheFirstSaveWritesTheNewPlace)
{
    const Bytes old = B({2, 0, 3}) + B("C:\\") + B({10}) + B("c:\\windows");
    WriteBytes(OldStore(), old);
    EXPECT_EQ(GetStoreReadPath(), FromPath(OldStore()));
    EXPECT_EQ(Loaded(), (Strings{"C:\\", "c:\\windows"}));
    // Reading writes nothing: no copy, not even the per-user place's folder.
    EXPECT_FALSE(std::filesystem::exists(Store().parent_path()));
    EXPECT_FALSE(IsStoreReplaced());  // what was read is what a search would read again
    // A save after pruning goes to the per-user place; the machine-wide store stays as it was.
    g_folderIndex.Append(CString("c:\\new").View());
    EXPECT_TRUE(SaveFolderIndexIfUnchanged());
    EXPECT_EQ(ReadBytes(OldStore()), old);
    EXPECT_EQ(GetStoreReadPath(), FromPath(Store()));
    EXPECT_EQ(Loaded(), (Strings{"C:\\", "c:\\windows", "c:\\new"}));
    // Once the store has its own place, the old one is not read again.
    WriteBytes(OldStore(), B({1, 0, 3}) + B("D:\\"));
    EXPECT_EQ(Loaded(), (Strings{"C:\\", "c:\\windows", "c:\\new"}));
    EXPECT_FALSE(IsStoreReplaced());
}

TEST_F(StoreTest, ANewStoreWrittenElsewhereWhileTheOldOneIsHeldIsNotOverwritten)
{
    WriteBytes(OldStore(), B({1, 0, 6}) + B("c:\\old"));
    EXPECT_EQ(Loaded(), (Strings{"c:\\old"}));
    // Another process saves the per-user place meanwhile: the index held is older than it.
    WriteBytes(Store(), B({1, 0, 6}) + B("c:\\two"));
    EXPECT_TRUE(IsStoreReplaced());
    EXPECT_FALSE(SaveFolderIndexIfUnchanged());
    EXPECT_EQ(ReadBytes(Store()), B({1, 0, 6}) + B("c:\\two"));
}

TEST_F(StoreTest, ReadersGoOnWhileAWriterReplacesAndAnotherWriterWaitsThenGivesUp)
{
    Saved({"c:\\one"});
    CFile writer;
    ASSERT_TRUE(writer.Open(FromPath(Store()).c_str(), CFile::modeCreate | CFile::modeWrite));
    {
        CStoreWriter ar(writer);
        CFolderList list;
        list.Append("c:\\two");
        Serialize(list, ar);
        ar.Close();
    }
    // A reader meanwhile sees the old store whole.
    EXPECT_EQ(Loaded(), (Strings{"c:\\one"}));
    // A second writer waits for the lock, then gives up with the sharing violation.
    SetWritersLockWaitForTesting(std::chrono::milliseconds(300));
    CFile second;
    CFileError error(CFileError::none, 0, "");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(second.Open(FromPath(Store()).c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileError::sharingViolation);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
    SetWritersLockWaitForTesting(std::chrono::seconds(5));
    writer.Close();
    EXPECT_EQ(Loaded(), (Strings{"c:\\two"}));
    EXPECT_TRUE(std::filesystem::exists(FromPath(Store()) + ".lock"));
}

TEST_F(StoreTest, AnAbortedReplacementLeavesTheStoreWholeAndLeftoversGoWithTheNextSave)
{
    const Bytes before = Saved({"c:\\one"});
    {
        CFile writer;
        ASSERT_TRUE(writer.Open(FromPath(Store()).c_str(), CFile::modeCreate | CFile::modeWrite));
        writer.Write("garbage", 7);
        writer.Abort();
    }
    EXPECT_EQ(ReadBytes(Store()), before);
    // A killed writer's temporary file, and a file only like one.
    const std::string strStore = FromPath(Store());
    WriteBytes(U8(strStore + ".tmp-ab12CD"), B("x"));
    WriteBytes(U8(strStore + ".tmp-notours"), B("x"));
    Saved({"c:\\two"});
    EXPECT_FALSE(std::filesystem::exists(U8(strStore + ".tmp-ab12CD")));
    EXPECT_TRUE(std::filesystem::exists(U8(strStore + ".tmp-notours")));
    int nLeft = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Store().parent_path()))
        nLeft += entry.path().filename().wstring().find(L".tmp-") != std::wstring::npos;
    EXPECT_EQ(nLeft, 1);
}

TEST_F(StoreTest, OpeningFailsByItsCause)
{
    struct CRow {
        std::string strPath;
        CFile::OpenFlags nFlags;
        CFileError::Cause nCause;
    };
    m_tree.Folder("folder");
    const CRow rows[] = {
        {m_tree.Root() + "\\missing.dat", CFile::modeRead, CFileError::fileNotFound},
        {m_tree.Root() + "\\no\\such\\folder.dat", CFile::modeRead, CFileError::badPath},
        {m_tree.Root() + "\\folder", CFile::modeRead, CFileError::accessDenied},
        {m_tree.Root() + "\\folder", CFile::modeCreate | CFile::modeWrite, CFileError::accessDenied},
        {m_tree.Root() + "\\no\\such\\folder.dat", CFile::modeCreate | CFile::modeWrite, CFileError::badPath},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.strPath);
        CFile file;
        CFileError error(CFileError::none, 0, "");
        EXPECT_FALSE(file.Open(row.strPath.c_str(), row.nFlags, &error));
        EXPECT_EQ(error.m_cause, row.nCause);
        EXPECT_EQ(error.m_strFileName, row.strPath);
        char buf[4];
        try {
            file.Read(buf, 4);
            ADD_FAILURE() << "read through a file that did not open";
        } catch (const CFileError& e) {
            EXPECT_EQ(e.m_cause, row.nCause);
        }
    }
}

}  // namespace
