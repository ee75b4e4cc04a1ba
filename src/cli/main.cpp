// tarnvale-find: finds folders in Tarnvale's folder index from a shell or a script, and
// rebuilds the index, sharing the window's store.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/find_terms.h"
#include "cli/output.h"
#include "cli/reload.h"
#include "cli/stats.h"
#include "kit/console.h"
#include "kit/exceptions.h"
#include "kit/fs.h"

namespace {

constexpr const char* kFooter = R"(Each TERM is looked for in the index as the window's Find looks for it: the
first folder whose path contains TERM, letters compared regardless of case, in
index order (each filesystem breadth-first from its root). Entries whose folders
have vanished are dropped from the index on the way, and the store is rewritten.
A TERM is one argument (spaces included); put -- before terms that begin with -.

--stats counts as roots the filesystems the window's Reload would walk now (the
fixed and network mounts of the volume table) whose mount point is in the index;
it takes no TERM.

Exit status: 0 when every TERM was found (or --reload / --stats succeeded), 1
when some TERM was not found, 2 for a usage error or an error of the index store,
3 when --open could not start the file browser for a match.
A --reload stopped by Ctrl-C writes nothing and ends as Ctrl-C ends a program.

)";

// A usage error: the problem and where to read more, each line with the tool's name.
void WriteUsageError(const std::string& strProblem)
{
    WriteError("tarnvale-find: " + strProblem);
    WriteError("tarnvale-find: try 'tarnvale-find --help' for more information");
}

// The exception being handled, as the window would word it; a store that cannot be read to its
// end or in its format is damaged, and a new walk is its cure. Only inside a catch block.
void WriteFailure()
{
    const CFailureText failure = DescribeCurrentException();
    if (!failure.bShow) return;
    WriteError("tarnvale-find: " + failure.strText.Str());
    bool bStoreDamaged = false;
    try {
        throw;
    } catch (const CArchiveException& e) {
        try {
            bStoreDamaged = e.m_strFileName == GetStoreReadPath();
        } catch (...) {
        }
    } catch (...) {
    }
    if (bStoreDamaged) WriteError("tarnvale-find: the folder index is damaged; rebuild it with: tarnvale-find --reload");
}

// A count as a user writes it: decimal digits only (leading zeros allowed, no sign, no base
// prefix, no blanks), at least 1, at most the largest count; nothing when it is not one.
std::optional<std::uint64_t> ParsePositiveCount(std::string_view strText)
{
    if (strText.empty()) return std::nullopt;
    std::uint64_t nValue = 0;
    constexpr std::uint64_t nMax = std::numeric_limits<std::uint64_t>::max();
    for (const char ch : strText) {
        if (ch < '0' || ch > '9') return std::nullopt;
        const auto nDigit = static_cast<std::uint64_t>(ch - '0');
        if (nValue > (nMax - nDigit) / 10) return std::nullopt;
        nValue = nValue * 10 + nDigit;
    }
    if (nValue == 0) return std::nullopt;
    return nValue;
}

// The checks of the arguments that the parser cannot say in plain words; false after a message.
bool CheckArguments(const CLI::Option* pLimit, const std::string& strLimit, CFindOptions& options,
                    const std::vector<std::string>& roots)
{
    if (pLimit->count() > 0) {
        const std::optional<std::uint64_t> nLimit = ParsePositiveCount(strLimit);
        if (!nLimit) {
            WriteUsageError("--limit takes a whole number of matches from 1 to " +
                            std::to_string(std::numeric_limits<std::uint64_t>::max()) +
                            ", written in decimal digits; \"" + strLimit + "\" is not one");
            return false;
        }
        options.nLimit = *nLimit;
    }
    for (const std::string& strRoot : roots) {
        if (strRoot.empty()) {
            WriteUsageError("--root takes a folder to walk; an empty one names none");
            return false;
        }
    }
    return true;
}

int Run(const CFindOptions& findOptions, bool bReload, const std::vector<std::string>& roots, bool bStats)
{
    CFindOptions options = findOptions;
    if (bReload) {
        if (const int nStatus = ReloadIndex(roots); nStatus != 0) return nStatus;
        options.bIndexLoaded = true;
    } else if (const CString strStore = GetStoreReadPath(); GetFolderPresence(strStore) == CPresence::absent) {
        WriteError("tarnvale-find: there is no folder index yet (" + strStore.Str() +
                   " does not exist); build it with: tarnvale-find --reload");
        return 2;
    }
    if (bStats) PrintStats();
    return options.terms.empty() ? 0 : FindTerms(options);
}

}  // namespace

int main(int argc, char** argv)
{
    SetEndingSignalHandlers();  // a signal never leaves a temporary file beside the store
    CLI::App app("Finds folders by name in Tarnvale's folder index, and rebuilds the index.",
                 "tarnvale-find");
    app.footer(std::string(kFooter) + DescribeStorePlace());
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.set_version_flag("--version", std::string("tarnvale-find ") + TARNVALE_VERSION, "Print the version and exit");

    CFindOptions options;
    bool bReload = false, bStats = false;
    std::vector<std::string> roots;
    std::string strLimit;
    app.add_option("TERM", options.terms, "Print the first existing folder whose path contains TERM");
    CLI::Option* pAll = app.add_flag("--all", options.bAll, "Print every existing match of each TERM, in index order");
    CLI::Option* pLimit = app.add_option("--limit", strLimit, "With --all: at most N matches per TERM")
                              ->type_name("N")
                              ->needs(pAll);
    app.add_flag("--open", options.bOpen, "Also open each TERM's first match in the file browser");
    app.add_flag("-0,--null", options.bNul, "End each path with a NUL byte instead of a newline");
    CLI::Option* pReload =
        app.add_flag("--reload", bReload, "Rebuild the index as the window's Reload does, then answer any TERM");
    app.add_option("--root", roots, "With --reload: walk DIR as a root instead of the mounted filesystems (repeatable, walked in the order given)")
        ->type_name("DIR")
        ->allow_extra_args(false)
        ->needs(pReload);
    app.add_flag("--stats", bStats, "Print the index's entries and roots, and the store's path and size");

    try {
        std::vector<std::string> args = GetCommandLineArguments(argc, argv);
        std::reverse(args.begin(), args.end());  // the parser takes them last first
        app.parse(args);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        WriteUsageError(e.what());
        return 2;
    }
    if (!CheckArguments(pLimit, strLimit, options, roots)) return 2;
    if (options.terms.empty() && !bReload && !bStats) {
        WriteUsageError("give a TERM, --reload or --stats");
        return 2;
    }
    if (bStats && !options.terms.empty()) {
        WriteUsageError("--stats takes no TERM; \"" + options.terms.front() + "\" is one");
        return 2;
    }

    int nStatus = 2;
    try {
        nStatus = Run(options, bReload, roots, bStats);
    } catch (...) {
        WriteFailure();
        nStatus = 2;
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
