/*
 * Turns the argument list into a command to run, or into the lines that say why it cannot be one.
 * ReadArguments sorts the arguments into flags, values and terms and stops at the first it cannot
 * read; ParseCommandLine then lets help win and checks how the rest go together. CRead carries
 * between them what only those checks need. A problem is a vector of lines, empty when there is
 * none, and just the first one found is reported, so the order of the checks decides what the user
 * sees.
 */
#include "cli/arguments.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "kit/translate.h"

namespace {

using CProblem = std::vector<std::string>;

// A problem's line: the text in the user's language with its values in their places.
template <class Text>
std::string Line(const Text& strText, const std::vector<std::string_view>& values = {})
{
    // The values are views, often of temporaries in the caller's expression; the result is a
    // string of its own, so it may outlive them.
    return FormatText(strText, values).Str();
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
        // Tests before multiplying, so nValue never wraps. At 1844674407370955161 a further 5 just
        // fits, giving the largest count, while a 6 makes the bound 1844674407370955160 and is
        // refused.
        if (nValue > (nMax - nDigit) / 10) return std::nullopt;
        nValue = nValue * 10 + nDigit;
    }
    // Zero, also as "000", must not get through: FindTerms reads a limit of 0 as no limit.
    if (nValue == 0) return std::nullopt;
    return nValue;
}

// An argument that is no option the tool has: it may be meant as a term.
CProblem UnknownOption(const std::string& strArg)
{
    return {Line(TranslateText("tarnvale-find", "unknown option %1"), {strArg}),
            Line(TranslateText("tarnvale-find",
                               "a TERM that begins with a dash goes after --, as in: tarnvale-find -- %1"),
                 {strArg})};
}

// The flags by their long names, and where each one's value goes.
struct CFlag {
    std::string_view name;
    bool CCommandLine::*pbFlag;    // a field of the command line itself, or
    bool CFindOptions::*pbOption;  // one of its answers' options
};
// Each row fills exactly one of the two pointers. Set relies on it: with both null it would write
// through a null member pointer.
constexpr CFlag kFlags[] = {
    {"help", &CCommandLine::bHelp, nullptr},   {"version", &CCommandLine::bVersion, nullptr},
    {"all", nullptr, &CFindOptions::bAll},     {"open", nullptr, &CFindOptions::bOpen},
    {"null", nullptr, &CFindOptions::bNul},    {"reload", &CCommandLine::bReload, nullptr},
    {"stats", &CCommandLine::bStats, nullptr},
};

void Set(const CFlag& flag, CCommandLine& line)
{
    if (flag.pbFlag != nullptr)
        line.*flag.pbFlag = true;
    else
        line.find.*flag.pbOption = true;
}

// What the arguments say, before the checks of how they go together.
struct CRead {
    // Kept as text and unparsed, so that a repeated or misplaced --limit is reported before a
    // badly written number.
    std::vector<std::string> limits;  // every --limit's value, in order
    std::vector<std::string> others;  // arguments beside --version
};

