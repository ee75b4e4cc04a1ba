#include "kit/console.h"

#include <io.h>
#include "kit/win32/system.h"

#include <atomic>
#include <cstdlib>
#include <utility>

namespace {

std::atomic<void (*)()> g_pfnInterrupt{nullptr};

BOOL WINAPI OnConsoleControl(DWORD dwType)
{
    if (dwType != CTRL_C_EVENT && dwType != CTRL_BREAK_EVENT) return FALSE;
    void (*pfn)() = g_pfnInterrupt.load();
    if (pfn == nullptr) return FALSE;
    pfn();
    return TRUE;
}

// The console shows the program's UTF-8 text as it is.
const bool g_bUtf8Console = [] {
    ::SetConsoleOutputCP(CP_UTF8);
    return true;
}();

}  // namespace

bool IsTerminal(int fd)
{
    return _isatty(fd) != 0;
}

std::size_t GetTerminalColumns(int fd, std::size_t nDefault)
{
    const DWORD dwStd = fd == 0 ? STD_INPUT_HANDLE : fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(dwStd), &info)) return nDefault;
    const int nColumns = info.srWindow.Right - info.srWindow.Left + 1;
    return nColumns > 0 ? static_cast<std::size_t>(nColumns) : nDefault;
}

void SetInterruptHandler(void (*pfnHandler)())
{
    // The handler runs on a thread the system starts for the event.
    g_pfnInterrupt = pfnHandler;
    ::SetConsoleCtrlHandler(OnConsoleControl, pfnHandler != nullptr);
}

void InterruptNow()
{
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

std::atomic<CSignalWatch::CState*> g_pWatch{nullptr};

}  // namespace

CSignalWatch::CSignalWatch(std::function<void()> onNotified) : m_pState(std::make_unique<CState>())
{
    m_pState->onNotified = std::move(onNotified);
    g_pWatch.store(m_pState.get());
}

CSignalWatch::~CSignalWatch() { g_pWatch.store(nullptr); }

void NotifySignalWatch()
{
    if (CSignalWatch::CState* pState = g_pWatch.load(); pState != nullptr && pState->onNotified) pState->onNotified();
}
