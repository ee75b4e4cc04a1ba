/*
 * Answers whether paths exist, makes them absolute, creates missing parent folders and picks where
 * the index store is read and written. Paths come in as narrow strings and are widened for the
 * system calls. The store is saved to the per-user path, while reading falls back to the
 * machine-wide one only when the per-user store is known to be absent.
 */
#include "kit/fs.h"

#include <string>

#include "kit/win32/io.h"
#include "kit/win32/store_place.h"
#include "kit/win32/wide.h"

// Any failed query gives none, even a denied one; GetFolderPresence tells those cases apart.
CPathKind GetPathKind(const std::string& strPath)
{
    if (strPath.empty()) return CPathKind::none;
    const DWORD dw = ::GetFileAttributesW(SystemPath(strPath).c_str());
    if (dw == INVALID_FILE_ATTRIBUTES) return CPathKind::none;
    return (dw & FILE_ATTRIBUTE_DIRECTORY) ? CPathKind::folder : CPathKind::other;
}

CPresence GetFolderPresence(const char* pszPath, std::size_t nLength)
{
    const std::string_view path(pszPath, nLength);
    // An embedded NUL would end the path early in the system call, which would then answer for a
    // different path.
    if (path.empty() || path.find('\0') != std::string_view::npos) return CPresence::absent;
    // Any entry counts, not just a folder, so GetStoreReadPath can ask about a file.
    if (kit_io::Attributes(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return CPresence::exists;
    switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY: return CPresence::absent;
    default: return CPresence::unknown;  // denied, not ready, a network error, ...
    }
}

std::string GetFullPathName(std::string_view path)
{
    const std::wstring strIn = Widen(path);
    std::wstring strOut(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(strIn.c_str(), static_cast<DWORD>(strOut.size()), strOut.data(), nullptr);
        if (n == 0) return std::string(path);
        // On success n leaves out the terminator; when the buffer is too small it includes it. A
        // 300-character result first gives 301, then 300 in the resized buffer.
        if (n < strOut.size()) {
            strOut.resize(n);
            return Narrow(strOut);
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
    // Stops below a drive root: in C:\a the separator is at 2, in C:\a\b at 4, so C:\a is tried
    // first.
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
    // Unset, empty, or grown again between the two calls: all give an empty string.
    if (n == 0 || n >= str.size()) return std::wstring();
    str.resize(n);
    return str;
}

}  // namespace

std::string GetStorePath()
{
    // Per user: the old per-machine place, C:\folders.dat, is shared by every user of the machine.
    const std::wstring strBase = LocalAppData();
    if (strBase.empty()) return "C:\\folders.dat";
    return Narrow(strBase + L"\\Tarnvale\\folders.dat");
}

std::string GetStoreReadPath()
{
    std::string strStore = GetStorePath();
    // An unknown answer keeps the per-user path, so a store that is merely unreachable isn't
    // replaced by older machine-wide data.
    if (GetFolderPresence(strStore) != CPresence::absent) return strStore;
    std::string strMachine = GetMachineStorePath();
    return GetPathKind(strMachine) != CPathKind::none ? strMachine : strStore;
}

const char* DescribeStorePlace()
{
    return "The index store is %LOCALAPPDATA%\\Tarnvale\\folders.dat, shared with the\n"
           "window. While it does not exist, the machine-wide C:\\folders.dat is read in\n"
           "its place; the next save writes the per-user one.";
}

void CreateFolderFor(std::string_view file)
{
    const std::wstring strPath = Widen(GetFullPathName(file));
    const std::size_t nSep = strPath.find_last_of(L'\\');
    // For C:\folders.dat the separator is at 2, so nothing is created. Failures aren't reported
    // here.
    if (nSep != std::wstring::npos && nSep > 2) CreateFolders(strPath.substr(0, nSep));
}

void GetFolderPresences(const std::vector<std::string>& paths, std::vector<CPresence>& presence)
{
    presence.resize(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) presence[i] = GetFolderPresence(paths[i].c_str(), paths[i].size());
}
