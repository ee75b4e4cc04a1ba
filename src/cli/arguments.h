// tarnvale-find's command line: what the arguments ask for, or the usage problem in plain words.
#pragma once

#include <string>
#include <vector>

#include "cli/find_terms.h"

struct CCommandLine {
    CFindOptions find;               // the terms and how they are answered
    bool bReload = false;            // rebuild the index first
    std::vector<std::string> roots;  // with bReload: the folders to walk, as given (none: the mounts)
    bool bStats = false;             // print what the store holds
    bool bHelp = false;              // print the help and do nothing else
    bool bVersion = false;           // print the version and do nothing else
};

// Reads the arguments (after the program's name). Options and terms may come in any order; "--"
// makes every argument after it a term. The flags (-h, --help, --version, --all, --open, -0,
// --null, --reload, --stats; the short ones also together, as in -0h) take no value; --limit N
// and --root DIR take theirs as the next argument or after "=". --help wins over everything
// else. Returns the usage problem, one line, or two when advice follows; nothing when line holds
// a command to run.
std::vector<std::string> ParseCommandLine(const std::vector<std::string>& args, CCommandLine& line);
