// The store matcher gives the search's answer: the entries loading would append, matched by the
// search's lowering, in order; and it rejects exactly the stores that loading rejects.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include "index/folder_index.h"
#include "kit/archive.h"
#include "kit/cstringlist.h"
#include "kit/exceptions.h"
#include "kit/file.h"
#include "kit/lower.h"
#include "kit/lower_spellings.h"
#include "search/fold_find.h"
#include "search/search.h"
#include "search/store_filter.h"
#include "search/store_match.h"

namespace {

using Strings = std::vector<std::string>;
using namespace std::string_literals;

// ---- Store bytes by hand

std::string Le16(std::uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// An entry in the shortest form, as the writer writes it.
std::string Entry(const std::string& s)
{
    if (s.size() < 255) return std::string(1, static_cast<char>(s.size())) + s;
    if (s.size() < 0xFFFE) return "\xff"s + Le16(static_cast<std::uint32_t>(s.size())) + s;
    return "\xff\xff\xff"s + Le32(static_cast<std::uint32_t>(s.size())) + s;
}

// An entry in a longer form than needed, which readers accept.
std::string LongEntry(const std::string& s, bool b32) 
{
    return b32 ? "\xff\xff\xff"s + Le32(static_cast<std::uint32_t>(s.size())) + s
               : "\xff"s + Le16(static_cast<std::uint32_t>(s.size())) + s;
}

// A wide entry: the marker, a count of UTF-16 characters, then the characters.
std::string WideEntry(const std::u16string& s, bool bLongCount = false)
{
    std::string out = "\xff\xfe\xff"s;
    if (bLongCount) out += "\xff"s + Le16(static_cast<std::uint32_t>(s.size()));
    else out += static_cast<char>(s.size());
    for (char16_t c : s) out += Le16(c);
    return out;
}

std::u16string Utf16(const std::string& strUtf8)
{
    std::u16string out;
    const auto* p = reinterpret_cast<const uint8_t*>(strUtf8.data());
    int32_t i = 0;
    const auto n = static_cast<int32_t>(strUtf8.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c == 0) {
            out.push_back(0);
        } else if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        }
    }
    return out;
}

std::string Count(std::uint32_t n, bool bLong = false)
{
    return (n < 0xFFFF && !bLong) ? Le16(n) : "\xff\xff"s + Le32(n);
}

std::string Store(const Strings& rawEntries, bool bLongCount = false)
{
    std::string out = Count(static_cast<std::uint32_t>(rawEntries.size()), bLongCount);
    for (const std::string& e : rawEntries) out += e;
    return out;
}

std::string StoreOf(const Strings& texts)
{
    Strings raw;
    for (const std::string& s : texts) raw.push_back(Entry(s));
    return Store(raw);
}

