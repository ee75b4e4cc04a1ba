#include "kit/win/gdi.h"

#include "kit/win/widget_wnd.h"
#include "kit/win32/system.h"

namespace {

// The painting under way on this thread: CPaintDC lives only inside a WM_PAINT handler. Each
// thread's own (the windows' thread paints), touched by no other.
struct CPaintState {
    HWND hWnd = nullptr;
    PAINTSTRUCT ps{};
};
thread_local CPaintState t_paint;

}  // namespace

HICON LoadIcon(UINT nIDResource)
{
    // Shared: the system keeps the icon for the life of the program.
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(nIDResource), IMAGE_ICON,
                                           ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON),
                                           LR_DEFAULTCOLOR | LR_SHARED));
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon)
{
    if (m_hDC == nullptr || hIcon == nullptr) return FALSE;
    return ::DrawIcon(m_hDC, x, y, hIcon);
}

CPaintDC::CPaintDC(CWidgetWnd* pWnd)
{
    if (pWnd == nullptr || pWnd->GetSafeHwnd() == nullptr || t_paint.hWnd != nullptr) return;
    t_paint.hWnd = pWnd->GetSafeHwnd();
    m_hDC = ::BeginPaint(t_paint.hWnd, &t_paint.ps);
}

CPaintDC::~CPaintDC()
{
    if (m_hDC == nullptr) return;
    ::EndPaint(t_paint.hWnd, &t_paint.ps);
    t_paint.hWnd = nullptr;
}
