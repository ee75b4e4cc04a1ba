// A helper process: a copy of this process that answers requests on its behalf, so that a request
// whose answer may never come holds the helper rather than this process.
//
// What it is for: a listing on a network or FUSE file system whose server has taken the request
// and neither answers it nor lets it be interrupted holds the thread that made it in the kernel
// beyond the reach of any signal, SIGKILL included, and with that thread the whole process (a
// process ends only once its last thread has) and the shell that waits for it. Made in a helper,
// such a request holds only the helper, which this process can leave behind.
//
// The helper is made by fork when it is started, and serves with what this process held then:
// its serve function runs there, on a small thread of its own for each channel. Each thread that
// calls it opens a channel of its own (a connection to the helper's socket, which works whatever
// descriptor table the thread uses) and keeps it for its next call. The helper holds none of this
// process's descriptors (its standard streams are /dev/null), so that a pipe this process writes
// to, a lock it holds or a file it replaces is free as soon as this process ends; it serves only
// this process; it is in a process group of its own, so that the terminal's Ctrl-C does not
// reach it; and it ends when this object goes, when this process ends, or when the thread that
// started it ends, at once or, while the kernel holds one of its threads, as soon as the kernel
// lets that thread go. Nobody waits for it: a thread of this process that takes no signals reaps
// it whenever it ends. Not available on Windows, nor under the sanitizers (whose allocators are
// not made whole in a forked child of a process with other threads): Start then gives nullptr.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

class CHelperProcess {
public:
    // Runs in the helper, on a channel's thread, with a request's bytes; leaves the reply's
    // bytes in reply (empty on entry). Must not throw.
    using CServe = std::function<void(std::string_view request, std::string& reply)>;

    // Starts a helper that answers requests with serve; nullptr where none can be had (the
    // platform cannot, or the system refused a process or a socket).
    static std::unique_ptr<CHelperProcess> Start(const CServe& serve);

    // Ends the helper without waiting for it (a call under way on another thread fails).
    ~CHelperProcess();
    CHelperProcess(const CHelperProcess&) = delete;
    CHelperProcess& operator=(const CHelperProcess&) = delete;

    enum class CCall {
        answered,  // reply holds the helper's reply
        stopped,   // a stop was requested before the reply came: the call was given up
        failed,    // the helper is gone, or no channel to it could be opened
    };

    // Sends the request to the helper and waits for its reply, on the calling thread's channel;
    // safe on any number of threads at once. While it waits it reads stop (when it can be
    // requested) every few milliseconds: a call given up leaves its channel to the helper, whose thread may still
    // be held, and is never answered (the thread's next call opens another).
    CCall Call(std::string_view request, std::string& reply, const std::stop_token& stop);

    struct CState;

private:
    explicit CHelperProcess(std::unique_ptr<CState> pState);
    std::unique_ptr<CState> m_pState;
};
