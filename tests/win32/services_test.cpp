// The kit's Win32 services and the layers above them on a Wine (or Windows) drive: listing a
// folder, the walk's path forms, the drive list, the existence test, lowering, the worker's
// completed and stopped scans, the search and its pruning.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <future>
#include <sstream>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "index/folder_index.h"
#include "index/folder_list.h"
#include "kit/dirlist.h"
#include "kit/exceptions.h"
#include "kit/fs.h"
#include "kit/helper_thread.h"
#include "kit/lower.h"
#include "kit/thread.h"
#include "kit/volumes.h"
#include "scan/walk.h"
#include "scan/worker.h"
#include "search/search.h"
#include "support/volume_fixture.h"
#include "temp_tree.h"

using namespace win_test;
using Strings = std::vector<std::string>;

namespace {

Strings Items(const CFolderList& list)
{
    Strings out;
    for (const std::string_view entry : list) out.emplace_back(entry);
    return out;
}

struct CListed {
    std::string strName;
    bool bFolder;
    bool operator<(const CListed& o) const { return strName < o.strName; }
    bool operator==(const CListed& o) const = default;
};

std::vector<CListed> List(const std::string& strFolder)
{
    std::vector<CListed> out;
    CFolderReader reader;
    if (!reader.Open(strFolder.c_str())) return out;
    while (reader.Next()) out.push_back({reader.Name(), reader.IsDirectory()});
    std::sort(out.begin(), out.end());
    return out;
}

// The names of the test tree: spaces, letters beyond ASCII from three scripts, a dot folder.
constexpr const char* kSpaced = "Program Files";
constexpr const char* kLatin = "Caf\xc3\xa9 \xc3\x9c";                              // "Café Ü"
constexpr const char* kGreek = "\xce\x94\xce\xbf\xce\xba\xce\xb9\xce\xbc\xce\xae";  // "Δοκιμή"
constexpr const char* kHan = "\xe6\x96\x87\xe4\xbb\xb6";                            // 文件

TEST(FolderListing, GivesEveryNameInUtf8AndTellsFoldersFromFiles)
{
    CTempTree tree("list");
    tree.Folder(kSpaced);
    tree.Folder(kLatin);
    tree.Folder(kGreek);
    tree.Folder(kHan);
    tree.Folder(".config");
    tree.File("notes");
    const std::vector<CListed> want = {{".config", true}, {kSpaced, true}, {kLatin, true},
                                       {"notes", false},  {kGreek, true},  {kHan, true}};
    std::vector<CListed> sortedWant = want;
    std::sort(sortedWant.begin(), sortedWant.end());
    EXPECT_EQ(List(tree.Root()), sortedWant);
    EXPECT_EQ(List(tree.Root() + "\\"), sortedWant);  // a folder given with its separator
}

TEST(FolderListing, AFolderThatCannotBeListedGivesNothing)
{
    CTempTree tree("nolist");
    tree.File("file");
    EXPECT_TRUE(List(tree.Root() + "\\missing").empty());
    EXPECT_TRUE(List(tree.Root() + "\\file").empty());
}

TEST(FolderListing, PathsBeyondMaxPathAreListedAndTested)
{
    CTempTree tree("long");
    std::string strRelative;
    for (int i = 0; i < 12; ++i) strRelative += (i ? "\\" : "") + std::string(30, static_cast<char>('a' + i));
    std::filesystem::create_directories(std::filesystem::path(L"\\\\?\\" + tree.Path(strRelative).wstring()));
    std::filesystem::create_directories(
        std::filesystem::path(L"\\\\?\\" + tree.Path(strRelative + "\\inner").wstring()));
    const std::string strLong = tree.Root() + "\\" + strRelative;
    ASSERT_GT(strLong.size(), 300u);
    EXPECT_EQ(List(strLong), (std::vector<CListed>{{"inner", true}}));
    EXPECT_EQ(GetFolderPresence(strLong + "\\inner"), CPresence::exists);
    EXPECT_EQ(GetPathKind(strLong + "\\inner"), CPathKind::folder);
    EXPECT_EQ(GetFolderPresence(strLong + "\\gone"), CPresence::absent);
}

TEST(Presence, TellsFoldersFilesAndNothing)
{
    CTempTree tree("presence");
    tree.Folder(kGreek);
    tree.File("notes");
    EXPECT_EQ(GetPathKind(tree.Root() + "\\" + kGreek), CPathKind::folder);
    EXPECT_EQ(GetPathKind(tree.Root() + "\\notes"), CPathKind::other);
    EXPECT_EQ(GetPathKind(tree.Root() + "\\none"), CPathKind::none);
    EXPECT_EQ(GetFolderPresence(tree.Root() + "\\" + kGreek), CPresence::exists);
    EXPECT_EQ(GetFolderPresence(tree.Root() + "\\none"), CPresence::absent);
    EXPECT_EQ(GetFolderPresence(tree.Root() + "\\none\\deeper"), CPresence::absent);
    EXPECT_EQ(GetFolderPresence(std::string("C:\\a\0b", 6)), CPresence::absent);
}

TEST(Lowering, IsTheSystemsForEveryScript)
{
    EXPECT_EQ(ToLower("C:\\PROGRAM FILES"), "c:\\program files");
    EXPECT_EQ(ToLower("\xc3\x89T\xc3\x89"), "\xc3\xa9t\xc3\xa9");                // ÉTÉ
    EXPECT_EQ(ToLower("\xce\x94\xce\x9f\xce\x9a"), "\xce\xb4\xce\xbf\xce\xba");  // ΔΟΚ
    EXPECT_EQ(ToLower("\xd0\x96\xd0\x98"), "\xd0\xb6\xd0\xb8");                  // ЖИ
    EXPECT_EQ(ToLower(kHan), kHan);                                              // no case
    EXPECT_EQ(ToLower("a\xff"
                      "B"),
              "a\xff"
              "b");  // bytes that are not UTF-8 stay as they are
}

TEST(Drives, OnlyFixedAndNetworkDrivesInLetterOrder)
{
    SetVolumeTableForTesting("E:\\\t4\nC:\\\t3\nD:\\\t5\nA:\\\t2\nR:\\\t6\nZ:\\\t1\n", {});
    std::vector<std::string> drives;
    CollectDrives(&drives);
    EXPECT_EQ(drives, (Strings{"C:\\", "E:\\"}));
    ResetVolumeTableForTesting();
}

// The machine's drives that the test environment knows (TV_TEST_DRIVES, "C:3 D:3 E:5 F:4": a
// letter and the drive type it set the drive up with; the Wine test prefix has them): the fixed
// and network ones are collected, the others not. Whatever else the machine has, the roots come
// in letter order, each a drive the system has, the system's own drive among them.
TEST(Drives, TheSystemsFixedAndNetworkDrivesAreCollectedInLetterOrder)
{
    ResetVolumeTableForTesting();
    std::vector<std::string> drives;
    CollectDrives(&drives);
    const Strings got = drives;
    const DWORD dwLogical = ::GetLogicalDrives();
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(got[i]);
        ASSERT_EQ(got[i].size(), 3u);
        EXPECT_EQ(got[i].substr(1), ":\\");
        ASSERT_TRUE(got[i][0] >= 'A' && got[i][0] <= 'Z');
        EXPECT_NE(dwLogical & (1u << (got[i][0] - 'A')), 0u);
        if (i > 0) {
            EXPECT_LT(got[i - 1], got[i]);
        }
    }
    wchar_t szWindows[MAX_PATH] = {};
    ASSERT_GT(::GetSystemWindowsDirectoryW(szWindows, MAX_PATH), 0u);
    const std::string strSystemRoot = std::string(1, static_cast<char>(std::toupper(szWindows[0]))) + ":\\";
    EXPECT_NE(std::find(got.begin(), got.end(), strSystemRoot), got.end());

