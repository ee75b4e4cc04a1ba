#include "kit/win/qt/static_text.h"

#include <vector>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>

namespace {

constexpr QChar kEllipsis{u'\u2026'};

// strHead, the ellipsis and the longest end of strRest that fits nWidth, cut between whole
// characters (grapheme clusters); empty when not even one of them fits.
QString HeadEllipsisEnd(const QString& strHead, const QString& strRest, const QFontMetrics& metrics, int nWidth)
{
    std::vector<qsizetype> starts;  // where an end may begin, first to last
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, strRest);
    for (qsizetype at = 0; at >= 0 && at < strRest.size(); at = finder.toNextBoundary()) starts.push_back(at);
    const auto fits = [&](qsizetype at) {
        return metrics.horizontalAdvance(strHead + kEllipsis + strRest.mid(at)) <= nWidth;
    };
    // The ends grow shorter along starts, so the ones that fit are a final run: find where it begins.
    std::size_t lo = 1, hi = starts.size();  // the first start is the whole rest, which does not fit
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (fits(starts[mid]))
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo >= starts.size()) return QString();
    return strHead + kEllipsis + strRest.mid(starts[lo]);
}

// strText as it fits nWidth pixels of the font: itself when it fits, else shortened as the
// header says.
QString ElideKeepingFirstWord(const QString& strText, const QFontMetrics& metrics, int nWidth)
{
    if (metrics.horizontalAdvance(strText) <= nWidth) return strText;
    const qsizetype nSpace = strText.indexOf(QLatin1Char(' '));
    if (nSpace > 0) {
        QString strShown = HeadEllipsisEnd(strText.left(nSpace + 1), strText.mid(nSpace + 1), metrics, nWidth);
        if (!strShown.isEmpty()) return strShown;
    }
    QString strShown = HeadEllipsisEnd(QString(), strText, metrics, nWidth);
    if (strShown.isEmpty()) return QString(kEllipsis);
    return strShown;
}

// A status line as accessibility tools see it: a status bar named by its text (or its empty
// name), whose text they can read but not select or edit.
class CStatusLineAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CStatusLineAccessible(CStaticText* pText) : QAccessibleWidget(pText, QAccessible::StatusBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override
    {
        if (type != QAccessible::Name) return QAccessibleWidget::text(type);
        const QString strName = widget()->accessibleName();
        return strName.isEmpty() ? Text() : strName;
    }

    QString text(int nStart, int nEnd) const override { return Text().mid(nStart, nEnd - nStart); }
    int characterCount() const override { return static_cast<int>(Text().size()); }
    void selection(int, int* pnStart, int* pnEnd) const override { *pnStart = *pnEnd = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* pnStart, int* pnEnd) const override
    {
        *pnStart = 0;
        *pnEnd = characterCount();
        return QString();
    }

private:
    QString Text() const { return static_cast<const CStaticText*>(widget())->text(); }
};

QAccessibleInterface* StatusLineAccessibleFactory(const QString&, QObject* pObject)
{
    auto* pText = dynamic_cast<CStaticText*>(pObject);
    return pText != nullptr && pText->IsStatusLine() ? new CStatusLineAccessible(pText) : nullptr;
}

}  // namespace

CStaticText::CStaticText(QWidget* pParent) : QLabel(pParent)
{
    // Before the first control's interface is made; factories installed later are asked first.
    // Installed once for the process, on the thread that runs the windows; no state is kept here.
    static const bool s_bFactory = (QAccessible::installFactory(StatusLineAccessibleFactory), true);
    (void)s_bFactory;
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void CStaticText::SetStatusLine()
{
    m_bStatusLine = true;
    // An interface made before (for a change told while the control was being built) is a
    // plain static text's: it goes, so that the next one asked for is the status line's.
    if (!QAccessible::isActive()) return;
    if (QAccessibleInterface* pAccessible = QAccessible::queryAccessibleInterface(this);
        pAccessible != nullptr && pAccessible->role() != QAccessible::StatusBar)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(pAccessible));
}

void CStaticText::SetText(const QString& strText)
{
    const QString strOld = text();
    setText(strText);
    // An empty accessible name lets the text name the control.
    setAccessibleName(strText.isEmpty() ? m_strEmptyName : QString());
    if (m_bStatusLine && strText != strOld) {
        QAccessibleTextUpdateEvent event(this, 0, strOld, strText);
        QAccessible::updateAccessibility(&event);
    }
    Update();
}

void CStaticText::SetEmptyName(const QString& strName)
{
    m_strEmptyName = strName;
    if (text().isEmpty()) setAccessibleName(strName);
}

void CStaticText::Update()
{
    m_strShown = ElideKeepingFirstWord(text(), fontMetrics(), contentsRect().width());
    setToolTip(m_strShown != text() ? text() : QString());
    update();
}

void CStaticText::paintEvent(QPaintEvent* pEvent)
{
    if (m_strShown == text()) {
        QLabel::paintEvent(pEvent);
        return;
    }
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), m_strShown,
                          foregroundRole());
}

void CStaticText::resizeEvent(QResizeEvent* pEvent)
{
    QLabel::resizeEvent(pEvent);
    Update();
}

void CStaticText::changeEvent(QEvent* pEvent)
{
    QLabel::changeEvent(pEvent);
    if (pEvent->type() == QEvent::FontChange || pEvent->type() == QEvent::StyleChange) Update();
}