std::string ReadWhole(const std::string& strPath)
{
    std::string out;
    if (FILE* f = std::fopen(strPath.c_str(), "rb")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

// ---- The two readings

// What loading appends, or the text of the error it raises.
struct CLoaded {
    Strings entries;
    std::optional<std::string> error;
};

std::string ErrorText(const CException& e)
{
    CString str;
    e.GetErrorMessage(str);
    return str.Str();
}

CLoaded Load(const std::string& strBytes)
{
    CLoaded loaded;
    CMemFile file(strBytes.data(), strBytes.size());
    file.SetFilePath("/state/folders.dat");
    CStringList list(10);
    try {
        CArchive ar(&file, CArchive::load);
        list.Serialize(ar);
    } catch (const CException& e) {
        loaded.error = ErrorText(e);
    }
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) loaded.entries.push_back(list.GetNext(pos).Str());
    return loaded;
}

struct CMatched {
    Strings entries;
    std::optional<std::string> error;
    std::uint64_t nEntries = 0;
};

CMatched Match(const std::string& strBytes, const std::string& strTerm, std::size_t nWanted = SIZE_MAX)
{
    CMatched matched;
    CMemFile file(strBytes.data(), strBytes.size());
    file.SetFilePath("/state/folders.dat");
    try {
        matched.nEntries = MatchStore(file, CString(strTerm), [&](const CString& s) {
            matched.entries.push_back(s.Str());
            return matched.entries.size() < nWanted;
        }).nEntries;
    } catch (const CException& e) {
        matched.error = ErrorText(e);
    }
    return matched;
}

// The search's rule, plainly: the lowered entry contains the lowered term (an empty term is in
// every entry, a term holding a NUL byte in none).
Strings Expected(const Strings& entries, const std::string& strTerm)
{
    const std::string strKey = ToLower(strTerm);
    Strings out;
    if (strKey.find('\0') != std::string::npos) return out;
    for (const std::string& e : entries)
        if (ToLower(e).find(strKey) != std::string::npos) out.push_back(e);
    return out;
}

void ExpectSameAnswer(const std::string& strBytes, const std::string& strTerm)
{
    const CLoaded loaded = Load(strBytes);
    ASSERT_FALSE(loaded.error) << *loaded.error;
    const CMatched matched = Match(strBytes, strTerm);
    ASSERT_FALSE(matched.error) << *matched.error;
    EXPECT_EQ(matched.entries, Expected(loaded.entries, strTerm)) << ::testing::PrintToString(strTerm);
    EXPECT_EQ(matched.nEntries, loaded.entries.size());
}

// Entries and terms where lowering is not byte for byte.
const Strings kTrickyNames = {
    "Alpha", "ALPHA", "alpha-beta",
    "\xc3\x9cn\xc3\xaf" "code", "\xc3\xbcn\xc3\xaf" "code",                  // Ünïcode, ünïcode
    "\xe2\x84\xaa" "elvin", "Kelvin",                                    // the Kelvin sign lowers to k
    "\xc4\xb0stanbul", "istanbul",                                       // U+0130 lowers to i
    "Stra\xc3\x9f" "e", "STRASSE", "\xe1\xba\x9e",                      // ß, and capital ẞ lowering to it
    "\xce\xa3\xce\x8a\xce\xa3\xce\xa5\xce\xa6\xce\x9f\xce\xa3", "\xcf\x82",  // ΣΊΣΥΦΟΣ, final ς
    "\xc3" "A", "\xff\xfe", "\xed\xa0\x80" "X", "\xc0\xaf" "B", "\xe2\x84",  // not UTF-8
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xd0\x94\xd0\xbe\xd0\xba\xd1\x83\xd0\xbc\xd0\xb5\xd0\xbd\xd1\x82\xd1\x8b",
    "a-b_c.d e", std::string(240, 'x') + "TAIL",
};

const Strings kTrickyTerms = {
    "", "alpha", "ALPHA", "lpha-B", "\xc3\xbcn\xc3\xaf", "\xc3\x9cN\xc3\x8f", "k", "K", "kelvin", "KELVIN",
    "\xe2\x84\xaa", "\xe2\x84\xaa" "ELVIN", "i", "istanbul", "\xc4\xb0STANBUL", "\xc4\xb0", "stra\xc3\x9f" "e",
    "strasse", "\xe1\xba\x9e", "\xc3\x9f", "\xcf\x83", "\xce\xa3", "\xcf\x82", "\xce\xa3\xce\x8a", "\xc3" "a",
    "\xc3", "\xff", "\xff\xfe", "\xed\xa0\x80", "\xe2\x84", "\xe6\x97\xa5\xe6\x9c\xac",
    "\xd0\xb4\xd0\xbe\xd0\xba", "\xd0\x94\xd0\x9e\xd0\x9a", "/", "a-b_c.d e", "xxxxtail", "zzq", "al\0pha"s,
    "x/alpha", std::string(300, 'x'), "\xce\xaf\xcf\x83", "\xcf\x89", "\xd1\x8b", "\xef\xbf\xbd",
};

// ---- The matching rule

TEST(StoreMatchTest, OnlyTwoCharactersOutsideAsciiLowerIntoIt)
{
    // The finder's premise: an ASCII byte of a lowered text comes from ASCII or from these two.
    std::set<UChar32> intoAscii;
    for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        uint8_t buf[4];
        int32_t n = 0;
        UBool bError = false;
        U8_APPEND(buf, n, 4, c, bError);
        ASSERT_FALSE(bError);
        const std::string strLower = ToLower(std::string_view(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n)));
        for (unsigned char b : strLower)
            if (b < 0x80) intoAscii.insert(c);
    }
    EXPECT_EQ(intoAscii, (std::set<UChar32>{0x130, 0x212A}));
    EXPECT_EQ(ToLower("\xc4\xb0\xe2\x84\xaa"), "ik");
}

