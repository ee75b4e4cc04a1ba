// Watching a folder for what other processes or threads do in it (inotify), so that a test can
// wait for an exact event (a file opened, closed, moved in) instead of sleeping.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace test_watch {

class CFolderWatch {
public:
    // Watches strFolder for the events of nMask (IN_OPEN, IN_CLOSE_NOWRITE, IN_MOVED_TO, ...) from now on.
    CFolderWatch(const std::string& strFolder, std::uint32_t nMask) : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (m_fd >= 0) ::inotify_add_watch(m_fd, strFolder.c_str(), nMask);
    }
    ~CFolderWatch()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFolderWatch(const CFolderWatch&) = delete;
    CFolderWatch& operator=(const CFolderWatch&) = delete;

    // Waits for the next event of nMask on the entry strName, for at most the timeout; false when
    // none came. Events before it are consumed.
    bool WaitFor(const std::string& strName, std::uint32_t nMask,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        return WaitFor([&strName](const std::string& s) { return s == strName; }, nMask, timeout);
    }

    // The same for the first entry whose name satisfies isWanted.
    bool WaitFor(const std::function<bool(const std::string&)>& isWanted, std::uint32_t nMask,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (m_nPos < m_nFill) {
                const auto* pEvent = reinterpret_cast<const inotify_event*>(m_buf + m_nPos);
                m_nPos += sizeof(inotify_event) + pEvent->len;
                if ((pEvent->mask & nMask) != 0 && pEvent->len > 0 && isWanted(pEvent->name)) return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
            const ssize_t n = ::read(m_fd, m_buf, sizeof m_buf);
            m_nPos = 0;
            m_nFill = n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    }

private:
    int m_fd;
    alignas(inotify_event) char m_buf[16384];
    std::size_t m_nPos = 0;
    std::size_t m_nFill = 0;
};

}  // namespace test_watch
