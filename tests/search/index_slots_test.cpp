// The slots of a list must give, for every key, exactly the entries whose lowered form
// contains it, in list order: across the pieces it is built in, after removals it applies in
// place, and after changes to the list it has to notice.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "index/folder_list.h"
#include "search/index_slots.h"
#include "search_test_support.h"

namespace {

using search_test::Fill;

// The lowering rule written out plainly, one code point at a time, to check the fast one against:
// the Unicode simple lower-case mapping of valid UTF-8, every other byte kept.
std::string PlainLower(std::string_view text)
{
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    std::string out;
    for (int32_t i = 0; i < n;) {
        const int32_t start = i;
        UChar32 cp;
        U8_NEXT(p, i, n, cp);
        if (cp < 0) {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
            continue;
        }
        uint8_t buf[U8_MAX_LENGTH];
        int32_t len = 0;
        UBool err = false;
        U8_APPEND(buf, len, U8_MAX_LENGTH, u_tolower(cp), err);
        (void)err;  // the buffer always holds one code point
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
    }
    return out;
}

// What the slots must answer: the entries containing the (already lowered) key, lowering each.
std::vector<std::string> Reference(const CFolderList& list, const std::string& key)
{
    std::vector<std::string> out;
    for (const std::string_view s : list)
        if (PlainLower(s).find(key) != std::string::npos) out.emplace_back(s);
    return out;
}

std::vector<std::string> Matches(CIndexSlots& slots, const CFolderList& list, const std::string& key)
{
    slots.Sync(list);
    std::vector<std::string> out;
    for (std::size_t s = slots.FindFrom(key, 0); s != CIndexSlots::npos; s = slots.FindFrom(key, s + 1))
        out.emplace_back(list.At(slots.GetEntry(s)));
    return out;
}

// Entries made of pieces that lower in interesting ways: mixed case, ASCII runs shorter and
// longer than a machine word, characters whose lowered form has another byte length (U+1E9E,
// U+0130, U+023A), Greek and Cyrillic, invalid UTF-8, a NUL byte (a damaged store can hold one),
// empty entries.
std::vector<std::string> RandomEntries(std::mt19937& rng, std::size_t n)
{
    static const std::vector<std::string> pieces = {"Docs",
                                                    "SRC",
                                                    "src",
                                                    "été",
                                                    "ÉTÉ",
                                                    "Straße",
                                                    "STRAẞE",
                                                    "İstanbul",
                                                    "ΣΊΣΥΦΟΣ",
                                                    "дом",
                                                    "ДОМ",
                                                    "\xFF\xFE",
                                                    "\xC3",
                                                    std::string("a\0b", 3),
                                                    "",
                                                    "x",
                                                    "ab",
                                                    "bc",
                                                    "Read Me",
                                                    "-",
                                                    "café",
                                                    "Ⱥ",
                                                    "Program Files (x86)",
                                                    "NODE_MODULES@Scope",
                                                    "ZYXWVUTSRQPONMLKJIHGFEDCBA[`@{",
                                                    "\x7F~Zz"};
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), depth(0, 5);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) {
        std::string e;
        for (std::size_t d = depth(rng); d > 0; --d) e += (d % 2 ? "/" : "") + pieces[pick(rng)];
        out.push_back(e);
    }
    return out;
}

std::vector<std::string> RandomKeys(std::mt19937& rng, const std::vector<std::string>& entries, int n)
{
    std::vector<std::string> keys = {"", "/", "zzzq", "ss", "ß", "ς", "σ", "i\xCC\x87", "é", "\xFF", "ab"};
    std::uniform_int_distribution<std::size_t> pickEntry(0, entries.size() - 1);
    while (static_cast<int>(keys.size()) < n) {
        const std::string lowered = PlainLower(entries[pickEntry(rng)]);
        if (lowered.empty()) continue;
        const std::size_t from = std::uniform_int_distribution<std::size_t>(0, lowered.size() - 1)(rng);
        const std::size_t len = std::uniform_int_distribution<std::size_t>(1, 8)(rng);
        std::string key = lowered.substr(from, len);
        if (key.find('\0') == std::string::npos) keys.push_back(key);
    }
    return keys;
}

