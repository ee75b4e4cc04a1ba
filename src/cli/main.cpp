// tarnvale-find: finds folders in Tarnvale's folder index from a shell or a script, and
// rebuilds the index, sharing the window's store.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/find_terms.h"
#include "cli/help.h"
#include "cli/output.h"
#include "cli/reload.h"
#include "cli/stats.h"
#include "kit/console.h"
#include "kit/fs.h"
#include "kit/translate.h"

namespace {

// A usage error: the problem and where to read more, each line with the tool's name.
void WriteUsageError(const std::vector<std::string>& problem)
{
    for (const std::string& strLine : problem) WriteError("tarnvale-find: " + strLine);
    WriteError("tarnvale-find: " +
               TranslateText("tarnvale-find", "try 'tarnvale-find --help' for more information").Str());
}

int Run(const CCommandLine& line)
{
    CFindOptions options = line.find;
    if (line.bReload) {
        if (const int nStatus = ReloadIndex(line.roots, !line.find.terms.empty()); nStatus != 0) return nStatus;
        options.bIndexLoaded = true;
    } else if (const std::string strStore = GetStoreReadPath();
               GetFolderPresence(strStore.c_str(), strStore.size()) == CPresence::absent) {
        WriteError("tarnvale-find: " + FormatText(TranslateText("tarnvale-find",
                                                                "there is no folder index yet (%1 does not exist); "
                                                                "build it with: tarnvale-find --reload"),
                                                  strStore)
                                           .Str());
        return 2;
    }
    if (line.bStats) PrintStats();
    return options.terms.empty() ? 0 : FindTerms(options);
}

// Text for standard output (the help, the version); its end is FinishOutput's.
void WriteOut(const std::string& strText)
{
    std::fwrite(strText.data(), 1, strText.size(), stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    SetEndingSignalHandlers();  // a signal never leaves a temporary file beside the store
    CCommandLine line;
    int nStatus = 2;
    if (const std::vector<std::string> problem = ParseCommandLine(GetCommandLineArguments(argc, argv), line);
        !problem.empty()) {
        WriteUsageError(problem);
    } else if (line.bHelp) {
        WriteOut(FormatHelp(IsTerminal(1) ? GetTerminalColumns(1) : 80));
        nStatus = 0;
    } else if (line.bVersion) {
        WriteOut(std::string("tarnvale-find ") + TARNVALE_VERSION + "\n");
        nStatus = 0;
    } else {
        try {
            nStatus = Run(line);
        } catch (...) {
            WriteFailure(line.bReload);
            nStatus = 2;
        }
    }
    if (!FinishOutput() && nStatus == 0) nStatus = 2;
        // Every file is closed and all output written. The process ends here, without the static
        // destructors: freeing a rebuilt index of a million entries one by one would cost a tenth of
        // the rebuild, and the system takes the memory back at once. (Under the address sanitizer
        // the program ends normally, so that its leak check still runs.)
#ifndef __SANITIZE_ADDRESS__
    std::fflush(nullptr);
    std::_Exit(nStatus);
#endif
    return nStatus;
}
