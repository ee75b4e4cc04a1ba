// A window over a Qt widget: the top-level windows and their controls. Every message a window
// receives, whether Qt delivered it or the program sent it, runs through the failure report's
// guard and then through the window's message map, and falls back to the window's default
// processing when the map has no entry for it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "kit/cstring.h"
#include "kit/types.h"
#include "kit/win/cmdtarget.h"
#include "kit/win/gdi.h"
#include "kit/win/handles.h"
#include "kit/wnd.h"

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_SEPARATOR = 0x0800;

inline constexpr UINT SC_CLOSE = 0xF060;

inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;

// A menu as a list of items. On Windows a window's system menu is the system's own, and the
// items appended here are appended to it. On Linux the system menu is shown as the window's
// context menu (the right mouse button on the window's background, the Menu key, Shift+F10).
// Either way choosing an item sends the window WM_SYSCOMMAND with the item's identifier.
class CMenu {
public:
    struct CItem {
        UINT nFlags;
        UINT nID;
        CString strText;  // "&" marks the mnemonic
    };

    BOOL AppendMenu(UINT nFlags, UINT nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    const std::vector<CItem>& GetItems() const { return m_items; }

    void* m_hMenu = nullptr;  // the system's menu this stands for (Windows), nullptr for none

private:
    std::vector<CItem> m_items;
};

struct CRemoteTarget;

class CWidgetWnd : public CWnd, public CCmdTarget {
public:
    CWidgetWnd();
    ~CWidgetWnd() override;

    // The window's widget; nullptr when the window does not exist (not yet or no longer).
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Reading and changing the window; texts are UTF-8.
    CWnd* GetDlgItem(int nID) const override;
    void SetWindowText(LPCTSTR lpszString) override;
    CString GetWindowText() const override;
    BOOL EnableWindow(BOOL bEnable = TRUE) override;
    BOOL IsWindowEnabled() const override;
    BOOL IsIconic() const;
    // The client area: left and top 0, right and bottom its width and height.
    void GetClientRect(CRect* pRect) const;

    // A remote view whose changes are queued to this window's thread (the thread that created
    // it) and applied in order; they are dropped once the window is gone. Never blocks.
    std::unique_ptr<CWnd> CreateRemote() override;
    // A message box with the text and the stop icon.
    void ReportWorkerFailure(const CString& strText) override;

    // Handles the message now, on this thread, through the guard and the message map.
    LRESULT SendMessage(UINT nMessage, WPARAM wParam = 0, LPARAM lParam = 0);

    // The system menu: the system's items ("Close", SC_CLOSE, on Linux), then what the program
    // appends. bRevert is ignored.
    CMenu* GetSystemMenu(BOOL bRevert);
    // Shows the system menu at a global position and sends the chosen command (Linux, where the
    // window's context menu stands in for it; Windows shows its own).
    void TrackSystemMenu(int xScreen, int yScreen);

    // For the platform's side of this layer: handles a message that the system (or Qt)
    // delivered; fnDefault is the system's own handling of it, which the window's default
    // processing runs, and gives the message's result.
    LRESULT DispatchSystemMessage(UINT nMessage, WPARAM wParam, LPARAM lParam,
                                  const std::function<LRESULT()>& fnDefault);

protected:
    // Looks up the message map (for WM_COMMAND through OnCommand); DefWindowProc without entry.
    virtual LRESULT WindowProc(UINT nMessage, WPARAM wParam, LPARAM lParam);
    // The window's default processing of a message.
    virtual LRESULT DefWindowProc(UINT nMessage, WPARAM wParam, LPARAM lParam);
    // The default processing of the message being handled.
    LRESULT Default();
    // Routes a command: this window's map, then the application's. TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    // Handlers that a derived class's handler passes unhandled cases on to.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();

    // Binds this object to the widget of a window it creates; DestroyWindow deletes it.
    void Attach(HWND hWnd);
    // Adds a control of this window, bound to hWnd (a child widget of this window's, which goes
    // with the window's widget).
    CWidgetWnd* AddItem(HWND hWnd, int nID);
    // Destroys the widget with its controls. If the window is the calling thread's main
    // window, the thread has no main window afterwards.
    void DestroyWindow();

private:
    friend struct CWidgetWndAccess;  // the platform's side of the window
    struct CMessage {
        UINT nMessage = WM_NULL;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        const std::function<LRESULT()>* pfnDefault = nullptr;
    };
    LRESULT Dispatch(const CMessage& msg);

    HWND m_hWnd = nullptr;
    bool m_bOwnsWidget = false;
    int m_nID = 0;
    std::vector<std::unique_ptr<CWidgetWnd>> m_items;
    std::unique_ptr<CMenu> m_pSysMenu;
    std::shared_ptr<CRemoteTarget> m_pRemoteTarget;
    CMessage m_current;
};
