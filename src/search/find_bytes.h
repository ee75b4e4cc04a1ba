// Byte-wise substring search tuned for long haystacks of lowered paths.
#pragma once

#include <cstddef>
#include <string_view>

// Offset of the first occurrence of key in text, or std::string_view::npos; an empty key is found
// at 0. Exactly what std::string_view::find answers, only faster on long texts: where the CPU
// has AVX2, 32 candidate starts at a time are filtered on the two bytes of the key least likely to
// occur in a path, and only the survivors are compared in full.
std::size_t FindBytes(std::string_view text, std::string_view key);

// The portable answer, for comparison and for CPUs without AVX2.
std::size_t FindBytesPortable(std::string_view text, std::string_view key);
