// The Windows store when the system's file calls fail (support/fault.h over kit/win32/io.h):
// every failing step of opening, saving and loading leaves the store whole, raises the system's
// error code with its cause and the store's full path, and leaves no temporary file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "index/archive.h"
#include "index/folder_index.h"
#include "index/folder_list.h"
#include "index/term_index.h"
#include "kit/exceptions.h"
#include "kit/file.h"
#include "kit/fs.h"
#include "support/fault.h"
#include "support/machine_store_fixture.h"
#include "support/save_baseline.h"
#include "temp_tree.h"

using namespace win_test;
using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

namespace {

Bytes ReadBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& p, const std::string& text)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

Bytes B(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Strings Items(const CFolderList& list)
{
    Strings out;
    for (const std::string_view entry : list) out.emplace_back(entry);
    return out;
}

void Fill(CFolderList& list, const Strings& items)
{
    list.RemoveAll();
    for (const std::string& s : items) list.Append(s);
}

// The names in a folder, sorted.
Strings FolderNames(const std::filesystem::path& folder)
{
    Strings out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        out.push_back(FromPath(entry.path().filename()));
    std::sort(out.begin(), out.end());
    return out;
}

// What the store's folder holds after saves, failed or not: the store and its writers' lock, no
// temporary file.
Strings StoreAndLock()
{
    return {"folders.dat", "folders.dat.lock"};
}

std::string Message(const CError& e)
{
    return e.what();
}

// Folder paths as a Windows scan finds them; some are wide entries in the store.
Strings ManyEntries(int n, const std::string& tag)
{
    Strings out;
    for (int i = 0; i < n; ++i)
        out.push_back("c:\\users\\ann\\" + tag + (i % 7 == 0 ? "\\d\xc3\xa9j\xc3\xa0 " : "\\ordner ") +
                      std::to_string(i) + "\\" + std::string(i % 40, 'x'));
    return out;
}

// A cause as the error's text gives it, for a row of a table.
struct CCause {
    DWORD dwError;  // the system's error code
    CFileError::Cause nCause;
    const char* pszMessage;  // the text, %1 for the store's full path
};
constexpr CCause kDiskFull{ERROR_DISK_FULL, CFileError::diskFull, "Disk full while accessing %1."};
constexpr CCause kHandleDiskFull{ERROR_HANDLE_DISK_FULL, CFileError::diskFull, "Disk full while accessing %1."};
constexpr CCause kDenied{ERROR_ACCESS_DENIED, CFileError::accessDenied, "Access to %1 was denied."};
constexpr CCause kWriteProtect{ERROR_WRITE_PROTECT, CFileError::accessDenied, "Access to %1 was denied."};
constexpr CCause kWriteFault{ERROR_WRITE_FAULT, CFileError::hardIO,
                             "A hardware I/O error was reported while accessing %1."};
constexpr CCause kReadFault{ERROR_READ_FAULT, CFileError::hardIO,
                            "A hardware I/O error was reported while accessing %1."};
constexpr CCause kCrc{ERROR_CRC, CFileError::hardIO, "A hardware I/O error was reported while accessing %1."};
constexpr CCause kNotReady{ERROR_NOT_READY, CFileError::hardIO,
                           "A hardware I/O error was reported while accessing %1."};
constexpr CCause kSharing{ERROR_SHARING_VIOLATION, CFileError::sharingViolation,
                          "A sharing violation occurred while accessing %1."};
constexpr CCause kTooMany{ERROR_TOO_MANY_OPEN_FILES, CFileError::tooManyOpenFiles,
                          "%1 could not be opened because there are too many open files."};
constexpr CCause kNotSameDevice{ERROR_NOT_SAME_DEVICE, CFileError::generic,
                                "An unknown error occurred while accessing %1."};
constexpr CCause kNetGone{ERROR_NETNAME_DELETED, CFileError::generic, "An unknown error occurred while accessing %1."};

// Every test has a LOCALAPPDATA of its own, no machine-wide store at C:\folders.dat's place and
// no fault armed.
class StoreFault : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearFaults();
        SetMachineStorePathForTesting((m_tree.Root() + "\\old\\folders.dat").c_str());
        g_folderIndex.RemoveAll();
        m_strStore = GetStorePath();
        m_folder = m_tree.Path("Local\\Tarnvale");
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override
    {
        ClearFaults();
        SetMachineStorePathForTesting(nullptr);
        g_folderIndex.RemoveAll();
    }

    std::filesystem::path Store() const { return U8(m_strStore); }
    std::string Text(const CCause& cause) const { return FormatFileMessage(cause.pszMessage, m_strStore); }

    // What a load from the store does to an index holding `before`: the entries afterwards and
    // the text of the error it raised ("" for none).
    std::pair<Strings, std::string> LoadInto(const Strings& before)
    {
        Fill(g_folderIndex, before);
        std::string strError;
        try {
            LoadFolderIndex();
        } catch (const CError& e) {
            strError = Message(e);
        }
        return {Items(g_folderIndex), strError};
    }

    CTempTree m_tree{"fault"};
    CEnvVar m_appData{L"LOCALAPPDATA", m_tree.Path("Local").wstring()};
    std::string m_strStore;
    std::filesystem::path m_folder;
};