TEST(IndexSlots, AgreesWithLoweringEveryEntryAcrossPieces)
{
    std::mt19937 rng(7);
    CFolderList list;
    const auto entries = RandomEntries(rng, 10000);  // several pieces of the lazy build
    Fill(list, entries);
    CIndexSlots slots;
    for (const std::string& key : RandomKeys(rng, entries, 40))
        ASSERT_EQ(Matches(slots, list, key), Reference(list, key)) << key;
    EXPECT_TRUE(slots.IsComplete());
}

TEST(IndexSlots, NoMatchRunsFromOneEntryIntoTheNext)
{
    CFolderList list;
    Fill(list, {"/a/ab", "cd/x", "", "ef", "/z/ab"});
    CIndexSlots slots;
    EXPECT_EQ(Matches(slots, list, "bc"), std::vector<std::string>{});
    EXPECT_EQ(Matches(slots, list, "abcd"), std::vector<std::string>{});
    EXPECT_EQ(Matches(slots, list, "xef"), std::vector<std::string>{});
    EXPECT_EQ(Matches(slots, list, "ab"), (std::vector<std::string>{"/a/ab", "/z/ab"}));
    EXPECT_EQ(Matches(slots, list, ""), (std::vector<std::string>{"/a/ab", "cd/x", "", "ef", "/z/ab"}));
}

TEST(IndexSlots, BuildsOnlyAsFarAsTheSearchNeeds)
{
    CFolderList list;
    std::vector<std::string> entries(50000, "/data/Folder");
    entries[3] = "/data/Early";
    Fill(list, entries);
    CIndexSlots slots;
    slots.Sync(list);
    EXPECT_EQ(slots.FindFrom("early", 0), 3u);
    EXPECT_LT(slots.GetBuiltCount(), entries.size());
    EXPECT_EQ(slots.FindFrom("nothing", 0), CIndexSlots::npos);
    EXPECT_EQ(slots.GetBuiltCount(), entries.size());
}

// Removals applied in place keep the copy (it is not rebuilt) and keep it right.
// Long enough that the first search has the rest of the list searched in parts on helper
// threads, and that later searches share the list out too: the answers stay those of lowering
// every entry, whichever part holds the first match.
class IndexSlotsLong : public testing::TestWithParam<bool> {};

// The parameter: the list is a fresh one (as a load into an empty index leaves it) or one whose
// first entry numbers are all removed ones, not compacted yet (as after a prune and a load).
TEST_P(IndexSlotsLong, ALongIndexSearchedInPartsOnHelperThreadsGivesTheSameAnswers)
{
    const bool bFreshNodes = GetParam();
    std::mt19937 rng(23);
    auto entries = RandomEntries(rng, 120000);
    // Rare keys at chosen places: early, around the middle where the two walks meet, in
    // neighbouring parts, at the very end; "qq" once in every one of them.
    const std::size_t places[] = {5, 30000, 59999, 60000, 60001, 76000, 76001, 100000, 119999};
    for (std::size_t i = 0; i < std::size(places); ++i)
        entries[places[i]] = "/rare/Mark" + std::to_string(i) + (i % 2 ? "-QQ" : "-qq");
    CFolderList list;
    if (!bFreshNodes) {
        for (std::size_t i = 0; i < entries.size(); ++i) list.Append("");
        for (std::size_t i = 0; i < entries.size(); ++i) list.Remove(i);
    }
    const std::size_t nBase = list.GetEnd();
    for (const std::string& s : entries) list.Append(s);
    ASSERT_EQ(nBase, bFreshNodes ? 0 : entries.size());

    // Each first search after a change, for a term whose first match lies in another part.
    for (std::size_t i = 0; i < std::size(places); ++i) {
        CIndexSlots fresh;
        fresh.Sync(list);
        EXPECT_EQ(fresh.FindFrom("mark" + std::to_string(i) + "-qq", 0), nBase + places[i]) << i;
    }
    {
        CIndexSlots fresh;
        fresh.Sync(list);
        EXPECT_EQ(fresh.FindFrom("zzzq", 0), CIndexSlots::npos);
        EXPECT_TRUE(fresh.IsComplete());
    }
    CIndexSlots slots;
    EXPECT_EQ(Matches(slots, list, "-qq"), Reference(list, "-qq"));
    for (const std::string& key : RandomKeys(rng, entries, 8))
        ASSERT_EQ(Matches(slots, list, key), Reference(list, key)) << key;

    // Removals as the search makes them, then the same answers without the removed entries.
    for (std::size_t s = slots.FindFrom("-qq", 0); s != CIndexSlots::npos; s = slots.FindFrom("-qq", s + 1)) {
        if (s % 2 == 0) continue;
        list.Remove(slots.GetEntry(s));
        slots.OnRemoved(s);
    }
    EXPECT_EQ(Matches(slots, list, "-qq"), Reference(list, "-qq"));
    EXPECT_EQ(Matches(slots, list, ""), Reference(list, ""));
}

