// Identifiers of the main window's controls: the window (ui/) is built with them, and the scan
// worker (scan/), which never sees the dialog object, changes the window through them.
#pragma once

// IDCANCEL, 2, is the main window's Exit button; IDOK, 1, the About box's OK.
inline constexpr int IDC_SEARCH_EDIT = 1000;
inline constexpr int IDC_FIND = 1001;
inline constexpr int IDC_RELOAD = 1002;
inline constexpr int IDC_STATUS = 1003;
inline constexpr int IDC_ABOUT = 1005;
inline constexpr int IDC_STOP = 1006;
inline constexpr int IDC_STATIC = -1;  // controls that nothing refers to
