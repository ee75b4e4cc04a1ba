// CString: the program's byte string. Paths are raw file-system bytes (normally UTF-8, but any
// bytes are kept as they are); texts shown in windows are UTF-8.
//
// A string is one word: empty, its own text on the heap, or a text held by a string list's
// storage (kit/cstringlist.h), which only a list makes and which lives as long as the list's
// node. A held text is read in place; the first change (Str() included, which hands out the
// text as a std::string) gives the string a copy of its own. Copying or moving a held string
// out gives a string of its own, so no string outlives the list it came from. The const
// accessors other than Str() never change the string and may be used from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "kit/types.h"

class CString {
public:
    CString() = default;
    CString(LPCTSTR psz) { if (psz != nullptr && *psz != '\0') Own(std::string(psz)); }  // NOLINT: implicit, as the toolkit's
    CString(const char* p, std::size_t n) { if (n > 0) Own(std::string(p, n)); }
    explicit CString(std::string s) { if (!s.empty()) Own(std::move(s)); }
    explicit CString(std::string_view s) { if (!s.empty()) Own(std::string(s)); }
    CString(const CString& other) { if (!other.IsEmpty()) Own(std::string(other.View())); }  // never a record
    CString(CString&& other) noexcept { Take(other); }
    ~CString() { Release(); }

    CString& operator=(const CString& other)
    {
        if (this != &other) Assign(other.View());
        return *this;
    }
    CString& operator=(CString&& other) noexcept
    {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }

    int GetLength() const { return static_cast<int>(View().size()); }
    bool IsEmpty() const { return View().empty(); }
    void Empty() { Release(); }

    // Index of the first occurrence of the text (or byte), -1 when absent; an empty text is found
    // at 0. A UTF-8 text can only be found at a character boundary of UTF-8 bytes.
    int Find(LPCTSTR pszSub) const;
    int Find(char ch) const;

    // The first / last nCount bytes (clamped to the string).
    CString Left(int nCount) const;
    CString Right(int nCount) const;

    operator LPCTSTR() const { return GetString(); }  // NOLINT: implicit, as the toolkit's
    const char* GetString() const
    {
        if (m_rep == 0) return "";
        if (IsHeld()) return HeldText(HeldRecord());
        return OwnedString()->c_str();
    }
    // The text as a std::string. A held text is copied into a string of its own first, so this
    // is not for several threads at once on one list entry.
    const std::string& Str() const;
    std::string& Str();
    std::string_view View() const
    {
        if (m_rep == 0) return std::string_view("", 0);  // never a null pointer
        if (IsHeld()) {
            const unsigned char* p = HeldRecord();
            return {HeldText(p), HeldLength(p)};
        }
        return *OwnedString();
    }

    CString& operator=(LPCTSTR psz) { Assign(psz ? std::string_view(psz) : std::string_view()); return *this; }
    CString& operator+=(const CString& s);
    CString& operator+=(LPCTSTR psz) { if (psz) Str() += psz; return *this; }
    CString& operator+=(char ch) { Str() += ch; return *this; }

    friend CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, LPCTSTR b) { CString r(a); r += b; return r; }
    friend CString operator+(LPCTSTR a, const CString& b) { CString r(a); r += b; return r; }
    friend bool operator==(const CString& a, const CString& b) { return a.View() == b.View(); }
    friend bool operator==(const CString& a, LPCTSTR b) { return a.View() == std::string_view(b ? b : ""); }

    // ---- A list's held texts (kit/cstringlist.cpp)
    //
    // A record: the text's length (one byte below 255; else the byte 255 and 32 bits), the text,
    // a NUL byte; it starts at an even address.
    static std::size_t HeldRecordBytes(std::size_t nLength) { return (nLength < 255 ? 1 : 5) + nLength + 1; }
    // Writes the record of the text at p (even); returns the bytes written.
    static std::size_t WriteHeldRecord(unsigned char* p, std::string_view text)
    {
        std::size_t nHeader = 1;
        if (text.size() < 255) {
            p[0] = static_cast<unsigned char>(text.size());
        } else {
            p[0] = 255;
            const auto n = static_cast<std::uint32_t>(text.size());
            std::memcpy(p + 1, &n, 4);
            nHeader = 5;
        }
        if (!text.empty()) std::memcpy(p + nHeader, text.data(), text.size());
        p[nHeader + text.size()] = 0;
        return nHeader + text.size() + 1;
    }
    // The record a string holds, or the one it held before its first change gave it a text of
    // its own (a list's entry changed in place); nullptr when neither.
    const unsigned char* GetHeldRecord() const
    {
        if (m_rep == 0) return nullptr;
        return IsHeld() ? HeldRecord() : Owned()->pRecord;
    }
    // Makes the empty string hold the record at p.
    void Hold(const unsigned char* p) { m_rep = reinterpret_cast<std::uintptr_t>(p) | 1; }

private:
    bool IsHeld() const { return (m_rep & 1) != 0; }
    const unsigned char* HeldRecord() const { return reinterpret_cast<const unsigned char*>(m_rep & ~std::uintptr_t{1}); }
    static std::size_t HeldLength(const unsigned char* p)
    {
        if (p[0] != 255) return p[0];
        std::uint32_t n;
        std::memcpy(&n, p + 1, 4);
        return n;
    }
    static const char* HeldText(const unsigned char* p) { return reinterpret_cast<const char*>(p + (p[0] != 255 ? 1 : 5)); }
    // A text of its own, and the list record it was copied from, if any: the list's node still
    // answers for that record until the node goes.
    struct COwned {
        std::string str;
        const unsigned char* pRecord = nullptr;
    };
    COwned* Owned() const { return reinterpret_cast<COwned*>(m_rep); }
    std::string* OwnedString() const { return &Owned()->str; }

    void Own(std::string s, const unsigned char* pRecord = nullptr)
    {
        m_rep = reinterpret_cast<std::uintptr_t>(new COwned{std::move(s), pRecord});
    }
    // Gives a held string a copy of its own text.
    void Unshare() const;
    void Release() noexcept
    {
        if (m_rep != 0 && !IsHeld()) delete Owned();
        m_rep = 0;
    }
    void Take(CString& other) noexcept;
    void Assign(std::string_view text);

    // 0: empty; odd: a held record's address + 1; else: its COwned.
    mutable std::uintptr_t m_rep = 0;
};
