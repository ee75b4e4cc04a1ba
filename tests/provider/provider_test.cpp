// The desktop search's answers, read from a store written as the program writes it: the shown
// form of paths and its reading back, the folders matching every term, a missing or damaged
// store, a store replaced between queries, and opening a picked result.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "../search/search_test_support.h"
#include "index/folder_index.h"
#include "index/term_index.h"
#include "kit/fs.h"
#include "provider/folder_query.h"
#include "provider/open_result.h"
#include "provider/shown_path.h"

namespace {

using search_test::CScopedEnv;
using search_test::CTempDir;
using Strings = std::vector<std::string>;

TEST(ShownPathTest, ShowsTextAsItIsAndEveryOtherByteEscapedAndReadsItBack)
{
    struct Case {
        std::string strPath;
        std::string strShown;
    };
    // Every row is checked in both directions, so no two paths may share a shown form. Doubling
    // the backslash ensures that: a path holding the four characters \x41 shows as \\x41, while a
    // single backslash before x always stands for an escaped byte. Malformed UTF-8 is escaped byte
    // by byte: E6 97 starts a three-byte character that never gets its third byte.
    const std::vector<Case> cases = {
        {"/home/ann/Projects", "/home/ann/Projects"},
        {"/srv/Ünïcødé/日本語", "/srv/Ünïcødé/日本語"},
        {"/srv/latin1-\xE9t\xE9", "/srv/latin1-\\xE9t\\xE9"},
        {"/srv/a\nb\tc\x1B[31m", "/srv/a\\x0Ab\\x09c\\x1B[31m"},
        {"/srv/del\x7F", "/srv/del\\x7F"},
        {"/srv/c1-\xC2\x85", "/srv/c1-\\xC2\\x85"},  // U+0085, a control
        {"/srv/back\\slash", "/srv/back\\\\slash"},
        {"/srv/looks-escaped\\x41", "/srv/looks-escaped\\\\x41"},
        {"/srv/cut-\xE6\x97", "/srv/cut-\\xE6\\x97"},  // a character cut short
        {"/srv/\xF0\x9F\x93\x81 emoji", "/srv/\xF0\x9F\x93\x81 emoji"},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strShown);
        EXPECT_EQ(ShowPath(c.strPath), c.strShown);
        EXPECT_EQ(ReadShownPath(c.strShown), c.strPath);
    }
    // Every byte but NUL reads back through its shown form.
    std::string strAll = "/";
    // Ascending order never puts a continuation byte (80 to BF) after a lead byte, so each byte
    // from 80 up is malformed UTF-8 here and has to go through the escape.
    for (int b = 1; b < 256; ++b) strAll += static_cast<char>(b);
    EXPECT_EQ(ReadShownPath(ShowPath(strAll)), strAll);
}

TEST(ShownPathTest, NamesNothingForTextNoShownFormIs)
{
    // Reading back is strict: only text that ShowPath could have produced names a path. That rules
    // out broken escapes, but also well-formed ones: \x41 is the letter A, which is shown as
    // itself, \x0a has a lower-case digit, and \x00 would put a NUL into a path. A raw newline or
    // a raw FF byte would have been escaped.
    for (const std::string& strId :
         Strings{"/a\\", "/a\\q", "/a\\x4", "/a\\xZZ", "/a\\x41", "/a\\x0a", "/a\\x00b", "/a\nb", "/a\xFF"}) {
        SCOPED_TRACE(strId);
        EXPECT_EQ(ReadShownPath(strId), std::nullopt);
    }
}

TEST(ShownPathTest, NamesTheLastComponent)
{
    EXPECT_EQ(ShowFolderName("/home/ann/Projects"), "Projects");
    EXPECT_EQ(ShowFolderName("/home/ann/x\xFF"), "x\\xFF");
    // A trailing slash doesn't count as an empty last component, and the root, which has no
    // component, is named by its slash.
    EXPECT_EQ(ShowFolderName("/mnt/data/"), "data");
    EXPECT_EQ(ShowFolderName("/"), "/");
}

TEST(SplitTermsTest, TakesEachWordOfEachTerm)
{
    EXPECT_EQ(SplitTerms({"music  jazz", "", "1959"}), (Strings{"music", "jazz", "1959"}));
    EXPECT_EQ(SplitTerms({" "}), Strings{});
}

