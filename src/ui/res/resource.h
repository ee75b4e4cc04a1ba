// Identifiers of the program's resources and controls.
#pragma once

inline constexpr unsigned IDD_ABOUTBOX = 100;       // dialog template: the About box
inline constexpr unsigned IDS_ABOUTBOX = 101;       // string: the system menu's About entry
inline constexpr unsigned IDD_SEARCH_DIALOG = 102;  // dialog template: the main window
inline constexpr unsigned IDR_MAINFRAME = 128;      // icon group: the application icon
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;    // system-menu command: the About entry

// The controls of the main window. IDCANCEL, 2, is the main window's Exit button; IDOK, 1, the
// About box's OK.
inline constexpr int IDC_SEARCH_EDIT = 1000;
inline constexpr int IDC_FIND = 1001;
inline constexpr int IDC_RELOAD = 1002;
inline constexpr int IDC_STATUS = 1003;
inline constexpr int IDC_ABOUT = 1005;
inline constexpr int IDC_STOP = 1006;
inline constexpr int IDC_STATIC = -1;  // controls that nothing refers to
