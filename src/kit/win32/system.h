// For the kit's Windows files only: the system's headers, included after the kit's own, without
// the macros that would rename the kit's functions (GetFileAttributes to GetFileAttributesA,
// ...). The kit calls the system's UTF-16 functions by their W names.
#pragma once

#include <windows.h>

#undef GetFileAttributes
#undef GetFullPathName
#undef GetDriveType
#undef SendMessage
#undef GetWindowText
#undef SetWindowText
#undef LoadIcon
#undef AppendMenu
#undef DefWindowProc
#undef MessageBox
#undef DrawText
#undef GetMessage
#undef PostMessage
#undef CreateDialog
