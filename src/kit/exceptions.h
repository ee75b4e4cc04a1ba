// The toolkit's exception kinds. They are thrown by value and caught by reference (const
// CException&); the failure report shows GetErrorMessage's text.
#pragma once

#include "kit/cstring.h"
#include "kit/translate.h"
#include "kit/types.h"

class CException {
public:
    virtual ~CException() = default;
    // Fills strError with the exception's own text; FALSE when it has none.
    virtual BOOL GetErrorMessage(CString& strError) const;
};

// Memory exhausted. The failure report shows "Out of memory."; std::bad_alloc counts as this.
class CMemoryException : public CException {};

// A failure that has already been shown to the user: reported by nobody again.
class CUserException : public CException {};

class CFileException : public CException {
public:
    enum {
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

    CFileException(int cause, long lOsError, const CString& strFileName)
        : m_cause(cause), m_lOsError(lOsError), m_strFileName(strFileName) {}

    // The cause for an error of the system: an errno value on Linux, a system error code
    // (GetLastError) on Windows.
    static int OsErrorToCause(long lOsError);
    // Throws the CFileException for such an error and a file.
    [[noreturn]] static void ThrowOsError(long lOsError, const CString& strFileName);

    BOOL GetErrorMessage(CString& strError) const override;

    int m_cause;
    long m_lOsError;  // the system's error (as above), or -1 for a short write
    CString m_strFileName;
    // A replacement's error that came after its new contents were put in place (the flush of the
    // folder that makes the rename durable): the file is the new one, it may only not survive a
    // crash. A report should say so, not only the cause.
    bool m_bReplaced = false;
};

class CArchiveException : public CException {
public:
    enum {
        none = 0,
        generic = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };

    CArchiveException(int cause, const CString& strFileName)
        : m_cause(cause), m_strFileName(strFileName) {}

    BOOL GetErrorMessage(CString& strError) const override;

    int m_cause;
    CString m_strFileName;
};

// The message of a cause, in the user's language, with %1 replaced by the file name.
CString FormatFileMessage(LPCTSTR pszTemplate, const CString& strFileName);

// The failure report's generic texts.
inline constexpr LPCTSTR kOutOfMemoryText = TV_TEXT("CException", "Out of memory.");
inline constexpr LPCTSTR kInternalErrorText = TV_TEXT("CException", "Internal application error.");

// What the user is told of a failure, by the kind of exception: nothing for a CUserException
// (already told); "Out of memory." for exhausted memory (CMemoryException, std::bad_alloc); the
// exception's own text for any other of the toolkit's, else pszGeneric; for a thread the system
// would not start (std::system_error, resource_unavailable_try_again) DescribeThreadStartFailure's
// text (kit/helper_thread.h); pszGeneric for any other exception that is not the toolkit's.
struct CFailureText {
    bool bShow = false;
    bool bOutOfMemory = false;
    CString strText;
};
CFailureText DescribeException(const CException& e, LPCTSTR pszGeneric = kInternalErrorText);
// The same for the exception being handled; only inside a catch block.
CFailureText DescribeCurrentException(LPCTSTR pszGeneric = kInternalErrorText);
