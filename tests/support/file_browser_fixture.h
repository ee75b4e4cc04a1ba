// Windows test library: a stand-in started in the system's file browser's place, in place of
// kit/win32/file_browser.cpp.
#pragma once

// Starts pszProgram (a full path, UTF-8) with the file browser's command line; nullptr puts the
// system's back.
void SetFileBrowserForTesting(const char* pszProgram);
