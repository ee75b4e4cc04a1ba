// Temporary trees on a Wine (or Windows) drive for the Windows tests: folders by UTF-8 names,
// files, and junctions, removed with everything in them at the end.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "kit/unicode.h"
#include "kit/win32/system.h"

namespace win_test {

inline std::filesystem::path U8(const std::string& s)
{
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

inline std::string FromPath(const std::filesystem::path& p)
{
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

class CTempTree {
public:
    explicit CTempTree(const std::string& strTag)
    {
        static int s_nSerial = 0;
        m_root = std::filesystem::temp_directory_path() /
                 ("tv-" + strTag + "-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++s_nSerial));
        std::filesystem::create_directories(m_root);
        // The full path as the system spells it (the temporary folder may come as a short name).
        wchar_t sz[1024];
        const DWORD n = ::GetLongPathNameW(m_root.wstring().c_str(), sz, 1024);
        if (n > 0 && n < 1024) m_root = std::filesystem::path(sz);
    }
    ~CTempTree()
    {
        // Junctions first, so that removing the tree never reaches through one.
        for (const auto& j : m_junctions) ::RemoveDirectoryW(j.wstring().c_str());
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    CTempTree(const CTempTree&) = delete;
    CTempTree& operator=(const CTempTree&) = delete;

    // The tree's folder, e.g. "C:\users\me\Temp\tv-walk-12-1", without a trailing backslash.
    std::string Root() const { return FromPath(m_root); }
    std::filesystem::path Path(const std::string& strRelative) const { return m_root / U8(strRelative); }

    void Folder(const std::string& strRelative) const { std::filesystem::create_directories(Path(strRelative)); }
    void File(const std::string& strRelative, const std::string& strContent = "x") const
    {
        std::ofstream(Path(strRelative), std::ios::binary) << strContent;
    }

    // A junction (a mount point reparse point) at strRelative to the folder strTarget; false
    // where the system cannot make one.
    bool Junction(const std::string& strRelative, const std::filesystem::path& target)
    {
        const std::filesystem::path link = Path(strRelative);
        std::filesystem::create_directories(link);
        const HANDLE h = ::CreateFileW(link.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const std::wstring strSubst = L"\\??\\" + target.wstring();
        const std::wstring strPrint = target.wstring();
        std::vector<BYTE> buf(8 + 8 + (strSubst.size() + strPrint.size() + 2) * 2);
        auto put16 = [&](std::size_t at, std::size_t v) {
            buf[at] = static_cast<BYTE>(v);
            buf[at + 1] = static_cast<BYTE>(v >> 8);
        };
        const DWORD dwTag = 0xA0000003;  // IO_REPARSE_TAG_MOUNT_POINT
        std::memcpy(buf.data(), &dwTag, 4);
        put16(4, buf.size() - 8);              // ReparseDataLength
        put16(8, 0);                           // SubstituteNameOffset
        put16(10, strSubst.size() * 2);        // SubstituteNameLength
        put16(12, (strSubst.size() + 1) * 2);  // PrintNameOffset
        put16(14, strPrint.size() * 2);        // PrintNameLength
        std::memcpy(buf.data() + 16, strSubst.c_str(), (strSubst.size() + 1) * 2);
        std::memcpy(buf.data() + 16 + (strSubst.size() + 1) * 2, strPrint.c_str(), (strPrint.size() + 1) * 2);
        DWORD dwDone = 0;
        const BOOL bOk = ::DeviceIoControl(h, 0x000900A4 /* FSCTL_SET_REPARSE_POINT */, buf.data(),
                                           static_cast<DWORD>(buf.size()), nullptr, 0, &dwDone, nullptr);
        ::CloseHandle(h);
        const DWORD dwAttributes = ::GetFileAttributesW(link.wstring().c_str());
        if (!bOk || dwAttributes == INVALID_FILE_ATTRIBUTES || !(dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            ::RemoveDirectoryW(link.wstring().c_str());
            return false;
        }
        m_junctions.push_back(link);
        return true;
    }

private:
    std::filesystem::path m_root;
    std::vector<std::filesystem::path> m_junctions;
};

// Sets an environment variable of the process for the scope and puts the old value back.
class CEnvVar {
public:
    CEnvVar(const wchar_t* pszName, const std::wstring& strValue) : m_strName(pszName)
    {
        wchar_t sz[4096];
        const DWORD n = ::GetEnvironmentVariableW(pszName, sz, 4096);
        if (n > 0 && n < 4096) m_old = sz, m_bHadOld = true;
        ::SetEnvironmentVariableW(pszName, strValue.c_str());
    }
    ~CEnvVar() { ::SetEnvironmentVariableW(m_strName.c_str(), m_bHadOld ? m_old.c_str() : nullptr); }
    CEnvVar(const CEnvVar&) = delete;
    CEnvVar& operator=(const CEnvVar&) = delete;

private:
    std::wstring m_strName;
    std::wstring m_old;
    bool m_bHadOld = false;
};

}  // namespace win_test