TEST_F(StoreFault, EachFailureToOpenHasItsOwnCause)
{
    const CFile::OpenFlags kRead = CFile::modeRead;
    const CFile::OpenFlags kWrite = CFile::modeCreate | CFile::modeWrite;
    struct Case {
        const char* name;
        CFile::OpenFlags nFlags;
        CFaultCall call;
        CCause cause;
    };
    const Case cases[] = {
        {"read: access denied", kRead, CFaultCall::open, kDenied},
        {"read: a sharing violation", kRead, CFaultCall::open, kSharing},
        {"read: too many open files", kRead, CFaultCall::open, kTooMany},
        {"read: a drive not ready", kRead, CFaultCall::open, kNotReady},
        {"read: a network share gone", kRead, CFaultCall::open, kNetGone},
        {"write: the lock's opening denied", kWrite, CFaultCall::open, kDenied},
        {"write: a write-protected medium", kWrite, CFaultCall::open, kWriteProtect},
        {"write: the lock refused", kWrite, CFaultCall::lock, kDenied},
        {"write: the lock on a network share gone", kWrite, CFaultCall::lock, kNetGone},
        {"write: no room for the temporary file", kWrite, CFaultCall::create, kDiskFull},
        {"write: the temporary file denied", kWrite, CFaultCall::create, kDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Store(), "kept");
        SetFault(c.call, 1, static_cast<int>(c.cause.dwError));
        CFile file;
        CFileError error(CFileError::none, 0, "");
        EXPECT_FALSE(file.Open(m_strStore.c_str(), c.nFlags, &error));
        EXPECT_EQ(GetFaultCalls(c.call), 1);
        ClearFaults();
        EXPECT_EQ(error.m_cause, c.cause.nCause);
        EXPECT_EQ(error.m_lOsError, static_cast<long>(c.cause.dwError));
        EXPECT_EQ(Message(error), Text(c.cause));
        // Transfers through the file that did not open raise the same error.
        char buf[4] = {};
        try {
            if (c.nFlags == kRead)
                file.Read(buf, 4);
            else
                file.Write(buf, 4);
            ADD_FAILURE() << "no error";
        } catch (const CFileError& e) {
            EXPECT_EQ(e.m_cause, c.cause.nCause);
            EXPECT_EQ(Message(e), Text(c.cause));
        }
        EXPECT_EQ(ReadBytes(Store()), B("kept"));
        const Strings names = FolderNames(m_folder);
        EXPECT_TRUE(names == Strings{"folders.dat"} || names == StoreAndLock()) << names.size();
    }
}

// Troubles that pass are waited out or stepped round: a lock another writer holds for a moment,
// a temporary name another writer took.
TEST_F(StoreFault, PassingTroublesOfAReplacementAreOvercome)
{
    struct Case {
        const char* name;
        CFaultCall call;
        DWORD dwError;
        int nCalls;  // the calls of that kind the replacement made
    };
    const Case cases[] = {
        {"the lock held a moment", CFaultCall::lock, ERROR_LOCK_VIOLATION, 2},
        {"the lock's attempt still in progress", CFaultCall::lock, ERROR_IO_PENDING, 2},
        {"a temporary name taken", CFaultCall::create, ERROR_FILE_EXISTS, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Store(), "old");
        SetFault(c.call, 1, static_cast<int>(c.dwError));
        CFile file;
        ASSERT_TRUE(file.Open(m_strStore.c_str(), CFile::modeCreate | CFile::modeWrite));
        EXPECT_EQ(GetFaultCalls(c.call), c.nCalls);
        ClearFaults();
        file.Write("new", 3);
        file.Close();
        EXPECT_EQ(ReadBytes(Store()), B("new"));
        EXPECT_EQ(FolderNames(m_folder), StoreAndLock());
    }
}

