// What a lowered text may have looked like before lowering, for finding it in raw bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// For a lowered text of valid UTF-8 (kit/lower.h): the UTF-8 spellings of one of its characters
// before lowering, every character whose lower case it is (itself included when it is its own
// lower case). A text whose lowered form contains strLowered contains at least one of them as
// bytes, because lowering maps each character to one character and keeps bytes that are not
// UTF-8 as they are (such bytes never form a whole character). Of the characters of the text, the
// one with the fewest spellings is taken. Empty when strLowered is empty or not valid UTF-8.
std::vector<std::string> GetRawSpellings(std::string_view strLowered);
