// tarnvale-find in one catalogue's language (the test runs once per catalogue, under that
// locale): its help laid out in columns of characters, and its usage problems.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../common/help_words.h"
#include "cli/arguments.h"
#include "cli/help.h"
#include "kit/translate.h"

namespace {

using test_help::Columns;
using test_help::Words;

// Every test here compares the program's output with the catalogue, so it means something only if
// the expected catalogue is loaded. A failed assertion in SetUp keeps the test body from running.
class CliLanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* pszLanguage = std::getenv("TV_TEST_LANGUAGE");
        // Must come first: the next line compares a std::string with this pointer, which may not
        // be null.
        ASSERT_NE(pszLanguage, nullptr);
        ASSERT_EQ(GetUserCatalogue().m_strLanguage, pszLanguage);
    }
};

TEST_F(CliLanguageTest, TheHelpIsTranslatedAndFitsItsColumnsInCharacters)
{
    const std::string strHelp = FormatHelp(80);
    EXPECT_EQ(strHelp.find("Usage: "), std::string::npos);
    EXPECT_EQ(strHelp.find("Print this help and exit"), std::string::npos);
    // The search is for one unbroken string, so the translated sentence must also fit on a single
    // line at 80 columns.
    EXPECT_NE(strHelp.find(LookUpText("tarnvale-find", "Print this help and exit").Str()), std::string::npos);
    // The reference for every width below: wrapping may move line breaks but must not lose, add or
    // reorder words.
    const std::vector<std::string> wide = Words(FormatHelp(1000));
    for (const std::size_t nColumns : {40u, 50u, 64u, 80u, 132u}) {
        SCOPED_TRACE(nColumns);
        const std::string strText = FormatHelp(nColumns);
        std::size_t nFrom = 0;
        for (std::size_t nEnd; (nEnd = strText.find('\n', nFrom)) != std::string::npos; nFrom = nEnd + 1) {
            const std::string strLine = strText.substr(nFrom, nEnd - nFrom);
            // A word longer than the line stands alone on it.
            if (Words(strLine).size() > 1) {
                EXPECT_LE(Columns(strLine), nColumns) << strLine;
            }
        }
        EXPECT_EQ(Words(strText), wide);
    }
}

// A character of any language takes one column, however many bytes it has: lines are as full as
// they are in English.
TEST(WrapText, CountsCharactersNotBytes)
{
    // Each pair of letters is 2 columns but 4 bytes. Two pairs and a space fill the 5 columns
    // exactly, though they take 9 bytes; the third pair wraps.
    EXPECT_EQ(WrapText("\xC3\xA4\xC3\xA4 \xC3\xA4\xC3\xA4 \xC3\xA4\xC3\xA4", 5, 0, 0),
              "\xC3\xA4\xC3\xA4 \xC3\xA4\xC3\xA4\n\xC3\xA4\xC3\xA4\n");
    // 7 columns in 11 bytes, so nothing wraps. The literal is split after the first quotation mark
    // because a hex escape would otherwise take in the "ab" as further digits.
    EXPECT_EQ(WrapText("\xE2\x80\x9E"
                       "ab"
                       "\xE2\x80\x9C"
                       " cd",
                       7, 2, 0),
              "\xE2\x80\x9E"
              "ab"
              "\xE2\x80\x9C"
              " cd\n");
}

TEST_F(CliLanguageTest, UsageProblemsAreTheCataloguesSentencesWithTheirValues)
{
    struct CCase {
        std::vector<std::string> args;
        const char* pszSource;
        std::vector<std::string> values;
    };
    // The values stand in the order of their places: the first fills %1, the second %2.
    const CCase cases[] = {
        {{"--bogus"}, "unknown option %1", {"--bogus"}},
        {{"--all=yes", "x"}, "%1 takes no value; %2 gives it one", {"--all", "--all=yes"}},
        {{"--stats", "x"}, "--stats takes no TERM; \"%1\" is one", {"x"}},
        {{"--limit", "3", "x"}, "--limit requires --all", {}},
        {{}, "give a TERM, --reload or --stats", {}},
    };
    for (const CCase& c : cases) {
        CCommandLine line;
        const std::vector<std::string> problem = ParseCommandLine(c.args, line);
        ASSERT_FALSE(problem.empty()) << c.pszSource;
        const std::vector<std::string_view> values(c.values.begin(), c.values.end());
        const std::string strExpected = FormatText(LookUpText("tarnvale-find", c.pszSource), values).Str();
        EXPECT_EQ(problem.front(), strExpected);
        // An untranslated sentence would pass the check above, since the lookup then gives back
        // the English source; this one catches it.
        EXPECT_NE(problem.front(), FormatText(c.pszSource, values).Str());
    }
}

}  // namespace