class FolderQueryTest : public ::testing::Test {
protected:
    // Writes the store as a walk's completion does (with its term index when it is large).
    void WriteStore(const Strings& entries)
    {
        // The index is one object shared by the whole process, so it is emptied first to keep
        // earlier entries out of the store, and again after saving so that answers can come only
        // from the file.
        g_folderIndex.RemoveAll();
        for (const std::string& s : entries) g_folderIndex.Append(s);
        SaveFolderIndex();
        g_folderIndex.RemoveAll();
    }

    Strings Answer(const Strings& terms, std::size_t nMax = kMaxResults)
    {
        return MatchFolders(GetStorePath(), SplitTerms(terms), nMax).paths;
    }

    // Declared before m_stateHome because members are initialised in declaration order and that
    // one reads m_state.Path().
    CTempDir m_state;
    CScopedEnv m_stateHome{"XDG_STATE_HOME", m_state.Path()};  // keep away from the user's store
};

TEST_F(FolderQueryTest, GivesTheFoldersHoldingEveryTermInStoreOrder)
{
    // The entries are deliberately unsorted, so an answer in sorted order would fail. The literal
    // with FF is split in two because the d of "dir" would otherwise be read as another hex digit
    // of the escape.
    WriteStore({"/", "/home", "/home/ann", "/home/ann/Music", "/home/ann/Music/Jazz", "/srv/jazz-archive/music",
                "/home/ann/Documents", "/srv/Ünïcødé",
                "/srv/odd\xFF"
                "dir",
                "/srv/jazz"});
    struct Case {
        Strings terms;
        Strings want;
    };
    // Terms may match in different components and in any order, and case is ignored beyond ASCII
    // too. A query without a single word gives no folders, not all of them.
    const std::vector<Case> cases = {
        {{"jazz"}, {"/home/ann/Music/Jazz", "/srv/jazz-archive/music", "/srv/jazz"}},
        {{"MUSIC", "jazz"}, {"/home/ann/Music/Jazz", "/srv/jazz-archive/music"}},
        {{"music jazz"}, {"/home/ann/Music/Jazz", "/srv/jazz-archive/music"}},  // KRunner's one string
        {{"jazz", "music", "archive"}, {"/srv/jazz-archive/music"}},
        {{"ÜNÏ"}, {"/srv/Ünïcødé"}},
        {{"\xFF"},
         {"/srv/odd\xFF"
          "dir"}},
        {{"ann", "nothing-like-it"}, {}},
        {{}, {}},
        {{"  "}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.terms));
        EXPECT_EQ(Answer(c.terms), c.want);
    }
}

TEST_F(FolderQueryTest, TakesAtMostAScreenfulAndSaysWhenThereIsMore)
{
    Strings entries;
    for (int i = 0; i < 12; ++i) entries.push_back("/data/set" + std::to_string(i));
    WriteStore(entries);
    const CFolderAnswer five = MatchFolders(GetStorePath(), {"set"});
    EXPECT_EQ(five.paths, Strings(entries.begin(), entries.begin() + kMaxResults));
    EXPECT_FALSE(five.bComplete);
    // Here the limit is reached exactly and the answer is still complete, so bComplete has to mean
    // that no further match exists, not that there was room left.
    const CFolderAnswer all = MatchFolders(GetStorePath(), {"set"}, 12);
    EXPECT_EQ(all.paths, entries);
    EXPECT_TRUE(all.bComplete);
}

TEST_F(FolderQueryTest, AnswersThroughTheTermIndexAsFromTheWholeStore)
{
    // Large enough to have a term index; a few matches far apart.
    Strings entries;
    // A path is 30 characters plus its number, so 40 per entry is an overestimate, but with at
    // least 31 the text still comes to over 1.5 times kMinStoreBytes.
    for (int i = 0; static_cast<std::uint64_t>(i) * 40 < 2 * term_index::kMinStoreBytes; ++i)
        entries.push_back("/usr/share/doc/package-number-" + std::to_string(i));
    entries[17] = "/home/ann/Needle/Hay";
    // This entry exists only while kMinStoreBytes is above 400,000, since the loop runs while i *
    // 40 is below twice that value.
    entries[20000] = "/srv/needle-two/hay";
    entries.back() = "/srv/hay/NEEDLE";
    WriteStore(entries);
    // Without this check the queries below could pass by reading the whole store, and the index
    // would go untested.
    ASSERT_TRUE(GetFileIdentity(term_index::PathFor(GetStorePath())));
    const Strings want = {"/home/ann/Needle/Hay", "/srv/needle-two/hay", "/srv/hay/NEEDLE"};
    EXPECT_EQ(Answer({"needle", "hay"}), want);
    EXPECT_EQ(Answer({"hay", "NEEDLE"}), want);
    // Without the index, the same answer.
    ASSERT_EQ(std::remove(term_index::PathFor(GetStorePath()).c_str()), 0);
    EXPECT_EQ(Answer({"needle", "hay"}), want);
}