CProblem ReadArguments(const std::vector<std::string>& args, CCommandLine& line, CRead& read)
{
    bool bTermsOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& strArg = args[i];
        // An empty argument and a lone "-" are too short to be options and become terms.
        if (bTermsOnly || strArg.size() < 2 || strArg[0] != '-') {
            line.find.terms.push_back(strArg);
            read.others.push_back(strArg);
            continue;
        }
        if (strArg == "--") {
            bTermsOnly = true;
            continue;
        }
        // The whole group is refused at its first unknown letter, though flags before it are
        // already set: "-0x" leaves bNul true, which does no harm since a problem is returned.
        if (strArg[1] != '-') {
            // Short flags, alone or together.
            for (const char ch : std::string_view(strArg).substr(1)) {
                if (ch == 'h')
                    line.bHelp = true;
                else if (ch == '0')
                    line.find.bNul = true;
                else
                    return UnknownOption(strArg);
            }
            if (strArg != "-h") read.others.push_back(strArg);
            continue;
        }
        const std::string_view strOption = std::string_view(strArg).substr(2);
        // Only the first "=" divides name from value, so "--root=/a=b" gives "/a=b". Without one,
        // nEquals is npos and substr takes the whole option as the name.
        const std::size_t nEquals = strOption.find('=');
        const std::string_view strName = strOption.substr(0, nEquals);
        if (strName == "limit" || strName == "root") {
            std::string strValue;
            if (nEquals != std::string_view::npos) {
                strValue = std::string(strOption.substr(nEquals + 1));
            } else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                // A next argument that begins with two dashes is not taken as the value; such a
                // folder has to be given after "=". One dash is accepted here, so "--limit -5"
                // fails later, as a number.
                strValue = args[++i];
            } else if (strName == "limit") {
                return {Line(TranslateText("tarnvale-find", "--limit needs a number after it, as in: --limit 10"))};
            } else {
                return {Line(TranslateText("tarnvale-find", "--root needs a folder after it, as in: --root /home"))};
            }
            if (strName == "limit")
                read.limits.push_back(strValue);
            else
                line.roots.push_back(strValue);
            read.others.push_back(strArg);
            continue;
        }
        const CFlag* pFlag = nullptr;
        for (const CFlag& flag : kFlags)
            if (flag.name == strName) pFlag = &flag;
        // Names must match in full: "--al" is unknown. The value is left out of the message, so
        // "--colour=red" is reported as "--colour".
        if (pFlag == nullptr) return UnknownOption(std::string("--") + std::string(strName));
        if (nEquals != std::string_view::npos)
            return {Line(TranslateText("tarnvale-find", "%1 takes no value; %2 gives it one"),
                         {"--" + std::string(strName), strArg})};
        Set(*pFlag, line);
        // Leaving --version itself out lets it be repeated without counting as its own extra
        // argument.
        if (strName != "version") read.others.push_back(strArg);
    }
    return {};
}

}  // namespace

std::vector<std::string> ParseCommandLine(const std::vector<std::string>& args, CCommandLine& line)
{
    // Clears whatever the caller's object held, since reading only sets flags and appends to
    // lists.
    line = CCommandLine();
    CRead read;
    // Held back rather than returned, because help asked for later in the arguments still has to
    // win.
    CProblem problem = ReadArguments(args, line, read);
    // Whatever else is wrong, the help says how it goes.
    for (const std::string& strArg : args) {
        // A second pass is needed as reading may have stopped early: "--bogus --help" prints the
        // help. It also sees a "-h" that was read as the value of --root.
        if (strArg == "--") break;
        if (strArg == "-h" || strArg == "--help") line.bHelp = true;
    }
    if (line.bHelp) return {};
    if (!problem.empty()) return problem;
    if (line.bVersion && !read.others.empty())
        return {Line(TranslateText("tarnvale-find", "--version takes no other argument; \"%1\" is one"),
                     {read.others.front()})};
    // Must come before the checks below, or a plain --version would be told to give a TERM.
    if (line.bVersion) return {};
    if (read.limits.size() > 1)
        return {Line(TranslateText("tarnvale-find", "--limit is given %1 times; give it once"),
                     {std::to_string(read.limits.size())})};
    if (!read.limits.empty() && !line.find.bAll)
        return {Line(TranslateText("tarnvale-find", "--limit requires --all"))};
    if (!line.roots.empty() && !line.bReload) return {Line(TranslateText("tarnvale-find", "--root requires --reload"))};
    if (!read.limits.empty()) {
        // At most one limit is left by now, so front() is the one given.
        const std::optional<std::uint64_t> nLimit = ParsePositiveCount(read.limits.front());
        if (!nLimit)
            return {Line(TranslateText("tarnvale-find",
                                       "--limit takes a whole number of matches from 1 to %1, written "
                                       "in decimal digits; \"%2\" is not one"),
                         {std::to_string(std::numeric_limits<std::uint64_t>::max()), read.limits.front()})};
        line.find.nLimit = *nLimit;
    }
    for (const std::string& strRoot : line.roots)
        if (strRoot.empty())
            return {Line(TranslateText("tarnvale-find", "--root takes a folder to walk; an empty one names none"))};
    // --reload or --stats is enough alone; --reload may also be joined by terms, --stats may not.
    if (line.find.terms.empty() && !line.bReload && !line.bStats)
        return {Line(TranslateText("tarnvale-find", "give a TERM, --reload or --stats"))};
    if (line.bStats && !line.find.terms.empty())
        return {
            Line(TranslateText("tarnvale-find", "--stats takes no TERM; \"%1\" is one"), {line.find.terms.front()})};
    return {};
}
