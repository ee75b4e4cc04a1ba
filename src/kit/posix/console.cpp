#include "kit/console.h"

#include <csignal>
#include <cstdlib>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

void (*volatile g_pfnInterrupt)() = nullptr;

extern "C" void OnInterruptSignal(int)
{
    if (void (*pfn)() = g_pfnInterrupt) pfn();
}

}  // namespace

bool IsTerminal(int fd)
{
    return ::isatty(fd) == 1;
}

std::size_t GetTerminalColumns(int fd, std::size_t nDefault)
{
    struct winsize ws {};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return nDefault;
    return ws.ws_col;
}

void SetInterruptHandler(void (*pfnHandler)())
{
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    if (pfnHandler == nullptr) {
        sa.sa_handler = SIG_DFL;
        ::sigaction(SIGINT, &sa, nullptr);
        g_pfnInterrupt = nullptr;
        return;
    }
    g_pfnInterrupt = pfnHandler;
    sa.sa_handler = OnInterruptSignal;
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
}

void InterruptNow()
{
    // Async-signal-safe: the default action is put back and the signal raised again; it is
    // delivered as soon as the running handler returns (or at once outside one).
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = SIG_DFL;
    ::sigaction(SIGINT, &sa, nullptr);
    ::raise(SIGINT);
}

void ExitByInterrupt()
{
    SetInterruptHandler(nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGINT);
    std::_Exit(128 + SIGINT);  // only if the signal could not end the process
}
