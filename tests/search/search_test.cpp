// Matching terms against the folder index: which entry is found, which vanished ones are removed
// on the way, and that the slots the search keeps (search/index_slots.h) follow every change of
// the index.
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/deep_path.h"
#include "../common/remove_tree.h"
#include "index/folder_index.h"
#include "kit/exceptions.h"
#include "kit/fs.h"
#include "search/search.h"
#include "search_test_support.h"
#include "support/fault.h"

namespace {

using search_test::CScopedEnv;
using search_test::CTempDir;
using search_test::Fill;
using search_test::Items;
using search_test::MakeFolder;

// What the disk holds for an indexed path when the search tests it. Missing creates nothing at
// all, not even the folders above the entry.
enum class EKind { Missing, Folder, File, DanglingLink, Looped };

struct CEntry {
    std::string strName;  // under the test's folder; a name starting with "/" is taken as it is
    EKind kind;
};

class SearchTest : public ::testing::Test {
protected:
    // The index is one global object, so it is emptied before and after each test; otherwise
    // entries of one test would be matched in the next.
    void SetUp() override { g_folderIndex.RemoveAll(); }
    void TearDown() override { g_folderIndex.RemoveAll(); }

    // "Music" becomes a path under the test's folder, while "/" stays "/", which lets a case index
    // the root itself.
    std::string PathOf(const std::string& strName) const
    {
        return !strName.empty() && strName[0] == '/' ? strName : m_root / strName;
    }

    // Creates what the entries say exists (with the folders above it) and fills the index.
    void Index(const std::vector<CEntry>& entries)
    {
        std::vector<std::string> paths;
        for (const CEntry& e : entries) {
            const std::string strPath = PathOf(e.strName);
            paths.push_back(strPath);
            // An absolute name is indexed but never created, so nothing is made outside the test's
            // folder.
            if (e.kind == EKind::Missing || e.strName[0] == '/') continue;
            // The scan starts just behind the root's separator and makes one folder for each later
            // slash: "a/b/c" gives a, then a/b. Parents come first because mkdir creates a single
            // level; where one exists already, the ignored failure does no harm.
            for (std::size_t at = m_root.Path().size() + 1; (at = strPath.find('/', at)) != std::string::npos; ++at)
                MakeFolder(strPath.substr(0, at));
            if (e.kind == EKind::Folder) MakeFolder(strPath);
            if (e.kind == EKind::File) ::close(::open(strPath.c_str(), O_CREAT | O_WRONLY, 0600));
            if (e.kind == EKind::DanglingLink) {
                EXPECT_EQ(::symlink((m_root / "no-such-target").c_str(), strPath.c_str()), 0);
            }
            // The loop above has already made the parent a plain folder, so it must be removed
            // before the link can take its name. For "loop/x" that is "loop", which has to be
            // empty at this point.
            if (e.kind == EKind::Looped) {
                // The folder above it is a symbolic link to itself: the system cannot tell (ELOOP).
                const std::string strAbove = strPath.substr(0, strPath.rfind('/'));
                ::rmdir(strAbove.c_str());
                EXPECT_EQ(::symlink(strAbove.c_str(), strAbove.c_str()), 0);
            }
        }
        // The table calls Index row after row without emptying the index, and each row compares
        // the whole contents, so Fill has to replace what was there.
        Fill(g_folderIndex, paths);
    }

    std::vector<std::string> PathsOf(const std::vector<std::string>& names) const
    {
        std::vector<std::string> out;
        for (const auto& n : names) out.push_back(PathOf(n));
        return out;
    }

