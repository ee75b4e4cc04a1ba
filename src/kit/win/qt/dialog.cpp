/*
 * Builds a dialog's Qt widgets from its template, runs them modally and turns keys, clicks and
 * closing into the messages a CDialog handles. DoModal fixes the order: create the controls, send
 * WM_INITDIALOG, centre, run the event loop, destroy. Meanwhile CDialogWindow catches Qt's events
 * and passes them to its CDialog as messages or as calls for the system menu. EndDialog leaves its
 * result in m_nResult and sets m_bEnded, which DoModal reads to learn the outcome, even when the
 * dialog ended before its loop began.
 */
#include "kit/win/dialog.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "kit/translate.h"
#include "kit/win/msgbox.h"
#include "kit/win/qt/static_text.h"

namespace {

// The notification code in the high word of WM_COMMAND's wParam; being 0, it leaves wParam equal
// to the control's identifier.
constexpr WPARAM BN_CLICKED = 0;

// The sending control as WM_COMMAND's lParam. It must not be 0 for a real control: AfxCallGuarded
// takes 0 to mean that no control sent the command, and words its report accordingly.
LPARAM HandleOf(QWidget* pWidget)
{
    return reinterpret_cast<LPARAM>(pWidget);
}

// A text of the template as the user reads it: translated in the template's context, when it
// names one.
QString TemplateText(const CDialogTemplate& dlgTemplate, LPCTSTR pszText)
{
    // An empty text never reaches the catalogue, so an item without a text stays without one.
    if (pszText == nullptr || *pszText == '\0') return QString();
    if (dlgTemplate.pszTextContext == nullptr) return QString::fromUtf8(pszText);
    return QString::fromUtf8(LookUpText(dlgTemplate.pszTextContext, pszText).GetString());
}

// The dialog's widget: hands keys, closing, painting and the context menu to the dialog.
class CDialogWindow : public QDialog {
public:
    CDialogWindow(CDialog* pDlg, QWidget* pOwner, Qt::WindowFlags flags) : QDialog(pOwner, flags), m_pDlg(pDlg) {}

    // Set by CreateFromTemplate; if a template marks several default buttons, the last one stands.
    // nullptr when it marks none.
    QPushButton* m_pDefaultButton = nullptr;
    // Run once, right after the window was first shown: the initial focus. A control given the
    // focus before its window is on the screen crashes Qt's Wayland platform where the seat has
    // no keyboard (a headless or kiosk compositor).
    std::function<void()> m_fnAfterFirstShow;

protected:
    void showEvent(QShowEvent* pEvent) override
    {
        QDialog::showEvent(pEvent);
        // Empty after the first show, because std::exchange below takes the function out as it is
        // queued; hiding and showing the window again leaves the focus alone.
        if (!m_fnAfterFirstShow) return;
        // Queued: the show event comes before the platform's window is made visible.
        QMetaObject::invokeMethod(this, std::exchange(m_fnAfterFirstShow, nullptr), Qt::QueuedConnection);
    }

    void keyPressEvent(QKeyEvent* pEvent) override
    {
        // Enter on the numeric keypad carries KeypadModifier; without the mask it would not count
        // as an unmodified key.
        const auto mods = pEvent->modifiers() & ~Qt::KeypadModifier;
        switch (pEvent->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (mods == Qt::NoModifier) {
                PressDefault();
                return;
            }
            break;
        case Qt::Key_Escape:
            if (mods == Qt::NoModifier) {
                // Handled here because QDialog's own Escape calls reject(), which would end the
                // loop without OnCancel and leave m_nResult at -1.
                SendCancel();
                return;
            }
            break;
        case Qt::Key_F1:
            if (mods == Qt::NoModifier) {
                m_pDlg->SendMessage(WM_COMMAND, ID_HELP, 0);
                return;
            }
            break;
        case Qt::Key_F10:
            if (mods == Qt::ShiftModifier) {
                ShowSystemMenuAtCorner();
                return;
            }
            break;
        default: break;
        }
        QDialog::keyPressEvent(pEvent);
    }

    void closeEvent(QCloseEvent* pEvent) override
    {
        // The title bar's close button is the system menu's Close; the dialog decides.
        pEvent->ignore();
        m_pDlg->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    }

