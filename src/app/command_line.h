// What the window program answers on its command line without opening a window.
#pragma once

#include <optional>

// --help (or -h) and --version, anywhere before a "--": the text on standard output and the
// status to exit with (0, or 2 when it could not be written). Nothing for any other command line,
// which the program ignores as it always has.
std::optional<int> AnswerInformationOption(int argc, const char* const* argv);
