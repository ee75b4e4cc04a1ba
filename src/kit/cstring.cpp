/*
 * Searches and slices the string's bytes through a view, copying only the slice returned.
 */
#include "kit/cstring.h"

#include <algorithm>

int CString::Find(LPCTSTR pszSub) const
{
    const std::size_t at = View().find(pszSub ? pszSub : "");
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int CString::Find(char ch) const
{
    const std::size_t at = View().find(ch);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int nCount) const
{
    // Cast unclamped, -1 would become a huge size and yield the whole string.
    if (nCount < 0) nCount = 0;
    return CString(View().substr(0, static_cast<std::size_t>(nCount)));
}

CString CString::Right(int nCount) const
{
    if (nCount < 0) nCount = 0;
    const std::string_view text = View();
    // Keeps the subtraction below from wrapping: Right(5) of "abc" gives n = 3, offset 0.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(nCount));
    return CString(text.substr(text.size() - n));
}