    // An edit field's context menu from the keyboard (the Menu key) is the window's, as
    // Shift+F10 is there; its own menu stays on the right mouse button.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::ContextMenu && qobject_cast<QLineEdit*>(pWatched) != nullptr &&
            static_cast<QContextMenuEvent*>(pEvent)->reason() != QContextMenuEvent::Mouse) {
            ShowSystemMenuAtCorner();
            return true;
        }
        return QDialog::eventFilter(pWatched, pEvent);
    }

    void contextMenuEvent(QContextMenuEvent* pEvent) override
    {
        if (pEvent->reason() == QContextMenuEvent::Mouse) {
            // Only the window's background: the edit field keeps its own menu, and buttons
            // have none.
            QWidget* pChild = childAt(pEvent->pos());
            if (pChild != nullptr && qobject_cast<QLabel*>(pChild) == nullptr) return;
            m_pDlg->TrackSystemMenu(pEvent->globalPos().x(), pEvent->globalPos().y());
        } else {
            ShowSystemMenuAtCorner();
        }
    }

    void paintEvent(QPaintEvent* pEvent) override
    {
        // The lambda captures pEvent by reference, so it must run before this handler returns and
        // must not be stored.
        m_pDlg->DispatchSystemMessage(WM_PAINT, 0, 0, [&]() -> LRESULT {
            QDialog::paintEvent(pEvent);
            return 0;
        });
    }

private:
    void PressDefault()
    {
        // A focused button wins over the default one. With the focus in an edit field the cast
        // gives nullptr, and with a disabled button the test fails; both go on to the default
        // button.
        if (auto* pFocus = qobject_cast<QPushButton*>(focusWidget()); pFocus != nullptr && pFocus->isEnabled()) {
            pFocus->click();
            return;
        }
        if (m_pDefaultButton != nullptr && m_pDefaultButton->isEnabled()) m_pDefaultButton->click();
    }

    void SendCancel()
    {
        // A template need not have a Cancel button: the command is then sent all the same, with
        // lParam 0.
        auto* pCancel = static_cast<CWidgetWnd*>(m_pDlg->GetDlgItem(IDCANCEL));
        m_pDlg->SendMessage(WM_COMMAND, IDCANCEL | (BN_CLICKED << 16),
                            pCancel != nullptr ? HandleOf(pCancel->GetSafeHwnd()) : 0);
    }

    void ShowSystemMenuAtCorner()
    {
        const QPoint at = mapToGlobal(QPoint(0, 0));
        m_pDlg->TrackSystemMenu(at.x(), at.y());
    }

    CDialog* m_pDlg;
};

}  // namespace

CDialogBaseUnits AfxGetDialogBaseUnits()
{
    const QFontMetrics metrics(QApplication::font());
    const int nLetters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Halves the width per letter pair, rounding to nearest: 390 pixels for the 52 letters give
    // 390 / 26 = 15, then (15 + 1) / 2 = 8 for an average of 7.5; 364 pixels give 14, then 7.
    return CDialogBaseUnits{(nLetters / 26 + 1) / 2, metrics.height()};
}