    const char* pszKnown = std::getenv("TV_TEST_DRIVES");
    if (pszKnown == nullptr) GTEST_SKIP() << "TV_TEST_DRIVES does not say which drives this machine has";
    std::istringstream known(pszKnown);
    int nKnown = 0;
    for (std::string strDrive; known >> strDrive; ++nKnown) {
        SCOPED_TRACE(strDrive);
        ASSERT_EQ(strDrive.size(), 3u);
        const std::string strRoot = strDrive.substr(0, 2) + "\\";
        const auto type = static_cast<CDriveType>(strDrive[2] - '0');
        const bool bWanted = type == CDriveType::fixed || type == CDriveType::remote;
        EXPECT_EQ(std::find(got.begin(), got.end(), strRoot) != got.end(), bWanted);
    }
    EXPECT_GT(nKnown, 0);
}

// The count follows the process's affinity mask as it is set, not the machine's processors.
TEST(HelperThreads, TheProcessorCountIsTheAffinityMasks)
{
    DWORD_PTR dwProcess = 0, dwSystem = 0;
    ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &dwProcess, &dwSystem));
    auto bits = [](DWORD_PTR dw) { return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(dw))); };
    std::vector<DWORD_PTR> masks = {dwProcess & (~dwProcess + 1)};  // its lowest processor alone
    DWORD_PTR dwTwo = 0;
    for (DWORD_PTR dwBits = dwProcess; dwBits != 0 && bits(dwTwo) < 2; dwBits &= dwBits - 1)
        dwTwo |= dwBits & (~dwBits + 1);
    if (bits(dwTwo) == 2) masks.push_back(dwTwo);
    for (const DWORD_PTR dwMask : masks) {
        SCOPED_TRACE(dwMask);
        ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), dwMask));
        EXPECT_EQ(GetUsableProcessorCount(), bits(dwMask));
    }
    ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), dwProcess));
    EXPECT_EQ(GetUsableProcessorCount(), bits(dwProcess));
    EXPECT_FALSE(UseOwnDescriptorTable());
}

