#include "kit/exceptions.h"

#include <cerrno>
#include <iterator>
#include <new>
#include <system_error>

#include "kit/helper_thread.h"

namespace {

// The toolkit's message texts, indexed by cause; translated where they are told.
constexpr LPCTSTR kFileMessages[] = {
    TV_TEXT("CException", "No error occurred."),
    TV_TEXT("CException", "An unknown error occurred while accessing %1."),
    TV_TEXT("CException", "%1 was not found."),
    TV_TEXT("CException", "%1 contains an invalid path."),
    TV_TEXT("CException", "%1 could not be opened because there are too many open files."),
    TV_TEXT("CException", "Access to %1 was denied."),
    TV_TEXT("CException", "An invalid file handle was associated with %1."),
    TV_TEXT("CException", "%1 could not be removed because it is the current directory."),
    TV_TEXT("CException", "%1 could not be created because the directory is full."),
    TV_TEXT("CException", "Seek failed on %1"),
    TV_TEXT("CException", "A hardware I/O error was reported while accessing %1."),
    TV_TEXT("CException", "A sharing violation occurred while accessing %1."),
    TV_TEXT("CException", "A locking violation occurred while accessing %1."),
    TV_TEXT("CException", "Disk full while accessing %1."),
    TV_TEXT("CException", "An attempt was made to access %1 past its end."),
};

constexpr LPCTSTR kArchiveMessages[] = {
    TV_TEXT("CException", "No error occurred."),
    TV_TEXT("CException", "An unexpected error occurred while accessing %1."),
    TV_TEXT("CException", "An attempt was made to write to the reading %1."),
    TV_TEXT("CException", "An attempt was made to access %1 past its end."),
    TV_TEXT("CException", "An attempt was made to read from the writing %1."),
    TV_TEXT("CException", "%1 has a bad format."),
    TV_TEXT("CException", "%1 contained an unexpected object."),
    TV_TEXT("CException", "%1 contains an incorrect schema."),
};

}  // namespace

BOOL CException::GetErrorMessage(CString& strError) const
{
    strError.Empty();
    return FALSE;
}

CString FormatFileMessage(LPCTSTR pszTemplate, const CString& strFileName)
{
    return FormatText(LookUpText("CException", pszTemplate), strFileName.View());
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
    if (dynamic_cast<const CMemoryException*>(&e) != nullptr) return {true, true, LookUpText("CException", kOutOfMemoryText)};
    CFailureText text{true, false, CString()};
    if (!e.GetErrorMessage(text.strText) || text.strText.IsEmpty()) text.strText = LookUpText("CException", pszGeneric);
    return text;
}

CFailureText DescribeCurrentException(LPCTSTR pszGeneric)
{
    try {
        throw;
    } catch (const CException& e) {
        return DescribeException(e, pszGeneric);
    } catch (const std::bad_alloc&) {
        return {true, true, LookUpText("CException", kOutOfMemoryText)};
    } catch (const std::system_error& e) {
        // What std::thread raises when the system will not start one.
        if (e.code() == std::errc::resource_unavailable_try_again) return {true, false, CString(DescribeThreadStartFailure())};
        return {true, false, LookUpText("CException", pszGeneric)};
    } catch (...) {
        return {true, false, LookUpText("CException", pszGeneric)};
    }
}
