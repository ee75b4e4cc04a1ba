// The platform's handles of windows, icons and painting contexts, as the window layer names
// them: the system's own on Windows, the Qt objects that stand for them on Linux.
#pragma once

#if defined(_WIN32)
struct HWND__;
struct HICON__;
struct HDC__;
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
