// The store matcher gives the search's answer: the entries loading would append, matched by the
// search's lowering, in order; and it rejects exactly the stores that loading rejects.
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include "../common/mem_file.h"
#include "../common/temp_dir.h"
#include "index/archive.h"
#include "index/folder_index.h"
#include "index/folder_list.h"
#include "index/term_index.h"
#include "kit/exceptions.h"
#include "kit/file.h"
#include "kit/fs.h"
#include "kit/lower.h"
#include "kit/parallel.h"
#include "search/fold_find.h"
#include "search/lower_spellings.h"
#include "search/search.h"
#include "search/store_match.h"

namespace {

using Strings = std::vector<std::string>;
using namespace std::string_literals;

// ---- Store bytes by hand

std::string Le16(std::uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string Le32(std::uint32_t v)
{
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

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
    if (bLongCount)
        out += "\xff"s + Le16(static_cast<std::uint32_t>(s.size()));
    else
        out += static_cast<char>(s.size());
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

std::string ErrorText(const CError& e)
{
    return e.what();
}

CLoaded Load(const std::string& strBytes)
{
    CLoaded loaded;
    CMemFile file(strBytes.data(), strBytes.size());
    file.SetFilePath("/state/folders.dat");
    CFolderList list;
    try {
        CStoreReader ar(file);
        Serialize(list, ar);
    } catch (const CError& e) {
        loaded.error = ErrorText(e);
    }
    for (const std::string_view entry : list) loaded.entries.emplace_back(entry);
    return loaded;
}

struct CMatched {
    Strings entries;
    std::optional<std::string> error;
    std::uint64_t nEntries = 0;
};

// What a matcher, match(onMatch), hands over while at most nWanted matches are wanted: the matches,
// the store's entry count, or the text of the error it raised.
template <class MatchFn>
CMatched Collect(std::size_t nWanted, MatchFn match)
{
    CMatched matched;
    try {
        matched.nEntries = match([&](std::string_view s) {
                               matched.entries.emplace_back(s);
                               return matched.entries.size() < nWanted;
                           }).nEntries;
    } catch (const CError& e) {
        matched.error = ErrorText(e);
    }
    return matched;
}

CMatched Match(const std::string& strBytes, const std::string& strTerm, std::size_t nWanted = SIZE_MAX)
{
    CMemFile file(strBytes.data(), strBytes.size());
    file.SetFilePath("/state/folders.dat");
    return Collect(nWanted, [&](const StoreMatchFn& onMatch) { return MatchStore(file, strTerm, onMatch); });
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
    "Alpha",
    "ALPHA",
    "alpha-beta",
    "\xc3\x9cn\xc3\xaf"
    "code",
    "\xc3\xbcn\xc3\xaf"
    "code",  // Ünïcode, ünïcode
    "\xe2\x84\xaa"
    "elvin",
    "Kelvin",  // the Kelvin sign lowers to k
    "\xc4\xb0stanbul",
    "istanbul",  // U+0130 lowers to i
    "Stra\xc3\x9f"
    "e",
    "STRASSE",
    "\xe1\xba\x9e",  // ß, and capital ẞ lowering to it
    "\xce\xa3\xce\x8a\xce\xa3\xce\xa5\xce\xa6\xce\x9f\xce\xa3",
    "\xcf\x82",  // ΣΊΣΥΦΟΣ, final ς
    "\xc3"
    "A",
    "\xff\xfe",
    "\xed\xa0\x80"
    "X",
    "\xc0\xaf"
    "B",
    "\xe2\x84",  // not UTF-8
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
    "\xd0\x94\xd0\xbe\xd0\xba\xd1\x83\xd0\xbc\xd0\xb5\xd0\xbd\xd1\x82\xd1\x8b",
    "a-b_c.d e",
    std::string(240, 'x') + "TAIL",
};

const Strings kTrickyTerms = {
    "",
    "alpha",
    "ALPHA",
    "lpha-B",
    "\xc3\xbcn\xc3\xaf",
    "\xc3\x9cN\xc3\x8f",
    "k",
    "K",
    "kelvin",
    "KELVIN",
    "\xe2\x84\xaa",
    "\xe2\x84\xaa"
    "ELVIN",
    "i",
    "istanbul",
    "\xc4\xb0STANBUL",
    "\xc4\xb0",
    "stra\xc3\x9f"
    "e",
    "strasse",
    "\xe1\xba\x9e",
    "\xc3\x9f",
    "\xcf\x83",
    "\xce\xa3",
    "\xcf\x82",
    "\xce\xa3\xce\x8a",
    "\xc3"
    "a",
    "\xc3",
    "\xff",
    "\xff\xfe",
    "\xed\xa0\x80",
    "\xe2\x84",
    "\xe6\x97\xa5\xe6\x9c\xac",
    "\xd0\xb4\xd0\xbe\xd0\xba",
    "\xd0\x94\xd0\x9e\xd0\x9a",
    "/",
    "a-b_c.d e",
    "xxxxtail",
    "zzq",
    "al\0pha"s,
    "x/alpha",
    std::string(300, 'x'),
    "\xce\xaf\xcf\x83",
    "\xcf\x89",
    "\xd1\x8b",
    "\xef\xbf\xbd",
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
        const std::string strLower =
            ToLower(std::string_view(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n)));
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
    const std::string kAlphabet = "aAbBkKiI/-_ .\xc4\xb0\xe2\x84\xaa\x00\xff\xfe"s;
    for (int nRound = 0; nRound < 3000; ++nRound) {
        std::string strText;
        const std::size_t nLength = rng() % 200;
        for (std::size_t i = 0; i < nLength; ++i) strText += kAlphabet[rng() % kAlphabet.size()];
        std::string strNeedle;
        const std::size_t nNeedle = 1 + rng() % 4;
        for (std::size_t i = 0; i < nNeedle; ++i) strNeedle += "abki/-. "[rng() % 8];
        CFoldNeedle needle = MakeFoldNeedle(strNeedle);
        needle.bSpecialWide = nRound % 2 == 1;  // a wide entry's marker FF FE FF reported too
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
    raw.push_back(
        WideEntry(u"/data/Bad\xD800"
                  u"Half"));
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
    const test_trees::CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string& strDir = dir.Path();
    Strings raw;
    for (const std::string& s : kTrickyNames) {
        ASSERT_EQ(::mkdir((strDir + "/" + s).c_str(), 0700), 0) << s;
        raw.push_back(Entry(strDir + "/" + s));
    }
    raw.push_back(Entry(strDir + "/Alpha\0TAIL"s));
    raw.push_back(WideEntry(Utf16(strDir + "/\xc3\x9cn\xc3\xaf"
                                           "code")));
    const std::string strStore = Store(raw);

    for (const std::string& strTerm : kTrickyTerms) {
        SCOPED_TRACE(::testing::PrintToString(strTerm));
        g_folderIndex.RemoveAll();
        CMemFile file(strStore.data(), strStore.size());
        CStoreReader ar(file);
        Serialize(g_folderIndex, ar);
        Strings found;
        const CFindStats stats = FindFolders(strTerm, [&](std::string_view s) {
            found.emplace_back(s);
            return true;
        });
        ASSERT_EQ(stats.nRemoved, 0);
        EXPECT_EQ(Match(strStore, strTerm).entries, found);
    }
    g_folderIndex.RemoveAll();
}

TEST(StoreMatchTest, RandomEntriesAndTerms)
{
    std::mt19937 rng(11);
    const Strings pieces = {"a",
                            "A",
                            "k",
                            "K",
                            "\xe2\x84\xaa",
                            "i",
                            "I",
                            "\xc4\xb0",
                            "\xc3\xa4",
                            "\xc3\x84",
                            "\xc3\x9f",
                            "\xe1\xba\x9e",
                            "\xcf\x83",
                            "\xce\xa3",
                            "\xc3",
                            "\xff",
                            "/",
                            " ",
                            "\0"s,
                            "\xe2\x84",
                            "b",
                            "\xce\xa9",
                            "\xcf\x89",
                            "\xe2\x84\xa6",
                            "\xd0\x96",
                            "\xd0\xb6"};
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

TEST(StoreMatchTest, RejectsExactlyTheStoresLoadingRejectsWhereItReads)
{
    const std::string strStore = Store({Entry("/a/Alpha"), LongEntry("/b/ALPHA", false), WideEntry(u"/c/alpha", true),
                                        Entry(std::string(300, 'p')), LongEntry("/d/alpha", true), Entry("")});
    for (std::size_t n = 0; n <= strStore.size(); ++n) {
        const std::string strCut = strStore.substr(0, n);
        const CLoaded loaded = Load(strCut);
        // Every match wanted: the whole store is read, and rejected as loading rejects it.
        const CMatched all = Match(strCut, "alpha");
        ASSERT_EQ(all.error, loaded.error) << "cut at " << n;
        ASSERT_EQ(all.entries, Expected(loaded.entries, "alpha")) << "cut at " << n;
        // One match wanted: the damage counts only when it comes before the first match.
        const CMatched one = Match(strCut, "alpha", 1);
        const Strings expected = Expected(loaded.entries, "alpha");
        ASSERT_EQ(one.error, expected.empty() ? loaded.error : std::nullopt) << "cut at " << n;
        ASSERT_EQ(one.entries, expected.empty() ? Strings{} : Strings{expected.front()}) << "cut at " << n;
    }
    EXPECT_EQ(*Load(strStore.substr(0, 5)).error, "An attempt was made to access /state/folders.dat past its end.");
    // A count larger than the entries present, and a marker after a marker.
    for (const std::string& strBad :
         {Count(3) + Entry("x"), Count(1) + "\xff\xfe\xff\xff\xfe\xff" + std::string(8, 'x')}) {
        const CLoaded loaded = Load(strBad);
        ASSERT_TRUE(loaded.error);
        EXPECT_EQ(Match(strBad, "x").error, loaded.error);
        EXPECT_EQ(Match(strBad, "zzq", 1).error, loaded.error);  // a miss reads it all
    }
}

TEST(StoreMatchTest, StopsReadingWhenNoMoreIsWanted)
{
    const std::string strStore = StoreOf({"/one/alpha", "/two/alpha", "/three/alpha"});
    EXPECT_EQ(Match(strStore, "alpha", 2).entries, (Strings{"/one/alpha", "/two/alpha"}));
    const std::string strCut = strStore.substr(0, strStore.size() - 2);
    const CMatched one = Match(strCut, "alpha", 1);
    EXPECT_FALSE(one.error);
    EXPECT_EQ(one.entries, Strings{"/one/alpha"});
    const CMatched all = Match(strCut, "alpha");
    EXPECT_TRUE(all.error);
    EXPECT_EQ(all.entries, (Strings{"/one/alpha", "/two/alpha"}));

    // A store of some 40 MB whose first match is among its first entries: what is read is a piece
    // or two, not the store.
    struct CCountingFile : CMemFile {
        using CMemFile::CMemFile;
        std::size_t Read(void* pBuf, std::size_t nCount) override
        {
            const UINT n = CMemFile::Read(pBuf, nCount);
            nRead += n;
            return n;
        }
        std::uint64_t nRead = 0;
    };
    Strings texts;
    for (int i = 0; i < 400000; ++i)
        texts.push_back("/data/set" + std::to_string(i % 97) + "/item-" + std::to_string(i) + std::string(60, 'q'));
    texts[1036] = "/data/xy-early";
    const std::string strBig = StoreOf(texts);
    CCountingFile file(strBig.data(), strBig.size());
    Strings found;
    MatchStore(file, "XY", [&](std::string_view s) {
        found.emplace_back(s);
        return false;
    });
    EXPECT_EQ(found, Strings{"/data/xy-early"});
    EXPECT_LE(file.nRead, 2u << 20) << "of " << strBig.size();
}

// ---- The term index: written by the store's writers only, and never another answer

// A state folder of its own, whose store the writers write from g_folderIndex.
class TermIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        const char* pszOld = std::getenv("XDG_STATE_HOME");
        if (pszOld != nullptr) m_strOldState = pszOld;
        ::setenv("XDG_STATE_HOME", m_dir.Path().c_str(), 1);
        m_strStore = GetStorePath();
        m_strIndex = term_index::PathFor(m_strStore);
        g_folderIndex.RemoveAll();
    }
    void TearDown() override
    {
        g_folderIndex.RemoveAll();
        if (m_strOldState)
            ::setenv("XDG_STATE_HOME", m_strOldState->c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
    }

    // Saves the entries as the window's walk does.
    static void Save(const Strings& entries)
    {
        g_folderIndex.RemoveAll();
        for (const std::string& s : entries) g_folderIndex.Append(s);
        SaveFolderIndex();
    }

    // Tricky entries (texts cut at a NUL byte included) spread over many blocks, most of which
    // hold none of them.
    static Strings ManyBlocks(std::size_t nEntries)
    {
        Strings entries;
        for (std::size_t i = 0; i < nEntries; ++i) {
            if (i % 1500 != 7) {
                entries.push_back(PlainName(i));
                continue;
            }
            const std::string& strName = kTrickyNames[(i / 1500) % kTrickyNames.size()];
            entries.push_back((i / 1500) % 3 == 2 ? "/z/" + strName + "\0hidden-alpha-q"s : "/t/" + strName);
        }
        return entries;
    }
    static std::string PlainName(std::size_t i)
    {
        return "/data/set" + std::to_string(i % 97) + "/item" + std::to_string(i);
    }

    bool HasIndex() const { return ::access(m_strIndex.c_str(), F_OK) == 0; }

    CMatched MatchFile(const std::string& strTerm, std::size_t nWanted = SIZE_MAX) const
    {
        return Collect(nWanted,
                       [&](const StoreMatchFn& onMatch) { return MatchStoreFile(m_strStore, strTerm, onMatch); });
    }

    // The answers of the store's bytes alone, for each term, one match and all of them.
    std::vector<CMatched> WholeStoreAnswers(const Strings& terms) const
    {
        const std::string strBytes = ReadWhole(m_strStore);
        std::vector<CMatched> out;
        for (const std::string& strTerm : terms)
            for (const std::size_t nWanted : {std::size_t{1}, SIZE_MAX})
                out.push_back(Match(strBytes, strTerm, nWanted));
        return out;
    }
    std::vector<CMatched> FileAnswers(const Strings& terms) const
    {
        std::vector<CMatched> out;
        for (const std::string& strTerm : terms)
            for (const std::size_t nWanted : {std::size_t{1}, SIZE_MAX}) out.push_back(MatchFile(strTerm, nWanted));
        return out;
    }
    static void ExpectSame(const std::vector<CMatched>& a, const std::vector<CMatched>& b, const std::string& strWhat)
    {
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_FALSE(a[i].error) << *a[i].error;
            ASSERT_FALSE(b[i].error) << strWhat << ": " << *b[i].error;
            ASSERT_EQ(a[i].entries, b[i].entries) << strWhat << ", answer " << i;
            ASSERT_EQ(a[i].nEntries, b[i].nEntries) << strWhat;
        }
    }

    void WriteIndexBytes(const std::string& strBytes) const
    {
        const std::string strTemp = m_strIndex + ".new";
        FILE* f = std::fopen(strTemp.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(strBytes.data(), 1, strBytes.size(), f), strBytes.size());
        ASSERT_EQ(std::fclose(f), 0);
        ASSERT_EQ(::rename(strTemp.c_str(), m_strIndex.c_str()), 0);
    }

    test_trees::CTempDir m_dir;
    std::string m_strStore, m_strIndex;
    std::optional<std::string> m_strOldState;
};

TEST_F(TermIndexTest, AnswersThroughTheIndexAreTheWholeStoresAnswers)
{
    Save(ManyBlocks(60000));
    ASSERT_TRUE(HasIndex());
    CTermIndex index;
    ASSERT_TRUE(index.Open(m_strStore, *GetFileIdentity(m_strStore)));
    ASSERT_GT(index.GetBlockCount(), 100u);
    // The index leaves blocks out, and keeps the ones with the matches.
    EXPECT_EQ(index.GetCandidates("zzq"), std::vector<std::uint32_t>{});
    EXPECT_LE(index.GetCandidates("item59999")->size(), 2u);
    EXPECT_LT(index.GetCandidates("istanbul")->size(), index.GetBlockCount() / 10);
    EXPECT_FALSE(index.GetCandidates("it"));  // too short to tell
    Strings terms = kTrickyTerms;
    terms.insert(terms.end(), {"item59999", "set96/item5", "hidden-alpha", "/data/"});
    ExpectSame(WholeStoreAnswers(terms), FileAnswers(terms), "through the index");
}

// The build holds its notes in passes over ranges of buckets: however many passes it takes (one
// bucket each, a few, one for all), the bytes are those the store's writer wrote, and they give the
// whole store's answers. Blocks of long entries of random bytes hold tens of thousands of grams.
TEST_F(TermIndexTest, TheSameBytesWhateverShareOfTheNotesAPassHolds)
{
    Strings entries = ManyBlocks(60000);
    std::mt19937 random(20);
    for (int i = 0; i < 300; ++i) {
        std::string strEntry = "/r/";
        const std::size_t nLength = i % 100 == 0 ? 10000 : 40 + random() % 400;
        while (strEntry.size() < nLength) strEntry.push_back(static_cast<char>(1 + random() % 255));
        entries.push_back(strEntry);
    }
    Save(entries);
    ASSERT_TRUE(HasIndex());
    const std::string strWritten = ReadWhole(m_strIndex);
    const CFileIdentity identity = *GetFileIdentity(m_strStore.c_str());
    // About one note a byte of the posting lists (the header's field at 72).
    std::uint64_t nNotes = 0;
    std::memcpy(&nNotes, strWritten.data() + 72, sizeof nNotes);
    ASSERT_GT(nNotes, 100000u);
    const std::size_t nFew = static_cast<std::size_t>(nNotes * 8 / 40);  // some 40 passes
    for (const std::size_t nShare : {nFew, nFew * 10, std::size_t{1} << 30})
        EXPECT_TRUE(term_index::Build(g_folderIndex, identity, nShare) == strWritten) << nShare << " bytes a pass";
    // A share smaller than any bucket's notes: one bucket a pass, over a few blocks of tricky
    // entries and a long one.
    CFolderList few;
    for (std::size_t i = 0; i < 3 * term_index::kBlockEntries; ++i)
        few.Append(CString(i == 200 ? entries[entries.size() - 251] : entries[7 + 1500 * (i % 6)]).View());
    CFileIdentity fewIdentity = identity;
    fewIdentity.nSize = 0;
    const std::string strOne = term_index::Build(few, fewIdentity, 1);
    EXPECT_TRUE(strOne.empty());  // the sizes do not add up
    for (const std::string_view entry : few) {
        const std::size_t n = entry.size();
        fewIdentity.nSize += n + (n < 255 ? 1 : n <= 0xFFFD ? 3 : 7);
    }
    fewIdentity.nSize += 2;
    EXPECT_TRUE(term_index::Build(few, fewIdentity, 1) == term_index::Build(few, fewIdentity, std::size_t{1} << 30));

    // The index of the most passes, written as the store's.
    WriteIndexBytes(term_index::Build(g_folderIndex, identity, nFew));
    Strings terms = kTrickyTerms;
    terms.insert(terms.end(), {"item59999", "set96/item5", "hidden-alpha", "/r/"});
    terms.push_back(entries[entries.size() - 300].substr(500, 6));
    ExpectSame(WholeStoreAnswers(terms), FileAnswers(terms), "through an index of many passes");
}

// The build shares its work out to the threads that start: where none more can be had (here:
// no room for their stacks) the calling thread alone makes every block's lists, the same bytes.
TEST_F(TermIndexTest, TheSameBytesWhenNoThreadCanBeStarted)
{
    if (GetSearchThreadCount() < 2) GTEST_SKIP() << "one processor: the build starts no thread anyway";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own mappings do not fit under an address-space limit";
#endif
    CFolderList list;
    std::uint64_t nSize = 2;  // the count, in 16 bits
    for (std::size_t i = 0; i < 200 * term_index::kBlockEntries; ++i) {
        const std::string strEntry = PlainName(i * 7919 % 100003);
        list.Append(strEntry);
        nSize += 1 + strEntry.size();
    }
    const CFileIdentity identity{1, 2, nSize, 3};

    // The child first, before this process has run a thread whose stack could be used again.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A few MiB more address space than now: less than a thread's stack.
        ::close(fds[0]);
        FILE* f = std::fopen("/proc/self/statm", "r");
        unsigned long nPages = 0;
        if (f == nullptr || std::fscanf(f, "%lu", &nPages) != 1) ::_exit(2);
        std::fclose(f);
        const rlim_t nLimit = static_cast<rlim_t>(nPages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (6u << 20);
        const struct rlimit limit {
            nLimit, nLimit
        };
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
        try {
            std::thread([] {}).join();
            ::_exit(6);  // a thread could still start
        } catch (const std::system_error&) {
        }
        std::string strBytes;
        try {
            strBytes = term_index::Build(list, identity);
        } catch (...) {
            ::_exit(4);
        }
        for (std::size_t nDone = 0; nDone < strBytes.size();) {
            const ssize_t n = ::write(fds[1], strBytes.data() + nDone, strBytes.size() - nDone);
            if (n <= 0) ::_exit(5);
            nDone += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string strChild;
    char buf[65536];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) strChild.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int nStatus = 0;
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus)) << nStatus;
    if (WEXITSTATUS(nStatus) == 6) GTEST_SKIP() << "a thread could still be started under the limit";
    ASSERT_EQ(WEXITSTATUS(nStatus), 0);
    const std::string strAll = term_index::Build(list, identity);
    ASSERT_FALSE(strAll.empty());
    EXPECT_TRUE(strChild == strAll) << strChild.size() << " bytes against " << strAll.size();
}

TEST_F(TermIndexTest, OnlyTheStoresWritersWriteItAndAStoreWithoutOneTakesItsOldOneAway)
{
    Save(ManyBlocks(60000));
    ASSERT_TRUE(HasIndex());
    // Readers never write it: without an index they scan, and leave none behind.
    ASSERT_EQ(::unlink(m_strIndex.c_str()), 0);
    EXPECT_EQ(MatchFile("item59999").entries, Strings{PlainName(59999)});
    EXPECT_EQ(MatchFile("").entries.size(), 60000u);
    EXPECT_FALSE(HasIndex());
    // A prune's save renews it.
    EXPECT_TRUE(SaveFolderIndexIfUnchanged());
    EXPECT_TRUE(HasIndex());
    // A store too small for one takes the old one away.
    Save(ManyBlocks(100));
    EXPECT_FALSE(HasIndex());
    EXPECT_EQ(MatchFile("item9").entries.size(), 11u);
}

// A store cut while it is read (to a page's start, inside an entry, to nothing) by the taker of a
// match, through its term index (helper threads at work when the cut comes, or not yet) and
// without one: no fault ends the process, and what is handed over and raised is what a read of
// the cut file gives, after the matches read before the cut; the empty term and a rare one.
// The build passes over the grams an entry shares with the one before it: the grams that cross
// from the shared part into the entry's own, one byte or two of it, are still the entry's. Entries
// that share long prefixes, each term three bytes across the border.
TEST_F(TermIndexTest, GramsAcrossWhatAnEntryShares)
{
    Strings entries;
    Strings terms;
    const std::string kLetters = "abcdefghijklmnoprstuvwxyz";
    for (std::size_t i = 0; i < 30000; ++i) {
        const std::string strShared = "/srv/" + std::string(60, "mn"[i / 1000 % 2]) + "/";
        const std::string strOwn = {kLetters[i % kLetters.size()], kLetters[i / kLetters.size() % kLetters.size()]};
        entries.push_back(strShared + strOwn + "-" + std::to_string(i / 5000));
        if (i % 997 == 0) {
            terms.push_back(strShared.substr(strShared.size() - 2) + strOwn.substr(0, 1));  // two shared bytes, one own
            terms.push_back(strShared.substr(strShared.size() - 1) + strOwn);               // one shared, two own
        }
    }
    Save(entries);
    ASSERT_TRUE(HasIndex());
    ExpectSame(WholeStoreAnswers(terms), FileAnswers(terms), "terms across the shared part");
}

TEST_F(TermIndexTest, AStoreCutWhileReadReadsAsTheCutFile)
{
    Strings texts;
    for (int i = 0; i < 120000; ++i)
        texts.push_back("/srv/vol" + std::to_string(i % 13) + "/folder-" + std::to_string(i) +
                        std::string(i % 40, 'w'));
    texts[5] = "/srv/first-needle";
    texts[60000] = "/srv/middle-needle";
    texts[119999] = "/srv/last-needle";
    Save(texts);
    const std::string strBytes = ReadWhole(m_strStore);
    const std::string strIndexBytes = ReadWhole(m_strIndex);
    ASSERT_GT(strBytes.size(), 4u << 20);
    const std::size_t nPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    struct CCut {
        std::size_t nAt;       // the file's new size
        std::size_t nTakenAt;  // the match whose taker cuts it
    };
    for (const bool bIndex : {true, false})
        for (const std::string& strTerm : {"needle"s, ""s})
            for (const CCut cut : {CCut{nPage * 300, 0}, CCut{strBytes.size() / 2 + 7, 0}, CCut{0, 0},
                                   CCut{strBytes.size() / 4 * 3 + 3, strTerm.empty() ? 40000u : 1u}}) {
                SCOPED_TRACE(::testing::PrintToString(strTerm) + " cut to " + std::to_string(cut.nAt) +
                             (bIndex ? " through the index" : " without one"));
                // The store as written, with or without its index.
                {
                    FILE* f = std::fopen(m_strStore.c_str(), "r+b");
                    ASSERT_NE(f, nullptr);
                    ASSERT_EQ(std::fwrite(strBytes.data(), 1, strBytes.size(), f), strBytes.size());
                    ASSERT_EQ(std::fclose(f), 0);
                }
                if (bIndex) {
                    CFolderList list;
                    for (const std::string& t : texts) list.Append(t);
                    WriteIndexBytes(term_index::Build(list, *GetFileIdentity(m_strStore.c_str())));
                    ASSERT_TRUE(HasIndex());
                } else {
                    ::unlink(m_strIndex.c_str());
                }
                const CLoaded loaded = Load(strBytes.substr(0, cut.nAt));
                const Strings expected = Expected(loaded.entries, strTerm);
                ASSERT_TRUE(loaded.error);
                CMatched matched;
                try {
                    MatchStoreFile(m_strStore, strTerm, [&](std::string_view s) {
                        if (matched.entries.size() == cut.nTakenAt) {
                            EXPECT_EQ(::truncate(m_strStore.c_str(), static_cast<off_t>(cut.nAt)), 0);
                        }
                        matched.entries.emplace_back(s);
                        return true;
                    });
                } catch (const CError& e) {
                    matched.error = ErrorText(e);
                }
                // The matches read before the cut stand (all those of the pieces read by then): a
                // prefix of the whole file's, the cut file's as far as those go. Then the cut file's
                // end, unless every match was read before the cut.
                const Strings whole = Expected(texts, strTerm);
                ASSERT_GE(matched.entries.size(), std::max(expected.size(), cut.nTakenAt + 1));
                ASSERT_LE(matched.entries.size(), whole.size());
                EXPECT_TRUE(std::equal(matched.entries.begin(), matched.entries.end(), whole.begin()));
                std::string strError = *loaded.error;
                strError.replace(strError.find("/state/folders.dat"), 18, m_strStore);
                if (matched.error || matched.entries.size() < whole.size()) {
                    EXPECT_EQ(matched.error, strError);
                }
                if (HasFailure()) return;
            }
}

TEST_F(TermIndexTest, LeftoversOfKilledWritersAreSweptByTheNextSave)
{
    Save(ManyBlocks(60000));
    const std::string strLeft = m_strIndex + ".tmp-a1B2c3";
    WriteIndexBytes("x");
    ASSERT_EQ(::rename(m_strIndex.c_str(), strLeft.c_str()), 0);
    Save(ManyBlocks(60001));
    EXPECT_NE(::access(strLeft.c_str(), F_OK), 0);
    EXPECT_TRUE(HasIndex());
    // Also by a save that makes none.
    WriteIndexBytes("x");
    ASSERT_EQ(::rename(m_strIndex.c_str(), strLeft.c_str()), 0);
    Save(ManyBlocks(10));
    EXPECT_NE(::access(strLeft.c_str(), F_OK), 0);
}

TEST_F(TermIndexTest, WhatIsNoFileAtItsPathIsNotOpenedAndTheAnswerIsTheStores)
{
    Save(ManyBlocks(60000));
    const std::vector<CMatched> whole = WholeStoreAnswers({"item59999", "zzq"});
    const std::string strGood = ReadWhole(m_strIndex);
    ASSERT_EQ(::unlink(m_strIndex.c_str()), 0);
    // A FIFO no writer ever opens: opening it for reading would wait forever.
    ASSERT_EQ(::mkfifo(m_strIndex.c_str(), 0600), 0);
    ExpectSame(whole, FileAnswers({"item59999", "zzq"}), "a FIFO");
    ASSERT_EQ(::unlink(m_strIndex.c_str()), 0);
    // A link to a good index is not followed.
    const std::string strElsewhere = m_dir / "elsewhere";
    {
        FILE* f = std::fopen(strElsewhere.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(strGood.data(), 1, strGood.size(), f);
        std::fclose(f);
    }
    ASSERT_EQ(::symlink(strElsewhere.c_str(), m_strIndex.c_str()), 0);
    CTermIndex index;
    EXPECT_FALSE(index.Open(m_strStore, *GetFileIdentity(m_strStore)));
    ExpectSame(whole, FileAnswers({"item59999", "zzq"}), "a link");
    ASSERT_EQ(::unlink(m_strIndex.c_str()), 0);
    ASSERT_EQ(::mkdir(m_strIndex.c_str(), 0700), 0);
    ExpectSame(whole, FileAnswers({"item59999", "zzq"}), "a folder");
    // A save leaves the folder alone and still saves the store.
    Save(ManyBlocks(60000));
    EXPECT_EQ(MatchFile("item59999").entries, Strings{PlainName(59999)});
}

TEST_F(TermIndexTest, CountsInTheHeaderAreBoundedByTheFilesBeforeAnythingIsMade)
{
    Save(ManyBlocks(60000));
    const std::vector<CMatched> whole = WholeStoreAnswers({"item59999", "zzq", "alpha"});
    const std::string strGood = ReadWhole(m_strIndex);
    // The entry count, block count and gram count (after magic, versions, block size and the
    // store's identity) set to values that wrap a 32-bit row or would ask for gigabytes.
    constexpr std::size_t kCounts = 8 + 4 * 4 + 4 * 8;
    for (const std::size_t nAt : {kCounts, kCounts + 4, kCounts + 8})
        for (const std::uint32_t nValue : {0xFFFFFFF9u, 0xFFFFFFFFu, 0x01000000u, 0u}) {
            std::string strBad = strGood;
            std::memcpy(strBad.data() + nAt, &nValue, 4);
            WriteIndexBytes(strBad);
            ExpectSame(whole, FileAnswers({"item59999", "zzq", "alpha"}), "count at " + std::to_string(nAt));
        }
}

// Every single-bit flip of the header and the tables' edges, a dense sample of the rest, and every
// truncation of a sample of lengths: the answers are those of the store alone.
TEST_F(TermIndexTest, DamageTable)
{
    Strings entries;
    // Over 1 MiB of store in a few hundred blocks of few distinct grams: a small real index.
    for (std::size_t i = 0; i < 10000; ++i)
        entries.push_back("/srv/aaaa/" + std::string(100, "abab"[i % 4]) + "/" + std::to_string(i % 50) +
                          (i == 9990 ? "/needle" : ""));
    Save(entries);
    ASSERT_TRUE(HasIndex());
    const Strings terms = {"needle", "zzz"};
    const std::vector<CMatched> whole = WholeStoreAnswers(terms);
    const std::string strGood = ReadWhole(m_strIndex);
    ExpectSame(whole, FileAnswers(terms), "the index as written");

    auto check = [&](const std::string& strBad, const std::string& strWhat) {
        WriteIndexBytes(strBad);
        ExpectSame(whole, FileAnswers(terms), strWhat);
    };
    // Every case reads the 1 MiB store four times; under the thread sanitizer, whose reads are
    // many times slower and which checks threads rather than answers, the sample is a quarter.
#if defined(__SANITIZE_THREAD__)
    constexpr std::size_t kSparse = 4;
#else
    constexpr std::size_t kSparse = 1;
#endif
    const std::size_t n = strGood.size();
    const std::size_t nEdge = 128 / kSparse;
    for (std::size_t i = 0; i < n; ++i) {
        const bool bEdge = i < nEdge || n - i <= nEdge || i % (509 * kSparse) < 2;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (!bEdge && (i * 8 + bit) % (251 * kSparse) != 0) continue;
            std::string strBad = strGood;
            strBad[i] = static_cast<char>(strBad[i] ^ (1u << bit));
            check(strBad, "bit " + std::to_string(bit) + " of byte " + std::to_string(i));
            if (HasFailure()) return;
        }
    }
    for (std::size_t nLength = 0; nLength < n; nLength += nLength < 256 / kSparse ? 1 : 197 * kSparse) {
        check(strGood.substr(0, nLength), "cut to " + std::to_string(nLength));
        if (HasFailure()) return;
    }
    check(strGood + "x", "one byte more");
    check(std::string(n, '\0'), "zeros");
}

}  // namespace
