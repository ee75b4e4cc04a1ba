// The tool's output: paths on standard output (buffered), messages on standard error, in the
// order they were given.
#pragma once

#include <string>
#include <string_view>

// Writes the path, then a newline (or a NUL byte): its bytes as they are to a pipe or a file; on
// a terminal, as EscapeForTerminal shows them.
void WritePath(std::string_view strPath, bool bNul);

// Writes the text and a newline to standard error, after what standard output holds so far; on a
// terminal, the text as EscapeForTerminal shows it.
void WriteError(std::string_view strText);

// Reports the exception being handled on standard error, as the window words it, after the
// tool's name; a store that cannot be read to its end or in its format is damaged, and the report
// says that a new walk is its cure; a file error that came after a replacement was in place says
// that the file has its new contents; something other than a regular file where the store or its
// writers' lock belongs is said as what it is, with what to do (bReload: the run was a reload,
// which does not replace it). Only inside a catch block.
void WriteFailure(bool bReload);

// Flushes standard output; false (with a message on standard error) when it could not be written.
bool FinishOutput();

// The text with every byte that would act on a terminal rather than show escaped, as the common
// shell tools quote such names: control bytes (below 0x20, and 0x7F) as \a \b \t \n \v \f \r
// or three octal digits (\033), the controls 0x80 to 0x9F spelt in UTF-8 and every byte that is
// not part of valid UTF-8 as three octal digits each, and the backslash itself as \\, so that
// what is shown reads back as one name. Where the backslash is the path separator (Windows,
// whose names hold neither it nor control characters) it stays as it is. Printable text, UTF-8
// included, stays as it is.
std::string EscapeForTerminal(std::string_view strText);