TEST_F(FolderQueryTest, AMissingOrDamagedStoreGivesNothing)
{
    EXPECT_EQ(Answer({"home"}), Strings{});  // no store yet
    WriteStore({"/home", "/home/ann", "/home/bob"});
    const std::string strStore = GetStorePath();
    ASSERT_EQ(::truncate(strStore.c_str(), 12), 0);  // cut inside the entries
    EXPECT_EQ(Answer({"home"}), Strings{});
    ASSERT_EQ(::truncate(strStore.c_str(), 0), 0);
    EXPECT_EQ(Answer({"home"}), Strings{});
}

TEST_F(FolderQueryTest, ReadsTheStoreAgainOnlyOnceItWasReplaced)
{
    WriteStore({"/home/ann/old-one", "/home/ann/old-two"});
    CFolderQuery query(GetStorePath());
    EXPECT_EQ(query.Match({"old"}).paths, (Strings{"/home/ann/old-one", "/home/ann/old-two"}));
    EXPECT_EQ(query.Match({"old"}).paths, (Strings{"/home/ann/old-one", "/home/ann/old-two"}));
    // The repeated query was answered without a second read.
    EXPECT_EQ(query.GetReadCount(), 1u);

    // A new store of the same size: its identity differs all the same (a new file).
    WriteStore({"/home/ann/new-one", "/home/ann/old-two"});
    EXPECT_EQ(query.Match({"old"}).paths, Strings{"/home/ann/old-two"});
    EXPECT_EQ(query.Match({"one"}).paths, Strings{"/home/ann/new-one"});
    // The count rises from 1 to 3 over the last two queries. Those differ in their terms, unlike
    // the first pair, which shared one read.
    EXPECT_EQ(query.GetReadCount(), 3u);

    ASSERT_EQ(std::remove(GetStorePath().c_str()), 0);
    // The same terms had a match just before, so an empty answer shows that nothing kept from the
    // removed store is served.
    EXPECT_EQ(query.Match({"one"}).paths, Strings{});
}

class OpenResultTest : public FolderQueryTest {
protected:
    void SetUp() override
    {
        search_test::MakeFolder(m_dir / "bin");
        search_test::WriteRecordingStub(m_dir / "bin/xdg-open");
    }

    CTempDir m_dir;
    // The slash operator binds tighter than the plus, so this is the bin folder followed by the
    // system folders. Coming first, the stub is found before an installed xdg-open.
    CScopedEnv m_path{"PATH", m_dir / "bin" + ":/usr/bin:/bin"};
    CScopedEnv m_out{"TV_STUB_OUT", m_dir / "opened"};
};

TEST_F(OpenResultTest, OpensAFolderThatIsThereWithItsExactBytes)
{
    // The invalid byte and the newline would show any escaping, re-encoding or line splitting on
    // the way to the opener.
    const std::string strFolder = m_dir / "odd\xFF\n name";
    search_test::MakeFolder(strFolder);
    WriteStore({strFolder});
    EXPECT_EQ(OpenResult(strFolder), COpenOutcome::opened);
    // The opener is a separate process, so its output is waited for instead of being read at once.
    const auto bytes = search_test::AwaitFile(m_dir / "opened");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(search_test::SplitNul(*bytes), Strings{strFolder});
}

TEST_F(OpenResultTest, PrunesAVanishedFolderAndOpensNothing)
{
    const std::string strGone = m_dir / "gone";
    const std::string strKept = m_dir / "kept";
    search_test::MakeFolder(strKept);
    // Only kept exists on disk. The entry below gone must leave together with it, while
    // elsewhere-gone, just as absent, has to survive because it wasn't picked.
    WriteStore({strKept, strGone, strGone + "/below", m_dir / "elsewhere-gone"});
    EXPECT_EQ(OpenResult(strGone), COpenOutcome::vanished);
    // The vanished entries that hold the picked path went; the others stay for a search that
    // meets them.
    g_folderIndex.RemoveAll();
    LoadFolderIndex();
    Strings left;
    for (const std::string_view entry : g_folderIndex) left.emplace_back(entry);
    g_folderIndex.RemoveAll();
    EXPECT_EQ(left, (Strings{strKept, m_dir / "elsewhere-gone"}));
}

}  // namespace
