#include "cli/help.h"

#include <algorithm>
#include <iterator>

#include "kit/fs.h"

namespace {

struct COptionHelp {
    std::string_view names;
    std::string_view text;
};

constexpr COptionHelp kOptions[] = {
    {"TERM", "Print the first existing folder whose path contains TERM"},
    {"--all", "Print every existing match of each TERM, in index order"},
    {"--limit N", "With --all: at most N matches per TERM"},
    {"--open", "Also open each TERM's first match in the file browser"},
    {"-0, --null", "End each path with a NUL byte instead of a newline"},
    {"--reload", "Rebuild the index as the window's Reload does, then answer any TERM"},
    {"--root DIR", "With --reload: walk DIR as a root instead of the mounted filesystems (repeatable, walked in the "
                   "order given)"},
    {"--stats", "Print the index's entries and roots, and the store's path and size"},
    {"-h, --help", "Print this help and exit"},
    {"--version", "Print the version and exit"},
};

constexpr std::string_view kUsage[] = {
    "tarnvale-find [--all [--limit N]] [--open] [-0] [--] TERM...",
    "tarnvale-find --reload [--root DIR]... [TERM...]",
    "tarnvale-find [--reload [--root DIR]...] --stats",
    "tarnvale-find -h | --help | --version",
};

constexpr std::string_view kParagraphs[] = {
    "Finds folders by name in Tarnvale's folder index, and rebuilds the index.",
    "Each TERM is looked for in the index as the window's Find looks for it: the first folder whose path "
    "contains TERM, letters compared regardless of case, in index order (each filesystem breadth-first from "
    "its root). Entries whose folders have vanished are dropped from the index on the way, and the store is "
    "rewritten. A TERM is one argument (spaces included); put -- before terms that begin with -.",
    "--stats counts as roots the filesystems the window's Reload would walk now (the fixed and network mounts "
    "of the volume table) whose mount point is in the index; it takes no TERM.",
    "Exit status: 0 when every TERM was found (or --reload / --stats succeeded), 1 when some TERM was not found, "
    "2 for a usage error or an error of the index store, also when the answers were given but the store could "
    "not be rewritten after dropping vanished folders, 3 when --open could not start the file browser for a "
    "match. A --reload stopped by Ctrl-C writes nothing and ends as "
    "Ctrl-C ends a program; one that came while the new store was being written lets the write finish and says "
    "so, and the run ends with 0 when no TERM waits.",
};

constexpr std::size_t kUsageIndent = 7;  // "Usage: "
constexpr std::size_t kNameColumn = 2;
constexpr std::size_t kTextColumn = 16;
constexpr std::size_t kNarrowTextColumn = 6;  // below the name, where a column beside it would be too narrow
constexpr std::size_t kMinTextWidth = 30;

}  // namespace

std::string WrapText(std::string_view strText, std::size_t nColumns, std::size_t nIndent, std::size_t nFirstIndent)
{
    std::string strOut;
    std::string strLine(nFirstIndent, ' ');
    std::size_t nLineStart = nFirstIndent;  // where the line's words begin
    for (std::size_t i = 0; i < strText.size();) {
        if (strText[i] == ' ' || strText[i] == '\n') {
            ++i;
            continue;
        }
        std::size_t nEnd = i;
        while (nEnd < strText.size() && strText[nEnd] != ' ' && strText[nEnd] != '\n') ++nEnd;
        const std::string_view word = strText.substr(i, nEnd - i);
        const bool bFirst = strLine.size() == nLineStart;
        if (!bFirst && strLine.size() + 1 + word.size() > nColumns) {
            strOut += strLine + '\n';
            strLine.assign(nIndent, ' ');
            nLineStart = nIndent;
        }
        if (strLine.size() != nLineStart) strLine += ' ';
        strLine += word;
        i = nEnd;
    }
    if (strLine.size() > nLineStart || strOut.empty()) strOut += strLine + '\n';
    return strOut;
}

std::string FormatHelp(std::size_t nColumns)
{
    nColumns = std::max<std::size_t>(nColumns, 40);
    std::string strHelp;
    for (std::size_t i = 0; i < std::size(kUsage); ++i) {
        // "Usage: " before the first form, the others below it.
        const std::string strForm = (i == 0 ? "Usage: " : "") + std::string(kUsage[i]);
        strHelp += WrapText(strForm, nColumns, kUsageIndent + 2, i == 0 ? 0 : kUsageIndent);
    }
    strHelp += WrapText(kParagraphs[0], nColumns, 0, 0) + "\nOptions:\n";
    const bool bBeside = nColumns >= kTextColumn + kMinTextWidth;
    for (const COptionHelp& option : kOptions) {
        std::string strName = std::string(kNameColumn, ' ') + std::string(option.names);
        if (bBeside && strName.size() + 2 <= kTextColumn) {
            const std::string strText = WrapText(option.text, nColumns, kTextColumn, kTextColumn);
            strHelp += strName + strText.substr(strName.size());
        } else {
            strHelp += strName + '\n';
            const std::size_t nIndent = bBeside ? kTextColumn : kNarrowTextColumn;
            strHelp += WrapText(option.text, nColumns, nIndent, nIndent);
        }
    }
    for (std::size_t i = 1; i < std::size(kParagraphs); ++i) strHelp += '\n' + WrapText(kParagraphs[i], nColumns, 0, 0);
    strHelp += '\n' + WrapText(DescribeStorePlace(), nColumns, 0, 0);
    return strHelp;
}
