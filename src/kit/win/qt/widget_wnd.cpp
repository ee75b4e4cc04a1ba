/*
 * Puts the window interface on top of a Qt widget: text, enabled state, system menu and default
 * message processing all act on the widget that m_hWnd points to. Messages the program sends go
 * out through Dispatch and come back to DefWindowProc here when no handler takes them. Work from a
 * remote view goes through a poster that queues it on the widget's thread. The poster and the
 * window share one CRemoteTarget, which DestroyWindow empties under its mutex, so work that
 * arrives late is dropped.
 */
#include "kit/win/widget_wnd.h"

#include <mutex>
#include <utility>

#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPainter>
#include <QWidget>

#include "kit/translate.h"
#include "kit/win/msgbox.h"
#include "kit/win/qt/static_text.h"
#include "kit/win/winapp.h"

// What a remote view of a window reaches: the window's widget, which receives the queued work
// on its thread, and the window object. Both are nullptr once the window is gone.
struct CRemoteTarget {
    std::mutex mutex;
    QObject* pReceiver = nullptr;
    CWidgetWnd* pWnd = nullptr;
};

namespace {

class CQtPoster : public CWndPoster {
public:
    explicit CQtPoster(std::shared_ptr<CRemoteTarget> pTarget) : m_pTarget(std::move(pTarget)) {}

    void Post(std::function<void(CWnd& wnd)> fn) override
    {
        // Held only while the work is queued, so the window cannot go in between; the window's
        // thread takes it only briefly, never while it runs work.
        std::lock_guard<std::mutex> lock(m_pTarget->mutex);
        if (m_pTarget->pReceiver == nullptr) return;
        QMetaObject::invokeMethod(
            m_pTarget->pReceiver,
            [pTarget = m_pTarget, fn = std::move(fn)] {
                // The window may have gone between queueing and running, so the pointer is read
                // again here. The lock ends before fn runs: if fn led to DestroyWindow, which
                // takes the same non-recursive mutex, the thread would deadlock.
                CWidgetWnd* pWnd = nullptr;
                {
                    std::lock_guard<std::mutex> targetLock(pTarget->mutex);
                    pWnd = pTarget->pWnd;
                }
                if (pWnd == nullptr) return;
                AfxCallGuarded(WM_NULL, 0, [&]() -> LRESULT {
                    fn(*pWnd);
                    return 0;
                });
            },
            Qt::QueuedConnection);
    }

private:
    std::shared_ptr<CRemoteTarget> m_pTarget;
};

}  // namespace

BOOL CMenu::AppendMenu(UINT nFlags, UINT nIDNewItem, LPCTSTR lpszNewItem)
{
    m_items.push_back(CItem{nFlags, nIDNewItem, CString(lpszNewItem)});
    return TRUE;
}

CWidgetWnd::CWidgetWnd() = default;

CWidgetWnd::~CWidgetWnd()
{
    DestroyWindow();
}

void CWidgetWnd::Attach(HWND hWnd)
{
    m_hWnd = hWnd;
    m_bOwnsWidget = true;
}

// The order matters: the target is emptied first, so that no other thread queues work to a widget
// being deleted, and the controls go before the widget whose children they point to. A second
// call, as from the destructor, finds nothing left and changes nothing.
void CWidgetWnd::DestroyWindow()
{
    if (m_pRemoteTarget) {
        std::lock_guard<std::mutex> lock(m_pRemoteTarget->mutex);
        m_pRemoteTarget->pReceiver = nullptr;
        m_pRemoteTarget->pWnd = nullptr;
    }
    // Posters still hold the emptied target, so it outlives the window for as long as they or
    // their queued work need it.
    m_pRemoteTarget.reset();
    if (CWinThread* pThread = AfxGetThread(); pThread != nullptr && pThread->m_pMainWnd == this)
        pThread->m_pMainWnd = nullptr;
    m_items.clear();
    if (m_bOwnsWidget) delete m_hWnd;
    m_hWnd = nullptr;
    m_bOwnsWidget = false;
}

void CWidgetWnd::SetWindowText(LPCTSTR lpszString)
{
    if (m_hWnd == nullptr) return;
    const QString strText = QString::fromUtf8(lpszString != nullptr ? lpszString : "");
    // CStaticText is itself a QLabel, so it must be tried before QLabel; otherwise its shortened
    // form and tooltip would not be recomputed. It declares no Q_OBJECT, hence the dynamic_cast.
    if (auto* pEdit = qobject_cast<QLineEdit*>(m_hWnd))
        pEdit->setText(strText);
    else if (auto* pButton = qobject_cast<QAbstractButton*>(m_hWnd))
        pButton->setText(strText);
    else if (auto* pText = dynamic_cast<CStaticText*>(m_hWnd))
        pText->SetText(strText);
    else if (auto* pLabel = qobject_cast<QLabel*>(m_hWnd))
        pLabel->setText(strText);
    else
        m_hWnd->setWindowTitle(strText);
}

