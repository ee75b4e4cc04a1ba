// For the Windows side of the window layer: how a window object is bound to the system's window.
#pragma once

#include "kit/win/widget_wnd.h"
#include "kit/win32/system.h"

// The message that runs work queued for a window from another thread.
inline constexpr UINT WM_TV_RUNQUEUED = WM_APP + 0x3A1;

// The window object bound to hWnd, nullptr for none.
CWidgetWnd* AfxWndFromHandle(HWND hWnd);
