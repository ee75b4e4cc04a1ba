// For the kit's Windows files only: the program's UTF-8 text as the system's UTF-16, and back.
#pragma once

#include "kit/win32/system.h"

#include <string>
#include <string_view>

#include "kit/unicode.h"

inline std::wstring Widen(std::string_view text)
{
    const std::u16string w = Utf8ToWide(text);
    return std::wstring(w.begin(), w.end());
}

inline std::string Narrow(std::wstring_view text)
{
    return WideToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// A path as the system's file calls take it: UTF-16, and for a full path too long for the
// ordinary form (MAX_PATH, or 248 for a folder) the "\\?\" form, which takes any length but no
// "/" for "\", no "." or ".." and no relative path, as full paths of the program are spelt.
inline std::wstring SystemPath(std::string_view path)
{
    std::wstring w = Widen(path);
    if (w.size() < 240) return w;
    if (w.size() >= 3 && w[1] == L':' && w[2] == L'\\') return L"\\\\?\\" + w;
    if (w.size() >= 2 && w[0] == L'\\' && w[1] == L'\\' && (w.size() < 3 || w[2] != L'?'))
        return L"\\\\?\\UNC\\" + w.substr(2);
    return w;
}