TEST(StoreMatchTest, RawSpellingsOfALoweredCharacter)
{
    const auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // ж has two spellings; of "жж日" the character without case is taken; ω has three (Ω, the
    // Ohm sign Ω, ω); ß has two (ẞ); a text that is not UTF-8 has none to offer, nor one holding
    // a character that no character lowers to (a capital).
    EXPECT_EQ(sorted(GetRawSpellings("\xd0\xb6")), sorted({"\xd0\x96", "\xd0\xb6"}));
    EXPECT_EQ(GetRawSpellings("\xd0\xb6\xd0\xb6\xe6\x97\xa5"), Strings{"\xe6\x97\xa5"});
    EXPECT_EQ(sorted(GetRawSpellings("\xcf\x89")), sorted({"\xce\xa9", "\xcf\x89", "\xe2\x84\xa6"}));
    EXPECT_EQ(sorted(GetRawSpellings("\xc3\x9f")), sorted({"\xc3\x9f", "\xe1\xba\x9e"}));
    EXPECT_EQ(GetRawSpellings("\xd0"), Strings{});
    EXPECT_EQ(GetRawSpellings("\xd0\x96"), Strings{});
    EXPECT_EQ(GetRawSpellings(""), Strings{});
}

TEST(StoreMatchTest, FindFoldedAgreesWithItsPortableForm)
{
    std::mt19937 rng(7);
    const std::string kAlphabet = "aAbBkKiI/-_ .\xc4\xb0\xe2\x84\xaa\x00\xff"s;
    for (int nRound = 0; nRound < 3000; ++nRound) {
        std::string strText;
        const std::size_t nLength = rng() % 200;
        for (std::size_t i = 0; i < nLength; ++i) strText += kAlphabet[rng() % kAlphabet.size()];
        std::string strNeedle;
        const std::size_t nNeedle = 1 + rng() % 4;
        for (std::size_t i = 0; i < nNeedle; ++i) strNeedle += "abki/-. "[rng() % 8];
        const CFoldNeedle needle = MakeFoldNeedle(strNeedle);
        for (std::size_t nFrom = 0; nFrom <= strText.size(); nFrom += 1 + rng() % 40)
            ASSERT_EQ(FindFolded(strText, nFrom, needle), FindFoldedPortable(strText, nFrom, needle))
                << ::testing::PrintToString(strText) << " " << strNeedle << " " << nFrom;
    }
}

