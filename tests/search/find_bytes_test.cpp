// The vectorised substring search must answer exactly what std::string_view::find answers,
// whatever the key's length, the text's length and where in the 64-byte blocks the match falls.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "search/find_bytes.h"

namespace {

constexpr auto npos = std::string_view::npos;

TEST(FindBytes, SmallCases)
{
    struct Case {
        std::string text, key;
        std::size_t want;
    };
    const Case cases[] = {
        {"", "", 0},
        {"abc", "", 0},
        {"", "a", npos},
        {"a", "ab", npos},
        {"abc", "c", 2},
        {"abc", "abc", 0},
        {"abcabc", "ca", 2},
        {std::string("a\0b", 3), "b", 2},
        {"/home/usr/src", "/", 0},
        {"aaaaaaaaab", "aab", 7},
        {"x\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindBytes(c.text, c.key), c.want) << c.text << " / " << c.key;
        EXPECT_EQ(FindBytesPortable(c.text, c.key), c.want) << c.text << " / " << c.key;
    }
}

// A key placed at every offset near the end of texts of every length around the vector loop's
// limits: the last full block, the plain tail, and keys longer than a block.
TEST(FindBytes, MatchAtEveryOffsetNearTheEnd)
{
    for (std::size_t m : {2u, 3u, 7u, 31u, 32u, 33u, 63u, 64u, 65u, 100u}) {
        std::string key;
        for (std::size_t j = 0; j < m; ++j) key += static_cast<char>('a' + (j * 7) % 26);
        key.front() = 'Q';
        key.back() = 'Z';  // the bytes the filter prefers; the middle still has to be compared
        for (std::size_t n = m; n < m + 200; ++n) {
            for (std::size_t at : {std::size_t{0}, n - m, (n - m) / 2}) {
                std::string text(n, '/');
                text.replace(at, m, key);
                ASSERT_EQ(FindBytes(text, key), std::string_view(text).find(key)) << m << " " << n << " " << at;
                // A near miss in the same place: only the middle differs.
                if (m >= 3) {
                    text[at + m / 2] = '#';
                    ASSERT_EQ(FindBytes(text, key), std::string_view(text).find(key)) << m << " " << n << " " << at;
                }
            }
        }
    }
}

// Random texts over a tiny alphabet, so that partial matches and filter survivors abound.
TEST(FindBytes, AgreesWithFindOnRandomTexts)
{
    std::mt19937 rng(12345);
    const std::string alphabet = std::string("ab/\xC3\xA9\0", 6);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int round = 0; round < 3000; ++round) {
        const std::size_t n = std::uniform_int_distribution<std::size_t>(0, round % 10 == 0 ? 5000 : 300)(rng);
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += alphabet[pick(rng)];
        const std::size_t m = std::uniform_int_distribution<std::size_t>(1, 12)(rng);
        std::string key;
        if (n >= m && round % 2 == 0) {
            key = text.substr(std::uniform_int_distribution<std::size_t>(0, n - m)(rng), m);
        } else {
            for (std::size_t i = 0; i < m; ++i) key += alphabet[pick(rng)];
        }
        ASSERT_EQ(FindBytes(text, key), std::string_view(text).find(key)) << round;
    }
}

}  // namespace
