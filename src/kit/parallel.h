// Sharing one piece of work out to helper threads that end before the caller goes on.
#pragma once

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "kit/helper_thread.h"

// The threads worth starting for work that reads memory hard: the usable processors, at most 16.
inline unsigned GetSearchThreadCount()
{
    return std::min(GetUsableProcessorCount(), 16u);
}

// Runs fn(nThread) on nThreads threads, the calling one (number 0) included, and fewer when no
// more can be had; returns when all are done, raising here the first error any of them raised.
template <class Fn>
void RunOnThreads(unsigned nThreads, Fn fn)
{
    std::mutex errorLock;
    std::exception_ptr pError;
    auto guarded = [&](unsigned nThread) {
        try {
            fn(nThread);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(errorLock);
            if (!pError) pError = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> helpers;  // joined as the block ends
        try {
            for (unsigned i = 1; i < nThreads; ++i) helpers.emplace_back(guarded, i);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started and this one do the work.
        }
        guarded(0);
    }
    if (pError) std::rethrow_exception(pError);
}
