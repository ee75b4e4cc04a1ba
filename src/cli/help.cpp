/*
 * Builds the text of --help for a given width and returns it as one string; nothing is written to
 * a stream here. FormatHelp takes the constant texts below, looks each up in the catalogues when
 * the help is asked for, has WrapText break it into lines, and joins the pieces. Every piece
 * WrapText returns ends with a newline, and the joins rely on that for the empty lines between
 * sections. Widths are counted in characters rather than bytes, so that translated text wraps at
 * the right column.
 */
#include "cli/help.h"

#include <algorithm>
#include <iterator>

#include "kit/fs.h"
#include "kit/translate.h"

namespace {

// The texts are in English, marked for the catalogues; the help shows them in the user's
// language. Options' names and the usage forms are the same in every language.
struct COptionHelp {
    // Printed untranslated and measured in bytes by FormatHelp, so a name has to stay ASCII for
    // the columns to line up.
    std::string_view names;
    const char* pszText;
};

constexpr COptionHelp kOptions[] = {
    {"TERM", TV_TEXT("tarnvale-find", "Print the first existing folder whose path contains TERM")},
    {"--all", TV_TEXT("tarnvale-find", "Print every existing match of each TERM, in index order")},
    {"--limit N", TV_TEXT("tarnvale-find", "With --all: at most N matches per TERM")},
    {"--open", TV_TEXT("tarnvale-find", "Also open each TERM's first match in the file browser")},
    {"-0, --null", TV_TEXT("tarnvale-find", "End each path with a NUL byte instead of a newline")},
    {"--reload", TV_TEXT("tarnvale-find", "Rebuild the index as the window's Reload does, then answer any TERM")},
    {"--root DIR", TV_TEXT("tarnvale-find",
                           "With --reload: walk DIR as a root instead of the mounted filesystems "
                           "(repeatable, walked in the order given)")},
    {"--stats", TV_TEXT("tarnvale-find", "Print the index's entries and roots, and the store's path and size")},
    {"-h, --help", TV_TEXT("tarnvale-find", "Print this help and exit")},
    {"--version", TV_TEXT("tarnvale-find", "Print the version and exit")},
};

// The first form is put into the translated "Usage: %1"; the others are printed as they stand
// below it.
constexpr std::string_view kUsage[] = {
    "tarnvale-find [--all [--limit N]] [--open] [-0] [--] TERM...",
    "tarnvale-find --reload [--root DIR]... [TERM...]",
    "tarnvale-find [--reload [--root DIR]...] --stats",
    "tarnvale-find -h | --help | --version",
};

// The order matters: the first paragraph is printed above the options, the rest below them.
constexpr const char* kParagraphs[] = {
    TV_TEXT("tarnvale-find", "Finds folders by name in Tarnvale's folder index, and rebuilds the index."),
    TV_TEXT("tarnvale-find",
            "Each TERM is looked for in the index as the window's Find looks for it: the first folder whose path "
            "contains TERM, letters compared regardless of case, in index order (each filesystem breadth-first from "
            "its root). Entries whose folders have vanished are dropped from the index on the way, and the store is "
            "rewritten. A TERM is one argument (spaces included); put -- before terms that begin with -."),
    TV_TEXT("tarnvale-find",
            "--stats counts as roots the filesystems the window's Reload would walk now (the fixed and network mounts "
            "of the volume table) whose mount point is in the index; it takes no TERM."),
    TV_TEXT(
        "tarnvale-find",
        "Exit status: 0 when every TERM was found (or --reload / --stats succeeded), 1 when some TERM was not found, "
        "2 for a usage error or an error of the index store, also when the answers were given but the store could "
        "not be rewritten after dropping vanished folders, 3 when --open could not start the file browser for a "
        "match. A --reload stopped by Ctrl-C writes nothing and ends as "
        "Ctrl-C ends a program; one that came while the new store was being written lets the write finish and says "
        "so, and the run ends with 0 when no TERM waits."),
};

constexpr std::size_t kNameColumn = 2;
// With two blanks before a name and at least two after it, a name of up to 12 characters fits
// beside its text.
constexpr std::size_t kTextColumn = 16;
constexpr std::size_t kNarrowTextColumn = 6;  // below the name, where a column beside it would be too narrow
constexpr std::size_t kMinTextWidth = 30;

// The columns a text takes: its characters (UTF-8), each one column wide.
std::size_t Columns(std::string_view strText)
{
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so a two-byte "é" counts once.
    std::size_t nColumns = 0;
    for (const char c : strText)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++nColumns;
    return nColumns;
}

std::string Translated(const char* pszText)
{
    return LookUpText("tarnvale-find", pszText).Str();
}

}  // namespace

