/*
 * Checks what errors say and carry, and what a user would be told about them. One test compares
 * what() with exact sentences, one maps errno values to causes, and the last throws from an errno
 * value, then passes exceptions of several types through DescribeCurrentException. The tests share
 * no state.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "kit/exceptions.h"

TEST(Exceptions, MessagesNameTheFile)
{
    const std::string path("/home/ann/.local/state/tarnvale/folders.dat");
    struct Case {
        CFileError::Cause cause;
        const char* text;
    };
    // The expected texts spell the path out, so they must change together with path above. The
    // text for none leaves it out.
    const Case cases[] = {
        {CFileError::fileNotFound, "/home/ann/.local/state/tarnvale/folders.dat was not found."},
        {CFileError::accessDenied, "Access to /home/ann/.local/state/tarnvale/folders.dat was denied."},
        {CFileError::diskFull, "Disk full while accessing /home/ann/.local/state/tarnvale/folders.dat."},
        {CFileError::sharingViolation,
         "A sharing violation occurred while accessing /home/ann/.local/state/tarnvale/folders.dat."},
        {CFileError::badSeek, "Seek failed on /home/ann/.local/state/tarnvale/folders.dat"},
        {CFileError::none, "No error occurred."},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(CFileError(c.cause, 0, path).what(), c.text);
    }
    EXPECT_STREQ(CStoreError(CStoreError::endOfFile, path).what(),
                 "An attempt was made to access /home/ann/.local/state/tarnvale/folders.dat past its end.");
    EXPECT_STREQ(CError("").what(), "");
}

TEST(Exceptions, ErrnoKeepsTheMainCausesApart)
{
    EXPECT_EQ(CFileError::OsErrorToCause(ENOENT), CFileError::fileNotFound);
    EXPECT_EQ(CFileError::OsErrorToCause(EACCES), CFileError::accessDenied);
    EXPECT_EQ(CFileError::OsErrorToCause(ENOSPC), CFileError::diskFull);
    // A used-up quota counts as a full disk, so two errno values share one cause.
    EXPECT_EQ(CFileError::OsErrorToCause(EDQUOT), CFileError::diskFull);
    EXPECT_EQ(CFileError::OsErrorToCause(EWOULDBLOCK), CFileError::sharingViolation);
    EXPECT_EQ(CFileError::OsErrorToCause(EIO), CFileError::hardIO);
    EXPECT_EQ(CFileError::OsErrorToCause(EMFILE), CFileError::tooManyOpenFiles);
    // A number without a cause of its own falls back to generic.
    EXPECT_EQ(CFileError::OsErrorToCause(12345), CFileError::generic);
}

TEST(Exceptions, AreStandardExceptionsThatKeepTheirCauseCodeAndFile)
{
    const std::string path = "/home/ann/.local/state/tarnvale/folders.dat";
    try {
        CFileError::ThrowOsError(ENOSPC, path);
    } catch (const std::runtime_error& e) {
        // The pointer form of dynamic_cast gives null for a wrong type, so the ASSERT ends the
        // test before the fields are read.
        const auto* pFile = dynamic_cast<const CFileError*>(&e);
        ASSERT_NE(pFile, nullptr);
        EXPECT_EQ(pFile->m_cause, CFileError::diskFull);
        EXPECT_EQ(pFile->m_lOsError, ENOSPC);
        EXPECT_EQ(pFile->m_strFileName, path);
        EXPECT_STREQ(e.what(), ("Disk full while accessing " + path + ".").c_str());
    }
    // What the user is told: an error's own text, the generic text for one without, and for any
    // other exception; nothing for one already shown.
    struct Case {
        const char* name;
        // An exception_ptr lets unrelated types sit in one table, std::bad_alloc among them, which
        // is no runtime_error, and each is rethrown as its own type.
        std::exception_ptr error;
        bool bShow;
        std::string text;
    };
    const Case cases[] = {
        {"store error", std::make_exception_ptr(CStoreError(CStoreError::endOfFile, path)), true,
         "An attempt was made to access " + path + " past its end."},
        {"no text of its own", std::make_exception_ptr(CError("")), true, "Internal application error."},
        {"not the program's", std::make_exception_ptr(std::runtime_error("not ours")), true,
         "Internal application error."},
        {"out of memory", std::make_exception_ptr(std::bad_alloc()), true, "Out of memory."},
        {"already shown", std::make_exception_ptr(CUserException()), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFailureText failure;
        try {
            // DescribeCurrentException takes no argument, so it is called while a handler is
            // active; rethrowing here makes the case's exception the current one.
            std::rethrow_exception(c.error);
        } catch (...) {
            failure = DescribeCurrentException();
        }
        EXPECT_EQ(failure.bShow, c.bShow);
        EXPECT_EQ(failure.strText, c.text);
    }
}
