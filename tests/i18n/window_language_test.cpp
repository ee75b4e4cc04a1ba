// Both windows in one catalogue's language (the test runs once per catalogue, under that
// locale): the kit reads each text as Qt Linguist's own reader does, the controls show the
// translations, Qt's standard buttons follow, and every translated text fits its control at the
// template's sizes, so none is clipped.
#include <QtTest>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTranslator>
#include <QXmlStreamReader>

#include <functional>
#include <vector>

#include "../ui/ui_test_support.h"
#include "kit/translate.h"
#include "kit/win/winapp.h"
#include "support/volume_fixture.h"
#include "support/win_test_support.h"
#include "ui/about_dlg.h"
#include "ui/folder_search_dlg.h"
#include "ui/res/resources.h"

namespace {

struct CMessage {
    QString strContext, strSource, strTranslation;
    bool bFinished;
};

// The catalogue's source file, as translators and lupdate write it.
std::vector<CMessage> ReadSourceCatalogue(const QString& strPath)
{
    std::vector<CMessage> messages;
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) return messages;
    QXmlStreamReader xml(&file);
    QString strContext;
    CMessage message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"name") {
            strContext = xml.readElementText();
        } else if (xml.name() == u"source") {
            message = CMessage{strContext, xml.readElementText(), QString(), false};
        } else if (xml.name() == u"translation") {
            message.bFinished = xml.attributes().value("type").isEmpty();
            message.strTranslation = xml.readElementText();
            messages.push_back(message);
        }
    }
    return messages;
}

QString Translated(LPCTSTR pszContext, LPCTSTR pszText)
{
    return QString::fromUtf8(LookUpText(pszContext, pszText).GetString());
}

// The width a button's text takes in the button's font, without its mnemonic's marker.
int ButtonTextWidth(const QPushButton* pButton)
{
    QString strText = pButton->text();
    strText.replace(QLatin1String("&&"), QLatin1String("\x01"));
    strText.remove(QLatin1Char('&'));
    strText.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return pButton->fontMetrics().horizontalAdvance(strText);
}

// The room the button's style leaves for its text.
int ButtonTextRoom(QPushButton* pButton)
{
    QStyleOptionButton option;
    option.initFrom(pButton);
    option.text = pButton->text();
    option.features = pButton->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
    if (pButton->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect contents = pButton->style()->subElementRect(QStyle::SE_PushButtonContents, &option, pButton);
    return contents.width();
}

// Every control with a text, and the window itself: what does not fit.
QStringList Unfitting(QWidget* pWindow)
{
    QStringList problems;
    for (QObject* pChild : pWindow->children()) {
        if (auto* pButton = qobject_cast<QPushButton*>(pChild)) {
            if (ButtonTextWidth(pButton) > ButtonTextRoom(pButton))
                problems << QStringLiteral("button \"%1\": %2 pixels for %3")
                                .arg(pButton->text())
                                .arg(ButtonTextWidth(pButton))
                                .arg(ButtonTextRoom(pButton));
        } else if (auto* pLabel = qobject_cast<QLabel*>(pChild); pLabel != nullptr && pLabel->pixmap().isNull()) {
            const int nWidth = pLabel->fontMetrics().horizontalAdvance(pLabel->text());
            if (nWidth > pLabel->contentsRect().width())
                problems << QStringLiteral("text \"%1\": %2 pixels for %3")
                                .arg(pLabel->text())
                                .arg(nWidth)
                                .arg(pLabel->contentsRect().width());
            if (pLabel->fontMetrics().height() > pLabel->contentsRect().height())
                problems << QStringLiteral("text \"%1\" is cut at its foot").arg(pLabel->text());
        }
    }
    return problems;
}

QWidget* ControlById(QWidget* pWindow, int nID)
{
    for (QObject* pChild : pWindow->children())
        if (auto* pWidget = qobject_cast<QWidget*>(pChild);
            pWidget != nullptr && pWidget->property("dlgCtrlId").toInt() == nID)
            return pWidget;
    return nullptr;
}

QString TextOf(QWidget* pWidget)
{
    if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget)) return pButton->text();
    if (auto* pLabel = qobject_cast<QLabel*>(pWidget)) return pLabel->text();
    return QString();
}

