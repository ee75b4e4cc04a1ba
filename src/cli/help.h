// tarnvale-find's --help, laid out for the width it is shown in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The help in the user's language: usage, the options with what each does, and how terms are
// answered, every line at most nColumns wide (at least 40 are assumed) but for a word longer
// than a line.
std::string FormatHelp(std::size_t nColumns);

// strText (words separated by blanks or line breaks) as lines of at most nColumns (a UTF-8
// character takes one), each begun with nIndent blanks, the first with nFirstIndent; a word
// longer than a line stands alone on its line. Every line ends with a newline.
std::string WrapText(std::string_view strText, std::size_t nColumns, std::size_t nIndent, std::size_t nFirstIndent);
