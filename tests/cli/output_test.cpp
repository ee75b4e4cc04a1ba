// How tarnvale-find shows a path on a terminal: what would act on the terminal escaped, every
// other byte as it is, and the result read back as one name.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "kit/exceptions.h"

#include "cli/output.h"

namespace {

struct CEscapeCase {
    const char* pszName;
    // Held with its length, so a path may contain a NUL: std::string("a\0b", 3) keeps three bytes,
    // where the bare literal would end after the a.
    std::string strPath;
    std::string strShown;
};

TEST(EscapeForTerminal, ShowsWhatWouldDriveTheTerminalEscaped)
{
    const CEscapeCase cases[] = {
        {"plain text", "/home/ann/Projects", "/home/ann/Projects"},
        {"UTF-8 letters stay", "/d/\xc3\x9cn\xc3\xaf \xe2\x84\xaa \xf0\x9f\x93\x81",
         "/d/\xc3\x9cn\xc3\xaf \xe2\x84\xaa \xf0\x9f\x93\x81"},
        {"an escape sequence", "/tmp/esc\033[31mred", "/tmp/esc\\033[31mred"},
        {"letter escapes", "a\ab\bc\td\ne\vf\fg\rh", "a\\ab\\bc\\td\\ne\\vf\\fg\\rh"},
        {"other controls in octal", std::string("x\001y\037z\177", 6), "x\\001y\\037z\\177"},
        {"a NUL byte", std::string("a\0b", 3), "a\\000b"},
        {"the backslash itself", "back\\slash", "back\\\\slash"},
        {"C1 controls spelt in UTF-8",
         "csi\xc2\x9b"
         "2J nel\xc2\x85",
         "csi\\302\\2332J nel\\302\\205"},
        {"no-break space is text",
         "a\xc2\xa0"
         "b",
         "a\xc2\xa0"
         "b"},
        {"a raw C1 byte",
         "csi\x9b"
         "2J",
         "csi\\2332J"},
        {"bytes that are not UTF-8", "latin1 \xe9t\xe9 \xff", "latin1 \\351t\\351 \\377"},
        {"a cut sequence", "cut \xe2\x84", "cut \\342\\204"},
        {"an overlong form", "over \xc0\xaf \xe0\x80\xaf", "over \\300\\257 \\340\\200\\257"},
        {"an encoded surrogate", "sur \xed\xa0\x80", "sur \\355\\240\\200"},
        {"beyond U+10FFFF", "big \xf4\x90\x80\x80", "big \\364\\220\\200\\200"},
    };
    for (const CEscapeCase& c : cases) EXPECT_EQ(EscapeForTerminal(c.strPath), c.strShown) << c.pszName;
}

// A failure that came after a replacement was in place (making its rename durable) is reported
// with the cause and with what is true of the file: it has its new contents.
TEST(WriteFailure, AFailureAfterTheReplacementSaysTheNewContentsAreInPlace)
{
    struct CCase {
        const char* pszName;
        bool bReplaced;
        std::string strErr;
    };
    const CCase cases[] = {
        {"before the rename", false, "tarnvale-find: Disk full while accessing /some/folders.dat.\n"},
        {"after the rename", true,
         "tarnvale-find: Disk full while accessing /some/folders.dat.\ntarnvale-find: /some/folders.dat has its new "
         "contents all the same; only making that safe from a crash failed\n"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CFileError error(CFileError::diskFull, ENOSPC, "/some/folders.dat");
        error.m_bReplaced = c.bReplaced;
        testing::internal::CaptureStderr();
        try {
            throw error;
        } catch (...) {
            WriteFailure(true);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.strErr);
    }
}

}  // namespace
