// The command-line tool's view of its terminal and of Ctrl-C. On Windows, standard output and
// error are binary wherever this is linked: bytes reach a pipe or a file as written ("\n", never
// "\r\n").
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The program's arguments after its name, in UTF-8: on Windows read from the system's UTF-16
// command line (argv holds them in the ANSI code page, which cannot spell every name).
std::vector<std::string> GetCommandLineArguments(int argc, char** argv);

// Whether the descriptor (0, 1, 2, ...) is a terminal.
bool IsTerminal(int fd);

// Writes UTF-8 text to the terminal on the descriptor (IsTerminal), after what the C library's
// stream of that descriptor holds. On Windows a console whose output code page is not UTF-8 is
// given the text in UTF-16 (WriteConsoleW), so that every character shows whatever the page;
// the console's code page is never changed. The terminal's "\r" and "\x1b[K" (erase to the end
// of the line) work on both.
void WriteTerminal(int fd, std::string_view strText);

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
