// The command-line tool's view of its terminal and of Ctrl-C.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

// Whether the descriptor (0, 1, 2, ...) is a terminal.
bool IsTerminal(int fd);

// The width of the terminal on the descriptor in columns; nDefault when it is no terminal or does
// not say.
std::size_t GetTerminalColumns(int fd, std::size_t nDefault = 80);

// Runs pfnHandler on Ctrl-C (SIGINT), on whichever thread the signal meets. The handler runs in
// signal context: it may only touch lock-free atomics and call InterruptNow. Interrupted system
// calls are restarted, so the rest of the program never sees EINTR from it. nullptr puts the
// system's default back (the process ends on Ctrl-C).
void SetInterruptHandler(void (*pfnHandler)());

// From now on SIGTERM and SIGHUP, and SIGINT while no interrupt handler is set, end the process
// as they would by default, except that first the temporary file of a replacement being written
// is removed and standard error says what became of the file (kit/file.h
// RemoveReplacementInProgress): a signal never leaves a stray temporary file beside the store.
void SetEndingSignalHandlers();

// From inside the handler: ends the process at once, as an unhandled Ctrl-C would.
void InterruptNow();

// Ends the process the way an unhandled Ctrl-C ends it, so that a calling shell sees the
// interrupt (status 130) and stops its own script or loop too. Nothing more runs: standard output
// must be flushed first. Does not return.
[[noreturn]] void ExitByInterrupt();

// While it exists, the process's Ctrl-C, SIGTERM and SIGHUP are taken by a thread of its own
// instead of the thread that made it and the threads that one starts meanwhile, so that their
// handlers run at once even while those threads are held in the kernel (a listing on a hung
// mount); from a handler, NotifySignalWatch then has onNotified run on that thread, outside
// signal context. One at a time; made and destroyed on the same thread. On Windows, where a
// console's handler runs on a thread of its own anyway, onNotified runs on that one.
class CSignalWatch {
public:
    explicit CSignalWatch(std::function<void()> onNotified);
    ~CSignalWatch();
    CSignalWatch(const CSignalWatch&) = delete;
    CSignalWatch& operator=(const CSignalWatch&) = delete;

    struct CState;

private:
    std::unique_ptr<CState> m_pState;
};

// From inside a handler: wakes the current CSignalWatch's thread to run its onNotified (nothing
// when there is none). Async-signal-safe.
void NotifySignalWatch();
