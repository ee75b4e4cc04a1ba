// Identifiers of the program's resources and controls.
#pragma once

inline constexpr unsigned IDD_ABOUTBOX = 100;       // dialog template: the About box
inline constexpr unsigned IDS_ABOUTBOX = 101;       // string: the system menu's About entry
inline constexpr unsigned IDD_SEARCH_DIALOG = 102;  // dialog template: the main window
inline constexpr unsigned IDR_MAINFRAME = 128;      // icon group: the application icon
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;    // system-menu command: the About entry

// The controls of the main window.
#include "kit/control_ids.h"