// The templates' texts as the window must show them, and what each control is called.
void CheckTemplateTexts(QWidget* pWindow, const CDialogTemplate& dlgTemplate)
{
    QCOMPARE(pWindow->windowTitle(), Translated(dlgTemplate.pszTextContext, dlgTemplate.pszCaption));
    for (std::size_t i = 0; i < dlgTemplate.nItems; ++i) {
        const CDlgItemTemplate& item = dlgTemplate.pItems[i];
        if (item.nID == IDC_STATIC) continue;
        QWidget* pControl = ControlById(pWindow, item.nID);
        QVERIFY(pControl != nullptr);
        if (*item.pszText != '\0') QCOMPARE(TextOf(pControl), Translated(dlgTemplate.pszTextContext, item.pszText));
        if (item.pszAccessibleName != nullptr && TextOf(pControl).isEmpty())
            QCOMPARE(pControl->accessibleName(), Translated(dlgTemplate.pszTextContext, item.pszAccessibleName));
    }
}

}  // namespace

class WindowLanguageTest : public QObject {
    Q_OBJECT

    QString m_strLanguage = qEnvironmentVariable("TV_TEST_LANGUAGE");

    QString CompiledCatalogue() const { return QStringLiteral(TV_QM_DIR "/tarnvale_") + m_strLanguage + ".qm"; }
    QString SourceCatalogue() const { return QStringLiteral(TV_TS_DIR "/tarnvale_") + m_strLanguage + ".ts"; }

