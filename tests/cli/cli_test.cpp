// tarnvale-find run as a child process on temporary trees and a temporary store: what it prints,
// its exit status, the store it prunes and rebuilds, and Ctrl-C during a rebuild.
#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "index/archive.h"
#include "index/folder_index.h"
#include "index/folder_list.h"
#include "kit/file.h"
#include "kit/lower.h"
#include "kit/volumes.h"
#include "scan/walk.h"
#include "scan/worker.h"
#include "store_bytes.h"
#include "support/volume_fixture.h"

namespace {

using cli_test::CChild;
using cli_test::CChildResult;
using cli_test::Entries;
using cli_test::FolderNames;
using cli_test::ReadFileBytes;
using cli_test::StoreBytes;
using cli_test::Strings;
using cli_test::WriteFileBytes;

// The roots the window's Reload walks now.
std::vector<CString> CollectDriveRoots()
{
    std::vector<std::string> drives;
    CollectDrives(&drives);
    std::vector<CString> roots;
    for (const std::string& strDrive : drives) roots.emplace_back(strDrive);
    return roots;
}

ino_t Inode(const std::string& strPath)
{
    struct stat st {};
    return ::stat(strPath.c_str(), &st) == 0 ? st.st_ino : 0;
}

Strings SplitAt(const std::string& strText, char chEnd)
{
    Strings out;
    std::size_t from = 0;
    for (std::size_t at; (at = strText.find(chEnd, from)) != std::string::npos; from = at + 1)
        out.push_back(strText.substr(from, at - from));
    return out;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* pszBase = std::getenv("TMPDIR");
        std::string strTemplate = std::string(pszBase && *pszBase ? pszBase : "/tmp") + "/tv-cli-XXXXXX";
        ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
        m_strDir = strTemplate;
        m_strState = m_strDir + "/state";
        m_strTree = m_strDir + "/tree";
        Make("state");
    }
    void TearDown() override
    {
        ::nftw(
            m_strDir.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }

    void Make(const std::string& strRelative) const
    {
        ASSERT_EQ(::mkdir((m_strDir + "/" + strRelative).c_str(), 0755), 0);
    }
    std::string Tree(const std::string& strRelative) const { return m_strTree + "/" + strRelative; }
    std::string StorePath() const { return m_strState + "/tarnvale/folders.dat"; }

    // The sample tree: names in either case, outside ASCII, not UTF-8, with a newline, a space,
    // a leading dash, and a hidden folder that the walk leaves out.
    void MakeTree() const
    {
        for (const char* psz : {"tree", "tree/Alpha", "tree/Alpha/Inner", "tree/beta", "tree/beta/ALPHA-two",
                                "tree/.hidden", "tree/.hidden/alpha-hidden",
                                "tree/\xc3\x9cn\xc3\xaf"
                                "code \xc3\x84",
                                "tree/line\nbreak", "tree/\xff\xfeRaw", "tree/-dash", "tree/with space"})
            Make(psz);
        WriteFileBytes(Tree("alpha-file"), "");
    }

    std::map<std::string, std::string> Env() const { return {{"XDG_STATE_HOME", m_strState}, {"HOME", m_strDir}}; }
    CChildResult Run(const Strings& args) const { return cli_test::RunChild(TV_FIND_BIN, args, Env()); }

    void Reload() const
    {
        const CChildResult r = Run({"--reload", "--root", m_strTree});
        ASSERT_TRUE(r.Exited(0)) << r.strErr;
    }

    std::string m_strDir, m_strState, m_strTree;
};

// ---- Answers

struct CAnswerCase {
    const char* pszName;
    Strings args;
    Strings out;  // relative to the tree, each followed by a newline
    std::string strErr;
    int nStatus;
};

TEST_F(CliTest, AnswersEachTermInOrderWithItsExitStatus)
{
    MakeTree();
    Reload();
    const std::vector<CAnswerCase> cases = {
        {"first match breadth-first", {"alpha"}, {"Alpha"}, "", 0},
        {"letters in any case", {"INNER"}, {"Alpha/Inner"}, "", 0},
        {"case outside ASCII",
         {"\xc3\xbcn\xc3\xaf"
          "CODE \xc3\xa4"},
         {"\xc3\x9cn\xc3\xaf"
          "code \xc3\x84"},
         "",
         0},
        {"bytes that are not UTF-8, printed raw", {"\xff\xfeRAW"}, {"\xff\xfeRaw"}, "", 0},
        {"a term is one argument", {"with space"}, {"with space"}, "", 0},
        {"a dash term after --", {"--", "-dash"}, {"-dash"}, "", 0},
        {"not found, as typed", {"ZzQ"}, {}, "ZzQ not found.\n", 1},
        {"hidden folders are not indexed", {"alpha-hidden"}, {}, "alpha-hidden not found.\n", 1},
        {"files are not indexed", {"alpha-file"}, {}, "alpha-file not found.\n", 1},
        {"several terms", {"inner", "zzq", "beta/"}, {"Alpha/Inner", "beta/ALPHA-two"}, "zzq not found.\n", 1},
        {"--all in index order", {"--all", "inner"}, {"Alpha/Inner"}, "", 0},
    };
    for (const CAnswerCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const CChildResult r = Run(c.args);
        std::string strOut;
        for (const std::string& s : c.out) strOut += Tree(s) + "\n";
        EXPECT_EQ(r.strOut, strOut);
        EXPECT_EQ(r.strErr, c.strErr);
        EXPECT_TRUE(r.Exited(c.nStatus)) << r.nStatus;
    }
}

// A folder's name is bytes that any local user may choose: on a terminal the tool shows the
// bytes that would drive it escaped; to a pipe it hands them over exactly.
TEST_F(CliTest, PathsAreEscapedOnATerminalAndExactThroughAPipe)
{
    const std::string strName = "esc\033[31mred\x9b\xc2\x9b \xe2\x84\xaa\\tab\there\xff";
    Make("tree");
    Make("tree/" + strName);
    Reload();
    const CChildResult piped = Run({"31mred"});
    EXPECT_TRUE(piped.Exited(0));
    EXPECT_EQ(piped.strOut, Tree(strName) + "\n");

    CChild child(TV_FIND_BIN, {"31mred"}, Env(), false, "", 0, true);
    const CChildResult shown = child.Wait();
    EXPECT_TRUE(shown.Exited(0));
    EXPECT_EQ(shown.strOut, Tree("esc\\033[31mred\\233\\302\\233 \xe2\x84\xaa\\\\tab\\there\\377") + "\r\n");
}

TEST_F(CliTest, EmptyTermAnswersTheFirstEntry)
{
    MakeTree();
    Reload();
    const CChildResult r = Run({""});
    EXPECT_EQ(r.strOut, m_strTree + "\n");
    EXPECT_TRUE(r.Exited(0));
}

TEST_F(CliTest, AllWithNulSeparationAndLimit)
{
    MakeTree();
    Reload();
    // Breadth-first: the depth-one match first, then the two below it in walk order.
    const CChildResult all = Run({"-0", "--all", "alpha"});
    ASSERT_TRUE(all.Exited(0));
    const Strings paths = SplitAt(all.strOut, '\0');
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], Tree("Alpha"));
    EXPECT_EQ(std::set<std::string>(paths.begin() + 1, paths.end()),
              (std::set<std::string>{Tree("Alpha/Inner"), Tree("beta/ALPHA-two")}));

    const CChildResult limited = Run({"--null", "--all", "--limit", "2", "alpha"});
    EXPECT_EQ(SplitAt(limited.strOut, '\0'), Strings(paths.begin(), paths.begin() + 2));

    // A newline inside a name stays a plain byte of the path.
    const CChildResult nl = Run({"-0", "break"});
    EXPECT_EQ(nl.strOut, Tree("line\nbreak") + std::string(1, '\0'));
}

