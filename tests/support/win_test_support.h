// For tests of windows: message boxes recorded instead of shown, and a modal dialog run while
// the test drives it. Linking this library replaces the program's running of message boxes
// (kit/win/msgbox_run.cpp) with one that hands each box to the hook below, if one is set.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "kit/cstring.h"
#include "kit/win/dialog.h"
#include "kit/win/msgbox.h"

// While a hook is set, no box is shown; the hook receives each box as it would have appeared
// (the built QMessageBox, never shown) and returns the button it stands for. An empty hook (the
// default) shows boxes. Set on the user-interface thread only.
using CMessageBoxHook = std::function<int(const CMessageBoxSeen& box)>;
void AfxSetMessageBoxHookForTest(CMessageBoxHook hook);

struct CRecordedBox {
    CString strCaption;
    CString strText;
    UINT nType;  // after the icon rule: MB_ICONEXCLAMATION, MB_ICONSTOP, ...
    QMessageBox::Icon icon;
    QWidget* pOwner;  // nullptr for none; a popup owner is gone once the popup closes
};

// While it lives, no message box is shown: each is recorded and answered with nAnswer at once.
// onBox, when set, runs for each box while it stands for being up (its owner is still modal).
class CMessageBoxRecorder {
public:
    explicit CMessageBoxRecorder(int nAnswer = IDOK)
    {
        AfxSetMessageBoxHookForTest([this, nAnswer](const CMessageBoxSeen& box) {
            m_boxes.push_back(CRecordedBox{box.strCaption, box.strText, box.nType, box.pBox->icon(), box.pOwner});
            if (onBox) onBox(m_boxes.back());
            return nAnswer;
        });
    }
    ~CMessageBoxRecorder() { AfxSetMessageBoxHookForTest({}); }
    CMessageBoxRecorder(const CMessageBoxRecorder&) = delete;
    CMessageBoxRecorder& operator=(const CMessageBoxRecorder&) = delete;

    const std::vector<CRecordedBox>& Boxes() const { return m_boxes; }
    void Clear() { m_boxes.clear(); }

    std::function<void(const CRecordedBox&)> onBox;

private:
    std::vector<CRecordedBox> m_boxes;
};

// Runs dlg modally and returns DoModal's result. fnDrive runs once the window is up, its modal
// loop is running and what it posted while being shown (its initial focus) is done; whatever
// fnDrive leaves open is ended with EndDialog(IDCANCEL), so a failed check inside it cannot
// leave the test waiting. For a main window, make it the thread's main window
// (AfxGetThread()->m_pMainWnd) first, as the application does.
inline int RunModalForTest(CDialog& dlg, std::function<void()> fnDrive)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [&dlg, fnDrive = std::move(fnDrive)] {
        bool bPostedDone = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&bPostedDone] { bPostedDone = true; }, Qt::QueuedConnection);
        while (!bPostedDone) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        fnDrive();
        if (QWidget* pWindow = dlg.GetSafeHwnd(); pWindow != nullptr && pWindow->isVisible()) dlg.EndDialog(IDCANCEL);
    });
    return dlg.DoModal();
}