CString CWidgetWnd::GetWindowText() const
{
    if (m_hWnd == nullptr) return CString();
    QString strText;
    // A CStaticText needs no case of its own here: as a QLabel it gives its whole text, even while
    // it shows a shortened one.
    if (auto* pEdit = qobject_cast<QLineEdit*>(m_hWnd))
        strText = pEdit->text();
    else if (auto* pButton = qobject_cast<QAbstractButton*>(m_hWnd))
        strText = pButton->text();
    else if (auto* pLabel = qobject_cast<QLabel*>(m_hWnd))
        strText = pLabel->text();
    else
        strText = m_hWnd->windowTitle();
    return CString(strText.toStdString());
}

// Returns the state before the call, TRUE when the window was disabled, and not whether the call
// succeeded.
BOOL CWidgetWnd::EnableWindow(BOOL bEnable)
{
    if (m_hWnd == nullptr) return FALSE;
    const BOOL bWasDisabled = m_hWnd->testAttribute(Qt::WA_Disabled);
    m_hWnd->setEnabled(bEnable != FALSE);
    return bWasDisabled;
}

BOOL CWidgetWnd::IsWindowEnabled() const
{
    return m_hWnd != nullptr && !m_hWnd->testAttribute(Qt::WA_Disabled);
}

BOOL CWidgetWnd::IsIconic() const
{
    return m_hWnd != nullptr && m_hWnd->isMinimized();
}

void CWidgetWnd::GetClientRect(CRect* pRect) const
{
    *pRect = CRect{};
    if (m_hWnd == nullptr) return;
    pRect->right = m_hWnd->width();
    pRect->bottom = m_hWnd->height();
}

std::unique_ptr<CWnd> CWidgetWnd::CreateRemote()
{
    if (m_hWnd == nullptr) return nullptr;
    // The target is made once and shared by each later remote view, so emptying it cuts them all
    // off together.
    if (!m_pRemoteTarget) {
        m_pRemoteTarget = std::make_shared<CRemoteTarget>();
        m_pRemoteTarget->pReceiver = m_hWnd;
        m_pRemoteTarget->pWnd = this;
    }
    return std::make_unique<CRemoteWnd>(std::make_shared<CQtPoster>(m_pRemoteTarget));
}

// The menu is built on first use and stays owned by the window object; callers append to it but
// must not delete it.
CMenu* CWidgetWnd::GetSystemMenu(BOOL)
{
    if (!m_pSysMenu) {
        m_pSysMenu = std::make_unique<CMenu>();
        m_pSysMenu->AppendMenu(MF_STRING, SC_CLOSE, TranslateText("CWnd", "Close"));
    }
    return m_pSysMenu.get();
}

void CWidgetWnd::TrackSystemMenu(int xScreen, int yScreen)
{
    if (m_hWnd == nullptr) return;
    QMenu menu(m_hWnd);
    for (const CMenu::CItem& item : GetSystemMenu(FALSE)->GetItems()) {
        if (item.nFlags & MF_SEPARATOR)
            menu.addSeparator();
        else
            menu.addAction(QString::fromUtf8(item.strText.GetString()))->setData(item.nID);
    }
    // exec waits until the user chooses and gives nullptr when the menu is dismissed, in which
    // case nothing is sent.
    if (QAction* pChosen = menu.exec(QPoint(xScreen, yScreen))) SendMessage(WM_SYSCOMMAND, pChosen->data().toUInt(), 0);
}

LRESULT CWidgetWnd::SendMessage(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    return Dispatch(CMessage{nMessage, wParam, lParam, nullptr});
}

LRESULT CWidgetWnd::DefWindowProc(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    // The system's own handling runs only for the very message being dispatched. A message sent by
    // the program has no pfnDefault, and one passed on with other parameters does not match, so
    // both fall to the switch.
    if (m_current.nMessage == nMessage && m_current.wParam == wParam && m_current.lParam == lParam &&
        m_current.pfnDefault != nullptr) {
        return (*m_current.pfnDefault)();
    }
    switch (nMessage) {
    case WM_SYSCOMMAND:
        // The low four bits are masked off before comparing: 0xF063 & 0xFFF0 gives 0xF060, which
        // is SC_CLOSE.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(WM_CLOSE);
        return 0;
    case WM_SETICON:
        if (m_hWnd != nullptr) {
            // A message's parameters carry handles as integers, as the Win32 messages do.
            auto* hIcon = reinterpret_cast<HICON>(lParam);  // NOLINT(performance-no-int-to-ptr)
            m_hWnd->setWindowIcon(hIcon != nullptr ? *hIcon : QIcon());
        }
        return 0;
    case WM_ICONERASEBKGND:
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the device context comes as the message's integer
        if (auto* hDC = reinterpret_cast<HDC>(wParam); hDC != nullptr && m_hWnd != nullptr)
            hDC->fillRect(m_hWnd->rect(), m_hWnd->palette().window());
        return 1;
    default: return 0;
    }
}
