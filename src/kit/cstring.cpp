#include "kit/cstring.h"

#include <algorithm>

void CString::Take(CString& other) noexcept
{
    if (other.IsHeld()) {
        // Out of a list: a copy of its own. Allocation failing here is as fatal as anywhere else
        // a string is built.
        const std::string_view text = other.View();
        m_rep = text.empty() ? 0 : reinterpret_cast<std::uintptr_t>(new COwned{std::string(text), nullptr});
        return;
    }
    m_rep = other.m_rep;
    other.m_rep = 0;
    // Out of a list's node: no longer its record's.
    if (m_rep != 0) Owned()->pRecord = nullptr;
}

void CString::Unshare() const
{
    const unsigned char* pRecord = HeldRecord();
    m_rep = reinterpret_cast<std::uintptr_t>(new COwned{std::string(View()), pRecord});
}

void CString::Assign(std::string_view text)
{
    if (m_rep != 0 && !IsHeld()) {
        // text may be a part of this string's own text: assign copes with that.
        OwnedString()->assign(text.data(), text.size());
        return;
    }
    // A held string keeps answering for its record (see COwned).
    const unsigned char* pRecord = GetHeldRecord();
    std::string copy(text);
    Release();
    Own(std::move(copy), pRecord);
}

const std::string& CString::Str() const
{
    static const std::string s_empty;
    if (m_rep == 0) return s_empty;
    if (IsHeld()) Unshare();
    return *OwnedString();
}

std::string& CString::Str()
{
    if (m_rep == 0)
        Own(std::string());
    else if (IsHeld())
        Unshare();
    return *OwnedString();
}

CString& CString::operator+=(const CString& s)
{
    const std::string_view text = s.View();
    if (text.empty()) return *this;
    if (&s == this) {
        const std::string copy(text);
        Str() += copy;
    } else {
        Str() += text;
    }
    return *this;
}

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
    if (nCount < 0) nCount = 0;
    return CString(View().substr(0, static_cast<std::size_t>(nCount)));
}

CString CString::Right(int nCount) const
{
    if (nCount < 0) nCount = 0;
    const std::string_view text = View();
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(nCount));
    return CString(text.substr(text.size() - n));
}
