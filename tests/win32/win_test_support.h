// For the Windows tests of the window layer: the system's windows as a user meets them, driven
// through the window layer's own messages while the dialog manager's modal loop runs.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/cstring.h"
#include "kit/unicode.h"
#include "kit/win/dialog.h"

#undef GetWindowText
#undef SendMessage

namespace win_test {

inline std::string Utf8(const std::wstring& w)
{
    return WideToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

inline std::wstring Wide(const std::string& s)
{
    const std::u16string w = Utf8ToWide(s);
    return std::wstring(w.begin(), w.end());
}

inline std::string TextOf(HWND hWnd)
{
    std::wstring str(static_cast<std::size_t>(::GetWindowTextLengthW(hWnd)) + 1, L'\0');
    str.resize(static_cast<std::size_t>(::GetWindowTextW(hWnd, str.data(), static_cast<int>(str.size()))));
    return Utf8(str);
}

inline std::string ClassOf(HWND hWnd)
{
    wchar_t sz[64] = {};
    ::GetClassNameW(hWnd, sz, 64);
    return Utf8(sz);
}

// Runs the steps one by one, each from a thread timer of its own, while whatever modal loop is
// then running (the dialog's, a nested About box's, a message box's) dispatches messages: input
// posted by one step has been handled before the next runs, since a timer comes only when no
// other message is waiting.
class CStepper {
public:
    explicit CStepper(std::vector<std::function<void()>> steps) : m_steps(std::move(steps))
    {
        s_pActive = this;
        Arm();
    }
    ~CStepper()
    {
        if (m_nTimer != 0) ::KillTimer(nullptr, m_nTimer);
        s_pActive = nullptr;
    }
    CStepper(const CStepper&) = delete;
    CStepper& operator=(const CStepper&) = delete;

    bool Done() const { return m_nNext >= m_steps.size(); }

private:
    void Arm() { m_nTimer = ::SetTimer(nullptr, 0, 10, &CStepper::OnTimer); }

    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR nTimer, DWORD)
    {
        ::KillTimer(nullptr, nTimer);
        CStepper* p = s_pActive;
        if (p == nullptr || p->m_nTimer != nTimer) return;
        p->m_nTimer = 0;
        if (p->Done()) return;
        const std::size_t n = p->m_nNext++;
        if (!p->Done()) p->Arm();  // armed first: the step may start a nested modal loop
        p->m_steps[n]();
    }

    inline static CStepper* s_pActive = nullptr;
    std::vector<std::function<void()>> m_steps;
    std::size_t m_nNext = 0;
    UINT_PTR m_nTimer = 0;
};

// Runs dlg modally while the steps drive it; whatever is still open afterwards is ended with
// IDCANCEL by a last step, so a failed check cannot leave the test waiting. Returns DoModal's
// result.
inline int RunModalWithSteps(CDialog& dlg, std::vector<std::function<void()>> steps)
{
    steps.push_back([&dlg] {
        if (HWND h = dlg.GetSafeHwnd()) {
            // A nested modal window (About box, message box) first.
            HWND hPopup = ::GetLastActivePopup(h);
            if (hPopup != h) ::PostMessageW(hPopup, WM_COMMAND, IDCANCEL, 0);
            ::PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
        }
    });
    CStepper stepper(std::move(steps));
    return dlg.DoModal();
}

// Key strokes as the keyboard gives them, to the window with the focus.
inline void PressKey(WORD vk)
{
    HWND hFocus = ::GetFocus();
    ::PostMessageW(hFocus, WM_KEYDOWN, vk, 1);
    ::PostMessageW(hFocus, WM_KEYUP, vk, 0xC0000001);
}

// A message box as the system showed it.
struct CSeenBox {
    std::string strCaption;
    std::string strText;
    HICON hIcon = nullptr;  // the icon it shows
    HWND hOwner = nullptr;
    std::vector<int> buttons;  // the visible buttons' identifiers (IDOK, ...), in order: their
                               // texts are the system's language's
};

// While it lives, every message box of this thread is recorded once it is up and answered with
// nAnswer (IDOK, IDCANCEL, ...), as a user would.
class CBoxWatcher {
public:
    explicit CBoxWatcher(int nAnswer = IDOK) : m_nAnswer(nAnswer)
    {
        s_pActive = this;
        m_hHook = ::SetWindowsHookExW(WH_CBT, &CBoxWatcher::OnCbt, nullptr, ::GetCurrentThreadId());
    }
    ~CBoxWatcher()
    {
        ::UnhookWindowsHookEx(m_hHook);
        s_pActive = nullptr;
    }
    CBoxWatcher(const CBoxWatcher&) = delete;
    CBoxWatcher& operator=(const CBoxWatcher&) = delete;

    const std::vector<CSeenBox>& Boxes() const { return m_boxes; }

private:
    static bool IsProgramWindow(HWND hWnd) { return ::GetPropW(hWnd, L"TarnvaleWnd") != nullptr; }

    static LRESULT CALLBACK OnCbt(int nCode, WPARAM wParam, LPARAM lParam)
    {
        CBoxWatcher* p = s_pActive;
        if (p != nullptr && nCode == HCBT_ACTIVATE) {
            const HWND hWnd = reinterpret_cast<HWND>(wParam);
            if (ClassOf(hWnd) == "#32770" && !IsProgramWindow(hWnd)) p->Seen(hWnd);
        }
        return ::CallNextHookEx(p != nullptr ? p->m_hHook : nullptr, nCode, wParam, lParam);
    }

    void Seen(HWND hBox)
    {
        for (const HWND h : m_answered)
            if (h == hBox) return;
        m_answered.push_back(hBox);
        CSeenBox box;
        box.strCaption = TextOf(hBox);
        box.hOwner = ::GetWindow(hBox, GW_OWNER);
        for (HWND hChild = ::GetWindow(hBox, GW_CHILD); hChild != nullptr; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
            const std::string strClass = ClassOf(hChild);
            const LONG style = ::GetWindowLongW(hChild, GWL_STYLE);
            if (_stricmp(strClass.c_str(), "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON)
                box.hIcon = reinterpret_cast<HICON>(::SendMessageW(hChild, STM_GETICON, 0, 0));
            else if (_stricmp(strClass.c_str(), "Static") == 0 && ::GetDlgCtrlID(hChild) == 0xFFFF)
                box.strText = TextOf(hChild);
            else if (_stricmp(strClass.c_str(), "Button") == 0 && (style & WS_VISIBLE))
                box.buttons.push_back(::GetDlgCtrlID(hChild));
        }
        m_boxes.push_back(box);
        ::PostMessageW(hBox, WM_COMMAND, m_nAnswer, 0);
    }

    inline static CBoxWatcher* s_pActive = nullptr;
    HHOOK m_hHook = nullptr;
    int m_nAnswer;
    std::vector<HWND> m_answered;
    std::vector<CSeenBox> m_boxes;
};

}  // namespace win_test