TEST(StoreMatchTest, TrickyEntriesAndTermsGiveTheSearchsAnswer)
{
    Strings raw;
    for (const std::string& s : kTrickyNames) raw.push_back(Entry("/data/" + s));
    // What only the reader meets: cut at a NUL byte, wide entries (a 0 character ends one, an
    // unpaired surrogate becomes U+FFFD), longer prefixes than needed, an empty entry.
    raw.push_back(Entry("/data/Cut\0HIDDENTAIL"s));
    raw.push_back(WideEntry(Utf16("/data/Wide\xc3\x84\xe2\x84\xaa")));
    raw.push_back(WideEntry(Utf16("/data/WideCut\0ZZTAIL"s), true));
    raw.push_back(WideEntry(u"/data/Bad\xD800" u"Half"));
    raw.push_back(WideEntry(u""));
    raw.push_back(LongEntry("/data/Long16-ALPHA", false));
    raw.push_back(LongEntry("/data/Long32-Kelvin", true));
    raw.push_back(Entry(""));
    // A term must not run from one entry through a length prefix into the next: the prefix of
    // a 99-byte entry is "c".
    raw.push_back(Entry("/data/xab"));
    raw.push_back(Entry("d" + std::string(98, 'q')));
    const std::string strStore = Store(raw) + Entry("/data/trailing alpha, not an entry");

    Strings terms = kTrickyTerms;
    for (const char* psz : {"hiddentail", "cut", "wide\xc3\xa4k", "WIDE\xc3\x84", "widecut", "zztail", "\xef\xbf\xbd",
                            "bad", "long16-alpha", "long32-k", "abcd", "abc", "xab", "trailing"})
        terms.push_back(psz);
    for (const std::string& strTerm : terms) ExpectSameAnswer(strStore, strTerm);
    ExpectSameAnswer(Store(raw, true), "alpha");  // the count's long form
    ExpectSameAnswer(Store({}), "");
}

// The same answer as the search itself gives over the loaded index, on folders that exist.
TEST(StoreMatchTest, SameEntriesAsFindFolders)
{
    const char* pszBase = std::getenv("TMPDIR");
    std::string strTemplate = std::string(pszBase && *pszBase ? pszBase : "/tmp") + "/tv-match-XXXXXX";
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    const std::string strDir = strTemplate;
    Strings raw;
    for (const std::string& s : kTrickyNames) {
        ASSERT_EQ(::mkdir((strDir + "/" + s).c_str(), 0700), 0) << s;
        raw.push_back(Entry(strDir + "/" + s));
    }
    raw.push_back(Entry(strDir + "/Alpha\0TAIL"s));
    raw.push_back(WideEntry(Utf16(strDir + "/\xc3\x9cn\xc3\xaf" "code")));
    const std::string strStore = Store(raw);

    for (const std::string& strTerm : kTrickyTerms) {
        SCOPED_TRACE(::testing::PrintToString(strTerm));
        g_folderIndex.RemoveAll();
        CMemFile file(strStore.data(), strStore.size());
        CArchive ar(&file, CArchive::load);
        g_folderIndex.Serialize(ar);
        Strings found;
        const CFindStats stats = FindFolders(CString(strTerm), [&](const CString& s) {
            found.push_back(s.Str());
            return true;
        });
        ASSERT_EQ(stats.nRemoved, 0);
        EXPECT_EQ(Match(strStore, strTerm).entries, found);
    }
    g_folderIndex.RemoveAll();
    ::nftw(strDir.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
           FTW_DEPTH | FTW_PHYS);
}

TEST(StoreMatchTest, RandomEntriesAndTerms)
{
    std::mt19937 rng(11);
    const Strings pieces = {"a", "A", "k", "K", "\xe2\x84\xaa", "i", "I", "\xc4\xb0", "\xc3\xa4", "\xc3\x84", "\xc3\x9f",
                            "\xe1\xba\x9e", "\xcf\x83", "\xce\xa3", "\xc3", "\xff", "/", " ", "\0"s, "\xe2\x84", "b",
                            "\xce\xa9", "\xcf\x89", "\xe2\x84\xa6", "\xd0\x96", "\xd0\xb6"};
    auto text = [&](std::size_t nMax) {
        std::string s;
        for (std::size_t n = rng() % (nMax + 1); n > 0; --n) s += pieces[rng() % pieces.size()];
        return s;
    };
    for (int nRound = 0; nRound < 400; ++nRound) {
        Strings raw;
        for (int i = 0, n = static_cast<int>(rng() % 30); i < n; ++i) {
            const std::string s = text(12);
            raw.push_back(rng() % 8 == 0 ? WideEntry(Utf16(s)) : Entry(s));
        }
        const std::string strStore = Store(raw);
        for (int t = 0; t < 8; ++t) ExpectSameAnswer(strStore, text(3));
    }
}

