#include "kit/exceptions.h"

#include <cerrno>
#include <iterator>
#include <new>
#include <system_error>

#include "kit/helper_thread.h"

namespace {

// The toolkit's message texts, indexed by cause.
constexpr LPCTSTR kFileMessages[] = {
    "No error occurred.",
    "An unknown error occurred while accessing %1.",
    "%1 was not found.",
    "%1 contains an invalid path.",
    "%1 could not be opened because there are too many open files.",
    "Access to %1 was denied.",
    "An invalid file handle was associated with %1.",
    "%1 could not be removed because it is the current directory.",
    "%1 could not be created because the directory is full.",
    "Seek failed on %1",
    "A hardware I/O error was reported while accessing %1.",
    "A sharing violation occurred while accessing %1.",
    "A locking violation occurred while accessing %1.",
    "Disk full while accessing %1.",
    "An attempt was made to access %1 past its end.",
};

constexpr LPCTSTR kArchiveMessages[] = {
    "No error occurred.",
    "An unexpected error occurred while accessing %1.",
    "An attempt was made to write to the reading %1.",
    "An attempt was made to access %1 past its end.",
    "An attempt was made to read from the writing %1.",
    "%1 has a bad format.",
    "%1 contained an unexpected object.",
    "%1 contains an incorrect schema.",
};

}  // namespace

BOOL CException::GetErrorMessage(CString& strError) const
{
    strError.Empty();
    return FALSE;
}

CString FormatFileMessage(LPCTSTR pszTemplate, const CString& strFileName)
{
    CString strResult;
    for (LPCTSTR p = pszTemplate; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == '1') {
            strResult += strFileName;
            ++p;
        } else {
            strResult += *p;
        }
    }
    return strResult;
}

BOOL CFileException::GetErrorMessage(CString& strError) const
{
    const int cause = (m_cause >= 0 && m_cause < static_cast<int>(std::size(kFileMessages))) ? m_cause : generic;
    strError = FormatFileMessage(kFileMessages[cause], m_strFileName);
    return TRUE;
}

BOOL CArchiveException::GetErrorMessage(CString& strError) const
{
    const int cause =
        (m_cause >= 0 && m_cause < static_cast<int>(std::size(kArchiveMessages))) ? m_cause : generic;
    strError = FormatFileMessage(kArchiveMessages[cause], m_strFileName);
    return TRUE;
}

void CFileException::ThrowOsError(long lOsError, const CString& strFileName)
{
    throw CFileException(OsErrorToCause(lOsError), lOsError, strFileName);
}

CFailureText DescribeException(const CException& e, LPCTSTR pszGeneric)
{
    if (dynamic_cast<const CUserException*>(&e) != nullptr) return {};
    if (dynamic_cast<const CMemoryException*>(&e) != nullptr) return {true, true, kOutOfMemoryText};
    CFailureText text{true, false, CString()};
    if (!e.GetErrorMessage(text.strText) || text.strText.IsEmpty()) text.strText = pszGeneric;
    return text;
}

CFailureText DescribeCurrentException(LPCTSTR pszGeneric)
{
    try {
        throw;
    } catch (const CException& e) {
        return DescribeException(e, pszGeneric);
    } catch (const std::bad_alloc&) {
        return {true, true, kOutOfMemoryText};
    } catch (const std::system_error& e) {
        // What std::thread raises when the system will not start one.
        if (e.code() == std::errc::resource_unavailable_try_again) return {true, false, DescribeThreadStartFailure()};
        return {true, false, pszGeneric};
    } catch (...) {
        return {true, false, pszGeneric};
    }
}
