/*
 * Turns text in the system's ANSI code page into UTF-8 in place, by way of UTF-16; valid UTF-8 and
 * text that cannot be converted stay as they are.
 */
#include "kit/code_page.h"

#include "kit/win32/wide.h"

void FromAnsiCodePage(std::string& text)
{
    if (IsValidUtf8(text)) return;
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    text = Narrow(wide);
}