// Runs a scan on a worker of its own, as the window does, and waits for it to end.
void RunScan(std::stop_token stop, const CScanOptions& options)
{
    StartWorkerThread([stop = std::move(stop), &options](std::stop_token) { ScanAllDrives(stop, nullptr, options); });
    ASSERT_EQ(AfxWaitForWorkers(std::chrono::seconds(60)), CWorkerWait::allEnded);
}

// The index a whole walk of the drives CollectDrives gives makes.
Strings WalkedDrives()
{
    std::vector<std::string> drives;
    CollectDrives(&drives);
    CFolderList index;
    CFolderWalk walk;
    EXPECT_EQ(walk.Run(&drives, &index, std::stop_token()), CWalkEnd::completed);
    return Items(index);
}

// A tree for the walk: its root is given as roots are written, with an upper-case drive
// letter; every folder below comes lower-cased.
class WalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tree.Folder(std::string(kSpaced) + "\\Sub Folder");
        m_tree.Folder(kLatin);
        m_tree.Folder(std::string(kGreek) + "\\" + kHan);
        m_tree.Folder(".config\\hidden");
        m_tree.File("notes");
        m_tree.Folder("Elsewhere\\Inside");
        m_bJunction = m_tree.Junction("Link", m_tree.Path("Elsewhere"));
        m_strRoot = m_tree.Root() + "\\";
        m_strRoot[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(m_strRoot[0])));
        m_strLower = ToLower(m_tree.Root());
        SetVolumeTableForTesting(m_strRoot + "\t3\n", {});
    }
    void TearDown() override { ResetVolumeTableForTesting(); }

    std::string Below(const std::string& strRelative) const { return m_strLower + "\\" + ToLower(strRelative); }

    Strings Walked() { return WalkedDrives(); }

    CTempTree m_tree{"walk"};
    std::string m_strRoot;
    std::string m_strLower;
    bool m_bJunction = false;
};

TEST_F(WalkTest, IsBreadthFirstLowerCasedSkipsDotFoldersAndFilesAndNeverEntersAJunction)
{
    Strings got = Walked();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], m_strRoot);  // the root as given
    // Each level in the order the system lists it; compared as sets per level.
    Strings want1 = {Below("Elsewhere"), Below(kSpaced), Below(kLatin), Below(kGreek)};
    // A junction, like a symbolic link on Linux, is no folder of the walk: neither indexed nor
    // entered.
    std::sort(want1.begin(), want1.end());
    ASSERT_GT(got.size(), want1.size());
    Strings level1(got.begin() + 1, got.begin() + 1 + static_cast<std::ptrdiff_t>(want1.size()));
    std::sort(level1.begin(), level1.end());
    EXPECT_EQ(level1, want1);
    Strings rest(got.begin() + 1 + static_cast<std::ptrdiff_t>(want1.size()), got.end());
    std::sort(rest.begin(), rest.end());
    Strings want2 = {Below("Elsewhere\\Inside"), Below(std::string(kSpaced) + "\\Sub Folder"),
                     Below(std::string(kGreek) + "\\" + kHan)};
    std::sort(want2.begin(), want2.end());
    EXPECT_EQ(rest, want2);
    if (!m_bJunction) GTEST_SKIP() << "this system made no junction (Wine 8 makes none): see LinkTree";
}

// A folder that is a reparse point is neither indexed nor entered, in the tree TV_TEST_LINK_TREE
// names: its Link is a reparse point to its Elsewhere (the Wine test prefix's is a Unix symbolic
// link, which Wine reports as one).
TEST(LinkTree, AReparsePointIsNeitherIndexedNorEntered)
{
    const char* pszTree = std::getenv("TV_TEST_LINK_TREE");
    if (pszTree == nullptr) GTEST_SKIP() << "TV_TEST_LINK_TREE names no tree with a reparse point";
    const std::string strTree = pszTree;
    const DWORD dwLink = ::GetFileAttributesW(U8(strTree + "\\Link").wstring().c_str());
    ASSERT_NE(dwLink, INVALID_FILE_ATTRIBUTES);
    ASSERT_NE(dwLink & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << std::hex << dwLink;
    std::string strRoot = strTree + "\\";
    strRoot[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(strRoot[0])));
    SetVolumeTableForTesting(strRoot + "\t3\n", {});
    const Strings got = WalkedDrives();
    ResetVolumeTableForTesting();
    const std::string strLower = ToLower(strTree);
    EXPECT_EQ(got, (Strings{strRoot, strLower + "\\elsewhere", strLower + "\\elsewhere\\inside"}));
}