    void ForEachFont(const std::function<void(int nPixels)>& fn)
    {
        // DejaVu Sans, wider than most desktops' fonts, at a common size and a large one.
        for (int nPixels : {13, 16, 21}) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(nPixels);
            QApplication::setFont(font);
            fn(nPixels);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!m_strLanguage.isEmpty(), "TV_TEST_LANGUAGE names the catalogue");
        // The main window's first start walks an empty mount table into the test's own store.
        SetVolumeTableForTesting("", [](dev_t, const std::string&) { return false; });
        QCOMPARE(QString::fromStdString(GetUserCatalogue().m_strLanguage), m_strLanguage);
        InstallQtCatalogue();
    }

    // Each message of the source catalogue: the kit's reader and Qt's give the same text, and a
    // text without a finished translation is the English source.
    void everyMessageReadsAsQtReadsIt()
    {
        QTranslator qt;
        QVERIFY(qt.load(CompiledCatalogue()));
        const std::vector<CMessage> messages = ReadSourceCatalogue(SourceCatalogue());
        QVERIFY(!messages.empty());
        for (const CMessage& message : messages) {
            const QByteArray context = message.strContext.toUtf8(), source = message.strSource.toUtf8();
            const QString strOurs = Translated(context.constData(), source.constData());
            if (message.bFinished && !message.strTranslation.isEmpty()) {
                QCOMPARE(strOurs, message.strTranslation);
                QCOMPARE(qt.translate(context.constData(), source.constData()), message.strTranslation);
            } else {
                QCOMPARE(strOurs, message.strSource);
            }
        }
    }

    // Qt's own texts follow the program's language.
    void qtsStandardButtonsSpeakTheLanguage()
    {
        const QString strCancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        QVERIFY2(strCancel != QLatin1String("Cancel"), qPrintable(strCancel));
    }

    void theMainWindowShowsTheCatalogueAndItsTextsFit()
    {
        ForEachFont([&](int nPixels) {
            CFolderSearchDlg dlg;
            AfxGetThread()->m_pMainWnd = &dlg;
            RunModalForTest(dlg, [&] {
                QWidget* pMain = dlg.GetSafeHwnd();
                CheckTemplateTexts(pMain, GetDialogTemplate(IDD_SEARCH_DIALOG));
                // The find button was translated at all: the catalogue is complete.
                QVERIFY(TextOf(ControlById(pMain, IDC_FIND)) != QLatin1String("Find"));
                QStringList problems = Unfitting(pMain);
                // The status line's shortest text, a walk of the root, shows whole.
                auto* pStatus = qobject_cast<QLabel*>(ControlById(pMain, IDC_STATUS));
                QVERIFY(pStatus != nullptr);
                const QString strScanning =
                    QString::fromUtf8(FormatText(TranslateText("CScanView", "Scanning %1"), "/").GetString());
                QVERIFY(strScanning != QLatin1String("Scanning /"));
                if (pStatus->fontMetrics().horizontalAdvance(strScanning) > pStatus->contentsRect().width())
                    problems << QStringLiteral("status \"%1\" does not fit").arg(strScanning);
                QVERIFY2(problems.isEmpty(), qPrintable(QString::number(nPixels) + " pixels: " + problems.join("; ")));
            });
            AfxGetThread()->m_pMainWnd = nullptr;
        });
    }

    // The message of a term that is not found is the catalogue's whole sentence with the term in
    // its place, taken as it is.
    void findSaysNotFoundInTheLanguage()
    {
        CMessageBoxRecorder boxes;
        CFolderSearchDlg dlg;
        AfxGetThread()->m_pMainWnd = &dlg;
        RunModalForTest(dlg, [&] {
            QWidget* pMain = dlg.GetSafeHwnd();
            QWidget* pFind = ControlById(pMain, IDC_FIND);
            // The first start's walk of the empty mount table ends.
            QVERIFY(QTest::qWaitFor([&] { return pFind->isEnabled(); }, 10000));
            auto* pEdit = qobject_cast<QLineEdit*>(ControlById(pMain, IDC_SEARCH_EDIT));
            pEdit->setText(QStringLiteral("zzq%1"));
            QTest::mouseClick(pFind, Qt::LeftButton);
            QCOMPARE(boxes.Boxes().size(), std::size_t{1});
            const std::string strSentence = LookUpText("CFolderSearchDlg", "%1 not found.").Str();
            QVERIFY(strSentence != "%1 not found.");
            QCOMPARE(boxes.Boxes()[0].strText.Str(), FormatText(strSentence.c_str(), "zzq%1").Str());
            QVERIFY(boxes.Boxes()[0].strText.Str().find("zzq%1") != std::string::npos);
        });
        AfxGetThread()->m_pMainWnd = nullptr;
    }

    void theAboutBoxShowsTheCatalogueAndItsTextsFit()
    {
        ForEachFont([&](int nPixels) {
            CAboutDlg about;
            RunModalForTest(about, [&] {
                QWidget* pAbout = about.GetSafeHwnd();
                CheckTemplateTexts(pAbout, GetDialogTemplate(IDD_ABOUTBOX));
                QVERIFY(pAbout->windowTitle() != QLatin1String("About Tarnvale"));
                const QStringList problems = Unfitting(pAbout);
                QVERIFY2(problems.isEmpty(), qPrintable(QString::number(nPixels) + " pixels: " + problems.join("; ")));
            });
        });
    }

    // The desktop entry's comment in the language is the About box's second line in it.
    void theDesktopEntrysCommentIsTheAboutBoxsLine()
    {
        QFile entry(QStringLiteral(TV_DESKTOP_FILE));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString strKey = QStringLiteral("Comment[") + m_strLanguage + "]=";
        QString strComment;
        for (const QString& strLine : QString::fromUtf8(entry.readAll()).split('\n'))
            if (strLine.startsWith(strKey)) strComment = strLine.mid(strKey.size());
        const CDialogTemplate& about = GetDialogTemplate(IDD_ABOUTBOX);
        QCOMPARE(strComment, Translated(about.pszTextContext, about.pItems[2].pszText));
        QVERIFY(strComment != QString::fromUtf8(about.pItems[2].pszText));
    }

    void theContextMenuEntriesSpeakTheLanguage()
    {
        QVERIFY(Translated("CWnd", "Close") != QLatin1String("Close"));
        QVERIFY(LoadResourceString(IDS_ABOUTBOX) != "&About Tarnvale...");
        // A translated entry keeps a keyboard accelerator.
        QVERIFY(LoadResourceString(IDS_ABOUTBOX).Find('&') >= 0);
    }
};

int main(int argc, char** argv)
{
    ui_test::CTestEnvironment env;
    QApplication app(argc, argv);
    CWinApp winApp;
    WindowLanguageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_language_test.moc"
