// The program's one lower-casing rule. Folder names keep their real spelling; matching compares
// a lowered key against lowered entries. UTF-8 text is lowered by the Unicode simple lower-case
// mapping (one code point to one code point, so the result may differ in byte length); bytes that
// are not valid UTF-8 are left as they are. ASCII takes a fast path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The version of this rule itself (not of the tables it follows: GetLoweringVersion in
// kit/unicode.h). Raised whenever the rule gives another result for some text, so that what
// was derived from lowered text can tell.
inline constexpr std::uint32_t kLowerRuleVersion = 1;

// Appends the lowered form of text to out.
void AppendLower(std::string_view text, std::string& out);
std::string ToLower(std::string_view text);
void LowerInPlace(std::string& text);
