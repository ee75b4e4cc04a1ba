#include "kit/console.h"

#include "kit/file.h"

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// What the signal handlers below act on: a handler is given no argument but the signal, so what
// it needs lies here, as the system forces. Owned by this file; set by SetInterruptHandler and
// SetEndingSignalHandlers on the thread that runs the program (tarnvale-find's main thread), read
// by the handlers on whichever thread the signal meets.
void (*volatile g_pfnInterrupt)() = nullptr;  // SetInterruptHandler's handler; nullptr for none
volatile sig_atomic_t g_bEnding = 0;          // SetEndingSignalHandlers was called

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

struct CSignalWatch::CState {
    std::function<void()> onNotified;
    sem_t wake{};
    std::atomic<bool> bEnding{false};
    sigset_t previous{};
    std::thread thread;
};

namespace {

// The watch that NotifySignalWatch wakes, for the same reason: it is called from a signal
// handler. Owned by the CSignalWatch alive (one at a time), which sets and clears it on the
// thread that makes and ends it; read by the handlers on any thread.
std::atomic<CSignalWatch::CState*> g_pWatch{nullptr};

sigset_t WatchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

CSignalWatch::CSignalWatch(std::function<void()> onNotified) : m_pState(std::make_unique<CState>())
{
    CState& state = *m_pState;
    state.onNotified = std::move(onNotified);
    sem_init(&state.wake, 0, 0);
    const sigset_t set = WatchedSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, &state.previous);
    try {
        state.thread = std::thread([&state, set] {
            ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
            for (;;) {
                while (sem_wait(&state.wake) != 0 && errno == EINTR) {}
                if (state.bEnding.load()) return;
                if (state.onNotified) state.onNotified();
            }
        });
    } catch (...) {
        // No thread to be had: the signals stay with the threads they met before.
        ::pthread_sigmask(SIG_SETMASK, &state.previous, nullptr);
        sem_destroy(&state.wake);
        throw;
    }
    g_pWatch.store(&state);
}

CSignalWatch::~CSignalWatch()
{
    CState& state = *m_pState;
    g_pWatch.store(nullptr);
    state.bEnding.store(true);
    sem_post(&state.wake);
    state.thread.join();
    ::pthread_sigmask(SIG_SETMASK, &state.previous, nullptr);
    sem_destroy(&state.wake);
}

void NotifySignalWatch()
{
    if (CSignalWatch::CState* pState = g_pWatch.load()) sem_post(&pState->wake);
}
