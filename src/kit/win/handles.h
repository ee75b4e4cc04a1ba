// The platform's handles of windows, icons and painting contexts, as the window layer names
// them: the system's own on Windows, the Qt objects that stand for them on Linux.
#pragma once

#if defined(_WIN32)
// The system headers' own names for these structures: the declarations must be theirs.
struct HWND__;   // NOLINT(bugprone-reserved-identifier)
struct HICON__;  // NOLINT(bugprone-reserved-identifier)
struct HDC__;    // NOLINT(bugprone-reserved-identifier)
using HWND = HWND__*;
using HICON = HICON__*;
using HDC = HDC__*;
#else
class QWidget;
class QIcon;
class QPainter;
using HWND = QWidget*;
using HICON = QIcon*;
using HDC = QPainter*;
#endif