// Each row runs the tool over the sample tree's index. Usage errors exit with 2, print nothing on
// standard output and name the tool on every line of standard error.
struct CCommandLineCase {
    const char* pszName;
    Strings args;  // "TREE" stands for the tree's path, "TREE/" for it with a slash
    int nStatus;
    std::string strErr;    // the first line of standard error, without the tool's name
    std::size_t nEntries;  // entries of the store afterwards
};

TEST_F(CliTest, CommandLineCases)
{
    MakeTree();
    Reload();
    const std::size_t nTree = Entries(ReadFileBytes(StorePath())).size();
    const std::vector<CCommandLineCase> cases = {
        {"nothing to do", {}, 2, "give a TERM, --reload or --stats", nTree},
        {"--limit without --all", {"--limit", "2", "alpha"}, 2, "--limit requires --all", nTree},
        {"--limit 0", {"--all", "--limit", "0", "alpha"}, 2, "--limit takes a whole number", nTree},
        {"--limit in words", {"--all", "--limit", "many", "alpha"}, 2, "--limit takes a whole number", nTree},
        {"--root without --reload", {"--root", "TREE", "alpha"}, 2, "--root requires --reload", nTree},
        {"an unknown option", {"--bogus", "alpha"}, 2, "unknown option --bogus", nTree},
        {"a dash term without --",
         {"-dash"},
         2,
         "unknown option -dash\ntarnvale-find: a TERM that begins with a dash goes after --, as in: tarnvale-find -- "
         "-dash",
         nTree},
        {"a value given to a flag", {"--all=3", "alpha"}, 2, "--all takes no value; --all=3 gives it one", nTree},
        {"--limit twice",
         {"--all", "--limit", "1", "--limit", "2", "alpha"},
         2,
         "--limit is given 2 times; give it once",
         nTree},
        {"--limit without its number", {"--all", "alpha", "--limit"}, 2, "--limit needs a number after it", nTree},
        {"--version with more",
         {"--version", "extra"},
         2,
         "--version takes no other argument; \"extra\" is one",
         nTree},
        {"--stats with a term", {"--stats", "extra"}, 2, "--stats takes no TERM; \"extra\" is one", nTree},
        {"--stats with a term first", {"extra", "--stats"}, 2, "--stats takes no TERM; \"extra\" is one", nTree},
        {"--reload --stats with a term",
         {"--reload", "--root", "TREE", "--stats", "x"},
         2,
         "--stats takes no TERM",
         nTree},
        {"an empty --root", {"--reload", "--root", ""}, 2, "--root takes a folder to walk", nTree},
        {"a --root twice is walked once", {"--reload", "--root", "TREE", "--root", "TREE"}, 0, "", nTree},
        {"spelt two ways, still once", {"--reload", "--root", "TREE/", "--root", "TREE"}, 0, "", nTree},
        {"-h is --help", {"-h"}, 0, "", nTree},
    };
    for (const CCommandLineCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        Strings args = c.args;
        for (std::string& strArg : args) {
            if (strArg == "TREE") strArg = m_strTree;
            if (strArg == "TREE/") strArg = m_strTree + "/";
        }
        const CChildResult r = Run(args);
        EXPECT_TRUE(r.Exited(c.nStatus)) << r.nStatus << r.strErr;
        if (c.nStatus == 2) {
            EXPECT_EQ(r.strOut, "");
            EXPECT_EQ(r.strErr.rfind("tarnvale-find: " + c.strErr, 0), 0u) << r.strErr;
            for (const std::string& strLine : SplitAt(r.strErr, '\n'))
                EXPECT_EQ(strLine.rfind("tarnvale-find: ", 0), 0u) << strLine;
        } else {
            EXPECT_EQ(r.strErr, "");
        }
        EXPECT_EQ(Entries(ReadFileBytes(StorePath())).size(), c.nEntries);
    }
    // --help and -h print the same.
    EXPECT_EQ(Run({"-h"}).strOut, Run({"--help"}).strOut);
}

// A term is bytes the caller chose, as a name is: on a terminal "TERM not found." shows the
// bytes that would drive it escaped, as paths are; to a pipe it goes exactly.
TEST_F(CliTest, NotFoundQuotesATermsControlBytesOnATerminal)
{
    MakeTree();
    Reload();
    const std::string strTerm = "\033]0;pwned\a\x9b\xff";
    const CChildResult piped = Run({strTerm});
    EXPECT_TRUE(piped.Exited(1));
    EXPECT_EQ(piped.strErr, strTerm + " not found.\n");

    CChild child(TV_FIND_BIN, {strTerm}, Env(), true);
    const CChildResult shown = child.Wait();
    EXPECT_TRUE(shown.Exited(1));
    EXPECT_EQ(shown.strErr, "\\033]0;pwned\\a\\233\\377 not found.\r\n");
}