INSTANTIATE_TEST_SUITE_P(FreshOrAfterRemovals, IndexSlotsLong, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Fresh" : "AfterRemovals";
                         });

TEST(IndexSlots, FollowsItsOwnRemovalsWithoutRebuilding)
{
    std::mt19937 rng(11);
    CFolderList list;
    const auto entries = RandomEntries(rng, 9000);
    Fill(list, entries);
    CIndexSlots slots;
    slots.Sync(list);
    ASSERT_EQ(slots.FindFrom("\x01", 0), CIndexSlots::npos);  // every slot noted
    ASSERT_TRUE(slots.IsComplete());

    // Remove every other entry that contains "src", as the search does with vanished ones.
    bool bRemove = false;
    for (std::size_t s = slots.FindFrom("src", 0); s != CIndexSlots::npos; s = slots.FindFrom("src", s + 1)) {
        if ((bRemove = !bRemove)) {
            list.Remove(slots.GetEntry(s));
            slots.OnRemoved(s);
        }
    }
    slots.Sync(list);
    EXPECT_EQ(slots.GetBuiltCount(), entries.size()) << "the copy was dropped";
    for (const std::string& key : RandomKeys(rng, entries, 30))
        ASSERT_EQ(Matches(slots, list, key), Reference(list, key)) << key;
    EXPECT_EQ(slots.GetBuiltCount(), entries.size()) << "the copy was dropped";
}

// A removal in a piece not yet searched, and the empty key skipping removed slots.
TEST(IndexSlots, RemovalsBeforeTheBuildIsComplete)
{
    CFolderList list;
    std::vector<std::string> entries(20000, "/p/q");
    entries[1] = "/p/Hit";
    entries[2] = "/p/hit2";
    entries[19990] = "/p/HIT3";
    Fill(list, entries);
    CIndexSlots slots;
    slots.Sync(list);
    const std::size_t s = slots.FindFrom("hit", 0);
    ASSERT_EQ(s, 1u);
    list.Remove(slots.GetEntry(s));
    slots.OnRemoved(s);
    ASSERT_EQ(slots.FindFrom("hit", 0), 2u);
    ASSERT_EQ(slots.FindFrom("hit", 3), 19990u);
    EXPECT_EQ(Matches(slots, list, "hit"), (std::vector<std::string>{"/p/hit2", "/p/HIT3"}));
    EXPECT_EQ(slots.FindFrom("", 1), 2u);
    EXPECT_EQ(slots.FindFrom("", 0), 0u);
}

TEST(IndexSlots, NoticesChangesToTheList)
{
    CFolderList list;
    Fill(list, {"/one/Alpha", "/two/beta"});
    CIndexSlots slots;
    EXPECT_EQ(Matches(slots, list, "alpha"), (std::vector<std::string>{"/one/Alpha"}));

    list.Append("/three/ALPHA");
    EXPECT_EQ(Matches(slots, list, "alpha"), (std::vector<std::string>{"/one/Alpha", "/three/ALPHA"}));

    list.Remove(list.NextLive(0));  // "/one/Alpha", removed by someone else than the search
    EXPECT_EQ(Matches(slots, list, "alpha"), (std::vector<std::string>{"/three/ALPHA"}));

    list.Append("/four/alphabet");  // behind a removed entry not compacted yet
    ASSERT_EQ(list.GetRemovedCount(), 1u);
    EXPECT_EQ(Matches(slots, list, "alpha"), (std::vector<std::string>{"/three/ALPHA", "/four/alphabet"}));

    list.RemoveAll();
    EXPECT_EQ(Matches(slots, list, "alpha"), std::vector<std::string>{});
    EXPECT_EQ(Matches(slots, list, ""), std::vector<std::string>{});

    Fill(list, {"/new/Alpha"});
    EXPECT_EQ(Matches(slots, list, "alpha"), (std::vector<std::string>{"/new/Alpha"}));

    // Another list altogether.
    CFolderList other;
    Fill(other, {"/other/alpha"});
    EXPECT_EQ(Matches(slots, other, "alpha"), (std::vector<std::string>{"/other/alpha"}));
}

}  // namespace
