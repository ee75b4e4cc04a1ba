#include <gtest/gtest.h>

#include "kit/lower.h"

struct LowerCase {
    const char* input;
    const char* expected;
};

TEST(Lower, SimpleUnicodeMappingWithInvalidBytesKept)
{
    const LowerCase cases[] = {
        {"", ""},
        {"Program Files", "program files"},
        {"/HOME/Ann/DOCS", "/home/ann/docs"},
        {"ÄÖÜ straße", "äöü straße"},  // ß has no simple lower-case change
        {"ΣΟΦΙΑ", "σοφια"},            // simple mapping: no final-sigma rule
        {"ПРИВЕТ", "привет"},
        {"\xC4\xB0stanbul", "istanbul"},  // U+0130's simple mapping is U+0069 (the full one adds U+0307)
        {"Ⱥ", "ⱥ"},                       // two bytes grow to three
        {"A\xFF\xFE"
         "B",
         "a\xFF\xFE"
         "b"},             // invalid bytes stay
        {"\xC3", "\xC3"},  // truncated sequence stays
        {"\xC3"
         "A",
         "\xC3"
         "a"},
        {"\xED\xA0\x80Z", "\xED\xA0\x80z"},  // encoded surrogate is not valid UTF-8
        {"tab\tNL\n", "tab\tnl\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToLower(c.input), c.expected) << c.input;
        std::string inPlace = c.input;
        LowerInPlace(inPlace);
        EXPECT_EQ(inPlace, c.expected) << c.input;
    }
}