TEST_F(CliTest, HelpAndVersion)
{
    const CChildResult version = Run({"--version"});
    EXPECT_TRUE(version.Exited(0));
    EXPECT_EQ(version.strOut, "tarnvale-find 1.0.0.1\n");
    const CChildResult help = Run({"--help"});
    EXPECT_TRUE(help.Exited(0));
    for (const char* psz :
         {"--reload", "--root", "--all", "--limit", "--open", "-0", "--stats", "roots", "Exit status"})
        EXPECT_NE(help.strOut.find(psz), std::string::npos) << psz;

    // Laid out for 80 columns when standard output is no terminal, else for the terminal's width.
    auto widest = [](const std::string& strText, const std::string& strEnd) {
        std::size_t nWidest = 0;
        for (const std::string& s : SplitAt(strText, strEnd.back())) {
            const std::size_t n = strEnd.size() == 2 && !s.empty() && s.back() == '\r' ? s.size() - 1 : s.size();
            nWidest = std::max(nWidest, n);
        }
        return nWidest;
    };
    EXPECT_LE(widest(help.strOut, "\n"), 80u);
    EXPECT_GE(widest(help.strOut, "\n"), 70u);
    for (const int nColumns : {48, 200}) {
        CChild child(TV_FIND_BIN, {"--help"}, Env(), false, "", static_cast<unsigned short>(nColumns), true);
        const CChildResult shown = child.Wait();
        EXPECT_TRUE(shown.Exited(0));
        EXPECT_LE(widest(shown.strOut, "\r\n"), static_cast<std::size_t>(nColumns));
        EXPECT_NE(shown.strOut.find("Exit status"), std::string::npos);
    }
    EXPECT_LE(widest(Run({"--help"}).strOut, "\n"), 80u);

    // Output that cannot be written fails as any other output does.
    for (const char* pszOption : {"--help", "--version"}) {
        SCOPED_TRACE(pszOption);
        const CChildResult full =
            cli_test::RunChild("/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", TV_FIND_BIN, pszOption}, Env());
        EXPECT_TRUE(full.Exited(2)) << full.nStatus;
        EXPECT_EQ(full.strErr, "tarnvale-find: cannot write the output: No space left on device\n");
    }
}

// ---- Arguments and the store's place

// Each row runs the tool in an empty folder of its own, over an index of a tree with twelve
// folders named many00 to many11, and leaves that folder empty. The test variant's user
// database names pwhome as the user's home unless a row says there is no entry ("-").
struct CArgumentCase {
    const char* pszName;
    Strings args;
    std::map<std::string, std::string> env;  // over Env(); an empty value removes the variable
    int nStatus;
    std::size_t nLines;    // paths printed
    std::string strErr;    // standard error, exactly
    const char* pszStore;  // relative to the test's folder: a store that exists afterwards
};