// Pieces of the store are read one after the other; entries straddle their ends, and one entry
// is longer than a piece.
TEST(StoreMatchTest, LargeStoresAcrossPieces)
{
    std::mt19937 rng(5);
    Strings texts;
    for (int i = 0; i < 70000; ++i) {
        std::string s = "/home/user/";
        for (std::size_t n = rng() % 120; n > 0; --n) s += static_cast<char>('a' + rng() % 26);
        if (i % 9973 == 0) s += "/Needle-\xc3\x84";
        texts.push_back(s);
    }
    texts.insert(texts.begin() + 30000, "/huge/" + std::string(600000, 'h') + "NEEDLE-\xc3\xa4");
    texts.push_back("/last/needle-\xc3\x84");
    const std::string strStore = StoreOf(texts);
    for (const char* psz : {"needle-\xc3\xa4", "NEEDLE", "zzqq", "hhhhneedle", "/last/"}) {
        SCOPED_TRACE(psz);
        const CMatched matched = Match(strStore, psz);
        ASSERT_FALSE(matched.error);
        EXPECT_EQ(matched.entries, Expected(texts, psz));
        EXPECT_EQ(matched.nEntries, texts.size());
    }
}

// ---- Damaged stores

TEST(StoreMatchTest, RejectsExactlyTheStoresLoadingRejects)
{
    const std::string strStore = Store({Entry("/a/Alpha"), LongEntry("/b/ALPHA", false), WideEntry(u"/c/alpha", true),
                                        Entry(std::string(300, 'p')), LongEntry("/d/alpha", true), Entry("")});
    for (std::size_t n = 0; n <= strStore.size(); ++n) {
        const std::string strCut = strStore.substr(0, n);
        const CLoaded loaded = Load(strCut);
        // However early the term matches, and whether or not more matches are wanted.
        for (std::size_t nWanted : {std::size_t{1}, SIZE_MAX}) {
            const CMatched matched = Match(strCut, "alpha", nWanted);
            ASSERT_EQ(matched.error, loaded.error) << "cut at " << n;
        }
    }
    EXPECT_EQ(*Load(strStore.substr(0, 5)).error, "An attempt was made to access /state/folders.dat past its end.");
    // A count larger than the entries present, and a marker after a marker.
    for (const std::string& strBad : {Count(3) + Entry("x"), Count(1) + "\xff\xfe\xff\xff\xfe\xff" + std::string(8, 'x')}) {
        const CLoaded loaded = Load(strBad);
        ASSERT_TRUE(loaded.error);
        EXPECT_EQ(Match(strBad, "x").error, loaded.error);
    }
}

TEST(StoreMatchTest, StopsHandingOverWhenAskedButReadsToTheEnd)
{
    const std::string strStore = StoreOf({"/one/alpha", "/two/alpha", "/three/alpha"});
    EXPECT_EQ(Match(strStore, "alpha", 2).entries, (Strings{"/one/alpha", "/two/alpha"}));
    const CMatched cut = Match(strStore.substr(0, strStore.size() - 2), "alpha", 1);
    EXPECT_TRUE(cut.error);
    EXPECT_EQ(cut.entries, Strings{"/one/alpha"});
}

// ---- The store's filter: answers through it are the whole store's answers

