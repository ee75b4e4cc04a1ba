#include "kit/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "kit/helper_thread.h"

// Under the sanitizers a forked child of a process with other threads cannot be trusted to
// allocate: their allocators' locks are not made whole after a fork, as the C library's are, so
// the helper could wait forever for a lock another thread held at the fork (seen under the
// address sanitizer), and the thread sanitizer does not follow threads started in it.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define TV_NO_HELPER_PROCESS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define TV_NO_HELPER_PROCESS 1
#endif
#endif

// The channels: connections to the helper's listening socket, whose name is an abstract one that
// the system chose (no file to remove), so that any thread can open one whatever descriptor table
// it uses (the threads listing ahead each have their own, kit/helper_thread.h): a descriptor is
// never handed from one thread to another. Each thread keeps the channel it opened for its next
// call. The helper serves only this process (its peer's credentials), and a thread opening a
// channel makes sure the socket is the one this process made. A message on a channel is its
// length (8 bytes, in this machine's order: both ends are the same program) and its bytes; a
// request is answered by one reply on the same channel.
struct CHelperProcess::CState {
    pid_t pid = -1;
    sockaddr_un address{};  // the listening socket's name
    socklen_t nAddress = 0;
    std::uint64_t nNumber = 0;       // this helper's number among those the process started
    std::atomic<bool> bGone{false};  // a call found the helper gone
};

namespace {

// How often a call waiting for its reply reads its stop token.
constexpr std::chrono::milliseconds kStopLook{20};

bool WriteAll(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t nDone = ::send(fd, p, n, MSG_NOSIGNAL);
        if (nDone < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += nDone;
        n -= static_cast<std::size_t>(nDone);
    }
    return true;
}

bool WriteMessage(int fd, std::string_view message)
{
    const std::uint64_t nLength = message.size();
    char header[sizeof nLength];
    std::memcpy(header, &nLength, sizeof nLength);
    return WriteAll(fd, header, sizeof header) && WriteAll(fd, message.data(), message.size());
}

// Reads one message into message; false at the end of the channel or when it fails, or, when
// stop can be requested, once it is (bStopped then true).
bool ReadMessage(int fd, std::string& message, const std::stop_token& stop, bool& bStopped)
{
    bStopped = false;
    std::uint64_t nLength = 0;
    std::size_t nHave = 0;  // bytes of the header, then of the message, read so far
    bool bHeader = true;
    char header[sizeof nLength];
    message.clear();
    for (;;) {
        if (stop.stop_possible()) {
            pollfd pfd{fd, POLLIN, 0};
            for (;;) {
                if (stop.stop_requested()) {
                    bStopped = true;
                    return false;
                }
                const int nReady = ::poll(&pfd, 1, static_cast<int>(kStopLook.count()));
                if (nReady > 0) break;
                if (nReady < 0 && errno != EINTR) return false;
            }
        }
        char* pTo = bHeader ? header + nHave : message.data() + nHave;
        const std::size_t nWant = (bHeader ? sizeof header : message.size()) - nHave;
        const ssize_t nGot = nWant == 0 ? 0 : ::recv(fd, pTo, nWant, 0);
        if (nGot < 0 && errno == EINTR) continue;
        if (nWant != 0 && nGot <= 0) return false;
        nHave += static_cast<std::size_t>(nGot);
        if (bHeader && nHave == sizeof header) {
            std::memcpy(&nLength, header, sizeof nLength);
            message.resize(static_cast<std::size_t>(nLength));
            bHeader = false;
            nHave = 0;
        }
        if (!bHeader && nHave == message.size()) return true;
    }
}

// The helper's side of one channel: requests answered one after the other until the channel
// closes.
void ServeChannel(int fd, const CHelperProcess::CServe& serve)
{
    std::string request, reply;
    bool bStopped = false;
    while (ReadMessage(fd, request, std::stop_token(), bStopped)) {
        reply.clear();
        serve(request, reply);
        if (!WriteMessage(fd, reply)) break;
    }
    ::close(fd);
}

// The helpers started so far, each given the next number: a helper's identity for the threads'
// channels below, which a reused address could not be. The process's counter, owned by this
// file; counted up by whichever thread starts a helper (the walk's thread).
std::atomic<std::uint64_t> g_nHelpers{0};

// The calling thread's channel, kept for its next call to the same helper; closed when the thread
// ends (in its own descriptor table). Each thread's own (the walk's and its listing threads'),
// touched by no other.
struct CThreadChannel {
    std::uint64_t nHelper = 0;  // the number of the helper it goes to; 0 for none
    int fd = -1;
    void Close()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
        nHelper = 0;
    }
    ~CThreadChannel() { Close(); }
};
thread_local CThreadChannel t_channel;

// Whether the peer of the connected socket fd is the process pid, run by this user.
bool PeerIs(int fd, pid_t pid)
{
    ucred cred{};
    socklen_t nCred = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &nCred) == 0 && cred.pid == pid && cred.uid == ::getuid();
}

