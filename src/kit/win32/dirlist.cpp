// Listing a folder with FindFirstFileExW / FindNextFileW (basic information, large fetches).
// The reader keeps the find handle in m_fd, the current entry's UTF-8 name in m_pBuffer, whether
// it is a folder to descend into in m_nType, and in m_nFill whether the entry that
// FindFirstFileExW returned with the handle is still to be handed out.
#include "kit/dirlist.h"

#include <string>

#include "kit/fs.h"
#include "kit/win32/wide.h"

namespace {

constexpr std::size_t kNameBuffer = 4 * MAX_PATH;  // the UTF-8 form of any name the system has

// The find handle as m_fd keeps it: an integer, which the system's handles fit in.
HANDLE HandleOf(int fd)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}

bool IsDotName(const wchar_t* psz)
{
    return psz[0] == L'.' && (psz[1] == L'\0' || (psz[1] == L'.' && psz[2] == L'\0'));
}

}  // namespace

bool CFolderReader::Open(LPCTSTR pszPath, std::size_t nLength)
{
    Close();
    std::string strPattern(pszPath, nLength);
    if (strPattern.empty() || strPattern.back() != '\\') strPattern += '\\';
    strPattern += '*';
    WIN32_FIND_DATAW data;
    const HANDLE h = ::FindFirstFileExW(SystemPath(strPattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                        nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) return false;
    m_fd = static_cast<int>(reinterpret_cast<intptr_t>(h));
    m_pBuffer = new char[kNameBuffer];
    m_pBuffer[0] = '\0';
    // A reparse point (junction, symbolic link, mount point) is never a folder to descend into,
    // so a walk always ends.
    m_nType =
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    m_nFill = IsDotName(data.cFileName) ? 0 : 1;
    if (m_nFill) {
        const std::string strName = Narrow(data.cFileName);
        m_nNameLength = std::min(strName.size(), kNameBuffer - 1);
        strName.copy(m_pBuffer, m_nNameLength);
        m_pBuffer[m_nNameLength] = '\0';
    }
    return true;
}

// A reparse point at the root is followed as any path is.
bool CFolderReader::OpenRoot(LPCTSTR pszPath, std::size_t nLength)
{
    return Open(pszPath, nLength);
}

bool CFolderReader::Next()
{
    if (m_fd == -1 || m_pBuffer == nullptr) return false;
    if (m_nFill) {
        m_nFill = 0;
        m_pszName = m_pBuffer;
        return true;
    }
    WIN32_FIND_DATAW data;
    do {
        if (!::FindNextFileW(HandleOf(m_fd), &data)) {
            Close();
            return false;
        }
    } while (IsDotName(data.cFileName));
    const std::string strName = Narrow(data.cFileName);
    const std::size_t n = std::min(strName.size(), kNameBuffer - 1);
    strName.copy(m_pBuffer, n);
    m_pBuffer[n] = '\0';
    m_nNameLength = n;
    m_nType =
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    m_pszName = m_pBuffer;
    return true;
}

bool CFolderReader::IsDirectory() const
{
    return m_nType != 0;
}

// A folder's link count says nothing of its subfolders here.
bool CFolderReader::EntryIsLeafOn(std::uint64_t) const
{
    return false;
}

// Every folder is taken to be on the same device: a drive's mount points are not walked apart.
std::uint64_t CFolderReader::DeviceId()
{
    return 0;
}

// Nothing the system reports here ends a listing before its end.
void CFolderReader::EndListingBy(CListingEnd) {}

CFolderFileSystem ReadFolderFileSystem(LPCTSTR)
{
    return {};
}

// A drive's mount points are reparse points, never walked into.
bool CFolderReader::IsMountRootOn(std::uint64_t, std::string_view)
{
    return false;
}

bool WalkEntersFolder(LPCTSTR pszPath)
{
    return pszPath != nullptr && GetPathKind(pszPath) != CPathKind::none;
}

std::string GetResolvedFolderPath(LPCTSTR pszPath)
{
    return GetFullPathName(pszPath);
}

void CFolderReader::Close()
{
    if (m_fd != -1) {
        ::FindClose(HandleOf(m_fd));
        m_fd = -1;
    }
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_nFill = m_nPos = 0;
    m_pszName = nullptr;
    m_nNameLength = 0;
    m_nType = 0;
}

// Windows opens every folder by its full path; holding a parent only notes which one it is.
bool CFolderHandle::Hold(LPCTSTR pszPath, std::size_t nLength)
{
    if (m_fd != -1 && m_strPath.size() == nLength && m_strPath.compare(0, nLength, pszPath, nLength) == 0) return true;
    Release();
    const DWORD dw = ::GetFileAttributesW(SystemPath(std::string_view(pszPath, nLength)).c_str());
    if (dw == INVALID_FILE_ATTRIBUTES || !(dw & FILE_ATTRIBUTE_DIRECTORY)) return false;
    m_strPath.assign(pszPath, nLength);
    m_fd = 0;
    return true;
}

bool CFolderHandle::HoldOnSecondUse(LPCTSTR pszPath, std::size_t nLength)
{
    return Hold(pszPath, nLength);
}

void CFolderHandle::Release()
{
    m_strPath.clear();
    m_fd = -1;
}

bool CFolderReader::Open(LPCTSTR pszPath, std::size_t nLength, CFolderHandle&)
{
    return Open(pszPath, nLength);
}
