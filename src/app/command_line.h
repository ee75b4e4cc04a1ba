// What the window program answers on its command line without opening a window.
#pragma once

#include <optional>
#include <string>

// --help (or -h) and --version, anywhere before a "--" (the text of a --search is no option): the
// text on standard output and the status to exit with (0, or 2 when it could not be written).
// Nothing for any other command line.
std::optional<int> AnswerInformationOption(int argc, const char* const* argv);

// The text of --search TEXT (or --search=TEXT) before a "--", the last one given: what the
// window's search field holds when it opens (the desktop's search hands its words over so);
// empty without one. Every other argument is ignored, as the program always has.
std::string GetStartSearch(int argc, const char* const* argv);
