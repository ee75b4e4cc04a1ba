// The texts in the user's language: filling a message's places, which languages the
// environment asks for and which catalogue answers, and the compiled catalogues as the kit
// reads them.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/translate.h"

namespace {

std::string ReadBytes(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string Catalogue(const char* pszLanguage)
{
    return std::string(TV_QM_DIR) + "/tarnvale_" + pszLanguage + ".qm";
}

TEST(FormatText, FillsEachPlaceOnceAndNeverReadsTheValues)
{
    struct CCase {
        const char* pszTemplate;
        std::vector<std::string_view> values;
        const char* pszExpected;
    };
    const CCase cases[] = {
        {"%1 not found.", {"fonts"}, "fonts not found."},
        {"Scanning %1", {"/"}, "Scanning /"},
        // A value that looks like a place stays as it is.
        {"%1 not found.", {"%1%2"}, "%1%2 not found."},
        {"%2 before %1", {"one", "two"}, "two before one"},
        {"%1 and %1", {"x"}, "x and x"},
        // Places without a value, and other %, stay.
        {"%2 %1", {"a"}, "%2 a"},
        {"100% of %1", {"it"}, "100% of it"},
        {"ends with %", {"v"}, "ends with %"},
        {"%0 %1", {"v"}, "%0 v"},
        {"", {"v"}, ""},
        {"%1", {""}, ""},
    };
    for (const CCase& c : cases) EXPECT_EQ(FormatText(c.pszTemplate, c.values).Str(), c.pszExpected) << c.pszTemplate;
}

TEST(UserLanguages, FollowTheLocaleAndLanguageAsGettextDoes)
{
    using L = std::vector<std::string>;
    struct CCase {
        const char *pszLanguage, *pszLcAll, *pszLcMessages, *pszLang;
        L expected;
    };
    const CCase cases[] = {
        {nullptr, nullptr, nullptr, nullptr, {}},
        {nullptr, nullptr, nullptr, "C", {}},
        {nullptr, nullptr, nullptr, "C.UTF-8", {}},
        {nullptr, nullptr, nullptr, "POSIX", {}},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", {"de_DE", "de"}},
        {nullptr, nullptr, nullptr, "de_AT@euro", {"de_AT", "de"}},
        {nullptr, nullptr, nullptr, "fr", {"fr"}},
        // LC_ALL before LC_MESSAGES before LANG; empty counts as unset.
        {nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", {"fr_FR", "fr"}},
        {nullptr, "", "fr_CA.UTF-8", "de_DE.UTF-8", {"fr_CA", "fr"}},
        {nullptr, "C", nullptr, "de_DE.UTF-8", {}},
        // LANGUAGE comes first, but only when the locale is not C.
        {"fr:de", nullptr, nullptr, "de_DE.UTF-8", {"fr", "de", "de_DE"}},
        {"pt_BR:fr", nullptr, nullptr, "de_DE.UTF-8", {"pt_BR", "pt", "fr", "de_DE", "de"}},
        {"de", nullptr, nullptr, "C.UTF-8", {}},
        {"de", nullptr, nullptr, nullptr, {}},
        {"::de::", nullptr, nullptr, "fr_FR.UTF-8", {"de", "fr_FR", "fr"}},
        {"en:de", nullptr, nullptr, "de_DE.UTF-8", {"en", "de", "de_DE"}},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(LanguagesOf(c.pszLanguage, c.pszLcAll, c.pszLcMessages, c.pszLang), c.expected)
            << (c.pszLanguage ? c.pszLanguage : "-") << " " << (c.pszLang ? c.pszLang : "-");
}

std::set<std::string> g_present;
bool Present(const std::string& strPath)
{
    return g_present.count(strPath) != 0;
}

TEST(ChooseCatalogue, TakesTheFirstLanguageWithACatalogueAndEnglishEndsTheSearch)
{
    g_present = {"/t/tarnvale_de.qm", "/t/tarnvale_fr.qm", "/t/tarnvale_pt_BR.qm"};
    struct CCase {
        std::vector<std::string> languages;
        const char* pszLanguage;
        const char* pszPath;
    };
    const CCase cases[] = {
        {{"de_DE", "de"}, "de", "/t/tarnvale_de.qm"},
        {{"pt_BR", "pt"}, "pt_BR", "/t/tarnvale_pt_BR.qm"},
        {{"es_ES", "es", "fr"}, "fr", "/t/tarnvale_fr.qm"},
        {{"es_ES", "es"}, "", ""},
        // English is the source: a user who puts it first reads it, whatever follows.
        {{"en", "de"}, "", ""},
        {{"en_GB", "en", "fr"}, "", ""},
        {{}, "", ""},
    };
    for (const CCase& c : cases) {
        const CCatalogueChoice choice = ChooseCatalogue(c.languages, "/t", Present);
        EXPECT_EQ(choice.strLanguage, c.pszLanguage);
        EXPECT_EQ(choice.strPath, c.pszPath);
    }
    EXPECT_TRUE(ChooseCatalogue({"de"}, "", Present).strPath.empty());
}

TEST(Catalogue, TheBuiltCataloguesAnswerByContextAndSourceText)
{
    const CCatalogue de = CCatalogue::Read(Catalogue("de"));
    const CCatalogue fr = CCatalogue::Read(Catalogue("fr"));
    ASSERT_FALSE(de.IsEmpty());
    ASSERT_FALSE(fr.IsEmpty());
    struct CCase {
        const CCatalogue& catalogue;
        const char* pszContext;
        const char* pszSource;
        const char* pszExpected;  // nullptr: no translation
    };
    const CCase cases[] = {
        {de, "CFolderSearchDlg", "Find", "Suchen"},
        {de, "CFolderSearchDlg", "%1 not found.", "%1 nicht gefunden."},
        {de, "CWnd", "Close",
         "Schlie\xC3\x9F"
         "en"},
        {de, "CFolderSearchDlg", "&About Tarnvale...",
         "&\xC3\x9C"
         "ber Tarnvale..."},
        {fr, "CFolderSearchDlg", "Find", "Rechercher"},
        {fr, "CFolderSearchDlg", "Status", "\xC3\x89tat"},
        // The context is part of the key.
        {de, "CAboutDlg", "Find", nullptr},
        {de, "CFolderSearchDlg", "No such text", nullptr},
        {de, "", "Find", nullptr},
    };
    for (const CCase& c : cases) {
        const std::string* pFound = c.catalogue.Find(c.pszContext, c.pszSource);
        if (c.pszExpected == nullptr) {
            EXPECT_EQ(pFound, nullptr) << c.pszContext << " " << c.pszSource;
        } else {
            ASSERT_NE(pFound, nullptr) << c.pszSource;
            EXPECT_EQ(*pFound, c.pszExpected);
        }
    }
}

TEST(Catalogue, ADamagedOrForeignFileGivesNoTranslationAtAll)
{
    const std::string bytes = ReadBytes(Catalogue("de"));
    ASSERT_GT(bytes.size(), 16U);
    // Cut anywhere: nothing rather than part of it, which might pair texts wrongly; only a cut
    // after the whole messages block keeps them all.
    const std::size_t nAll = CCatalogue::Parse(bytes).GetCount();
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::size_t nGot = CCatalogue::Parse(std::string_view(bytes).substr(0, n)).GetCount();
        EXPECT_TRUE(nGot == 0 || nGot == nAll) << n;
    }
    // Another file's bytes, and a length that runs past the end.
    EXPECT_TRUE(CCatalogue::Parse("not a catalogue at all, but long enough").IsEmpty());
    std::string longer = bytes;
    longer[17] = '\x7F';
    EXPECT_TRUE(CCatalogue::Parse(longer).IsEmpty());
    EXPECT_TRUE(CCatalogue::Read(Catalogue("xx_missing")).IsEmpty());
    EXPECT_EQ(nAll, CCatalogue::Read(Catalogue("de")).GetCount());
}

}  // namespace
