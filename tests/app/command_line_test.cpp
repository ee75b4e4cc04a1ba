// The program ignores its command line: options that Qt would take from it change nothing. Its
// own process, since Qt reads the command line once, when the program's start makes the Qt
// application.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStringList>

#include "kit/win/winapp.h"

namespace {

struct CSeen {
    QStringList arguments;
    bool bRightToLeft = true;
    QString strPlatform;
};

class CProbeApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        m_seen.arguments = QCoreApplication::arguments();
        m_seen.bRightToLeft = QGuiApplication::isRightToLeft();
        m_seen.strPlatform = QGuiApplication::platformName();
        return FALSE;
    }
    CSeen m_seen;
};

TEST(CommandLine, QtOptionsOnTheCommandLineChangeNothing)
{
    char szName[] = "tarnvale";
    char szReverse[] = "-reverse";
    char szPlatform[] = "-platform";
    char szMinimal[] = "minimal";
    char szStyle[] = "-style";
    char szFusion[] = "fusion";
    char szTerm[] = "fonts";
    char* argv[] = {szName, szReverse, szPlatform, szMinimal, szStyle, szFusion, szTerm, nullptr};
    CProbeApp app;
    AfxWinMain(7, argv);
    EXPECT_EQ(app.m_seen.arguments.size(), 1);
    EXPECT_FALSE(app.m_seen.bRightToLeft);
    EXPECT_EQ(app.m_seen.strPlatform, "offscreen");  // from the environment, as the tests run
}

}  // namespace