// A store file in a temporary folder, removed with the folder.
class StoreFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* pszBase = std::getenv("TMPDIR");
        std::string strTemplate = std::string(pszBase && *pszBase ? pszBase : "/tmp") + "/tv-filter-XXXXXX";
        ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
        m_strDir = strTemplate;
        m_strStore = m_strDir + "/folders.dat";
    }
    void TearDown() override
    {
        ::chmod(m_strDir.c_str(), 0700);
        ::nftw(m_strDir.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 8,
               FTW_DEPTH | FTW_PHYS);
    }

    // Replaces the store file, as a writer does: a new file renamed over the old one.
    void WriteStore(const std::string& strBytes)
    {
        const std::string strTemp = m_strStore + ".new";
        FILE* f = std::fopen(strTemp.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(strBytes.data(), 1, strBytes.size(), f), strBytes.size());
        ASSERT_EQ(std::fclose(f), 0);
        ASSERT_EQ(::rename(strTemp.c_str(), m_strStore.c_str()), 0);
        m_strBytes = strBytes;
    }

    CStoreIdentity Identity() const
    {
        CStoreIdentity identity;
        EXPECT_TRUE(GetStoreIdentity(CString(m_strStore), identity));
        return identity;
    }

    bool HasFilter() const
    {
        CStoreFilter filter;
        return filter.Open(CString(m_strStore), Identity());
    }

    CMatched MatchFile(const std::string& strTerm, std::size_t nWanted = SIZE_MAX) const
    {
        CMatched matched;
        try {
            matched.nEntries = MatchStoreFile(m_strStore.c_str(), CString(strTerm), [&](const CString& s) {
                matched.entries.push_back(s.Str());
                return matched.entries.size() < nWanted;
            }).nEntries;
        } catch (const CException& e) {
            matched.error = ErrorText(e);
        }
        return matched;
    }

    // Every tricky term, one match and all of them, as the whole store answers.
    void ExpectWholeStoreAnswers()
    {
        CMemFile file(m_strBytes.data(), m_strBytes.size());
        for (const std::string& strTerm : kTrickyTerms)
            for (const std::size_t nWanted : {std::size_t{1}, SIZE_MAX}) {
                CMatched whole = Match(m_strBytes, strTerm, nWanted);
                CMatched through = MatchFile(strTerm, nWanted);
                ASSERT_FALSE(whole.error) << *whole.error;
                ASSERT_FALSE(through.error) << *through.error;
                EXPECT_EQ(through.entries, whole.entries) << ::testing::PrintToString(strTerm) << " " << nWanted;
                EXPECT_EQ(through.nEntries, whole.nEntries);
            }
    }

    // Tricky entries in every form (wide ones, longer prefixes, texts cut at a NUL byte) spread
    // over many blocks, most of which hold none of them.
    static std::string ManyBlocks(std::size_t nEntries)
    {
        Strings raw;
        for (std::size_t i = 0; i < nEntries; ++i) {
            const std::string strPlain = PlainName(i);
            if (i % 1500 != 7) {
                raw.push_back(Entry(strPlain));
                continue;
            }
            const std::string& strName = kTrickyNames[(i / 1500) % kTrickyNames.size()];
            switch ((i / 1500) % 4) {
            case 0: raw.push_back(Entry("/t/" + strName)); break;
            case 1: raw.push_back(WideEntry(Utf16("/w/" + strName))); break;
            case 2: raw.push_back(LongEntry("/l/" + strName, true)); break;
            default: raw.push_back(Entry("/z/" + strName + "\0hidden-alpha-q"s)); break;
            }
        }
        return Store(raw);
    }

    static std::string PlainName(std::size_t i) { return "/data/set" + std::to_string(i % 97) + "/item" + std::to_string(i); }

    std::string m_strDir, m_strStore, m_strBytes;
};

TEST_F(StoreFilterTest, AnswersThroughTheFilterAreTheWholeStoresAnswers)
{
    WriteStore(ManyBlocks(60000));
    ASSERT_TRUE(CStoreFilter::Build(CString(m_strStore), Identity(), m_strBytes));
    CStoreFilter filter;
    ASSERT_TRUE(filter.Open(CString(m_strStore), Identity()));
    ASSERT_GT(filter.GetBlocks().size(), 10u);
    // The filter does leave blocks out, and keeps the one with the match.
    EXPECT_EQ(filter.GetCandidates("zzq").size(), 0u);
    EXPECT_LT(filter.GetCandidates("istanbul").size(), filter.GetBlocks().size());
    EXPECT_EQ(filter.GetCandidates("").size(), filter.GetBlocks().size());
    ExpectWholeStoreAnswers();
}