void CDialog::CreateFromTemplate(HWND pOwner)
{
    Qt::WindowFlags flags = (m_template.dwExStyle & WS_EX_APPWINDOW) ? Qt::Window : Qt::Dialog;
    // CustomizeWindowHint drops Qt's default title bar buttons, so just the hints named here
    // apply; a template without WS_SYSMENU asks for no close button.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (m_template.dwStyle & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    auto* pWindow = new CDialogWindow(this, pOwner, flags);
    // DoModal casts GetSafeHwnd back to CDialogWindow, so the window attached here must be of that
    // class.
    Attach(pWindow);
    pWindow->setWindowTitle(TemplateText(m_template, m_template.pszCaption));
    const CRect client = AfxMapDialogUnits(0, 0, m_template.cx, m_template.cy);
    pWindow->setFixedSize(client.Width(), client.Height());

    QWidget* pPrevTabStop = nullptr;
    for (std::size_t i = 0; i < m_template.nItems; ++i) {
        const CDlgItemTemplate& item = m_template.pItems[i];
        const QString strText = TemplateText(m_template, item.pszText);
        CRect place = AfxMapDialogUnits(item.x, item.y, item.cx, item.cy);
        QWidget* pControl = nullptr;
        switch (item.itemClass) {
        case CDlgItemClass::edit: {
            auto* pEdit = new QLineEdit(strText, pWindow);
            pEdit->setFrame((item.dwStyle & WS_BORDER) != 0);
            if (item.pszAccessibleName != nullptr)
                pEdit->setAccessibleName(TemplateText(m_template, item.pszAccessibleName));
            // Lets CDialogWindow::eventFilter see the field's context menu event before the field
            // opens its own menu.
            pEdit->installEventFilter(pWindow);
            pControl = pEdit;
            break;
        }
        case CDlgItemClass::button: {
            // A push button takes Enter while it has the focus and then shows as the default
            // (Qt's auto-default); elsewhere Enter goes to the dialog, which presses the default.
            auto* pButton = new QPushButton(strText, pWindow);
            if ((item.dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
                pButton->setDefault(true);
                pWindow->m_pDefaultButton = pButton;
            }
            // The mask keeps the identifier in the low word: -1 becomes 0xFFFF instead of filling
            // the high word, where the notification code belongs.
            const WPARAM wCommand = static_cast<WPARAM>(item.nID & 0xFFFF) | (BN_CLICKED << 16);
            // With the button as context object, the connection ends when the button is destroyed.
            QObject::connect(pButton, &QPushButton::clicked, pButton,
                             [this, wCommand, pButton] { SendMessage(WM_COMMAND, wCommand, HandleOf(pButton)); });
            pControl = pButton;
            break;
        }
        case CDlgItemClass::staticText: {
            if ((item.dwStyle & SS_TYPEMASK) == SS_ICON) {
                auto* pLabel = new QLabel(pWindow);
                pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                const int nSize = GetSystemMetrics(SM_CXICON);
                if (HICON hIcon = LoadIcon(item.nIconID)) pLabel->setPixmap(hIcon->pixmap(nSize, nSize));
                if (item.pszAccessibleName != nullptr)
                    pLabel->setAccessibleName(TemplateText(m_template, item.pszAccessibleName));
                // The icon's pixel size replaces the template's cx and cy: a left edge at 20 gives
                // a right edge at 52, whatever the font.
                place.right = place.left + nSize;
                place.bottom = place.top + GetSystemMetrics(SM_CYICON);
                pControl = pLabel;
            } else {
                auto* pText = new CStaticText(pWindow);
                if (item.bStatusLine) pText->SetStatusLine();
                if (item.pszAccessibleName != nullptr)
                    pText->SetEmptyName(TemplateText(m_template, item.pszAccessibleName));
                pText->SetText(strText);
                pControl = pText;
            }
            break;
        }
        }
        // Lets tests and tools tell the controls apart, -1 ones included.
        pControl->setProperty("dlgCtrlId", item.nID);
        pControl->setGeometry(place.left, place.top, place.Width(), place.Height());
        pControl->setEnabled((item.dwStyle & WS_DISABLED) == 0);
        // The window is not shown yet, so this sets the control's own flag, which takes effect
        // when the window appears; SetFirstTabStopFocus reads it through isHidden.
        pControl->setVisible((item.dwStyle & WS_VISIBLE) != 0);
        if (item.dwStyle & WS_TABSTOP) {
            m_tabStops.push_back(pControl);
            pControl->setFocusPolicy(Qt::StrongFocus);
            // Chains each tab stop to the one before it, which makes the Tab order the template's
            // order.
            if (pPrevTabStop != nullptr) QWidget::setTabOrder(pPrevTabStop, pControl);
            pPrevTabStop = pControl;
        } else {
            // Other controls are left out of the Tab order; an edit field or button among them can
            // still be clicked into, a static text cannot.
            pControl->setFocusPolicy(item.itemClass == CDlgItemClass::staticText ? Qt::NoFocus : Qt::ClickFocus);
        }
        AddItem(pControl, item.nID);
    }
}

void CDialog::SetFirstTabStopFocus()
{
    // Disabled and hidden tab stops are passed over; if none is left, the focus stays where it is.
    for (QWidget* pControl : m_tabStops) {
        if (pControl->isEnabled() && !pControl->isHidden()) {
            pControl->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void CDialog::CenterWindow(HWND pOwner)
{
    QWidget* pWindow = GetSafeHwnd();
    QScreen* pScreen = pOwner != nullptr ? pOwner->screen() : QGuiApplication::primaryScreen();
    if (pScreen == nullptr) return;
    const QRect area = pScreen->availableGeometry();
    // The frame is only known for a window already on the screen; the owner's stands for this
    // one's, which the same window manager draws.
    QMargins frame;
    if (pOwner != nullptr) {
        const QRect outer = pOwner->frameGeometry();
        const QRect inner = pOwner->geometry();
        // The frame's thickness on each side: an outer left edge at 100 and an inner one at 104
        // give 4. Without an owner the margins stay 0.
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    const QSize size = pWindow->size().grownBy(frame);
    const QPoint centre = pOwner != nullptr ? pOwner->frameGeometry().center() : area.center();
    int left = centre.x() - size.width() / 2;
    int top = centre.y() - size.height() / 2;
    // The outer max makes the left edge win when the window is wider than the area: with an area
    // from 0 to 1000 and a width of 1200, min gives at most -200 and max brings it back to 0, so
    // the title bar's start stays reachable. The top works the same way.
    left = std::max(std::min(left, area.left() + area.width() - size.width()), area.left());
    top = std::max(std::min(top, area.top() + area.height() - size.height()), area.top());
    // setGeometry places the client area without the frame, whereas left and top are the frame's
    // corner, hence the shift by the margins.
    pWindow->setGeometry(QRect(QPoint(left + frame.left(), top + frame.top()), pWindow->size()));
}

int CDialog::DoModal()
{
    QWidget* pOwner = nullptr;
    // The cast also gives nullptr for a missing parent, so both cases fall back to the main
    // window's last active popup.
    if (auto* pParent = dynamic_cast<CWidgetWnd*>(m_pParentWnd))
        pOwner = pParent->GetSafeHwnd();
    else
        pOwner = AfxGetSafeOwner();
    // Clears what an earlier run left, so the same object can be run again.
    m_nResult = -1;
    m_bEnded = false;
    CreateFromTemplate(pOwner);
    // The focus is only stored here, since the window is first shown by exec() below. When
    // OnInitDialog returns FALSE, nothing is stored and the focus is not set from here.
    if (SendMessage(WM_INITDIALOG, 0, 0))
        static_cast<CDialogWindow*>(GetSafeHwnd())->m_fnAfterFirstShow = [this] { SetFirstTabStopFocus(); };
    CenterWindow(pOwner);
    // OnInitDialog may already have called EndDialog; exec() would show the dialog regardless, so
    // it is skipped. Its return value is not used, as the result is in m_nResult.
    if (!m_bEnded) static_cast<QDialog*>(GetSafeHwnd())->exec();
    const int nResult = m_nResult;
    // These pointers name controls of the window about to be destroyed; kept, they would dangle
    // and the next run would append to them.
    m_tabStops.clear();
    DestroyWindow();
    return nResult;
}

void CDialog::EndDialog(int nResult)
{
    m_nResult = nResult;
    m_bEnded = true;
    // done() hides the window and makes exec() return; destroying it is left to DoModal, so a
    // handler that calls EndDialog still has its controls.
    if (auto* pWindow = static_cast<QDialog*>(GetSafeHwnd())) pWindow->done(nResult);
}

LRESULT CDialog::DefWindowProc(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    switch (nMessage) {
    // OnInitDialog's answer travels back as the result of DoModal's SendMessage, where it decides
    // about the initial focus.
    case WM_INITDIALOG: return OnInitDialog();
    case WM_CLOSE: {
        // Closing becomes the same command as pressing Cancel, so an override of OnCancel covers
        // this way out too.
        auto* pCancel = static_cast<CWidgetWnd*>(GetDlgItem(IDCANCEL));
        SendMessage(WM_COMMAND, IDCANCEL | (BN_CLICKED << 16),
                    pCancel != nullptr ? HandleOf(pCancel->GetSafeHwnd()) : 0);
        return 0;
    }
    default: return CWidgetWnd::DefWindowProc(nMessage, wParam, lParam);
    }
}
