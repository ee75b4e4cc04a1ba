#include "kit/cstring.h"

#include "kit/lower.h"

int CString::Find(LPCTSTR pszSub) const
{
    const std::size_t at = m_str.find(pszSub ? pszSub : "");
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const CString& strSub) const
{
    const std::size_t at = m_str.find(strSub.m_str);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(char ch) const
{
    const std::size_t at = m_str.find(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int nCount) const
{
    if (nCount < 0) nCount = 0;
    return CString(m_str.substr(0, static_cast<std::size_t>(nCount)));
}

CString CString::Right(int nCount) const
{
    if (nCount < 0) nCount = 0;
    const std::size_t n = std::min(m_str.size(), static_cast<std::size_t>(nCount));
    return CString(m_str.substr(m_str.size() - n));
}

CString& CString::MakeLower()
{
    LowerInPlace(m_str);
    return *this;
}