TEST_F(StoreFilterTest, ALargeStoreGetsItsFilterWhichFollowsTheStoresReplacement)
{
    WriteStore(ManyBlocks(60000));
    ASSERT_GT(m_strBytes.size(), std::size_t{1} << 20);
    EXPECT_FALSE(HasFilter());
    EXPECT_EQ(MatchFile("item59999").entries, Strings{PlainName(59999)});
    EXPECT_TRUE(HasFilter());
    ExpectWholeStoreAnswers();

    // Another store in its place: the old filter describes it not, and a new one is made.
    std::string strOther = ManyBlocks(61000);
    WriteStore(strOther);
    EXPECT_FALSE(HasFilter());
    EXPECT_EQ(MatchFile("item60999").entries, Strings{PlainName(60999)});
    EXPECT_TRUE(HasFilter());
    ExpectWholeStoreAnswers();
}

TEST_F(StoreFilterTest, ASmallStoreGetsNone)
{
    WriteStore(ManyBlocks(100));
    EXPECT_EQ(MatchFile("item9").entries, (Strings{PlainName(9), PlainName(90), PlainName(91), PlainName(92),
                                                   PlainName(93), PlainName(94), PlainName(95), PlainName(96),
                                                   PlainName(97), PlainName(98), PlainName(99)}));
    EXPECT_EQ(::access(CStoreFilter::PathFor(CString(m_strStore)).c_str(), F_OK), -1);
}

TEST_F(StoreFilterTest, ADamagedStoreGetsNoFilterAndIsReportedAsBefore)
{
    const std::string strWhole = ManyBlocks(60000);
    WriteStore(strWhole.substr(0, strWhole.size() - 3));
    for (const std::size_t nWanted : {std::size_t{1}, SIZE_MAX}) {
        const CMatched matched = MatchFile("item1", nWanted);
        ASSERT_TRUE(matched.error);
        EXPECT_EQ(*matched.error, "An attempt was made to access " + m_strStore + " past its end.");
        EXPECT_EQ(matched.entries, Match(m_strBytes, "item1", nWanted).entries);
    }
    EXPECT_EQ(::access(CStoreFilter::PathFor(CString(m_strStore)).c_str(), F_OK), -1);
}

TEST_F(StoreFilterTest, AFilterThatDoesNotDescribeTheStoreIsNotUsed)
{
    WriteStore(ManyBlocks(60000));
    ASSERT_TRUE(CStoreFilter::Build(CString(m_strStore), Identity(), m_strBytes));
    const std::string strFilter = CStoreFilter::PathFor(CString(m_strStore));
    const std::string strGood = ReadWhole(strFilter);
    struct CCase {
        const char* pszName;
        std::string bytes;
    };
    std::string strFlipped = strGood;
    strFlipped[sizeof(std::uint64_t) * 2 + 3] ^= 1;  // inside the store's identity
    std::string strTable = strGood;
    strTable[200] ^= 0x40;  // inside the block table
    const std::vector<CCase> cases = {
        {"empty", ""},
        {"cut", strGood.substr(0, strGood.size() - 1)},
        {"longer", strGood + "x"},
        {"another identity", strFlipped},
        {"a block table that does not match its checksum", strTable},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        FILE* f = std::fopen(strFilter.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        std::fclose(f);
        EXPECT_FALSE(HasFilter());
        EXPECT_EQ(MatchFile("item59999").entries, Strings{PlainName(59999)});
        // Remade from the store.
        EXPECT_TRUE(HasFilter());
    }
    // A store that was written to in place since is no longer the one described.
    ASSERT_TRUE(CStoreFilter::Build(CString(m_strStore), Identity(), m_strBytes));
    const CStoreIdentity before = Identity();
    FILE* f = std::fopen(m_strStore.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, -1, SEEK_END);
    std::fputc(m_strBytes.back(), f);
    std::fclose(f);
    EXPECT_FALSE(Identity() == before);
    EXPECT_FALSE(HasFilter());
}

}  // namespace
