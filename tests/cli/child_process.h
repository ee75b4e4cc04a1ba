// Running the tool as a shell would: a child process with its own arguments and environment, its
// output and errors collected, or its standard error on a pseudo-terminal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace cli_test {

struct CChildResult {
    int nStatus = -1;  // as waitpid gives it
    std::string strOut;
    std::string strErr;

    bool Exited(int nCode) const { return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == nCode; }
    bool KilledBy(int nSignal) const { return WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == nSignal; }
};

class CChild {
public:
    // Starts strProgram with args; env holds variables to set (an empty value removes one).
    // With bErrOnTerminal, standard error is the slave side of a new pseudo-terminal; strCwd, when
    // given, is the folder it starts in; nColumns, when given, the terminals' width. With
    // bOutOnTerminal, standard output is the slave side of a pseudo-terminal of its own (which
    // shows each newline as "\r\n").
    CChild(const std::string& strProgram, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env, bool bErrOnTerminal = false, const std::string& strCwd = "",
           unsigned short nColumns = 0, bool bOutOnTerminal = false)
    {
        int outPipe[2], errPipe[2] = {-1, -1};
        if (bOutOnTerminal) {
            outPipe[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (outPipe[0] < 0 || ::grantpt(outPipe[0]) != 0 || ::unlockpt(outPipe[0]) != 0)
                throw std::runtime_error("pty");
            outPipe[1] = ::open(::ptsname(outPipe[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (outPipe[1] < 0) throw std::runtime_error("pty slave");
            if (nColumns != 0) {
                struct winsize ws {};
                ws.ws_row = 24;
                ws.ws_col = nColumns;
                ::ioctl(outPipe[0], TIOCSWINSZ, &ws);
            }
        } else if (::pipe2(outPipe, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        int nErrChild = -1;
        if (bErrOnTerminal) {
            m_fdErr = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (m_fdErr < 0 || ::grantpt(m_fdErr) != 0 || ::unlockpt(m_fdErr) != 0) throw std::runtime_error("pty");
            nErrChild = ::open(::ptsname(m_fdErr), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (nErrChild < 0) throw std::runtime_error("pty slave");
            if (nColumns != 0) {
                struct winsize ws {};
                ws.ws_row = 24;
                ws.ws_col = nColumns;
                ::ioctl(m_fdErr, TIOCSWINSZ, &ws);
            }
        } else {
            if (::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
            m_fdErr = errPipe[0];
            nErrChild = errPipe[1];
        }
        m_fdOut = outPipe[0];
        const int fdNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

        std::vector<std::string> envText;
        std::map<std::string, std::string> merged;
        for (char** p = environ; *p != nullptr; ++p) {
            const std::string s = *p;
            const std::size_t at = s.find('=');
            if (at != std::string::npos) merged[s.substr(0, at)] = s.substr(at + 1);
        }
        for (const auto& [k, v] : env) {
            if (v.empty())
                merged.erase(k);
            else
                merged[k] = v;
        }
        for (const auto& [k, v] : merged) envText.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (std::string& s : envText) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> argText{strProgram};
        argText.insert(argText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& s : argText) argv.push_back(s.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fdNull, 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, nErrChild, 2);
        if (!strCwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, strCwd.c_str());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const int nErr = ::posix_spawn(&m_pid, strProgram.c_str(), &actions, &attr, argv.data(), envp.data());
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fdNull);
        ::close(outPipe[1]);
        ::close(nErrChild);
        if (nErr != 0) throw std::runtime_error("posix_spawn: " + std::string(std::strerror(nErr)));
    }
    ~CChild()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_fdOut >= 0) ::close(m_fdOut);
        if (m_fdErr >= 0) ::close(m_fdErr);
    }
    CChild(const CChild&) = delete;
    CChild& operator=(const CChild&) = delete;

    // Reads what arrives until pred holds for what standard error has shown so far, for at most
    // the timeout; false when it never did.
    bool WaitForErr(const std::function<bool(const std::string&)>& pred,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!pred(m_result.strErr)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Pump(static_cast<int>(left.count()))) return pred(m_result.strErr);
        }
        return true;
    }

    void Signal(int nSignal) { ::kill(m_pid, nSignal); }

    // Stops the child and returns once it has stopped (a signal sent is not yet a signal taken:
    // the child may run on for a moment on another processor).
    void Stop()
    {
        ::kill(m_pid, SIGSTOP);
        int nStatus = 0;
        while (::waitpid(m_pid, &nStatus, WUNTRACED) < 0 && errno == EINTR) {}
    }

    // What standard error has shown so far.
    const std::string& Err() const { return m_result.strErr; }

    // Collects the rest of the output and waits for the end.
    CChildResult Wait()
    {
        while (Pump(-1)) {}
        ::waitpid(m_pid, &m_result.nStatus, 0);
        m_pid = -1;
        return m_result;
    }

private:
    // One round of reading; false once both streams are closed (or the time is up).
    bool Pump(int nTimeoutMs)
    {
        pollfd fds[2];
        int n = 0;
        if (m_fdOut >= 0) fds[n++] = {m_fdOut, POLLIN, 0};
        if (m_fdErr >= 0) fds[n++] = {m_fdErr, POLLIN, 0};
        if (n == 0) return false;
        const int r = ::poll(fds, static_cast<nfds_t>(n), nTimeoutMs);
        if (r <= 0) return r < 0 && errno == EINTR;
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            char buf[65536];
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            std::string& strTo = fds[i].fd == m_fdOut ? m_result.strOut : m_result.strErr;
            if (got > 0) {
                strTo.append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // The end, or EIO once the terminal's last slave is closed.
                int& fd = fds[i].fd == m_fdOut ? m_fdOut : m_fdErr;
                ::close(fd);
                fd = -1;
            }
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_fdOut = -1;
    int m_fdErr = -1;
    CChildResult m_result;
};

inline CChildResult RunChild(const std::string& strProgram, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env)
{
    CChild child(strProgram, args, env);
    return child.Wait();
}

// How a child's end was waited for with a deadline (WaitUntil).
struct CTimedEnd {
    CChildResult result;
    bool bLate = false;                 // it had not ended by the deadline
    std::chrono::milliseconds took{0};  // from the time given to its end
};

// Waits for the child's end (its output collected, as Wait does), measured from since. If it has
// not ended by since + deadline, onLate runs (on another thread) and must make it end, such as by
// ending what holds it; the wait goes on until then.
inline CTimedEnd WaitUntil(CChild& child, std::chrono::steady_clock::time_point since,
                           std::chrono::steady_clock::duration deadline, const std::function<void()>& onLate)
{
    CTimedEnd end;
    std::mutex mutex;
    std::condition_variable cv;
    bool bEnded = false;
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (cv.wait_until(lock, since + deadline, [&] { return bEnded; })) return;
        end.bLate = true;
        onLate();
    });
    end.result = child.Wait();
    end.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
    {
        std::lock_guard<std::mutex> lock(mutex);
        bEnded = true;
    }
    cv.notify_all();
    guard.join();
    return end;
}

}  // namespace cli_test
