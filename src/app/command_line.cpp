/*
 * Settles what the window program can learn from its arguments before a window exists: a text to
 * print with an exit status, or the words to start searching with. The two public functions scan
 * argv separately and share no state, so their rules for where options end must be kept in step.
 * Both begin after the program's name and stop at a null pointer.
 */
#include "app/command_line.h"

#include <cstdio>
#include <string_view>

#include "kit/translate.h"

namespace {

constexpr const char* kHelp = TV_TEXT("tarnvale", R"(Usage: tarnvale [--search TEXT | -h | --help | --version]
Opens the Tarnvale window, which finds folders by name.

Type one or more parts of a folder's path and press Enter: each word opens the
first folder whose path contains it in the desktop's file browser. Reload
rebuilds the folder index in the background; F1 opens the help file
tarnvale.HLP beside the program when there is one, else the manual page.

      --search TEXT  Open the window with TEXT in its search field
  -h, --help         Print this help and exit
      --version      Print the version and exit

The index store is $XDG_STATE_HOME/tarnvale/folders.dat
(~/.local/state/tarnvale/folders.dat by default), shared with tarnvale-find(1).
Any other argument is ignored. See tarnvale(1).
)");

int Print(const char* pszText)
{
    // fputs may only fill the buffer, so a full disk can first show at the flush; status 0 needs
    // both to succeed.
    const bool bWritten = std::fputs(pszText, stdout) >= 0 && std::fflush(stdout) == 0;
    return bWritten ? 0 : 2;
}

}  // namespace

std::optional<int> AnswerInformationOption(int argc, const char* const* argv)
{
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view strArg = argv[i];
        if (strArg == "--") break;
        if (strArg == "--search") {
            // When --search comes last, i passes argc and the loop's test ends the scan before
            // argv is read again.
            ++i;  // its text, whatever it spells
            continue;
        }
        if (strArg == "--help" || strArg == "-h") return Print(LookUpText("tarnvale", kHelp));
        if (strArg == "--version") return Print("tarnvale " TARNVALE_VERSION "\n");
    }
    return std::nullopt;
}

std::string GetStartSearch(int argc, const char* const* argv)
{
    constexpr std::string_view kOption = "--search";
    std::string strText;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view strArg = argv[i];
        if (strArg == "--") break;
        // A trailing --search without text keeps what an earlier one gave, while "--search=" sets
        // the text to empty.
        if (strArg == kOption && i + 1 < argc && argv[i + 1] != nullptr)
            strText = argv[++i];
        else if (strArg.substr(0, kOption.size() + 1) == "--search=")
            strText = strArg.substr(kOption.size() + 1);
    }
    return strText;
}