TEST_F(CliTest, ArgumentsAndTheStoresPlace)
{
    Make("tree");
    for (int i = 0; i < 12; ++i) Make("tree/many" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    Reload();
    Make("pwhome");
    const std::string strPwStore = m_strDir + "/pwhome/.local/state/tarnvale/folders.dat";
    // A usage error ends with where to read more.
    const std::string strMore = "tarnvale-find: try 'tarnvale-find --help' for more information\n";
    const auto limitError = [&](const std::string& strValue) {
        return "tarnvale-find: --limit takes a whole number of matches from 1 to 18446744073709551615, "
               "written in decimal digits; \"" +
               strValue + "\" is not one\n" + strMore;
    };
    const std::string strRootError =
        "tarnvale-find: --root takes a folder to walk; an empty one names none\n" + strMore;
    const std::string strNoPlace =
        "tarnvale-find: Cannot find a place for the folder index store: neither HOME nor the user database gives a "
        "home "
        "folder. Set HOME or XDG_STATE_HOME to an absolute path.\n";
    const std::string strNoStore = "tarnvale-find: there is no folder index yet (" + strPwStore +
                                   " does not exist); build it with: tarnvale-find --reload\n";
    const std::map<std::string, std::string> noHome = {{"XDG_STATE_HOME", ""}, {"HOME", ""}};
    const std::map<std::string, std::string> noHomeNoEntry = {{"XDG_STATE_HOME", ""},
                                                              {"HOME", ""},
                                                              {"TV_FIND_TEST_PASSWD_HOME", "-"}};
    const std::vector<CArgumentCase> cases = {
        {"a limit", {"--all", "--limit", "3", "many"}, {}, 0, 3, "", nullptr},
        {"leading zeros are still decimal", {"--all", "--limit", "010", "many"}, {}, 0, 10, "", nullptr},
        {"the largest count", {"--all", "--limit", "18446744073709551615", "many"}, {}, 0, 12, "", nullptr},
        {"zero", {"--all", "--limit", "0", "many"}, {}, 2, 0, limitError("0"), nullptr},
        {"negative", {"--all", "--limit", "-1", "many"}, {}, 2, 0, limitError("-1"), nullptr},
        {"a word", {"--all", "--limit", "abc", "many"}, {}, 2, 0, limitError("abc"), nullptr},
        {"trailing letters", {"--all", "--limit", "5x", "many"}, {}, 2, 0, limitError("5x"), nullptr},
        {"hexadecimal", {"--all", "--limit", "0x10", "many"}, {}, 2, 0, limitError("0x10"), nullptr},
        {"a sign", {"--all", "--limit=+5", "many"}, {}, 2, 0, limitError("+5"), nullptr},
        {"a fraction", {"--all", "--limit", "1.5", "many"}, {}, 2, 0, limitError("1.5"), nullptr},
        {"an exponent", {"--all", "--limit", "1e3", "many"}, {}, 2, 0, limitError("1e3"), nullptr},
        {"a blank", {"--all", "--limit", " 5", "many"}, {}, 2, 0, limitError(" 5"), nullptr},
        {"empty", {"--all", "--limit", "", "many"}, {}, 2, 0, limitError(""), nullptr},
        {"2^64",
         {"--all", "--limit", "18446744073709551616", "many"},
         {},
         2,
         0,
         limitError("18446744073709551616"),
         nullptr},
        {"2^64 + 1",
         {"--all", "--limit", "18446744073709551617", "many"},
         {},
         2,
         0,
         limitError("18446744073709551617"),
         nullptr},
        {"an empty root", {"--reload", "--root", ""}, {}, 2, 0, strRootError, nullptr},
        {"an empty root after a good one",
         {"--reload", "--root", m_strTree, "--root", ""},
         {},
         2,
         0,
         strRootError,
         nullptr},
        {"no HOME: the user database's home", {"--stats"}, noHome, 2, 0, strNoStore, nullptr},
        {"a relative HOME counts as none",
         {"--stats"},
         {{"XDG_STATE_HOME", ""}, {"HOME", "pwhome"}},
         2,
         0,
         strNoStore,
         nullptr},
        {"no HOME: a reload writes under the database's home",
         {"--reload", "--root", m_strTree, "many01"},
         noHome,
         0,
         1,
         "",
         "pwhome/.local/state/tarnvale/folders.dat"},
        {"no HOME, no entry: answering", {"many"}, noHomeNoEntry, 2, 0, strNoPlace, nullptr},
        {"no HOME, no entry: stats", {"--stats"}, noHomeNoEntry, 2, 0, strNoPlace, nullptr},
        {"no HOME, no entry: a reload", {"--reload", "--root", m_strTree}, noHomeNoEntry, 2, 0, strNoPlace, nullptr},
        {"no HOME, no entry, a state home",
         {"many00"},
         {{"HOME", ""}, {"TV_FIND_TEST_PASSWD_HOME", "-"}},
         0,
         1,
         "",
         "state/tarnvale/folders.dat"},
    };
    int nRow = 0;
    for (const CArgumentCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string strCwd = m_strDir + "/cwd" + std::to_string(nRow++);
        ASSERT_EQ(::mkdir(strCwd.c_str(), 0755), 0);
        std::map<std::string, std::string> env = Env();
        env["TV_FIND_TEST_PASSWD_HOME"] = m_strDir + "/pwhome";
        for (const auto& [k, v] : c.env) env[k] = v;
        CChild child(TV_FIND_HOOKED_BIN, c.args, env, false, strCwd);
        const CChildResult r = child.Wait();
        EXPECT_TRUE(r.Exited(c.nStatus)) << r.nStatus << " " << r.strErr;
        EXPECT_EQ(SplitAt(r.strOut, '\n').size(), c.nLines) << r.strOut;
        EXPECT_EQ(r.strErr, c.strErr);
        if (c.pszStore != nullptr) {
            EXPECT_EQ(::access((m_strDir + "/" + c.pszStore).c_str(), F_OK), 0);
        }
        EXPECT_EQ(FolderNames(strCwd), Strings{});
    }
}

// ---- The store

TEST_F(CliTest, NoStoreSaysHowToBuildOne)
{
    for (const Strings& args : {Strings{"alpha"}, Strings{"--stats"}}) {
        const CChildResult r = Run(args);
        EXPECT_TRUE(r.Exited(2));
        EXPECT_EQ(r.strOut, "");
        EXPECT_NE(r.strErr.find(StorePath()), std::string::npos) << r.strErr;
        EXPECT_NE(r.strErr.find("tarnvale-find --reload"), std::string::npos) << r.strErr;
    }
    EXPECT_EQ(::access(StorePath().c_str(), F_OK), -1);
}

TEST_F(CliTest, StoreErrorsShowTheWindowsText)
{
    MakeTree();
    Reload();
    const std::string strGood = ReadFileBytes(StorePath());
    // The window's text for the damage, and the cure.
    const std::string strPastEnd = "tarnvale-find: An attempt was made to access " + StorePath() +
                                   " past its end.\ntarnvale-find: the folder index is damaged; rebuild it with: "
                                   "tarnvale-find --reload\n";
    struct CCut {
        const char* pszName;
        std::size_t nBytes;
    };
    // Damage met on the way to the answer is an error, as the store's load is.
    for (const CCut& cut : {CCut{"empty file", 0}, CCut{"inside the count", 1}, CCut{"inside a text", 20},
                            CCut{"last entry cut", strGood.size() - 1}}) {
        SCOPED_TRACE(cut.pszName);
        WriteFileBytes(StorePath(), strGood.substr(0, cut.nBytes));
        const CChildResult r = Run({"zzq-in-no-entry"});
        EXPECT_TRUE(r.Exited(2));
        EXPECT_EQ(r.strOut, "");
        EXPECT_EQ(r.strErr, strPastEnd);
        const CChildResult stats = Run({"--stats"});
        EXPECT_TRUE(stats.Exited(2));
        EXPECT_EQ(stats.strErr, strPastEnd);
    }
    // Damage after the answer is not read: the first entry answers.
    WriteFileBytes(StorePath(), strGood.substr(0, strGood.size() - 1));
    const CChildResult early = Run({""});
    EXPECT_TRUE(early.Exited(0)) << early.strErr;
    EXPECT_EQ(early.strErr, "");
    EXPECT_FALSE(early.strOut.empty());
    // A store that cannot be opened reads as its cause: a folder in its place is no file.
    ASSERT_EQ(::remove(StorePath().c_str()), 0);
    ASSERT_EQ(::mkdir(StorePath().c_str(), 0700), 0);
    const CChildResult r = Run({"alpha"});
    EXPECT_TRUE(r.Exited(2));
    EXPECT_EQ(r.strErr, "tarnvale-find: Access to " + StorePath() + " was denied.\ntarnvale-find: " + StorePath() +
                            " is a folder, not a regular file; move it out of the way, then rebuild the index with: "
                            "tarnvale-find --reload\n");
}

TEST_F(CliTest, AnsweringLeavesAnIntactStoreAlone)
{
    MakeTree();
    Reload();
    const std::string strBefore = ReadFileBytes(StorePath());
    const ino_t nInode = Inode(StorePath());
    for (const Strings& args : {Strings{"alpha"}, Strings{"--all", "a"}, Strings{"zzq"}, Strings{"--stats"}}) Run(args);
    EXPECT_EQ(Inode(StorePath()), nInode);  // a rewrite renames a new file into place
    EXPECT_EQ(ReadFileBytes(StorePath()), strBefore);
}

// The entries the window's walk removes for a term: every vanished match before the first
// existing one (all of them with bAll).
Strings Pruned(const Strings& entries, const std::string& strTerm, bool bAll)
{
    const std::string strKey = ToLower(strTerm);
    Strings kept;
    bool bFound = false;
    for (const std::string& s : entries) {
        const bool bMatch = !bFound && ToLower(s).find(strKey) != std::string::npos;
        if (bMatch && ::access(s.c_str(), F_OK) != 0) continue;
        if (bMatch && !bAll) bFound = true;
        kept.push_back(s);
    }
    return kept;
}

TEST_F(CliTest, VanishedMatchesArePrunedAndTheStoreRewritten)
{
    MakeTree();
    Reload();
    const Strings original = Entries(ReadFileBytes(StorePath()));
    ASSERT_EQ(::rmdir(Tree("Alpha/Inner").c_str()), 0);
    ASSERT_EQ(::rmdir(Tree("Alpha").c_str()), 0);

    // Both vanished folders match "alpha"; the first existing match comes after them.
    const CChildResult r = Run({"alpha", "inner"});
    EXPECT_EQ(r.strOut, Tree("beta/ALPHA-two") + "\n");
    EXPECT_EQ(r.strErr, "inner not found.\n");
    EXPECT_TRUE(r.Exited(1));
    // Whichever of them the first term met, the second removes the rest.
    const Strings expected = Pruned(Pruned(original, "alpha", false), "inner", false);
    EXPECT_EQ(expected.size(), original.size() - 2);
    EXPECT_EQ(ReadFileBytes(StorePath()), StoreBytes(expected));

    // --all prunes every vanished match.
    ASSERT_EQ(::rmdir(Tree("-dash").c_str()), 0);
    ASSERT_EQ(::rmdir(Tree("with space").c_str()), 0);
    const CChildResult all = Run({"--all", "-0", "tree/"});
    EXPECT_TRUE(all.Exited(0));
    const Strings remaining = Pruned(expected, "tree/", true);
    EXPECT_EQ(remaining.size(), expected.size() - 2);
    EXPECT_EQ(ReadFileBytes(StorePath()), StoreBytes(remaining));
    Strings printed = SplitAt(all.strOut, '\0');
    EXPECT_EQ(printed, Strings(remaining.begin() + 1, remaining.end()));  // all but the root
    // No temporary file is left beside the store, only the writers' lock.
    EXPECT_EQ(FolderNames(m_strState + "/tarnvale"), (Strings{"folders.dat", "folders.dat.lock"}));
}

// --all over many matches, tested ahead of the answer in runs: folders removed before the run are
// never listed and are pruned, wherever they lie among the runs; folders removed while it runs
// are listed only if they were there when tested; with a limit, the first existing matches in
// store order make the answer.
TEST_F(CliTest, AllNeverListsWhatVanishedBeforeItsTestAndPrunesIt)
{
    constexpr int kParents = 60, kChildren = 200;  // 12,060 matches: several runs of tests
    Make("tree");
    for (int p = 0; p < kParents; ++p) {
        Make("tree/many" + std::to_string(p));
        for (int c = 0; c < kChildren; ++c) Make("tree/many" + std::to_string(p) + "/many" + std::to_string(c));
    }
    Reload();
    Strings matches;  // in store order
    for (const std::string& s : Entries(ReadFileBytes(StorePath())))
        if (s.find("many") != std::string::npos) matches.push_back(s);
    ASSERT_EQ(matches.size(), static_cast<std::size_t>(kParents * (kChildren + 1)));

    // Gone before the run: folders without subfolders spread over every run, and the very last.
    // Gone while it runs: another spread, removed from the end backwards.
    std::set<std::string> goneBefore, goneDuring;
    for (std::size_t i = kParents; i < matches.size(); i += 599) goneBefore.insert(matches[i]);
    goneBefore.insert(matches.back());
    for (std::size_t i = kParents + 500; i < matches.size(); i += 211)
        if (goneBefore.count(matches[i]) == 0) goneDuring.insert(matches[i]);
    for (const std::string& s : goneBefore) ASSERT_EQ(::rmdir(s.c_str()), 0) << s;

    std::atomic<bool> bStarted{false};
    std::thread remover([&] {
        bStarted = true;
        for (auto it = goneDuring.rbegin(); it != goneDuring.rend(); ++it) ::rmdir(it->c_str());
    });
    while (!bStarted) std::this_thread::yield();
    const CChildResult all = Run({"-0", "--all", "many"});
    remover.join();
    ASSERT_TRUE(all.Exited(0)) << all.strErr;
    EXPECT_EQ(all.strErr, "");

    // In store order, nothing removed before, everything never removed.
    const Strings printed = SplitAt(all.strOut, '\0');
    Strings expectedAtLeast;
    for (const std::string& s : matches)
        if (goneBefore.count(s) == 0 && goneDuring.count(s) == 0) expectedAtLeast.push_back(s);
    std::size_t nAt = 0, nKept = 0;
    for (const std::string& s : printed) {
        EXPECT_EQ(goneBefore.count(s), 0u) << s;
        while (nAt < matches.size() && matches[nAt] != s) ++nAt;
        ASSERT_LT(nAt, matches.size()) << "not a match, or out of store order: " << s;
        if (nKept < expectedAtLeast.size() && expectedAtLeast[nKept] == s) ++nKept;
    }
    EXPECT_EQ(nKept, expectedAtLeast.size());

    // Every folder that was gone when the run began is pruned from the store.
    const Strings stored = Entries(ReadFileBytes(StorePath()));
    for (const std::string& s : stored) EXPECT_EQ(goneBefore.count(s), 0u) << s;

    // With a limit: vanished folders among the first matches are passed over and pruned, and the
    // answer is the first existing matches.
    std::set<std::string> goneEarly;
    Strings existing;
    for (const std::string& s : Entries(ReadFileBytes(StorePath())))
        if (s.find("many") != std::string::npos && ::access(s.c_str(), F_OK) == 0) existing.push_back(s);
    for (std::size_t i = kParents + 3; i < 5000 && i < existing.size(); i += 7) goneEarly.insert(existing[i]);
    for (const std::string& s : goneEarly) ASSERT_EQ(::rmdir(s.c_str()), 0) << s;
    Strings firstExisting;
    for (const std::string& s : existing)
        if (goneEarly.count(s) == 0 && firstExisting.size() < 4500) firstExisting.push_back(s);
    const CChildResult limited = Run({"-0", "--all", "--limit", "4500", "many"});
    ASSERT_TRUE(limited.Exited(0)) << limited.strErr;
    EXPECT_EQ(SplitAt(limited.strOut, '\0'), firstExisting);
    for (const std::string& s : Entries(ReadFileBytes(StorePath())))
        EXPECT_EQ(goneEarly.count(s) + goneBefore.count(s), 0u) << s;
}

// A store that cannot be rewritten after pruning hides no answer: every term is answered first,
// then the failed rewrite is reported once and the run exits with 2; the store keeps its
// contents. Every save fails while a folder stands where the writers' lock belongs (as root,
// the one way), or in a state folder this user may not write.
TEST_F(CliTest, AFailedRewriteAfterPruningIsReportedOnceAfterTheAnswers)
{
    MakeTree();
    Reload();
    ASSERT_EQ(::rmdir(Tree("Alpha/Inner").c_str()), 0);
    ASSERT_EQ(::rmdir(Tree("Alpha").c_str()), 0);
    const std::string strBefore = ReadFileBytes(StorePath());
    const std::string strLock = StorePath() + ".lock";
    const std::string strFolder = m_strState + "/tarnvale";
    struct CCase {
        const char* pszName;
        std::function<void()> block, unblock;
        std::string strCause;  // the lines between the kit's text and the last one
    };
    std::vector<CCase> cases = {
        {"a folder at the lock's place",
         [&] {
             ::unlink(strLock.c_str());
             ASSERT_EQ(::mkdir(strLock.c_str(), 0700), 0);
         },
         [&] { ::rmdir(strLock.c_str()); },
         "tarnvale-find: " + strLock + " is a folder, not a regular file; move it out of the way\n"},
    };
    if (::geteuid() != 0)
        cases.push_back({"a read-only state folder", [&] { ASSERT_EQ(::chmod(strFolder.c_str(), 0500), 0); },
                         [&] { ::chmod(strFolder.c_str(), 0700); }, ""});
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        c.block();
        const CChildResult r = Run({"alpha", "zzq", "inner", "beta"});
        c.unblock();
        EXPECT_TRUE(r.Exited(2)) << r.nStatus;
        EXPECT_EQ(r.strOut, Tree("beta/ALPHA-two") + "\n" + Tree("beta") + "\n");
        EXPECT_EQ(r.strErr, "zzq not found.\ninner not found.\ntarnvale-find: Access to " + StorePath() +
                                " was denied.\n" + c.strCause +
                                "tarnvale-find: the answers above stand; only the rewrite of the store without the "
                                "vanished folders failed\n");
        EXPECT_EQ(ReadFileBytes(StorePath()), strBefore);
    }
    // Writable again, the next run prunes and rewrites as ever.
    const CChildResult r = Run({"alpha"});
    EXPECT_TRUE(r.Exited(0)) << r.strErr;
    EXPECT_EQ(r.strOut, Tree("beta/ALPHA-two") + "\n");
    EXPECT_NE(ReadFileBytes(StorePath()), strBefore);
}

