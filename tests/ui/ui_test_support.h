// What the window tests share: a private state folder and a stand-in for the desktop's opener,
// set up before the Qt application exists, and short ways to reach a dialog's controls.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <string>

#include "kit/win/dialog.h"
#include "kit/win/widget_wnd.h"

namespace ui_test {

// XDG_STATE_HOME points into a temporary folder, so the store is the test's own, and PATH starts
// with a folder whose xdg-open only appends its argument to a log, so nothing is really opened.
class CTestEnvironment {
public:
    CTestEnvironment()
    {
        qputenv("XDG_STATE_HOME", m_dir.filePath("state").toUtf8());
        QDir(m_dir.path()).mkpath("bin");
        QFile opener(m_dir.filePath("bin/xdg-open"));
        opener.open(QIODevice::WriteOnly);
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened.log\"\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_strPath = qgetenv("PATH");
        qputenv("PATH", (m_dir.filePath("bin") + ":" + m_strPath).toUtf8());
    }

    QString StatePath(const QString& strRelative) const { return m_dir.filePath("state/" + strRelative); }
    QString StorePath() const { return StatePath("tarnvale/folders.dat"); }
    QString TempPath(const QString& strRelative) const { return m_dir.filePath(strRelative); }

    // What the stand-in opener was handed, one argument a line, in order.
    QStringList Opened() const
    {
        QFile log(m_dir.filePath("bin/opened.log"));
        if (!log.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    void ClearOpened() const { QFile::remove(m_dir.filePath("bin/opened.log")); }

    // PATH without the stand-in folder's opener, or any other: nothing can be opened.
    void HideOpener() const { qputenv("PATH", m_dir.filePath("empty").toUtf8()); }
    void ShowOpener() const { qputenv("PATH", (m_dir.filePath("bin") + ":" + m_strPath).toUtf8()); }

private:
    QTemporaryDir m_dir;
    QByteArray m_strPath;
};

inline QWidget* Item(CDialog& dlg, int nID)
{
    auto* pItem = static_cast<CWidgetWnd*>(dlg.GetDlgItem(nID));
    return pItem != nullptr ? pItem->GetSafeHwnd() : nullptr;
}

// Handles every event posted to this thread so far: a marker posted now is handled only after
// all of them (posted events are handled in the order they were posted). What those events post
// in turn is handled too if it was posted before the marker came up. The proof that something
// posted did not happen, without waiting for a time.
inline void ProcessPostedEvents()
{
    bool bReached = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&bReached] { bReached = true; }, Qt::QueuedConnection);
    while (!bReached) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Waits for the next modal window other than pNot to come up, and returns it once what it posted
// while being shown (its initial focus) is done.
inline QWidget* NextModal(QWidget* pNot)
{
    QWidget* pModal = nullptr;
    const bool bUp = QTest::qWaitFor(
        [&] {
            pModal = QApplication::activeModalWidget();
            return pModal != nullptr && pModal != pNot && pModal->isVisible();
        },
        5000);
    if (!bUp) return nullptr;
    ProcessPostedEvents();
    return pModal;
}

}  // namespace ui_test
