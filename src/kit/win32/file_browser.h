// Windows only: the file browser that opens folders, %WINDIR%\explorer.exe.
#pragma once

// Test seam: starts pszProgram (a full path) in the system's file browser's place, with the
// same command line; nullptr puts the system's back. The shipped program never calls it.
void SetFileBrowserForTesting(const char* pszProgram);
