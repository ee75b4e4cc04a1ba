#include "kit/translate.h"

#include <cstdint>
#include <fstream>
#include <new>
#include <sstream>

#include "kit/unicode.h"

namespace {

// A compiled catalogue file, as Qt Linguist's lrelease writes it: these 16 bytes, then blocks,
// each a tag byte, a 32-bit big-endian length and that many bytes. Only the messages block is
// read (the hash table that leads into it is for lookups in place, which this reader does not
// do). It is a run of messages, each a run of fields: a tag byte and, for the fields below that
// have one, a 32-bit big-endian length and that many bytes; the end field closes a message.
constexpr unsigned char kMagic[16] = {0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                                      0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD};
constexpr unsigned char kMessagesBlock = 0x69;

enum : unsigned char {
    kEnd = 1,           // no length: the message's end
    kSourceText16 = 2,  // UTF-16 (older files)
    kTranslation = 3,   // UTF-16 big-endian; several for plural forms; length ~0: none
    kContext16 = 4,     // UTF-16 (older files)
    kObsolete1 = 5,     // no length
    kSourceText = 6,    // UTF-8
    kContext = 7,       // UTF-8
    kComment = 8,       // UTF-8: the disambiguation
    kObsolete2 = 9,     // no length
};

struct CReader {
    std::string_view bytes;
    std::size_t at = 0;

    bool Byte(unsigned char& b)
    {
        if (at >= bytes.size()) return false;
        b = static_cast<unsigned char>(bytes[at++]);
        return true;
    }
    bool Length(std::uint32_t& n)
    {
        if (bytes.size() - at < 4) return false;
        n = 0;
        for (int i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(bytes[at++]);
        return true;
    }
    bool Bytes(std::uint32_t n, std::string_view& out)
    {
        if (bytes.size() - at < n) return false;
        out = bytes.substr(at, n);
        at += n;
        return true;
    }
};

std::string Utf16BeToUtf8(std::string_view bytes)
{
    std::u16string wide;
    wide.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        wide += static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                      static_cast<unsigned char>(bytes[i + 1]));
    return WideToUtf8(wide);
}

std::string KeyOf(std::string_view strContext, std::string_view strSource)
{
    std::string key;
    key.reserve(strContext.size() + 1 + strSource.size());
    key.append(strContext).append(1, '\0').append(strSource);
    return key;
}

// The messages block's messages into texts; false when the block is damaged.
bool ReadMessages(std::string_view block, std::unordered_map<std::string, std::string>& texts)
{
    CReader in{block};
    std::string strContext, strSource, strTranslation, strComment;
    bool bTranslated = false;
    unsigned char tag;
    while (in.Byte(tag)) {
        if (tag == kEnd) {
            // Texts with a disambiguation are never asked for; an empty translation is an
            // unfinished one.
            if (bTranslated && strComment.empty() && !strTranslation.empty())
                texts.insert_or_assign(KeyOf(strContext, strSource), strTranslation);
            strContext.clear();
            strSource.clear();
            strTranslation.clear();
            strComment.clear();
            bTranslated = false;
            continue;
        }
        if (tag == kObsolete1 || tag == kObsolete2) continue;
        std::uint32_t n;
        if (!in.Length(n)) return false;
        if (tag == kTranslation && n == 0xFFFFFFFFu) continue;
        std::string_view field;
        if (!in.Bytes(n, field)) return false;
        switch (tag) {
        case kTranslation:
            // The first form: the catalogues' texts have no plural forms.
            if (!bTranslated) strTranslation = Utf16BeToUtf8(field);
            bTranslated = true;
            break;
        case kSourceText: strSource.assign(field); break;
        case kSourceText16: strSource = Utf16BeToUtf8(field); break;
        case kContext: strContext.assign(field); break;
        case kContext16: strContext = Utf16BeToUtf8(field); break;
        case kComment: strComment.assign(field); break;
        default: return false;
        }
    }
    return true;
}

bool IsEnglish(const std::string& strLanguage)
{
    return strLanguage == "en" || strLanguage.rfind("en_", 0) == 0;
}

// ll_CC of a locale name ll_CC.codeset@modifier; empty for C and POSIX.
std::string LanguageOfLocale(std::string_view strLocale)
{
    const std::size_t nEnd = strLocale.find_first_of(".@");
    std::string strLanguage(strLocale.substr(0, nEnd));
    if (strLanguage == "C" || strLanguage == "POSIX") return {};
    return strLanguage;
}

void AddLanguage(std::string_view strLocale, std::vector<std::string>& languages)
{
    const std::string strFull = LanguageOfLocale(strLocale);
    if (strFull.empty()) return;
    const auto add = [&](const std::string& str) {
        for (const std::string& have : languages)
            if (have == str) return;
        languages.push_back(str);
    };
    add(strFull);
    if (const std::size_t nUnder = strFull.find('_'); nUnder != std::string::npos) add(strFull.substr(0, nUnder));
}

bool FileExists(const std::string& strPath)
{
    return std::ifstream(strPath, std::ios::binary).is_open();
}

}  // namespace