// A new channel to the helper; -1 when it cannot be opened.
int OpenChannel(const CHelperProcess::CState& state)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int nResult;
    do {
        nResult = ::connect(fd, reinterpret_cast<const sockaddr*>(&state.address), state.nAddress);
    } while (nResult < 0 && errno == EINTR);
    // The listening socket was made by this process before the fork: a socket of the same name
    // made by anyone else after the helper ended is never spoken to.
    if (nResult != 0 || !PeerIs(fd, ::getpid())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The helper, from the fork on: never returns. Only this thread of the process that forked it
// lives on here, so it touches nothing another thread may have held at the fork but the
// allocator (which the C library makes whole again in the child).
[[noreturn]] void RunHelper(int fdListen, pid_t parent, const CHelperProcess::CServe& serve)
{
    // Ends with the thread that started it (or at once, if that has already ended).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    ::setpgid(0, 0);
    // The signals as a new program has them: the handlers of the process it was forked from
    // act on that process's state, and the signals its threads blocked are not this one's.
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) ::signal(nSignal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    // Of the descriptors, only the listening socket (as 3) and /dev/null as the standard streams.
    const int fdMoved = ::fcntl(fdListen, F_DUPFD, 10);
    const int fdNull = ::open("/dev/null", O_RDWR);
    if (fdMoved < 0 || fdNull < 0) ::_exit(0);
    for (int fd = 0; fd < 3; ++fd) ::dup2(fdNull, fd);
    if (::dup2(fdMoved, 3) != 3) ::_exit(0);
    ::close_range(4, ~0U, 0);
    std::vector<CHelperThread> threads;  // left running at the end: the process ends with _exit
    for (;;) {
        const int fd = ::accept4(3, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            ::_exit(0);
        }
        if (!PeerIs(fd, parent)) {
            ::close(fd);
            continue;
        }
        try {
            threads.emplace_back([fd, &serve] { ServeChannel(fd, serve); });
        } catch (...) {
            ::close(fd);  // its call fails; the others go on
        }
    }
}

// Reaps the helper whenever it ends, on a thread that takes no signal meant for the process.
void ReapLater(pid_t pid)
{
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        CHelperThread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        }).Detach();
    } catch (...) {
        // No thread: the helper is left to init when this process ends, a zombie until then.
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

CHelperProcess::CHelperProcess(std::unique_ptr<CState> pState) : m_pState(std::move(pState)) {}

std::unique_ptr<CHelperProcess> CHelperProcess::Start(const CServe& serve)
{
#ifdef TV_NO_HELPER_PROCESS
    (void)serve;
    return nullptr;
#else
    auto pState = std::make_unique<CState>();
    // Made before the fork, so that channels can be opened as soon as Start returns.
    const int fdListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fdListen < 0) return nullptr;
    sockaddr_un unnamed{};
    unnamed.sun_family = AF_UNIX;
    pState->nAddress = sizeof pState->address;
    // Bound to the family alone: the system picks an abstract name no other socket has.
    if (::bind(fdListen, reinterpret_cast<const sockaddr*>(&unnamed), sizeof(sa_family_t)) != 0 ||
        ::listen(fdListen, SOMAXCONN) != 0 ||
        ::getsockname(fdListen, reinterpret_cast<sockaddr*>(&pState->address), &pState->nAddress) != 0) {
        ::close(fdListen);
        return nullptr;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) RunHelper(fdListen, parent, serve);
    ::close(fdListen);
    if (pid < 0) return nullptr;
    pState->pid = pid;
    pState->nNumber = ++g_nHelpers;
    return std::unique_ptr<CHelperProcess>(new CHelperProcess(std::move(pState)));
#endif
}

CHelperProcess::~CHelperProcess()
{
    if (!m_pState) return;
    // Our own child, not yet reaped, so the number is still its own. The channels that threads
    // keep to it fail from now on, and each thread closes its own.
    ::kill(m_pState->pid, SIGKILL);
    ReapLater(m_pState->pid);
}

CHelperProcess::CCall CHelperProcess::Call(std::string_view request, std::string& reply, const std::stop_token& stop)
{
    CState& state = *m_pState;
    if (state.bGone.load()) return CCall::failed;
    if (t_channel.nHelper != state.nNumber) {
        // A new channel; the helper starts a thread for it.
        t_channel.Close();
        const int fd = OpenChannel(state);
        if (fd < 0) {
            state.bGone.store(true);
            return CCall::failed;
        }
        t_channel.fd = fd;
        t_channel.nHelper = state.nNumber;
    }
    bool bStopped = false;
    if (!WriteMessage(t_channel.fd, request) || !ReadMessage(t_channel.fd, reply, stop, bStopped)) {
        // Given up, the channel is left to the helper's thread, which may be held.
        t_channel.Close();
        if (bStopped) return CCall::stopped;
        state.bGone.store(true);
        return CCall::failed;
    }
    return CCall::answered;
}
