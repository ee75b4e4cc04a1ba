#include "kit/console.h"

#include "kit/file.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

void (*volatile g_pfnInterrupt)() = nullptr;
volatile sig_atomic_t g_bEnding = 0;  // SetEndingSignalHandlers was called

void SetDefault(int nSignal)
{
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = SIG_DFL;
    ::sigaction(nSignal, &sa, nullptr);
}

// Delivered again once the handler returns (the signal is blocked while it runs), with the
// default action: the process ends as the signal ends it.
extern "C" void OnEndingSignal(int nSignal)
{
    RemoveReplacementInProgress(STDERR_FILENO);
    SetDefault(nSignal);
    ::raise(nSignal);
}

extern "C" void OnInterruptSignal(int nSignal)
{
    if (void (*pfn)() = g_pfnInterrupt)
        pfn();
    else if (g_bEnding)
        OnEndingSignal(nSignal);
}

void SetHandler(int nSignal, void (*pfnHandler)(int))
{
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = pfnHandler;
    sa.sa_flags = SA_RESTART;
    ::sigaction(nSignal, &sa, nullptr);
}

}  // namespace

std::vector<std::string> GetCommandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool IsTerminal(int fd)
{
    return ::isatty(fd) == 1;
}

void WriteTerminal(int fd, std::string_view strText)
{
    std::FILE* pStream = fd == 1 ? stdout : stderr;
    std::fwrite(strText.data(), 1, strText.size(), pStream);
}

std::size_t GetTerminalColumns(int fd, std::size_t nDefault)
{
    struct winsize ws {};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return nDefault;
    return ws.ws_col;
}

void SetInterruptHandler(void (*pfnHandler)())
{
    g_pfnInterrupt = pfnHandler;
    if (pfnHandler == nullptr && !g_bEnding)
        SetDefault(SIGINT);
    else
        SetHandler(SIGINT, OnInterruptSignal);
}

void SetEndingSignalHandlers()
{
    g_bEnding = 1;
    SetHandler(SIGTERM, OnEndingSignal);
    SetHandler(SIGHUP, OnEndingSignal);
    SetHandler(SIGINT, OnInterruptSignal);
}

void InterruptNow()
{
    // Async-signal-safe: the default action is put back and the signal raised again; it is
    // delivered as soon as the running handler returns (or at once outside one).
    RemoveReplacementInProgress(STDERR_FILENO);
    SetDefault(SIGINT);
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
