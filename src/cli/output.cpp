#include "cli/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kit/console.h"
#include "kit/exceptions.h"
#include "kit/file.h"
#include "kit/fs.h"
#include "kit/path.h"
#include "kit/translate.h"

namespace {

// The length of the valid UTF-8 sequence at the start of s, 0 when it is not one.
std::size_t Utf8Length(std::string_view s)
{
    const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
        if (c == 0xED && b(1) > 0x9F) return 0;  // a surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
        if (c == 0xF4 && b(1) > 0x8F) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

void AppendEscaped(std::string& strOut, unsigned char c)
{
    static constexpr char kLetters[] = "abtnvfr";  // \a (7) to \r (13)
    strOut += '\\';
    if (c >= 7 && c <= 13) {
        strOut += kLetters[c - 7];
    } else if (c == '\\') {
        strOut += '\\';
    } else {
        strOut += static_cast<char>('0' + (c >> 6));
        strOut += static_cast<char>('0' + ((c >> 3) & 7));
        strOut += static_cast<char>('0' + (c & 7));
    }
}

// Something that is no regular file where the store (or its writers' lock) belongs, named by a
// file error of the store: what it is and what to do, for a run that reloads or not; nothing
// when all there is a file.
void WriteNonFileAdvice(const CFileError& e, bool bReload)
{
    for (const std::string& strPath : {e.m_strFileName, e.m_strFileName + ".lock"}) {
        const char* pszKind = DescribeNonFile(strPath);
        if (pszKind == nullptr) continue;
        const std::string strKind = LookUpText("CFile", pszKind).Str();
        const std::vector<std::string_view> values = {strPath, strKind};
        const auto advice = [&] {
            if (bReload)
                //: %2 is what the file is: "a folder", "a FIFO", "a socket" or "a device".
                return TranslateText("tarnvale-find",
                                     "%1 is %2, not a regular file, and --reload does not replace it; "
                                     "move it out of the way, then run tarnvale-find --reload again");
            if (strPath == e.m_strFileName)
                //: %2 is what the file is: "a folder", "a FIFO", "a socket" or "a device".
                return TranslateText("tarnvale-find",
                                     "%1 is %2, not a regular file; move it out of the way, then "
                                     "rebuild the index with: tarnvale-find --reload");
            //: %2 is what the file is: "a folder", "a FIFO", "a socket" or "a device".
            return TranslateText("tarnvale-find", "%1 is %2, not a regular file; move it out of the way");
        };
        WriteError("tarnvale-find: " + FormatText(advice(), values).Str());
        return;
    }
}

}  // namespace

std::string EscapeForTerminal(std::string_view strText)
{
    std::string strOut;
    strOut.reserve(strText.size());
    for (std::size_t i = 0; i < strText.size();) {
        const unsigned char c = static_cast<unsigned char>(strText[i]);
        const std::size_t n = Utf8Length(strText.substr(i));
        const bool bC1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(strText[i + 1]) < 0xA0;
        if (n == 0 || bC1) {
            // Not text, or a control of the upper range: each byte escaped.
            const std::size_t nBytes = n == 0 ? 1 : n;
            for (std::size_t j = 0; j < nBytes; ++j) AppendEscaped(strOut, static_cast<unsigned char>(strText[i + j]));
            i += nBytes;
        } else if (c < 0x20 || c == 0x7F || (c == '\\' && kPathSeparator != '\\')) {
            AppendEscaped(strOut, c);
            ++i;
        } else {
            strOut.append(strText.substr(i, n));
            i += n;
        }
    }
    return strOut;
}

void WritePath(std::string_view strPath, bool bNul)
{
    // Names are bytes that anyone who may create a folder chose: on a terminal they would drive
    // it, so there they are shown escaped; to a pipe or a file they go exactly. Whether standard
    // output is a terminal is the process's fact, asked once; the tool writes from its main
    // thread only.
    static const bool bTerminal = IsTerminal(1);
    if (bTerminal) {
        std::string strShown = EscapeForTerminal(strPath);
        strShown += bNul ? '\0' : '\n';
        WriteTerminal(1, strShown);
        return;
    }
    std::fwrite(strPath.data(), 1, strPath.size(), stdout);
    std::fputc(bNul ? '\0' : '\n', stdout);
}

void WriteError(std::string_view strText)
{
    // A message may quote a term or a path: on a terminal it is shown as paths are. Asked once,
    // as WritePath asks of standard output.
    static const bool bTerminal = IsTerminal(2);
    std::fflush(stdout);
    std::string strLine = bTerminal ? EscapeForTerminal(strText) : std::string(strText);
    strLine += '\n';
    if (bTerminal)
        WriteTerminal(2, strLine);
    else
        std::fwrite(strLine.data(), 1, strLine.size(), stderr);
}

bool FinishOutput()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    const int nErr = errno;
    const std::string strText =
        FormatText(TranslateText("tarnvale-find", "cannot write the output: %1"), std::strerror(nErr)).Str();
    std::fprintf(stderr, "tarnvale-find: %s\n", strText.c_str());
    return false;
}

void WriteFailure(bool bReload)
{
    const CFailureText failure = DescribeCurrentException();
    if (!failure.bShow) return;
    WriteError("tarnvale-find: " + failure.strText);
    bool bStoreDamaged = false;
    try {
        throw;
    } catch (const CStoreError& e) {
        try {
            bStoreDamaged = e.m_strFileName == GetStoreReadPath();
        } catch (...) {
        }
    } catch (const CFileError& e) {
        if (e.m_bReplaced)
            WriteError("tarnvale-find: " + FormatText(TranslateText("tarnvale-find",
                                                                    "%1 has its new contents all the same; only "
                                                                    "making that safe from a crash failed"),
                                                      e.m_strFileName)
                                               .Str());
        try {
            if (e.m_strFileName == GetStoreReadPath() || e.m_strFileName == GetStorePath())
                WriteNonFileAdvice(e, bReload);
        } catch (...) {
        }
    } catch (...) {
    }
    if (bStoreDamaged)
        WriteError("tarnvale-find: " + TranslateText("tarnvale-find",
                                                     "the folder index is damaged; rebuild it with: "
                                                     "tarnvale-find --reload")
                                           .Str());
}
