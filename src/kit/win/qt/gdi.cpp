#include "kit/win/gdi.h"

#include <map>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QPainter>
#include <QWidget>

#include "kit/win/widget_wnd.h"

namespace {

constexpr int kIconSize = 32;

using CIconCache = std::map<UINT, std::unique_ptr<QIcon>>;

// Icons hold pixmaps, which must go before the Qt application does. The icons loaded so far, by
// identifier: the process's, as its resources are; on the thread that runs the windows only.
CIconCache& Icons()
{
    static CIconCache* pIcons = [] {
        auto* p = new CIconCache;
        qAddPostRoutine([] { Icons().clear(); });
        return p;
    }();
    return *pIcons;
}

}  // namespace

int GetSystemMetrics(int nIndex)
{
    return nIndex == SM_CXICON || nIndex == SM_CYICON ? kIconSize : 0;
}

HICON LoadIcon(UINT nIDResource)
{
    std::unique_ptr<QIcon>& pIcon = Icons()[nIDResource];
    if (!pIcon) {
        const QDir folder(QStringLiteral(":/icon/%1").arg(nIDResource));
        auto pNew = std::make_unique<QIcon>();
        for (const QString& strFile : folder.entryList(QDir::Files, QDir::Name))
            pNew->addFile(folder.filePath(strFile));
        // The entry made by the lookup stays empty, so the next call tries again.
        if (pNew->isNull()) return nullptr;
        pIcon = std::move(pNew);
    }
    return pIcon.get();
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon)
{
    if (m_hDC == nullptr || hIcon == nullptr) return FALSE;
    m_hDC->drawPixmap(x, y, hIcon->pixmap(kIconSize, kIconSize));
    return TRUE;
}

// A QPainter may paint a widget only during its paint event, so this object belongs inside the
// handling of WM_PAINT.
CPaintDC::CPaintDC(CWidgetWnd* pWnd)
{
    if (pWnd != nullptr && pWnd->GetSafeHwnd() != nullptr) m_hDC = new QPainter(pWnd->GetSafeHwnd());
}

CPaintDC::~CPaintDC()
{
    delete m_hDC;
}
