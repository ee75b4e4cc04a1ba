#include "kit/console.h"

#include <fcntl.h>
#include <io.h>
#include "kit/file.h"
#include "kit/win32/system.h"
#include "kit/win32/wide.h"

#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// What the console's control handler below acts on: the system calls it with the event alone,
// so what it needs lies here. Owned by this file; set by SetInterruptHandler and
// SetEndingSignalHandlers on the thread that runs the program, read by the handler on the thread
// the system starts for each event.
std::atomic<void (*)()> g_pfnInterrupt{nullptr};  // SetInterruptHandler's handler; nullptr for none
std::atomic<bool> g_bEnding{false};               // SetEndingSignalHandlers was called

// Runs on a thread the system starts for the event. Ctrl-C and Ctrl-Break go to the interrupt
// handler when one is set; otherwise, and for the console's closing, the log-off and the
// shutdown, a replacement being written loses its temporary file before the process ends as the
// event ends it.
BOOL WINAPI OnConsoleControl(DWORD dwType)
{
    const bool bInterrupt = dwType == CTRL_C_EVENT || dwType == CTRL_BREAK_EVENT;
    if (bInterrupt) {
        if (void (*pfn)() = g_pfnInterrupt.load()) {
            pfn();
            return TRUE;
        }
    }
    if (!g_bEnding.load()) return FALSE;
    RemoveReplacementInProgress(2);
    if (bInterrupt) ::ExitProcess(STATUS_CONTROL_C_EXIT);
    return FALSE;  // the system's handling: the process ends
}

// Standard output and error are binary: paths, NUL bytes and line ends reach a pipe or a file
// exactly as written ("\n", not "\r\n"). Set while the process starts, before any thread; no state
// is kept.
const bool g_bBinaryStreams = [] {
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
    return true;
}();

// The handler is registered once and stays: with nothing to do it hands the event on. The
// registration is the process's, made by the first caller on any thread.
void RegisterControlHandler()
{
    static const bool s_bRegistered = ::SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
    (void)s_bRegistered;
}

HANDLE StdHandle(int fd)
{
    return ::GetStdHandle(fd == 0 ? STD_INPUT_HANDLE : fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

std::vector<std::string> GetCommandLineArguments(int argc, char** argv)
{
    int nArgs = 0;
    wchar_t** ppArgs = ::CommandLineToArgvW(::GetCommandLineW(), &nArgs);
    std::vector<std::string> args;
    if (ppArgs == nullptr) {
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        return args;
    }
    for (int i = 1; i < nArgs; ++i) args.push_back(Narrow(ppArgs[i]));
    ::LocalFree(ppArgs);
    return args;
}

bool IsTerminal(int fd)
{
    DWORD dwMode = 0;
    return ::GetConsoleMode(StdHandle(fd), &dwMode) != 0;
}

void WriteTerminal(int fd, std::string_view strText)
{
    std::fflush(fd == 1 ? stdout : stderr);
    const HANDLE h = StdHandle(fd);
    DWORD dwMode = 0;
    if (::GetConsoleMode(h, &dwMode) && (dwMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0)
        ::SetConsoleMode(h, dwMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);  // fails before Windows 10
    DWORD dwDone = 0;
    if (::GetConsoleOutputCP() == CP_UTF8) {
        ::WriteFile(h, strText.data(), static_cast<DWORD>(strText.size()), &dwDone, nullptr);
        return;
    }
    const std::wstring strWide = Widen(strText);
    ::WriteConsoleW(h, strWide.data(), static_cast<DWORD>(strWide.size()), &dwDone, nullptr);
}

std::size_t GetTerminalColumns(int fd, std::size_t nDefault)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(StdHandle(fd), &info)) return nDefault;
    const int nColumns = info.srWindow.Right - info.srWindow.Left + 1;
    return nColumns > 0 ? static_cast<std::size_t>(nColumns) : nDefault;
}

void SetInterruptHandler(void (*pfnHandler)())
{
    g_pfnInterrupt = pfnHandler;
    RegisterControlHandler();
}

void SetEndingSignalHandlers()
{
    g_bEnding = true;
    RegisterControlHandler();
}

void InterruptNow()
{
    RemoveReplacementInProgress(2);
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

void ExitByInterrupt()
{
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

struct CSignalWatch::CState {
    std::function<void()> onNotified;
};

namespace {

// The watch that NotifySignalWatch wakes from the console's control handler. Owned by the
// CSignalWatch alive (one at a time), which sets and clears it on the thread that makes and ends
// it; read on the thread the system starts for each event.
std::atomic<CSignalWatch::CState*> g_pWatch{nullptr};

}  // namespace

CSignalWatch::CSignalWatch(std::function<void()> onNotified) : m_pState(std::make_unique<CState>())
{
    m_pState->onNotified = std::move(onNotified);
    g_pWatch.store(m_pState.get());
}

CSignalWatch::~CSignalWatch()
{
    g_pWatch.store(nullptr);
}

void NotifySignalWatch()
{
    if (CSignalWatch::CState* pState = g_pWatch.load(); pState != nullptr && pState->onNotified) pState->onNotified();
}
