#include "kit/fs.h"

#include <string>

#include "kit/win32/wide.h"

DWORD GetFileAttributes(LPCTSTR pszPath)
{
    if (pszPath == nullptr || pszPath[0] == '\0') return INVALID_FILE_ATTRIBUTES;
    const DWORD dw = ::GetFileAttributesW(SystemPath(pszPath).c_str());
    if (dw == INVALID_FILE_ATTRIBUTES) return INVALID_FILE_ATTRIBUTES;
    return (dw & FILE_ATTRIBUTE_DIRECTORY) ? 0x10 : 0x80;
}

CString GetFullPathName(LPCTSTR pszPath)
{
    const std::wstring strIn = Widen(pszPath != nullptr ? pszPath : "");
    std::wstring strOut(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(strIn.c_str(), static_cast<DWORD>(strOut.size()), strOut.data(), nullptr);
        if (n == 0) return CString(pszPath);
        if (n < strOut.size()) {
            strOut.resize(n);
            return CString(Narrow(strOut));
        }
        strOut.resize(n);
    }
}

namespace {

// The folder and the folders above it that are missing.
void CreateFolders(const std::wstring& strFolder)
{
    if (::CreateDirectoryW(strFolder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS) return;
    const std::size_t nSep = strFolder.find_last_of(L'\\');
    if (nSep == std::wstring::npos || nSep < 3) return;
    CreateFolders(strFolder.substr(0, nSep));
    ::CreateDirectoryW(strFolder.c_str(), nullptr);
}

std::wstring LocalAppData()
{
    std::wstring str(MAX_PATH, L'\0');
    DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", str.data(), static_cast<DWORD>(str.size()));
    if (n >= str.size()) {
        str.resize(n);
        n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", str.data(), static_cast<DWORD>(str.size()));
    }
    if (n == 0 || n >= str.size()) return std::wstring();
    str.resize(n);
    return str;
}

}  // namespace

CString GetStorePath()
{
    // The design's place, C:\folders.dat, is shared by every user of the machine; the store
    // lives per user instead. A store left at the old place is taken over once: copied to the
    // new place when that has none yet, so the first load reads it and saves go to the new one.
    std::wstring strBase = LocalAppData();
    if (strBase.empty()) return CString("C:\\folders.dat");
    const std::wstring strFolder = strBase + L"\\Tarnvale";
    CreateFolders(strFolder);
    const std::wstring strStore = strFolder + L"\\folders.dat";
    if (::GetFileAttributesW(strStore.c_str()) == INVALID_FILE_ATTRIBUTES &&
        ::GetFileAttributesW(L"C:\\folders.dat") != INVALID_FILE_ATTRIBUTES)
        ::CopyFileW(L"C:\\folders.dat", strStore.c_str(), TRUE);
    return CString(Narrow(strStore));
}
