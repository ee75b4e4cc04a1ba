// The words of a help text (split at blanks and line breaks) and the columns of one of its lines
// (a UTF-8 character takes one): what the tests of the help's layout compare.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace test_help {

inline std::vector<std::string> Words(const std::string& strText)
{
    std::vector<std::string> out;
    std::string strWord;
    for (const char c : strText + " ") {
        if (c == ' ' || c == '\n') {
            if (!strWord.empty()) out.push_back(strWord);
            strWord.clear();
        } else {
            strWord += c;
        }
    }
    return out;
}

inline std::size_t Columns(const std::string& strLine)
{
    std::size_t n = 0;
    for (const char c : strLine)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace test_help