TEST_F(StoreFault, ACloseThatFailsBeforeTheReplaceKeepsTheOldFile)
{
    struct Case {
        CFaultCall call;
        CCause cause;
    };
    const Case cases[] = {
        {CFaultCall::write, kDiskFull},       {CFaultCall::write, kWriteFault}, {CFaultCall::flush, kWriteFault},
        {CFaultCall::flush, kDiskFull},       {CFaultCall::rename, kDenied},    {CFaultCall::rename, kSharing},
        {CFaultCall::rename, kNotSameDevice}, {CFaultCall::rename, kDiskFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "call kind " << static_cast<int>(c.call) << " error " << c.cause.dwError);
        WriteBytes(Store(), "old");
        CFile file;
        ASSERT_TRUE(file.Open(m_strStore.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("new", 3);
        SetFault(c.call, 1, static_cast<int>(c.cause.dwError));
        try {
            file.Close();
            ADD_FAILURE() << "no error";
        } catch (const CFileError& e) {
            EXPECT_EQ(e.m_cause, c.cause.nCause);
            EXPECT_EQ(e.m_lOsError, static_cast<long>(c.cause.dwError));
            EXPECT_EQ(Message(e), Text(c.cause));
        }
        ClearFaults();
        EXPECT_EQ(ReadBytes(Store()), B("old"));
        EXPECT_EQ(FolderNames(m_folder), StoreAndLock());
        // The lock is given up either way: the store can be replaced again at once.
        CFile again;
        CFileError error(CFileError::none, 0, "");
        EXPECT_TRUE(again.Open(m_strStore.c_str(), CFile::modeCreate | CFile::modeWrite, &error)) << Message(error);
        again.Abort();
    }
}

TEST_F(StoreFault, AFailedSaveLeavesThePreviousStoreWhole)
{
    // The stores span several of the file's gathered system writes, each of which is a case.
    // The old store stays below the term index's size, so that its save counts the store's own
    // calls alone.
    const Strings oldItems = ManyEntries(16000, "old");
    const Strings newItems = ManyEntries(24000, "new");
    const auto [newBytes, oldBytes, nWrites] = SaveBaseline(oldItems, newItems, [&] { return ReadBytes(Store()); });
    ASSERT_LT(oldBytes.size(), term_index::kMinStoreBytes);
    ASSERT_GE(nWrites, 4);
    for (CFaultCall call :
         {CFaultCall::open, CFaultCall::lock, CFaultCall::create, CFaultCall::flush, CFaultCall::rename})
        ASSERT_EQ(GetFaultCalls(call), 1) << static_cast<int>(call);

    struct Fault {
        CFaultCall call;
        int nCall;
        CCause cause;
        bool bShort;  // the write is cut short instead
    };
    std::vector<Fault> faults;
    const CCause writeCauses[] = {kDiskFull, kWriteFault, kHandleDiskFull, kDenied, kNetGone};
    for (int n = 1; n <= nWrites; ++n) {
        faults.push_back({CFaultCall::write, n, writeCauses[n % std::size(writeCauses)], false});
        faults.push_back(
            {CFaultCall::write, n, {DWORD(-1), CFileError::diskFull, "Disk full while accessing %1."}, true});
    }
    for (const CCause& cause : {kWriteFault, kDiskFull}) faults.push_back({CFaultCall::flush, 1, cause, false});
    for (const CCause& cause : {kDenied, kSharing, kNotSameDevice, kDiskFull})
        faults.push_back({CFaultCall::rename, 1, cause, false});
    faults.push_back({CFaultCall::open, 1, kDenied, false});
    faults.push_back({CFaultCall::lock, 1, kNetGone, false});
    faults.push_back({CFaultCall::create, 1, kDiskFull, false});

    for (const Fault& f : faults) {
        SCOPED_TRACE(testing::Message() << "call kind " << static_cast<int>(f.call) << " #" << f.nCall
                                        << (f.bShort ? " cut short" : " error ") << (f.bShort ? 0 : f.cause.dwError));
        Fill(g_folderIndex, newItems);
        if (f.bShort)
            SetShortWrite(f.nCall);
        else
            SetFault(f.call, f.nCall, static_cast<int>(f.cause.dwError));
        try {
            SaveFolderIndex();
            ADD_FAILURE() << "no error";
        } catch (const CFileError& e) {
            EXPECT_EQ(e.m_cause, f.cause.nCause);
            EXPECT_EQ(e.m_lOsError, static_cast<long>(f.cause.dwError));
            EXPECT_EQ(e.m_strFileName, m_strStore);
            EXPECT_EQ(Message(e), Text(f.cause));
        }
        ClearFaults();
        EXPECT_EQ(ReadBytes(Store()), oldBytes);
        EXPECT_EQ(FolderNames(m_folder), StoreAndLock());
        EXPECT_EQ(g_folderIndex.GetCount(), static_cast<int>(newItems.size()));  // the index itself is untouched
        if (HasFailure()) break;
    }
    EXPECT_EQ(LoadInto({}).first, oldItems);
    // And a save that meets no fault replaces it.
    Fill(g_folderIndex, newItems);
    SaveFolderIndex();
    EXPECT_EQ(ReadBytes(Store()), newBytes);
}

TEST_F(StoreFault, AFailedReadKeepsTheEntriesReadBeforeAndTheStore)
{
    const Strings items = ManyEntries(1000, "r");
    Fill(g_folderIndex, items);
    SaveFolderIndex();
    const Bytes bytes = ReadBytes(Store());
    ClearFaults();
    EXPECT_EQ(LoadInto({}), std::make_pair(items, std::string()));
    const int nReads = GetFaultCalls(CFaultCall::read);
    ASSERT_GE(nReads, 4);
    const CCause causes[] = {kReadFault, kCrc, kNotReady, kNetGone, kDenied};
    for (int n = 1; n <= nReads; ++n) {
        const CCause& cause = causes[n % std::size(causes)];
        SCOPED_TRACE(testing::Message() << "read #" << n << " error " << cause.dwError);
        SetFault(CFaultCall::read, n, static_cast<int>(cause.dwError));
        const auto [entries, error] = LoadInto({"c:\\mine"});
        ClearFaults();
        EXPECT_EQ(error, Text(cause));
        // What came before the failing read is kept, in order, after what the index held.
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front(), "c:\\mine");
        EXPECT_LE(entries.size(), items.size() + 1);
        EXPECT_TRUE(std::equal(entries.begin() + 1, entries.end(), items.begin()));
        EXPECT_EQ(ReadBytes(Store()), bytes);
    }
    EXPECT_EQ(LoadInto({}).first, items);
}

// A failed look at a folder reads as absent only where nothing is there; a store that cannot
// even be looked at is opened, so that the load says why.
TEST_F(StoreFault, AFailedLookIsAbsentOnlyWhereNothingIsThere)
{
    struct Case {
        DWORD dwError;
        CPresence presence;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, CPresence::absent}, {ERROR_PATH_NOT_FOUND, CPresence::absent},
        {ERROR_INVALID_DRIVE, CPresence::absent},  {ERROR_INVALID_NAME, CPresence::absent},
        {ERROR_ACCESS_DENIED, CPresence::unknown}, {ERROR_NOT_READY, CPresence::unknown},
        {ERROR_BAD_NETPATH, CPresence::unknown},   {ERROR_NETNAME_DELETED, CPresence::unknown},
    };
    const std::string strFolder = m_tree.Root();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dwError);
        SetFault(CFaultCall::stat, 1, static_cast<int>(c.dwError));
        EXPECT_EQ(GetFolderPresence(strFolder.c_str(), strFolder.size()), c.presence);
        ClearFaults();
        EXPECT_EQ(GetFolderPresence(strFolder.c_str(), strFolder.size()), CPresence::exists);
    }

    Fill(g_folderIndex, {"c:\\kept"});
    SaveFolderIndex();
    SetFault(CFaultCall::stat, 1, ERROR_ACCESS_DENIED);  // the look at the store
    SetFault(CFaultCall::open, 1, ERROR_ACCESS_DENIED);  // and its opening
    const auto loaded = LoadInto({"c:\\mine"});
    ClearFaults();
    EXPECT_EQ(loaded, std::make_pair(Strings{"c:\\mine"}, Text(kDenied)));
    EXPECT_EQ(LoadInto({}).first, Strings{"c:\\kept"});
}

}  // namespace
