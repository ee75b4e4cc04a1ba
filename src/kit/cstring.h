// CString: the program's byte string, for the window layer and the code that talks to it. Paths
// are raw file-system bytes (normally UTF-8, but any bytes are kept as they are); texts shown in
// windows are UTF-8. The const accessors never change the string and may be used from several
// threads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "kit/types.h"

class CString {
public:
    CString() = default;
    CString(LPCTSTR psz) : m_str(psz != nullptr ? psz : "") {}  // NOLINT: implicit, as the toolkit's
    CString(const char* p, std::size_t n) : m_str(p, n) {}
    explicit CString(std::string s) : m_str(std::move(s)) {}
    explicit CString(std::string_view s) : m_str(s) {}

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { std::string().swap(m_str); }

    // Index of the first occurrence of the text (or byte), -1 when absent; an empty text is found
    // at 0. A UTF-8 text can only be found at a character boundary of UTF-8 bytes.
    int Find(LPCTSTR pszSub) const;
    int Find(char ch) const;

    // The first / last nCount bytes (clamped to the string).
    CString Left(int nCount) const;
    CString Right(int nCount) const;

    operator LPCTSTR() const { return m_str.c_str(); }  // NOLINT: implicit, as the toolkit's
    const char* GetString() const { return m_str.c_str(); }
    const std::string& Str() const { return m_str; }
    std::string& Str() { return m_str; }
    std::string_view View() const { return m_str; }

    CString& operator=(LPCTSTR psz)
    {
        m_str = psz != nullptr ? psz : "";
        return *this;
    }
    CString& operator+=(const CString& s)
    {
        m_str += s.m_str;
        return *this;
    }
    CString& operator+=(LPCTSTR psz)
    {
        if (psz != nullptr) m_str += psz;
        return *this;
    }
    CString& operator+=(char ch)
    {
        m_str += ch;
        return *this;
    }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
    friend CString operator+(const CString& a, LPCTSTR b)
    {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(LPCTSTR a, const CString& b)
    {
        CString r(a);
        r += b;
        return r;
    }
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, LPCTSTR b) { return a.View() == std::string_view(b ? b : ""); }

private:
    std::string m_str;
};
