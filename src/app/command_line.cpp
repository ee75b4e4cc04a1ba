#include "app/command_line.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr const char* kHelp = R"(Usage: tarnvale [-h | --help | --version]
Opens the Tarnvale window, which finds folders by name.

Type one or more parts of a folder's path and press Enter: each word opens the
first folder whose path contains it in the desktop's file browser. Reload
rebuilds the folder index in the background; F1 opens the help file
tarnvale.HLP beside the program when there is one, else the manual page.

  -h, --help     Print this help and exit
      --version  Print the version and exit

The index store is $XDG_STATE_HOME/tarnvale/folders.dat
(~/.local/state/tarnvale/folders.dat by default), shared with tarnvale-find(1).
Any other argument is ignored. See tarnvale(1).
)";

int Print(const char* pszText)
{
    const bool bWritten = std::fputs(pszText, stdout) >= 0 && std::fflush(stdout) == 0;
    return bWritten ? 0 : 2;
}

}  // namespace

std::optional<int> AnswerInformationOption(int argc, const char* const* argv)
{
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view strArg = argv[i];
        if (strArg == "--") break;
        if (strArg == "--help" || strArg == "-h") return Print(kHelp);
        if (strArg == "--version") return Print("tarnvale " TARNVALE_VERSION "\n");
    }
    return std::nullopt;
}
