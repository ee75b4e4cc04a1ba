// The test variant's reload options, linked in place of the tool's: with
// TV_FIND_TEST_HOLD_AFTER=N in the environment, a reload holds after its N-th folder until its
// stop is requested (by Ctrl-C), so that a test can interrupt it at a known point; with
// TV_FIND_TEST_HELD_MARK=FILE too, the file is created when the hold begins (where a test cannot
// watch a terminal for the progress line); with TV_FIND_TEST_THREADS=N, N threads list ahead (0:
// the one-thread walk); with TV_FIND_TEST_LOCK_WAIT_MS=N, a writer waits N ms for the writers'
// lock instead of the program's 5 s.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "cli/reload.h"
#include "kit/file.h"

std::chrono::milliseconds GetWritersLockWait()
{
    const char* pszWait = std::getenv("TV_FIND_TEST_LOCK_WAIT_MS");
    return pszWait != nullptr ? std::chrono::milliseconds(std::strtol(pszWait, nullptr, 10)) : std::chrono::seconds(5);
}

const CReloadOptions& GetReloadOptions()
{
    static const CReloadOptions options = [] {
        CReloadOptions o;
        if (const char* pszThreads = std::getenv("TV_FIND_TEST_THREADS"))
            o.walk.lookahead.nThreads = static_cast<int>(std::strtol(pszThreads, nullptr, 10));
        const char* pszHold = std::getenv("TV_FIND_TEST_HOLD_AFTER");
        if (pszHold == nullptr) return o;
        const long nHold = std::strtol(pszHold, nullptr, 10);
        auto pTaken = std::make_shared<long>(0);
        o.onBeforeTake = [nHold, pTaken](std::string_view, const std::stop_token& stop) {
            if ((*pTaken)++ < nHold) return;
            if (const char* pszMark = std::getenv("TV_FIND_TEST_HELD_MARK")) std::ofstream(pszMark) << "held";
            // The stop request is the event waited for; it is made on the signal watch's thread,
            // and nothing is registered on the token to wake this one.
            while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        return o;
    }();
    return options;
}
