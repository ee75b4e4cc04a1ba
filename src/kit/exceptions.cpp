/*
 * Turns error causes and caught exceptions into translated text for the user. The two error
 * classes pick an English template by cause from a table, have it translated and the file name
 * filled in, and hand the finished message to their base class when constructed. At the catching
 * end, DescribeCurrentException rethrows what is being handled and DescribeException sorts it by
 * type, using the caller's generic text when nothing better is known.
 */
#include "kit/exceptions.h"

#include <cerrno>
#include <iterator>
#include <new>
#include <system_error>

#include "kit/helper_thread.h"

namespace {

// The message texts of each error's causes, indexed by cause; translated where they are raised.
constexpr const char* kFileMessages[] = {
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

// The order must follow CStoreError's causes, since the cause's value is the index: value 5 gives
// "%1 has a bad format."
constexpr const char* kStoreMessages[] = {
    TV_TEXT("CException", "No error occurred."),
    TV_TEXT("CException", "An unexpected error occurred while accessing %1."),
    TV_TEXT("CException", "An attempt was made to write to the reading %1."),
    TV_TEXT("CException", "An attempt was made to access %1 past its end."),
    TV_TEXT("CException", "An attempt was made to read from the writing %1."),
    TV_TEXT("CException", "%1 has a bad format."),
    TV_TEXT("CException", "%1 contained an unexpected object."),
    TV_TEXT("CException", "%1 contains an incorrect schema."),
};

// N is deduced from the table passed, so the bound always matches its length.
template <std::size_t N, class Cause>
const char* MessageOf(const char* const (&messages)[N], Cause cause)
{
    // A negative cause would become a huge unsigned number here, so the one comparison below
    // covers both ends.
    const auto n = static_cast<std::size_t>(cause);
    // With the 15 file messages, 14 is the last valid index; a cause of 15 gets the generic text
    // instead of a read past the table.
    return messages[n < N ? n : static_cast<std::size_t>(Cause::generic)];
}

std::string Translated(const char* pszText)
{
    return std::string(LookUpText("CException", pszText).View());
}

}  // namespace

// The template is looked up before the name goes in, because the untranslated text with its %1 is
// the lookup key.
std::string FormatFileMessage(const char* pszTemplate, std::string_view strFileName)
{
    return std::string(FormatText(LookUpText("CException", pszTemplate), strFileName).View());
}

CFileError::CFileError(Cause cause, long lOsError, std::string_view strFileName)
    : CError(FormatFileMessage(MessageOf(kFileMessages, cause), strFileName)),
      m_cause(cause),
      m_lOsError(lOsError),
      m_strFileName(strFileName)
{
}

CStoreError::CStoreError(Cause cause, std::string_view strFileName)
    : CError(FormatFileMessage(MessageOf(kStoreMessages, cause), strFileName)),
      m_cause(cause),
      m_strFileName(strFileName)
{
}

void CFileError::ThrowOsError(long lOsError, std::string_view strFileName)
{
    throw CFileError(OsErrorToCause(lOsError), lOsError, strFileName);
}

CFailureText DescribeException(const std::exception& e, const char* pszGeneric)
{
    // A CUserException yields an empty result, without even the generic text.
    if (dynamic_cast<const CUserException*>(&e) != nullptr) return {};
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return {true, true, Translated(kOutOfMemoryText)};
    // A CError without text falls through to the generic one, so the user doesn't see a blank
    // message.
    if (const auto* pError = dynamic_cast<const CError*>(&e); pError != nullptr && *pError->what() != '\0')
        return {true, false, pError->what()};
    // What std::thread raises when the system will not start one.
    if (const auto* pSystem = dynamic_cast<const std::system_error*>(&e);
        pSystem != nullptr && pSystem->code() == std::errc::resource_unavailable_try_again)
        return {true, false, DescribeThreadStartFailure()};
    return {true, false, Translated(pszGeneric)};
}

// Call this only while an exception is being handled: the bare throw ends the program otherwise.
CFailureText DescribeCurrentException(const char* pszGeneric)
{
    try {
        throw;
    } catch (const std::exception& e) {
        return DescribeException(e, pszGeneric);
    } catch (...) {
        return {true, false, Translated(pszGeneric)};
    }
}