// Fills each line greedily, keeping its width in nWidth because strLine.size() would count bytes.
std::string WrapText(std::string_view strText, std::size_t nColumns, std::size_t nIndent, std::size_t nFirstIndent)
{
    std::string strOut;
    std::string strLine(nFirstIndent, ' ');
    std::size_t nWidth = nFirstIndent;      // the line's columns
    std::size_t nLineStart = nFirstIndent;  // where the line's words begin
    for (std::size_t i = 0; i < strText.size();) {
        if (strText[i] == ' ' || strText[i] == '\n') {
            ++i;
            continue;
        }
        std::size_t nEnd = i;
        while (nEnd < strText.size() && strText[nEnd] != ' ' && strText[nEnd] != '\n') ++nEnd;
        const std::string_view word = strText.substr(i, nEnd - i);
        const std::size_t nWordWidth = Columns(word);
        // A line without a word yet takes the next word whatever its length; otherwise an overlong
        // word would leave a line of mere indent above it.
        const bool bFirst = nWidth == nLineStart;
        // The 1 is the blank between words: with nColumns 10 and nWidth 5, a word of 4 still fits
        // (10), one of 5 begins a new line (11).
        if (!bFirst && nWidth + 1 + nWordWidth > nColumns) {
            strOut += strLine + '\n';
            strLine.assign(nIndent, ' ');
            nWidth = nLineStart = nIndent;
        }
        // Compared afresh instead of using bFirst, since the break above may just have begun a new
        // line, which takes no blank.
        if (nWidth != nLineStart) {
            strLine += ' ';
            ++nWidth;
        }
        strLine += word;
        nWidth += nWordWidth;
        i = nEnd;
    }
    // Text without words still gives one line, of the first indent alone.
    if (nWidth > nLineStart || strOut.empty()) strOut += strLine + '\n';
    return strOut;
}

std::string FormatHelp(std::size_t nColumns)
{
    nColumns = std::max<std::size_t>(nColumns, 40);
    std::string strHelp;
    // "Usage: " before the first form, the others below it, aligned with it.
    std::string strUsage = TranslateText("tarnvale-find", "Usage: %1").Str();
    // A translation that lost its %1 would drop the first form and leave no position to align the
    // others with, so the English text stands in.
    if (strUsage.find("%1") == std::string::npos) strUsage = "Usage: %1";
    // For the English text this is 7: later forms begin at column 7, and continuation lines of
    // every form at 9.
    const std::size_t nUsageIndent = Columns(std::string_view(strUsage).substr(0, strUsage.find("%1")));
    for (std::size_t i = 0; i < std::size(kUsage); ++i) {
        const std::string strForm = i == 0 ? FormatText(strUsage.c_str(), kUsage[i]).Str() : std::string(kUsage[i]);
        strHelp += WrapText(strForm, nColumns, nUsageIndent + 2, i == 0 ? 0 : nUsageIndent);
    }
    strHelp += WrapText(Translated(kParagraphs[0]), nColumns, 0, 0) + '\n' +
               TranslateText("tarnvale-find", "Options:").Str() + '\n';
    // True from 46 columns on; from 40 to 45 each text goes below its name.
    const bool bBeside = nColumns >= kTextColumn + kMinTextWidth;
    for (const COptionHelp& option : kOptions) {
        std::string strName = std::string(kNameColumn, ' ') + std::string(option.names);
        if (bBeside && strName.size() + 2 <= kTextColumn) {
            const std::string strText = WrapText(Translated(option.pszText), nColumns, kTextColumn, kTextColumn);
            // The name replaces as many of the first line's 16 blanks as it is long: "  --all"
            // takes 7 and leaves 9 before the text. The check above keeps the cut within the
            // indent.
            strHelp += strName + strText.substr(strName.size());
        } else {
            strHelp += strName + '\n';
            const std::size_t nIndent = bBeside ? kTextColumn : kNarrowTextColumn;
            strHelp += WrapText(Translated(option.pszText), nColumns, nIndent, nIndent);
        }
    }
    for (std::size_t i = 1; i < std::size(kParagraphs); ++i)
        strHelp += '\n' + WrapText(Translated(kParagraphs[i]), nColumns, 0, 0);
    strHelp += '\n' + WrapText(Translated(DescribeStorePlace()), nColumns, 0, 0);
    return strHelp;
}