const CCatalogue& GetUserCatalogue()
{
    // The user's language does not change during a run: read on the first call, by whichever
    // thread makes it (the language is the process's), and never changed after, so every thread
    // reads it without a lock.
    static const CCatalogue s_catalogue = []() noexcept {
        // First read where memory has run out (the report of that is a text too): English for
        // the rest of the run rather than a failure while telling of one.
        try {
            const std::vector<std::string> languages = UserLanguages();
            if (languages.empty()) return CCatalogue();
            const CCatalogueChoice choice = ChooseCatalogue(languages, GetCatalogueFolder(), FileExists);
            if (choice.strPath.empty()) return CCatalogue();
            CCatalogue catalogue = CCatalogue::Read(choice.strPath);
            if (!catalogue.IsEmpty()) catalogue.m_strLanguage = choice.strLanguage;
            return catalogue;
        } catch (const std::bad_alloc&) {
            return CCatalogue();
        }
    }();
    return s_catalogue;
}

CCatalogue CCatalogue::Parse(std::string_view bytes)
{
    CCatalogue catalogue;
    const std::string_view magic(reinterpret_cast<const char*>(kMagic), sizeof kMagic);
    if (bytes.substr(0, magic.size()) != magic) return catalogue;
    CReader in{bytes, sizeof kMagic};
    unsigned char tag;
    while (in.Byte(tag)) {
        std::uint32_t n;
        std::string_view block;
        if (!in.Length(n) || !in.Bytes(n, block)) return CCatalogue();
        if (tag == kMessagesBlock && !ReadMessages(block, catalogue.m_texts)) return CCatalogue();
    }
    return catalogue;
}

CCatalogue CCatalogue::Read(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    if (!file) return CCatalogue();
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return Parse(bytes.view());
}

const std::string* CCatalogue::Find(std::string_view strContext, std::string_view strSource) const
{
    const auto found = m_texts.find(KeyOf(strContext, strSource));
    return found != m_texts.end() ? &found->second : nullptr;
}

CString LookUpText(LPCTSTR pszContext, LPCTSTR pszText)
{
    const CCatalogue& catalogue = GetUserCatalogue();
    if (!catalogue.IsEmpty())
        if (const std::string* pTranslation = catalogue.Find(pszContext, pszText)) return CString(*pTranslation);
    return CString(pszText);
}

CString FormatText(const CString& strText, const std::vector<std::string_view>& values)
{
    const std::string_view strTemplate = strText.View();
    std::string strResult;
    strResult.reserve(strTemplate.size());
    for (std::size_t i = 0; i < strTemplate.size(); ++i) {
        if (strTemplate[i] == '%' && i + 1 < strTemplate.size() && strTemplate[i + 1] >= '1' &&
            strTemplate[i + 1] <= '9') {
            const std::size_t nValue = static_cast<std::size_t>(strTemplate[i + 1] - '1');
            if (nValue < values.size()) {
                strResult.append(values[nValue]);
                ++i;
                continue;
            }
        }
        strResult += strTemplate[i];
    }
    return CString(std::move(strResult));
}

std::vector<std::string> LanguagesOf(const char* pszLanguage, const char* pszLcAll, const char* pszLcMessages,
                                     const char* pszLang)
{
    const auto set = [](const char* psz) { return psz != nullptr && *psz != '\0'; };
    const char* pszLocale = set(pszLcAll)        ? pszLcAll
                            : set(pszLcMessages) ? pszLcMessages
                            : set(pszLang)       ? pszLang
                                                 : nullptr;
    std::vector<std::string> languages;
    // As gettext: no locale, or C, speaks the source's language whatever LANGUAGE says.
    if (pszLocale == nullptr || LanguageOfLocale(pszLocale).empty()) return languages;
    if (set(pszLanguage)) {
        std::string_view rest = pszLanguage;
        while (!rest.empty()) {
            const std::size_t nColon = rest.find(':');
            AddLanguage(rest.substr(0, nColon), languages);
            rest = nColon == std::string_view::npos ? std::string_view() : rest.substr(nColon + 1);
        }
    }
    AddLanguage(pszLocale, languages);
    return languages;
}

CCatalogueChoice ChooseCatalogue(const std::vector<std::string>& languages, const std::string& strFolder,
                                 bool (*exists)(const std::string& strPath))
{
    if (strFolder.empty()) return {};
    for (const std::string& strLanguage : languages) {
        if (IsEnglish(strLanguage)) return {};
        std::string strPath = strFolder;
        strPath.append("/tarnvale_").append(strLanguage).append(".qm");
        if (exists(strPath)) return {strLanguage, std::move(strPath)};
    }
    return {};
}
