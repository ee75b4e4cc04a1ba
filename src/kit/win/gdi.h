// Drawing as the program needs it: rectangles, icons, and a painting context.
#pragma once

#include "kit/types.h"
#include "kit/win/handles.h"

class CWidgetWnd;

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;

// SM_CXICON, SM_CYICON: the size of a window icon in pixels (32).
#if defined(_WIN32)
extern "C" __declspec(dllimport) int __stdcall GetSystemMetrics(int nIndex);  // the system's own
#else
int GetSystemMetrics(int nIndex);
#endif

// The icon group nIDResource of the program's resources (on Linux every image in the Qt resource
// folder ":/icon/<nIDResource>/"), at the size of a window icon. Loaded once and kept for the life
// of the application, so the handle needs no release. nullptr when the program has no such icon.
HICON LoadIcon(UINT nIDResource);

class CDC {
public:
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    // Draws the icon at its full size (SM_CXICON by SM_CYICON) with its top-left corner at x, y.
    BOOL DrawIcon(int x, int y, HICON hIcon);

protected:
    CDC() = default;
    ~CDC() = default;
    HDC m_hDC = nullptr;
};

// The context for painting a window: valid only inside its WM_PAINT handler.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWidgetWnd* pWnd);
    ~CPaintDC();
};
