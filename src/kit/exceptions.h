// The program's errors: standard exceptions whose what() is the text the user is told, in the
// user's language at the time of raising. They are thrown by value and caught by reference.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kit/translate.h"

// An error with a text of its own for the user (what(); empty when it has none, and the
// report then says pszGeneric's text). Any other std::exception is told by a generic text.
class CError : public std::runtime_error {
public:
    explicit CError(const std::string& strText) : std::runtime_error(strText) {}
};

// A failure that has already been shown to the user: reported by nobody again.
class CUserException : public std::exception {};

// A file that could not be opened, read, written, flushed or replaced.
class CFileError : public CError {
public:
    enum class Cause : std::uint8_t {
        none = 0,
        generic = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };
    using enum Cause;

    // lOsError: the system's error (an errno value on Linux, a system error code from
    // GetLastError on Windows), or -1 for a write the system cut short.
    CFileError(Cause cause, long lOsError, std::string_view strFileName);

    // The cause of an error of the system.
    static Cause OsErrorToCause(long lOsError);
    // Throws the CFileError for such an error and a file.
    [[noreturn]] static void ThrowOsError(long lOsError, std::string_view strFileName);

    Cause m_cause;
    long m_lOsError;
    std::string m_strFileName;  // the full path of the file
    // A replacement's error that came after its new contents were put in place (the flush of the
    // folder that makes the rename durable): the file is the new one, it may only not survive a
    // crash. A report should say so, not only the cause.
    bool m_bReplaced = false;
};

// A store whose bytes are not the store's format (index/store_format.h), or a store used the
// wrong way round.
class CStoreError : public CError {
public:
    enum class Cause : std::uint8_t {
        none = 0,
        generic = 1,
        readOnly = 2,
        endOfFile = 3,  // a damaged store: it ends inside a field
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };
    using enum Cause;

    CStoreError(Cause cause, std::string_view strFileName);

    Cause m_cause;
    std::string m_strFileName;  // the full path of the store
};

// The message of a cause, in the user's language, with %1 replaced by the file name.
std::string FormatFileMessage(const char* pszTemplate, std::string_view strFileName);

// The failure report's generic texts.
inline constexpr const char* kOutOfMemoryText = TV_TEXT("CException", "Out of memory.");
inline constexpr const char* kInternalErrorText = TV_TEXT("CException", "Internal application error.");

// What the user is told of a failure, by the kind of exception: nothing for a CUserException
// (already told); "Out of memory." for exhausted memory (std::bad_alloc); the exception's own
// text for a CError, else pszGeneric; for a thread the system would not start
// (std::system_error, resource_unavailable_try_again) DescribeThreadStartFailure's text
// (kit/helper_thread.h); pszGeneric for any other exception.
struct CFailureText {
    bool bShow = false;
    bool bOutOfMemory = false;
    std::string strText;
};
CFailureText DescribeException(const std::exception& e, const char* pszGeneric = kInternalErrorText);
// The same for the exception being handled; only inside a catch block.
CFailureText DescribeCurrentException(const char* pszGeneric = kInternalErrorText);