TEST_F(WalkTest, TheWorkersCompletedScanStoresTheWalkAndTheStoppedOneKeepsTheStore)
{
    CTempTree state("state");
    CEnvVar appData(L"LOCALAPPDATA", state.Path("").wstring());
    const Strings walked = Walked();

    // Completed: the index is the walk, and the store holds it.
    const std::stop_source noStop;
    g_folderIndex.RemoveAll();
    RunScan(noStop.get_token(), GetProgramScanOptions());
    EXPECT_EQ(Items(g_folderIndex), walked);
    g_folderIndex.RemoveAll();
    LoadFolderIndex();
    EXPECT_EQ(Items(g_folderIndex), walked);

    // Stopped before the third folder: what was gathered, then the stored entries not among
    // them; the store is left as it was.
    std::stop_source stop;
    CScanOptions options = GetProgramScanOptions();
    int nTakes = 0;
    options.onStep = [&](CScanStep step, std::string_view, const CFolderWalk&) {
        if (step == CScanStep::beforeStopRead && ++nTakes == 3) stop.request_stop();
    };
    RunScan(stop.get_token(), options);
    EXPECT_EQ(Items(g_folderIndex), walked);
    const std::string strStore = GetStorePath();
    g_folderIndex.RemoveAll();
    LoadFolderIndex();
    EXPECT_EQ(Items(g_folderIndex), walked);
    g_folderIndex.RemoveAll();
    EXPECT_FALSE(strStore.empty());
}

// A stop requested on another thread at the moment a completed scan returns (Stop or Exit pressed
// as the scan ends): the worker ends all the same, each time. The scan registers nothing on its
// stop token, so its return never waits for a request under way on another thread.
TEST_F(WalkTest, AStopRequestedAsTheScanReturnsLetsTheWorkerEnd)
{
    CTempTree state("state");
    CEnvVar appData(L"LOCALAPPDATA", state.Path("").wstring());
    // The view's last call comes just before the scan returns: it lets the other thread request.
    class CEndView : public CScanView {
    public:
        explicit CEndView(std::promise<void>& ended) : m_ended(ended) {}
        void SetStatusText(std::string_view) override {}
        void EnableIdleButtons() override { m_ended.set_value(); }
        void ReportScanFailure(std::string_view) override {}

    private:
        std::promise<void>& m_ended;
    };
    const Strings walked = Walked();
    for (int nRound = 0; nRound < 20; ++nRound) {
        SCOPED_TRACE(nRound);
        std::stop_source stop;
        std::promise<void> ended;
        std::thread requester([stop, scanEnded = ended.get_future()]() mutable {
            scanEnded.wait();
            stop.request_stop();
        });
        StartWorkerThread([&ended, token = stop.get_token()](std::stop_token) {
            CEndView view(ended);
            ScanAllDrives(token, &view, GetProgramScanOptions());
        });
        // The worker's end is the event: a worker held in its return never counts as ended.
        EXPECT_EQ(AfxWaitForWorkers(std::chrono::seconds(60)), CWorkerWait::allEnded);
        requester.join();
        EXPECT_EQ(Items(g_folderIndex), walked);
    }
    g_folderIndex.RemoveAll();
}

TEST_F(WalkTest, TheSearchFindsTheShallowestExistingMatchAndPrunesVanishedOnes)
{
    CTempTree state("state");
    CEnvVar appData(L"LOCALAPPDATA", state.Path("").wstring());
    g_folderIndex.RemoveAll();
    // Two entries whose folders are gone, ahead of the real match.
    g_folderIndex.Append(CString(m_strLower + "\\gone sub folder").View());
    g_folderIndex.Append(CString(m_strLower + "\\gone\\sub folder two").View());
    for (const std::string& s : Walked()) g_folderIndex.Append(s);
    const int nBefore = g_folderIndex.GetCount();

    const CFindResult result = FindFolder("SUB FOLDER");
    EXPECT_TRUE(result.bFound);
    EXPECT_EQ(result.strPath, Below(std::string(kSpaced) + "\\Sub Folder"));
    EXPECT_EQ(result.nRemoved, 2);
    EXPECT_EQ(g_folderIndex.GetCount(), nBefore - 2);

    const CFindResult greek = FindFolder("\xce\x94\xce\x9f\xce\x9a");  // "ΔΟΚ" finds "δοκιμή"
    EXPECT_TRUE(greek.bFound);
    EXPECT_EQ(greek.strPath, Below(kGreek));
    EXPECT_FALSE(FindFolder("zzzq").bFound);
    g_folderIndex.RemoveAll();
}

}  // namespace