    CTempDir m_state;
    // Declared after m_state because it needs that folder's path; on destruction the variable is
    // restored first, and the folder goes afterwards.
    CScopedEnv m_stateHome{"XDG_STATE_HOME", m_state.Path()};  // keep away from the user's store
    CTempDir m_root;
};

struct CFindCase {
    const char* pszWhat;
    std::vector<CEntry> entries;
    std::string strTerm;
    std::string strFound;  // name of the entry found; empty: nothing found
    int nRemoved;
    std::vector<std::string> remaining;  // the index afterwards, by name
};

using EKind::DanglingLink;
using EKind::File;
using EKind::Folder;
using EKind::Looped;
using EKind::Missing;

// Built from a count and a character, since a "\0" literal would convert to an empty string.
// Joining names with it yields a std::string that really contains the byte.
const std::string kNul(1, '\0');

std::string ReadFileBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(SearchTest, FindsTheFirstExistingMatchAndDropsVanishedOnes)
{
    const CFindCase cases[] = {
        {"term in mixed case",
         {{"Music", Folder}, {"Music/Albums", Folder}},
         "mUsIc",
         "Music",
         0,
         {"Music", "Music/Albums"}},
        {"term in capitals", {{"docs", Folder}}, "DOCS", "docs", 0, {"docs"}},
        {"whole path is matched",
         {{"Music", Folder}, {"Music/Albums", Folder}},
         "mUSIC/aLBUMS",
         "Music/Albums",
         0,
         {"Music", "Music/Albums"}},
        {"no match", {{"Music", Folder}}, "zzzq", "", 0, {"Music"}},
        {"empty term takes the first entry", {{"alpha", Folder}, {"beta", Folder}}, "", "alpha", 0, {"alpha", "beta"}},
        {"empty term drops a vanished head", {{"gone", Missing}, {"alpha", Folder}}, "", "alpha", 1, {"alpha"}},
        {"non-ASCII term in capitals", {{"Größe", Folder}}, "GRÖẞE", "Größe", 0, {"Größe"}},
        {"non-ASCII entry in capitals", {{"ÉTÉ 2024", Folder}}, "été", "ÉTÉ 2024", 0, {"ÉTÉ 2024"}},
        {"Cyrillic in mixed case", {{"Документы", Folder}}, "документЫ", "Документы", 0, {"Документы"}},
        {"simple mapping: ß is not ss", {{"Straße", Folder}}, "STRASSE", "", 0, {"Straße"}},
        {"invalid UTF-8 kept as it is",
         {{"bad\xFF\xFEName", Folder}},
         "\xFEnAME",
         "bad\xFF\xFEName",
         0,
         {"bad\xFF\xFEName"}},
        {"a tab is part of the term", {{"a b", Folder}, {"a\tb", Folder}}, "A\tB", "a\tb", 0, {"a b", "a\tb"}},
        {"two vanished before an existing one",
         {{"old/x", Missing}, {"older/x", Missing}, {"new/x", Folder}, {"other", Folder}},
         "X",
         "new/x",
         2,
         {"new/x", "other"}},
        {"every match vanished",
         {{"gone/abc", Missing}, {"keep", Folder}, {"gone2/ABC", Missing}},
         "abc",
         "",
         2,
         {"keep"}},
        {"vanished entries that do not match stay",
         {{"gone/zz", Missing}, {"gone/abc", Missing}, {"alpha/abc", Folder}},
         "abc",
         "alpha/abc",
         1,
         {"gone/zz", "alpha/abc"}},
        {"vanished duplicates all go",
         {{"dup", Missing}, {"dup", Missing}, {"alpha", Folder}},
         "dup",
         "",
         2,
         {"alpha"}},
        {"empty index", {}, "x", "", 0, {}},
        {"empty index, empty term", {}, "", "", 0, {}},
        {"key / matches every entry", {{"gone", Missing}, {"alpha", Folder}}, "/", "alpha", 1, {"alpha"}},
        {"the root", {{"/", Folder}}, "/", "/", 0, {"/"}},
        {"a file counts as existing", {{"notes.txt", File}}, "NOTES", "notes.txt", 0, {"notes.txt"}},
        {"a dangling link counts as vanished",
         {{"link", DanglingLink}, {"link2", Folder}},
         "link",
         "link2",
         1,
         {"link2"}},
        {"an entry that cannot be tested is passed over and kept",
         {{"loop/x", Looped}, {"gone/x", Missing}, {"real/x", Folder}},
         "x",
         "real/x",
         1,
         {"loop/x", "real/x"}},
        {"only entries that cannot be tested", {{"loop2/y", Looped}}, "y", "", 0, {"loop2/y"}},
        {"an entry holding a NUL names no folder",
         {{"alpha" + kNul + "junk", Missing}, {"alpha", Folder}},
         "alpha",
         "alpha",
         1,
         {"alpha"}},
        {"a term holding a NUL finds and removes nothing",
         {{"alpha" + kNul + "junk", Missing}, {"alpha", Folder}},
         "a" + kNul + "j",
         "",
         0,
         {"alpha" + kNul + "junk", "alpha"}},
    };
    for (const CFindCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        Index(c.entries);
        const CFindResult r = FindFolder(c.strTerm);
        EXPECT_EQ(r.bFound, !c.strFound.empty());
        EXPECT_EQ(r.strPath, c.strFound.empty() ? "" : PathOf(c.strFound));
        EXPECT_EQ(r.nRemoved, c.nRemoved);
        EXPECT_EQ(Items(g_folderIndex), PathsOf(c.remaining));
    }
}

// The slots must never answer from an index that has changed since they were noted.
TEST_F(SearchTest, FollowsChangesOfTheIndexBetweenSearches)
{
    Index({{"b/Target", Folder}, {"a/target", Folder}, {"c/TARGET", Folder}});
    EXPECT_EQ(FindFolder("target").strPath, m_root / "b/Target");

    g_folderIndex.Remove(g_folderIndex.NextLive(0));
    EXPECT_EQ(FindFolder("target").strPath, m_root / "a/target");

    // An entry added after every slot was noted, behind the removed one.
    EXPECT_FALSE(FindFolder("other").bFound);
    MakeFolder(m_root / "a/Other");
    g_folderIndex.Append(CString(m_root / "a/Other").View());
    EXPECT_EQ(FindFolder("other").strPath, m_root / "a/Other");

    g_folderIndex.Remove(g_folderIndex.NextLive(0));
    EXPECT_EQ(FindFolder("target").strPath, m_root / "c/TARGET");

    g_folderIndex.RemoveAll();
    EXPECT_FALSE(FindFolder("target").bFound);
    EXPECT_FALSE(FindFolder("").bFound);

    g_folderIndex.Append(CString(m_root / "c/TARGET").View());
    EXPECT_EQ(FindFolder("target").strPath, m_root / "c/TARGET");
}

TEST_F(SearchTest, FollowsTheStoreBeingLoaded)
{
    Index({{"stored/One", Folder}, {"stored/two", Folder}});
    EXPECT_EQ(FindFolder("two").strPath, m_root / "stored/two");
    SaveFolderIndex();

    g_folderIndex.RemoveAll();
    EXPECT_FALSE(FindFolder("two").bFound);

    // Loading appends behind what is present, so the present entry comes first.
    MakeFolder(m_root / "present-two");
    g_folderIndex.Append(CString(m_root / "present-two").View());
    LoadFolderIndex();
    EXPECT_EQ(FindFolder("TWO").strPath, m_root / "present-two");
    EXPECT_EQ(FindFolder("one").strPath, m_root / "stored/One");
    EXPECT_EQ(g_folderIndex.GetCount(), 3);
}

TEST_F(SearchTest, FollowsItsOwnRemovals)
{
    Index({{"gone/x", Missing}, {"first/x", Folder}, {"second/x", Folder}});
    CFindResult r = FindFolder("x");
    EXPECT_EQ(r.strPath, m_root / "first/x");
    EXPECT_EQ(r.nRemoved, 1);

    // A removed entry stays removed even when its folder comes back ...
    MakeFolder(m_root / "gone");
    MakeFolder(m_root / "gone/x");
    r = FindFolder("x");
    EXPECT_EQ(r.strPath, m_root / "first/x");
    EXPECT_EQ(r.nRemoved, 0);

    // ... and a found folder that vanishes is removed by the next search.
    ASSERT_EQ(::rmdir((m_root / "first/x").c_str()), 0);
    r = FindFolder("X");
    EXPECT_EQ(r.strPath, m_root / "second/x");
    EXPECT_EQ(r.nRemoved, 1);

    g_folderIndex.Append(CString(m_root / "gone/x").View());
    EXPECT_EQ(FindFolder("gone/x").strPath, m_root / "gone/x");
    EXPECT_EQ(Items(g_folderIndex), PathsOf({"second/x", "gone/x"}));
}

// An index larger than the pieces the copy is built in, with vanished matches far apart.
TEST_F(SearchTest, LargeIndexWithVanishedMatchesFarApart)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 30000; ++i) paths.push_back(m_root / ("filler/" + std::to_string(i)));
    paths[5000] = m_root / "gone/Needle";
    paths[17000] = m_root / "gone/NEEDLE2";
    paths[29999] = m_root / "here/needle3";
    MakeFolder(m_root / "here");
    MakeFolder(m_root / "here/needle3");
    Fill(g_folderIndex, paths);

    CFindResult r = FindFolder("Needle");
    EXPECT_EQ(r.strPath, m_root / "here/needle3");
    EXPECT_EQ(r.nRemoved, 2);
    EXPECT_EQ(g_folderIndex.GetCount(), 29998);

    r = FindFolder("needle");
    EXPECT_EQ(r.strPath, m_root / "here/needle3");
    EXPECT_EQ(r.nRemoved, 0);

    EXPECT_EQ(FindFolder("filler/29998").strPath, "");  // exists only in the index
    EXPECT_EQ(g_folderIndex.GetCount(), 29997);
}

