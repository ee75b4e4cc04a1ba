// Texts in the user's language.
//
// Every text a user reads is written in English where it is used, and marked there with the
// context it belongs to (the dialog, layer or program that shows it):
// - TranslateText("Context", "Text") gives the text in the user's language;
// - TV_TEXT("Context", "Text") marks a text that stands as data (a template's caption, a table
//   of messages) and is that text itself; LookUpText(context, text) translates it where it is
//   shown.
// The catalogue tools find the marks by these names (scripts/translations.sh), so the
// context and the text of a mark are literals. A text that carries a value is one whole sentence
// with a place for it, %1 (and %2, ...), filled by FormatText, so that a translation can put the
// value where its grammar wants.
//
// The catalogues are Qt Linguist's, compiled (translations/tarnvale_LANG.ts, built to .qm): one
// set for every program, read by the kit itself so that a program without Qt (tarnvale-find)
// reads the same ones. The user's catalogue is chosen once, at the first text, from the
// languages UserLanguages gives; English is the source and the answer wherever no catalogue
// holds a text. On Windows the programs keep their English texts: UserLanguages is empty there.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/cstring.h"
#include "kit/types.h"

#define TV_TEXT(context, text) text

// The text in the user's language: the user's catalogue's translation of (context, text), or
// the text itself when there is none. Any thread.
CString LookUpText(LPCTSTR pszContext, LPCTSTR pszText);

// The same for a literal text, marked for the catalogues where it stands.
inline CString TranslateText(LPCTSTR pszContext, LPCTSTR pszText)
{
    return LookUpText(pszContext, pszText);
}

// The template with each %1 to %9 replaced by that value (the first of values for %1); a place
// without a value, and any other %, stays as it is. Values are put in as they are and never read
// for places themselves.
CString FormatText(const CString& strTemplate, const std::vector<std::string_view>& values);
inline CString FormatText(const CString& strTemplate, std::string_view strValue)
{
    return FormatText(strTemplate, std::vector<std::string_view>{strValue});
}

// One compiled catalogue: the translations of (context, source text) pairs.
class CCatalogue {
public:
    // The catalogue in the bytes of a compiled catalogue file; empty for bytes that are not
    // one (a damaged file gives no translation rather than wrong ones).
    static CCatalogue Parse(std::string_view bytes);
    // The catalogue in that file; empty when it cannot be read or is not one.
    static CCatalogue Read(const std::string& strPath);

    // The translation, UTF-8; nullptr when the catalogue has none (or only an unfinished, empty
    // one).
    const std::string* Find(std::string_view strContext, std::string_view strSource) const;
    bool IsEmpty() const { return m_texts.empty(); }
    std::size_t GetCount() const { return m_texts.size(); }

    // The language it was chosen for (de, fr_CA, ...); empty for none.
    std::string m_strLanguage;

private:
    // Key: the context, a NUL, the source text (UTF-8).
    std::unordered_map<std::string, std::string> m_texts;
};

// The user's catalogue: the first one of UserLanguages in GetCatalogueFolder, read at the first
// call (the first text looked up, or a program's start that wants it read early, while memory is
// still there for it); empty for English. Any thread.
const CCatalogue& GetUserCatalogue();

// The user's languages for messages, most wanted first, each as "ll_CC" followed by "ll" (de_DE,
// de): from LANGUAGE (a colon-separated list) and the locale of messages (LC_ALL, else
// LC_MESSAGES, else LANG), as gettext reads them. Empty when that locale is C or POSIX, or unset:
// then the programs speak English. Linux; empty on Windows.
std::vector<std::string> UserLanguages();

// The same from the variables' values, given (nullptr or empty for one that is unset).
std::vector<std::string> LanguagesOf(const char* pszLanguage, const char* pszLcAll, const char* pszLcMessages,
                                     const char* pszLang);

// The first of the languages that has a catalogue in the folder (FOLDER/tarnvale_LANG.qm, as
// exists answers for a path), and that file; empty when none has, or when English, the source,
// comes first.
struct CCatalogueChoice {
    std::string strLanguage;
    std::string strPath;
};
CCatalogueChoice ChooseCatalogue(const std::vector<std::string>& languages, const std::string& strFolder,
                                 bool (*exists)(const std::string& strPath));

// The folder of the programs' catalogues: share/tarnvale/translations beside the folder that
// holds the running program (/usr/bin/tarnvale reads /usr/share/tarnvale/translations). Defined in
// kit/posix/catalogue_place.cpp, an object of its own, so that a test program can link the
// build's folder instead (tests/support); empty on Windows (kit/win32/languages.cpp).
std::string GetCatalogueFolder();
