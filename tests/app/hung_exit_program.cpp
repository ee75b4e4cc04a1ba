// The window program for the test of its Exit while a listing hangs (hung_exit_test.cpp): the
// whole program, its mount table a fixture's that holds one network mount, $TV_HUNG_MOUNT, so
// that its first start walks it. SIGUSR1 presses Exit.
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/folder_search_app.h"
#include "support/volume_fixture.h"

namespace {

int g_wakeFds[2] = {-1, -1};

extern "C" void OnExitSignal(int)
{
    const char c = 'x';
    (void)!::write(g_wakeFds[1], &c, 1);
}

// The main window's Exit button, pressed as a user presses it.
void PressExit()
{
    QWidget* pMain = QApplication::activeModalWidget();
    if (pMain == nullptr) return;
    for (QObject* pChild : pMain->children())
        if (auto* pWidget = qobject_cast<QWidget*>(pChild); pWidget != nullptr && pWidget->property("dlgCtrlId") == 2)
            QMetaObject::invokeMethod(pWidget, "click");
}

}  // namespace

int main(int argc, char** argv)
{
    const char* pszMount = std::getenv("TV_HUNG_MOUNT");
    if (pszMount == nullptr || ::pipe2(g_wakeFds, O_CLOEXEC) != 0) return 2;
    SetVolumeTableForTesting("30 1 0:21 / /proc rw - proc proc rw\n31 1 0:60 / " + std::string(pszMount) +
                                 " rw - nfs4 server:/export rw\n",
                             {});
    QApplication app(argc, argv);
    QSocketNotifier exitAsked(g_wakeFds[0], QSocketNotifier::Read);
    QObject::connect(&exitAsked, &QSocketNotifier::activated, [] {
        char c;
        (void)!::read(g_wakeFds[0], &c, 1);
        PressExit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnExitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &sa, nullptr);
    return TarnvaleMain(argc, argv);
}