// A search that removes most of a long index while it walks it (more than the share from which
// the list compacts) keeps finding by entry numbers that stay valid throughout: every existing
// match is handed over in order, every vanished one removed; the next search, which compacts the
// list first, answers the same from what is left.
TEST_F(SearchTest, EntryNumbersSurviveRemovalsDuringASearch)
{
    std::vector<std::string> paths;
    std::vector<std::string> kept;
    MakeFolder(m_root / "here");
    for (int i = 0; i < 60000; ++i) {
        // All but one in 600 vanished: the existing ones lie across the parts the search shares
        // out among threads.
        if (i % 600 != 0) {
            paths.push_back(m_root / ("gone/Item" + std::to_string(i)));
            continue;
        }
        paths.push_back(m_root / ("here/item" + std::to_string(i)));
        MakeFolder(paths.back());
        kept.push_back(paths.back());
    }
    Fill(g_folderIndex, paths);
    std::vector<std::string> found;
    const CFindStats stats = FindFolders("ITEM", [&](std::string_view s) {
        found.emplace_back(s);
        return true;
    });
    EXPECT_EQ(found, kept);
    EXPECT_EQ(stats.nFound, static_cast<int>(kept.size()));
    EXPECT_EQ(stats.nRemoved, static_cast<int>(paths.size() - kept.size()));
    EXPECT_EQ(Items(g_folderIndex), kept);
    EXPECT_EQ(g_folderIndex.GetEnd(), paths.size()) << "compacted during the search";

    found.clear();
    const CFindStats again = FindFolders("item", [&](std::string_view s) {
        found.emplace_back(s);
        return true;
    });
    EXPECT_EQ(g_folderIndex.GetEnd(), kept.size()) << "not compacted before the next search";
    EXPECT_EQ(found, kept);
    EXPECT_EQ(again.nRemoved, 0);
    EXPECT_EQ(FindFolder("item" + std::to_string(600 * 50)).strPath, kept[50]);
}

