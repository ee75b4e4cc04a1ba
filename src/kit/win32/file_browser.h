// Windows only: the file browser that opens folders.
#pragma once

#include <string>

// The full path of %WINDIR%\explorer.exe, never found by a search (which would look in the
// current folder and the program's first, where anybody may have put a program of that name).
// Defined alone in kit/win32/file_browser.cpp, which a test program replaces
// (tests/support/file_browser_fixture.cpp) to start a stand-in.
std::wstring GetFileBrowserProgram();
