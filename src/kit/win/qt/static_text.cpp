#include "kit/win/qt/static_text.h"

#include <vector>

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>

namespace {

const QString kEllipsis = QString(QChar(0x2026));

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
        if (fits(starts[mid])) hi = mid;
        else lo = mid + 1;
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
        const QString strShown = HeadEllipsisEnd(strText.left(nSpace + 1), strText.mid(nSpace + 1), metrics, nWidth);
        if (!strShown.isEmpty()) return strShown;
    }
    const QString strShown = HeadEllipsisEnd(QString(), strText, metrics, nWidth);
    return !strShown.isEmpty() ? strShown : kEllipsis;
}

}  // namespace

CStaticText::CStaticText(QWidget* pParent) : QLabel(pParent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void CStaticText::SetText(const QString& strText)
{
    setText(strText);
    // An empty accessible name lets the text name the control.
    setAccessibleName(strText.isEmpty() ? m_strEmptyName : QString());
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
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(),
                          m_strShown, foregroundRole());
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