TEST_F(SearchTest, FindFoldersHandsOverEveryExistingMatchInOrder)
{
    Index({{"a/Lib", Folder},
           {"b/lib", Missing},
           {"c/LIB", Folder},
           {"d/other", Folder},
           {"e/lib", Missing},
           {"f/lib", Folder}});
    std::vector<std::string> found;
    const CFindStats stats = FindFolders("lib", [&](std::string_view s) {
        found.emplace_back(s);
        return true;
    });
    EXPECT_EQ(found, PathsOf({"a/Lib", "c/LIB", "f/lib"}));
    EXPECT_EQ(stats.nFound, 3);
    EXPECT_EQ(stats.nRemoved, 2);
    EXPECT_EQ(Items(g_folderIndex), PathsOf({"a/Lib", "c/LIB", "d/other", "f/lib"}));
}

TEST_F(SearchTest, FindFoldersStoppedEarlyPrunesOnlyWhatItMet)
{
    Index({{"a/lib", Missing},
           {"b/lib", Folder},
           {"c/lib", Missing},
           {"d/lib", Folder},
           {"e/lib", Missing},
           {"f/lib", Folder}});
    std::vector<std::string> found;
    const CFindStats stats = FindFolders("LIB", [&](std::string_view s) {
        found.emplace_back(s);
        return found.size() < 2;  // a limit of two
    });
    EXPECT_EQ(found, PathsOf({"b/lib", "d/lib"}));
    EXPECT_EQ(stats.nFound, 2);
    EXPECT_EQ(stats.nRemoved, 2);
    EXPECT_EQ(Items(g_folderIndex), PathsOf({"b/lib", "d/lib", "e/lib", "f/lib"}));
}