TEST_F(CliTest, StatsCountEntriesRootsAndBytes)
{
    MakeTree();
    Reload();
    const std::string strBytes = ReadFileBytes(StorePath());
    const std::size_t nRoots = CollectDriveRoots().size();
    CChildResult r = Run({"--stats"});
    EXPECT_TRUE(r.Exited(0));
    EXPECT_EQ(r.strOut, "entries: " + std::to_string(Entries(strBytes).size()) + "\nroots: 0 of " +
                            std::to_string(nRoots) + "\nstore: " + StorePath() +
                            "\nsize: " + std::to_string(strBytes.size()) + " bytes\n");

    // Each root of the volume table counts once, however often it is in the index.
    Strings entries;
    for (const CString& strRoot : CollectDriveRoots()) entries.insert(entries.end(), 2, strRoot.Str());
    entries.push_back(m_strTree);
    WriteFileBytes(StorePath(), StoreBytes(entries) + "trailing bytes are not the store's");
    r = Run({"--stats"});
    EXPECT_NE(r.strOut.find("entries: " + std::to_string(entries.size()) + "\nroots: " + std::to_string(nRoots) +
                            " of " + std::to_string(nRoots) + "\n"),
              std::string::npos)
        << r.strOut;
}

TEST_F(CliTest, OpenHandsTheFirstMatchToTheFileBrowser)
{
    MakeTree();
    Reload();
    Make("bin");
    const std::string strStub = m_strDir + "/bin/xdg-open", strRecord = m_strDir + "/opened";
    WriteFileBytes(
        strStub,
        "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$TV_STUB_OUT.part\" && mv \"$TV_STUB_OUT.part\" \"$TV_STUB_OUT\"\n");
    ::chmod(strStub.c_str(), 0755);
    std::map<std::string, std::string> env = Env();
    env["PATH"] = m_strDir + "/bin:/usr/bin:/bin";
    env["TV_STUB_OUT"] = strRecord;
    const CChildResult r = cli_test::RunChild(TV_FIND_BIN, {"--open", "--all", "alpha"}, env);
    EXPECT_TRUE(r.Exited(0));
    std::string strOpened;
    for (int i = 0; i < 1000 && strOpened.empty(); ++i) {
        strOpened = ReadFileBytes(strRecord);
        if (strOpened.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(strOpened, Tree("Alpha") + std::string(1, '\0'));
}

// With --open, a file browser that cannot be started is said and changes the exit status (3 over
// the 1 of a term not found): no opener on PATH, one whose program is missing (127, as a shell
// says it) or one that fails. One still running when the wait ends has the folder in hand, and
// holds none of the tool's output.
TEST_F(CliTest, OpenSaysWhenTheFileBrowserCannotBeStarted)
{
    MakeTree();
    Reload();
    Make("bin");
    Make("empty-bin");
    const std::string strStub = m_strDir + "/bin/xdg-open";
    struct CCase {
        const char* pszName;
        const char* pszScript;  // nullptr: no opener on PATH
        int nExit;
    };
    const CCase cases[] = {
        {"missing", nullptr, 3},
        {"program missing", "exit 127", 3},
        {"fails", "exit 4", 3},
        {"killed", "kill -9 $$", 3},
        {"succeeds", "exit 0", 1},
        {"still running", "exec sleep 5 </dev/null >/dev/null 2>&1", 1},
        // Its standard output is not ours: it writes nothing among the paths, and a shell that
        // reads ours to its end (d=$(tarnvale-find --open x)) is not held until it ends.
        {"still running, talking", "echo noise; exec sleep 30 2>/dev/null", 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::map<std::string, std::string> env = Env();
        if (c.pszScript != nullptr) {
            WriteFileBytes(strStub, std::string("#!/bin/sh\n") + c.pszScript + "\n");
            ::chmod(strStub.c_str(), 0755);
            env["PATH"] = m_strDir + "/bin:/usr/bin:/bin";
        } else {
            env["PATH"] = m_strDir + "/empty-bin";
        }
        const CChildResult r = cli_test::RunChild(TV_FIND_BIN, {"--open", "alpha", "zzzq"}, env);
        EXPECT_TRUE(r.Exited(c.nExit)) << r.nStatus;
        EXPECT_EQ(r.strOut, Tree("Alpha") + "\n");
        const std::string strSaid = "tarnvale-find: the file browser could not be started for " + Tree("Alpha") + ".\n";
        EXPECT_EQ(r.strErr, (c.nExit == 3 ? strSaid : std::string()) + "zzzq not found.\n");
    }
}

// ---- Rebuilding

class ReloadTest : public CliTest {
protected:
    void MakeTrees() const
    {
        for (const char* psz :
             {"tree-a", "tree-a/one", "tree-a/one/deep", "tree-a/one/deep/deeper", "tree-a/Two", "tree-a/.dot",
              "tree-a/.dot/inside", "tree-a/\xe2\x84\xaa-kelvin", "tree-b", "tree-b/x", "tree-b/x/y", "tree-b/z"})
            Make(psz);
        // Wide and deep enough for the walk's listing ahead to be at work.
        Make("tree-a/gen");
        for (int i = 0; i < 20; ++i) {
            Make("tree-a/gen/d" + std::to_string(i));
            for (int j = 0; j < 10; ++j) Make("tree-a/gen/d" + std::to_string(i) + "/e" + std::to_string(j));
        }
        WriteFileBytes(m_strDir + "/tree-a/file", "");
        ASSERT_EQ(::symlink((m_strDir + "/tree-b").c_str(), (m_strDir + "/tree-a/link").c_str()), 0);
    }
};

TEST_F(ReloadTest, WritesTheWindowsStoreBytesForTheSameRoots)
{
    MakeTrees();
    // The window's scan worker, in this process, over a volume table that holds the two trees.
    const std::string strA = m_strDir + "/tree-a", strB = m_strDir + "/tree-b";
    SetVolumeTableForTesting("30 1 8:1 / " + strA + " rw - ext4 /dev/sda1 rw\n31 1 8:17 / " + strB +
                                 " rw - ext4 /dev/sdb1 rw\n",
                             [](dev_t, const std::string&) { return false; });
    Make("window-state");
    {
        const char* pszOld = std::getenv("XDG_STATE_HOME");
        const std::string strOld = pszOld ? pszOld : "";
        ::setenv("XDG_STATE_HOME", (m_strDir + "/window-state").c_str(), 1);
        ScanAllDrives(std::stop_token(), nullptr);
        if (pszOld)
            ::setenv("XDG_STATE_HOME", strOld.c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
    }
    ResetVolumeTableForTesting();
    g_folderIndex.RemoveAll();
    const std::string strWindow = ReadFileBytes(m_strDir + "/window-state/tarnvale/folders.dat");
    ASSERT_EQ(Entries(strWindow).size(), 231u);  // both roots and their folders, no dot folder or link

    const CChildResult r = Run({"--reload", "--root", strA, "--root", strB});
    EXPECT_TRUE(r.Exited(0));
    EXPECT_EQ(r.strOut, "");
    EXPECT_EQ(r.strErr, "");  // not a terminal: nothing but errors
    EXPECT_EQ(ReadFileBytes(StorePath()), strWindow);

    // Relative roots are taken from the current folder.
    ASSERT_EQ(::remove(StorePath().c_str()), 0);
    CChild child(TV_FIND_BIN, {"--reload", "--root", "tree-a/", "--root", "./tree-a/../tree-b"}, Env(), false,
                 m_strDir);
    EXPECT_TRUE(child.Wait().Exited(0));
    EXPECT_EQ(ReadFileBytes(StorePath()), strWindow);

    // The roots are walked in the order given.
    const CChildResult reversed = Run({"--reload", "--root", strB, "--root", strA});
    EXPECT_TRUE(reversed.Exited(0));
    const Strings entries = Entries(ReadFileBytes(StorePath()));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), strB);
}

TEST_F(ReloadTest, ThenAnswersTermsFromTheNewIndex)
{
    MakeTrees();
    const CChildResult r = Run({"--reload", "--root", m_strDir + "/tree-a", "DEEP", "zzq"});
    EXPECT_EQ(r.strOut, m_strDir + "/tree-a/one/deep\n");
    EXPECT_EQ(r.strErr, "zzq not found.\n");
    EXPECT_TRUE(r.Exited(1));
}

TEST_F(ReloadTest, RootsThatCannotBeWalkedAreRefused)
{
    MakeTrees();
    Run({"--reload", "--root", m_strDir + "/tree-b"});
    const std::string strBefore = ReadFileBytes(StorePath());
    ASSERT_FALSE(strBefore.empty());
    struct CBad {
        std::string strRoot;
        std::string strWhy;
    };
    for (const CBad& bad :
         {CBad{m_strDir + "/missing", "no such folder"}, CBad{m_strDir + "/tree-a/file", "not a folder"},
          CBad{m_strDir + "/tree-a/link/missing", "no such folder"}}) {
        SCOPED_TRACE(bad.strRoot);
        const CChildResult r = Run({"--reload", "--root", m_strDir + "/tree-a", "--root", bad.strRoot});
        EXPECT_TRUE(r.Exited(2));
        EXPECT_EQ(r.strErr, "tarnvale-find: --root " + bad.strRoot + ": " + bad.strWhy + "\n");
        EXPECT_EQ(ReadFileBytes(StorePath()), strBefore);
    }
}

// A root names a folder however it is spelt: a symbolic link to one, with a trailing slash or
// without, is walked as that folder, its entries spelt below the link; a root that another
// root's walk reaches is walked once, as a part of that walk.
TEST_F(ReloadTest, RootsNameFoldersHoweverSpeltAndEachIsWalkedOnce)
{
    MakeTrees();
    const std::string strA = m_strDir + "/tree-a", strB = m_strDir + "/tree-b", strLink = strA + "/link";
    ASSERT_TRUE(Run({"--reload", "--root", strB}).Exited(0));
    Strings expected;
    for (const std::string& s : Entries(ReadFileBytes(StorePath())))
        expected.push_back(strLink + s.substr(strB.size()));
    for (const std::string& strRoot : {strLink, strLink + "/", strLink + "//", std::string("tree-a/link/")}) {
        SCOPED_TRACE(strRoot);
        CChild child(TV_FIND_BIN, {"--reload", "--root", strRoot}, Env(), false, m_strDir);
        const CChildResult r = child.Wait();
        EXPECT_TRUE(r.Exited(0)) << r.strErr;
        EXPECT_EQ(Entries(ReadFileBytes(StorePath())), expected);
    }

    ASSERT_TRUE(Run({"--reload", "--root", strA, "--root", strB}).Exited(0));
    const std::string strBoth = ReadFileBytes(StorePath());
    for (const Strings& roots : {Strings{strA, strA + "/one", strB, strA + "/one/deep/"},
                                 Strings{strA + "/gen/d3", strA, strB + "/x", strB, strA + "/../tree-a/Two"}}) {
        Strings args = {"--reload"};
        std::string strTrace;
        for (const std::string& s : roots) {
            args.insert(args.end(), {"--root", s});
            strTrace += s + " ";
        }
        SCOPED_TRACE(strTrace);
        const CChildResult r = Run(args);
        EXPECT_TRUE(r.Exited(0)) << r.strErr;
        EXPECT_EQ(ReadFileBytes(StorePath()), strBoth);
    }
    // Below the link, tree-b is outside tree-a's walk (the walk follows no link): walked on its own.
    ASSERT_TRUE(Run({"--reload", "--root", strA, "--root", strLink}).Exited(0));
    const Strings both = Entries(ReadFileBytes(StorePath()));
    EXPECT_NE(std::find(both.begin(), both.end(), strLink + "/x/y"), both.end());
}

TEST_F(ReloadTest, OnATerminalItShowsProgressAndClearsIt)
{
    MakeTrees();
    CChild child(TV_FIND_BIN, {"--reload", "--root", m_strDir + "/tree-a"}, Env(), true);
    const CChildResult r = child.Wait();
    EXPECT_TRUE(r.Exited(0));
    // However quick the walk, the line is cleared at the end and never scrolls.
    ASSERT_GE(r.strErr.size(), 4u);
    EXPECT_EQ(r.strErr.substr(r.strErr.size() - 4), "\r\x1b[K");
    EXPECT_EQ(r.strErr.find('\n'), std::string::npos);
}

// Ctrl-C while the walk is held after its third folder: the progress line shows where it is,
// the store keeps its bytes, and the tool ends as Ctrl-C ends a program.
TEST_F(ReloadTest, CtrlCStopsTheWalkAndLeavesTheStore)
{
    MakeTrees();
    // A root whose name holds a newline and an escape: the line shows them as "?".
    Make("tree\nnew\x1b[1m");
    for (const char* psz : {"one", "two", "three"}) Make("tree\nnew\x1b[1m/" + std::string(psz));
    const std::string strRoot = m_strDir + "/tree\nnew\x1b[1m";
    const std::string strShown = m_strDir + "/tree?new?[1m";
    for (bool bStoreBefore : {true, false}) {
        SCOPED_TRACE(bStoreBefore ? "store present" : "first reload");
        if (bStoreBefore) {
            ASSERT_TRUE(Run({"--reload", "--root", m_strDir + "/tree-b"}).Exited(0));
        } else {
            ::remove(StorePath().c_str());
        }
        const std::string strBefore = ReadFileBytes(StorePath());

        std::map<std::string, std::string> env = Env();
        env["TV_FIND_TEST_HOLD_AFTER"] = "3";
        CChild child(TV_FIND_HOOKED_BIN, {"--reload", "--root", strRoot, "--root", m_strDir + "/tree-a"}, env, true);
        const bool bShown = child.WaitForErr(
            [&](const std::string& s) { return s.find("Scanning " + strShown + "  3 folders") != std::string::npos; });
        child.Signal(SIGINT);
        const CChildResult r = child.Wait();
        EXPECT_TRUE(bShown) << r.strErr;
        EXPECT_TRUE(r.KilledBy(SIGINT)) << r.nStatus;
        EXPECT_EQ(r.strErr.substr(r.strErr.size() - 4), "\r\x1b[K");
        EXPECT_EQ(r.strErr.find('\n'), std::string::npos);
        EXPECT_EQ(ReadFileBytes(StorePath()), strBefore);
        EXPECT_EQ(::access(StorePath().c_str(), F_OK) == 0, bStoreBefore);
        const Strings names = FolderNames(m_strState + "/tarnvale");
        // No temporary file; the writers' lock stays from the reload before.
        EXPECT_EQ(names, bStoreBefore ? (Strings{"folders.dat", "folders.dat.lock"}) : Strings{"folders.dat.lock"});
    }
}

// Each drawing of the line fits the terminal, cut at a character boundary.
TEST_F(ReloadTest, TheProgressLineFitsTheTerminal)
{
    Make(
        "Gr\xc3\xb6\xc3\x9f"
        "e-\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4");
    const std::string strRoot =
        m_strDir +
        "/Gr\xc3\xb6\xc3\x9f"
        "e-\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4";
    std::map<std::string, std::string> env = Env();
    env["TV_FIND_TEST_HOLD_AFTER"] = "0";
    CChild child(TV_FIND_HOOKED_BIN, {"--reload", "--root", strRoot}, env, true, "", 40);
    EXPECT_TRUE(child.WaitForErr([](const std::string& s) { return s.find("\x1b[K") != std::string::npos; }));
    child.Signal(SIGINT);
    const CChildResult r = child.Wait();
    EXPECT_TRUE(r.KilledBy(SIGINT));
    const Strings drawn = SplitAt(r.strErr, '\r');
    ASSERT_GE(drawn.size(), 2u);
    for (const std::string& s : drawn) {
        if (s.empty()) continue;
        ASSERT_GE(s.size(), 3u);
        EXPECT_EQ(s.substr(s.size() - 3), "\x1b[K");
        const std::string strText = s.substr(0, s.size() - 3);
        EXPECT_LE(strText.size(), 39u) << strText;
        EXPECT_EQ(strText.rfind("Scanning /", 0), strText.empty() ? std::string::npos : 0u) << strText;
        // Not cut inside a character: the last byte is no lead byte of a longer one.
        if (!strText.empty()) {
            EXPECT_LT(static_cast<unsigned char>(strText.back()), 0xC0) << strText;
        }
    }
}

}  // namespace
