// tarnvale-find's command line read in-process: what each form asks for, and the plain words of
// each usage problem.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/help_words.h"
#include "cli/arguments.h"
#include "cli/help.h"

namespace {

using Strings = std::vector<std::string>;

// Exercises ParseCommandLine and the help layout in-process, without starting the tool. The parser
// returns its complaints as a list of strings and fills the CCommandLine it is handed, so a table
// of these rows checks the complaints and a second test reads the filled fields. The last test
// lays the help out at several widths and compares the words with those of a very wide layout.
// Each row must match exactly, so the wording, order and number of complaints all count.
struct CProblemCase {
    const char* pszName;
    // Holds no program name: the first string is already the first argument.
    Strings args;
    Strings problem;  // empty: a command to run
};

TEST(CommandLine, UsageProblemsAreSaidInPlainWords)
{
    // Rows for unknown options expect two strings, and this one gets the argument appended as
    // typed: "-0q" ends it with "tarnvale-find -- -0q".
    const std::string strDashHint = "a TERM that begins with a dash goes after --, as in: tarnvale-find -- ";
    const std::vector<CProblemCase> cases = {
        {"a term", {"alpha"}, {}},
        {"flags in any order", {"alpha", "--all", "-0", "--open", "--limit", "3"}, {}},
        {"values after =", {"--reload", "--root=/tmp", "--all", "--limit=2", "x"}, {}},
        {"short flags together", {"-0h"}, {}},
        {"a repeated flag", {"--all", "--all", "x"}, {}},
        {"a dash term after --", {"--", "-dash", "--all"}, {}},
        {"a lone dash is a term", {"-"}, {}},
        {"--help wins over a problem", {"--bogus", "--help"}, {}},
        {"a value given to --all", {"--all=3", "x"}, {"--all takes no value; --all=3 gives it one"}},
        {"a value given to --open", {"--open=no", "x"}, {"--open takes no value; --open=no gives it one"}},
        {"a value given to --null", {"--null=1", "x"}, {"--null takes no value; --null=1 gives it one"}},
        {"a value given to --reload", {"--reload=1"}, {"--reload takes no value; --reload=1 gives it one"}},
        {"a value given to --stats", {"--stats=no"}, {"--stats takes no value; --stats=no gives it one"}},
        {"a value given to --version", {"--version=2"}, {"--version takes no value; --version=2 gives it one"}},
        {"--limit twice", {"--all", "--limit", "2", "--limit", "3", "x"}, {"--limit is given 2 times; give it once"}},
        {"--limit twice, once after =",
         {"--all", "--limit=2", "--limit", "2", "x"},
         {"--limit is given 2 times; give it once"}},
        {"--limit at the end", {"--all", "x", "--limit"}, {"--limit needs a number after it, as in: --limit 10"}},
        {"--limit before an option", {"x", "--limit", "--all"}, {"--limit needs a number after it, as in: --limit 10"}},
        {"--root at the end", {"--reload", "--root"}, {"--root needs a folder after it, as in: --root /home"}},
        {"a dash term", {"-dash"}, {"unknown option -dash", strDashHint + "-dash"}},
        {"a double-dash term", {"x", "--dash-y"}, {"unknown option --dash-y", strDashHint + "--dash-y"}},
        {"an unknown short flag among known", {"-0q", "x"}, {"unknown option -0q", strDashHint + "-0q"}},
        {"--version with a term", {"--version", "extra"}, {"--version takes no other argument; \"extra\" is one"}},
        {"--version with an option", {"--all", "--version"}, {"--version takes no other argument; \"--all\" is one"}},
        {"--version with --", {"--version", "--", "x"}, {"--version takes no other argument; \"x\" is one"}},
        {"--limit without --all", {"--limit", "2", "x"}, {"--limit requires --all"}},
        {"--root without --reload", {"--root", "/tmp", "x"}, {"--root requires --reload"}},
        {"nothing to do", {}, {"give a TERM, --reload or --stats"}},
        {"--stats with a term", {"x", "--stats"}, {"--stats takes no TERM; \"x\" is one"}},
    };
    for (const CProblemCase& c : cases) {
        // Every row fails at the same EXPECT line, so the trace is what names the row.
        SCOPED_TRACE(c.pszName);
        // A new object for each row keeps one row's options out of the next.
        CCommandLine line;
        EXPECT_EQ(ParseCommandLine(c.args, line), c.problem);
    }
}

TEST(CommandLine, WhatEachFormAsksFor)
{
    CCommandLine line;
    // An ASSERT, because the field checks below mean little if the line was refused. Past "--"
    // even "-h" is a term, which is why bHelp must stay false.
    ASSERT_EQ(ParseCommandLine({"b", "--all", "--limit=7", "-0", "--", "--x", "-h"}, line), Strings{});
    EXPECT_EQ(line.find.terms, (Strings{"b", "--x", "-h"}));
    EXPECT_TRUE(line.find.bAll);
    EXPECT_EQ(line.find.nLimit, 7u);
    EXPECT_TRUE(line.find.bNul);
    EXPECT_FALSE(line.find.bOpen || line.bHelp || line.bReload || line.bStats || line.bVersion);

    // The object still holds the terms of the first parse, yet no problem may come back, although
    // --stats beside a TERM is one. "-odd" directly after --root is taken as its folder, not as an
    // unknown option.
    ASSERT_EQ(ParseCommandLine({"--reload", "--root", "-odd", "--root=b", "--stats"}, line), Strings{});
    EXPECT_EQ(line.roots, (Strings{"-odd", "b"}));
    EXPECT_TRUE(line.bReload && line.bStats);

    ASSERT_EQ(ParseCommandLine({"--version"}, line), Strings{});
    EXPECT_TRUE(line.bVersion);
}

// Every line of the help fits the width it is laid out for, and nothing of it is lost on the way.
TEST(CommandLine, TheHelpFitsItsWidth)
{
    const auto words = test_help::Words;
    // The reference for every narrower layout: lines may break elsewhere, but the words and their
    // order must agree.
    const Strings wide = words(FormatHelp(1000));
    for (const std::size_t nColumns : {40u, 50u, 64u, 80u, 132u}) {
        SCOPED_TRACE(nColumns);
        const std::string strHelp = FormatHelp(nColumns);
        std::size_t nFrom = 0;
        // Measures each line in bytes without its newline. Text after the last newline is not
        // measured here, but the size check below catches it: "ab\ncd" would leave nFrom at 3 with
        // a size of 5.
        for (std::size_t nEnd; (nEnd = strHelp.find('\n', nFrom)) != std::string::npos; nFrom = nEnd + 1)
            EXPECT_LE(nEnd - nFrom, nColumns) << strHelp.substr(nFrom, nEnd - nFrom);
        EXPECT_EQ(nFrom, strHelp.size());  // ends with a newline
        EXPECT_EQ(words(strHelp), wide);
    }
    // Below 40 columns it is laid out for 40; a word longer than a line stands alone.
    EXPECT_EQ(FormatHelp(10), FormatHelp(40));
    // The 21-letter word exceeds the width of 10 even alone, so it is left whole; "cd" cannot join
    // it and starts another line, indented by 2 like the one before.
    EXPECT_EQ(WrapText("ab averyveryverylongword cd", 10, 2, 0), "ab\n  averyveryverylongword\n  cd\n");
}

}  // namespace
