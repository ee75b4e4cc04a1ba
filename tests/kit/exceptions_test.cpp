#include <gtest/gtest.h>

#include <cerrno>

#include "kit/exceptions.h"

TEST(Exceptions, MessagesNameTheFile)
{
    const std::string path("/home/ann/.local/state/tarnvale/folders.dat");
    struct Case {
        CFileError::Cause cause;
        const char* text;
    };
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
    EXPECT_EQ(CFileError::OsErrorToCause(EDQUOT), CFileError::diskFull);
    EXPECT_EQ(CFileError::OsErrorToCause(EWOULDBLOCK), CFileError::sharingViolation);
    EXPECT_EQ(CFileError::OsErrorToCause(EIO), CFileError::hardIO);
    EXPECT_EQ(CFileError::OsErrorToCause(EMFILE), CFileError::tooManyOpenFiles);
    EXPECT_EQ(CFileError::OsErrorToCause(12345), CFileError::generic);
}
