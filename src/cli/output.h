// The tool's output: paths on standard output (buffered), messages on standard error, in the
// order they were given.
#pragma once

#include <string_view>

// Writes the path's bytes as they are, then a newline (or a NUL byte).
void WritePath(std::string_view strPath, bool bNul);

// Writes the text and a newline to standard error, after what standard output holds so far.
void WriteError(std::string_view strText);

// Flushes standard output; false (with a message on standard error) when it could not be written.
bool FinishOutput();
