/*
 * Checks the texts and cause codes of the kit's exceptions. A cause and a path given to the
 * constructor come back from GetErrorMessage as a sentence that names the path, and OsErrorToCause
 * turns an errno value into one of those causes. The two tests share no state.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "kit/exceptions.h"

TEST(Exceptions, MessagesNameTheFile)
{
    const CString path("/home/ann/.local/state/tarnvale/folders.dat");
    struct Case {
        int cause;
        const char* text;
    };
    // The row for none is the one whose text leaves the path out.
    const Case cases[] = {
        {CFileException::fileNotFound, "/home/ann/.local/state/tarnvale/folders.dat was not found."},
        {CFileException::accessDenied, "Access to /home/ann/.local/state/tarnvale/folders.dat was denied."},
        {CFileException::diskFull, "Disk full while accessing /home/ann/.local/state/tarnvale/folders.dat."},
        {CFileException::sharingViolation,
         "A sharing violation occurred while accessing /home/ann/.local/state/tarnvale/folders.dat."},
        {CFileException::badSeek, "Seek failed on /home/ann/.local/state/tarnvale/folders.dat"},
        {CFileException::none, "No error occurred."},
    };
    for (const auto& c : cases) {
        CString text;
        EXPECT_TRUE(CFileException(c.cause, 0, path).GetErrorMessage(text));
        EXPECT_EQ(text, c.text);
    }
    CString text;
    CArchiveException(CArchiveException::endOfFile, path).GetErrorMessage(text);
    EXPECT_EQ(text, "An attempt was made to access /home/ann/.local/state/tarnvale/folders.dat past its end.");
    // The plain base class has no text to give and says so by returning false.
    EXPECT_FALSE(CException().GetErrorMessage(text));
}

TEST(Exceptions, ErrnoKeepsTheMainCausesApart)
{
    EXPECT_EQ(CFileException::OsErrorToCause(ENOENT), CFileException::fileNotFound);
    EXPECT_EQ(CFileException::OsErrorToCause(EACCES), CFileException::accessDenied);
    EXPECT_EQ(CFileException::OsErrorToCause(ENOSPC), CFileException::diskFull);
    // A used-up quota counts as a full disk, so two errno values share this cause.
    EXPECT_EQ(CFileException::OsErrorToCause(EDQUOT), CFileException::diskFull);
    EXPECT_EQ(CFileException::OsErrorToCause(EWOULDBLOCK), CFileException::sharingViolation);
    EXPECT_EQ(CFileException::OsErrorToCause(EIO), CFileException::hardIO);
    EXPECT_EQ(CFileException::OsErrorToCause(EMFILE), CFileException::tooManyOpenFiles);
    // A number without a cause of its own falls back to generic.
    EXPECT_EQ(CFileException::OsErrorToCause(12345), CFileException::generic);
}