TEST_F(SearchTest, FindFoldersEndsWhenTheCallbackChangesTheIndex)
{
    Index({{"a/lib", Folder}, {"b/lib", Folder}});
    int nCalls = 0;
    const CFindStats stats = FindFolders("lib", [&](std::string_view) {
        ++nCalls;
        g_folderIndex.RemoveAll();
        return true;
    });
    EXPECT_EQ(nCalls, 1);
    EXPECT_EQ(stats.nFound, 1);
    EXPECT_FALSE(FindFolder("lib").bFound);
}

// Whatever keeps the system from telling (no permission on the way, an I/O error, a hung
// mount) leaves the entry alone; only "nothing there" removes it. Paths beyond PATH_MAX are
// tested as the walk reaches them.
TEST_F(SearchTest, OnlyWhatTheSystemSaysIsGoneIsRemoved)
{
    for (int nErrno : {EACCES, EIO, ETIMEDOUT, ENAMETOOLONG}) {
        SCOPED_TRACE(nErrno);
        Index({{"a/lib", Folder}, {"b/lib", Folder}});
        SetFault(CFaultCall::stat, 1, nErrno);  // the first entry's test fails
        const CFindResult r = FindFolder("lib");
        ClearFaults();
        EXPECT_EQ(r.strPath, m_root / "b/lib");
        EXPECT_EQ(r.nRemoved, 0);
        EXPECT_EQ(Items(g_folderIndex), PathsOf({"a/lib", "b/lib"}));
    }

    const std::string strDeep = test_trees::MakeDeepFolder(m_root.Path());
    ASSERT_GT(strDeep.size(), 4096u);
    Fill(g_folderIndex, {strDeep + "-gone", strDeep});
    const CFindResult r = FindFolder(strDeep.substr(strDeep.size() - 300));
    EXPECT_EQ(r.strPath, strDeep);
    EXPECT_EQ(r.nRemoved, 1);
    EXPECT_EQ(Items(g_folderIndex), std::vector<std::string>{strDeep});
    test_trees::RemoveTree(m_root / "d0-" + std::string(197, 'x'));
}

// A rewrite of the store after pruning that fails does not take the answer away: the search's
// answer stands, the index stays pruned, the store keeps its contents, and the first failure is
// kept for the caller to report once, whatever later rewrites do. Here every save fails, as in a
// state folder that cannot be written: a folder stands where the writers' lock belongs.
TEST_F(SearchTest, AFailedRewriteLeavesTheAnswerAndKeepsTheFirstFailure)
{
    Index({{"a/one", Missing}, {"b/one", Folder}, {"c/two", Missing}, {"d/two", Folder}});
    SaveFolderIndex();
    const std::string strStore = GetStorePath();
    const std::string strBefore = ReadFileBytes(strStore);
    ::unlink((strStore + ".lock").c_str());  // left by the save
    ASSERT_EQ(::mkdir((strStore + ".lock").c_str(), 0700), 0);

    std::exception_ptr saveFailure;
    std::vector<std::string> answers;
    for (const char* pszTerm : {"one", "two", "zzq"}) {
        CFindResult result;
        SearchAndSaveIndex(
            [&] {
                result = FindFolder(pszTerm);
                return result.nRemoved;
            },
            saveFailure);
        answers.push_back(result.strPath);
        if (std::string(pszTerm) == "one") {
            EXPECT_TRUE(saveFailure);
        }
    }
    EXPECT_EQ(answers, (std::vector<std::string>{m_root / "b/one", m_root / "d/two", ""}));
    EXPECT_EQ(Items(g_folderIndex), PathsOf({"b/one", "d/two"}));
    EXPECT_EQ(ReadFileBytes(strStore), strBefore);
    ASSERT_TRUE(saveFailure);
    try {
        std::rethrow_exception(saveFailure);
    } catch (const CFileError& e) {
        EXPECT_EQ(e.m_cause, CFileError::accessDenied);
        EXPECT_EQ(e.m_strFileName, strStore);
    }

    // With the lock's place free again the next pruning search saves as ever.
    ASSERT_EQ(::rmdir((strStore + ".lock").c_str()), 0);
    Index({{"e/three", Missing}, {"f/three", Folder}});
    std::exception_ptr noFailure;
    SearchAndSaveIndex([&] { return FindFolder("three").nRemoved; }, noFailure);
    EXPECT_FALSE(noFailure);
    EXPECT_NE(ReadFileBytes(strStore), strBefore);
}

}  // namespace
