#include "cli/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

void WritePath(std::string_view strPath, bool bNul)
{
    std::fwrite(strPath.data(), 1, strPath.size(), stdout);
    std::fputc(bNul ? '\0' : '\n', stdout);
}

void WriteError(std::string_view strText)
{
    std::fflush(stdout);
    std::string strLine(strText);
    strLine += '\n';
    std::fwrite(strLine.data(), 1, strLine.size(), stderr);
}

bool FinishOutput()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    const int nErr = errno;
    std::fprintf(stderr, "tarnvale-find: cannot write the output: %s\n", std::strerror(nErr));
    return false;
}
