#include "kit/shell.h"

#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// posix_spawn's attribute and descriptor-action objects, released on every way out.
struct CSpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    bool bAttr = false, bActions = false;
    ~CSpawnSetup()
    {
        if (bActions) posix_spawn_file_actions_destroy(&actions);
        if (bAttr) posix_spawnattr_destroy(&attr);
    }
};

// The program's process starts clean: a session of its own (a terminal's Ctrl+C or hang-up
// does not reach it), every signal at its default (ignored ones would otherwise stay ignored
// across exec) and none blocked, its standard input and output /dev/null, and no descriptor of
// ours but standard error (some of ours may lack close-on-exec, and threads may open more at any
// moment). Our standard output may be a pipe that a shell reads to its end, as in
// d=$(tarnvale-find --open x): an opener that stays, or a browser it runs in its foreground,
// must neither hold it open nor write into the paths printed there; its complaints still reach
// standard error.
bool Prepare(CSpawnSetup& setup)
{
    if (posix_spawnattr_init(&setup.attr) != 0) return false;
    setup.bAttr = true;
    if (posix_spawn_file_actions_init(&setup.actions) != 0) return false;
    setup.bActions = true;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    return posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) ==
               0 &&
           posix_spawnattr_setsigdefault(&setup.attr, &all) == 0 &&
           posix_spawnattr_setsigmask(&setup.attr, &none) == 0 &&
           posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3) == 0;
}

// Starts the program as LaunchDetached describes; false when it could not be started.
bool Spawn(const char* pszProgram, const std::vector<std::string>& args, pid_t& pid)
{
    if (pszProgram == nullptr || *pszProgram == '\0') return false;

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(pszProgram));  // posix_spawn does not write through these
    for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);

    CSpawnSetup setup;
    if (!Prepare(setup)) return false;

    // posix_spawnp borrows our memory until the exec (no copy of a large index's pages, as fork
    // would make) and reports a failed exec as its result.
    return posix_spawnp(&pid, pszProgram, &setup.actions, &setup.attr, argv.data(), environ) == 0;
}

// The program is our child until it ends; a thread of its own waits for it, so it never
// lingers as a zombie and nobody else ever waits. Without a thread the child is left to init
// when we exit: a zombie until then, but the launch itself stands.
// pfnEnded, when given, is called on that thread with whether the program exited with status 0.
void ReapLater(pid_t pid, std::function<void(bool bSucceeded)> pfnEnded = {})
{
    // The waiting thread takes no signals meant for the process: it starts with all blocked.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        std::thread([pid, pfnEnded = std::move(pfnEnded)] {
            int nStatus = 0;
            pid_t r;
            while ((r = waitpid(pid, &nStatus, 0)) < 0 && errno == EINTR) {}
            if (pfnEnded) pfnEnded(r == pid && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
        }).detach();
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The opener's one argument for the path.
std::string OpenerArgument(const std::string& strPath)
{
    std::string arg = strPath;
    if (!arg.empty() && arg[0] != '/') arg.insert(0, "./");
    return arg;
}

// Whether the child ends within the time: nullopt while it still runs then, or when that cannot
// be told (a kernel without process descriptors), and it is reaped later; else whether it exited
// with status 0. The wait is on the child's process descriptor, so it ends with the child.
std::optional<bool> EndsWellWithin(pid_t pid, std::chrono::milliseconds wait)
{
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    int n = 0;
    if (fd >= 0) {
        pollfd entry{fd, POLLIN, 0};
        while ((n = ::poll(&entry, 1, static_cast<int>(wait.count()))) < 0 && errno == EINTR) {}
        ::close(fd);
    }
    if (n <= 0) {
        ReapLater(pid);
        return std::nullopt;
    }
    int nStatus = 0;
    pid_t r;
    while ((r = ::waitpid(pid, &nStatus, 0)) < 0 && errno == EINTR) {}
    return r == pid && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

}  // namespace

bool LaunchDetached(const char* pszProgram, const std::vector<std::string>& args)
{
    pid_t pid = 0;
    if (!Spawn(pszProgram, args, pid)) return false;
    ReapLater(pid);
    return true;
}

bool OpenInDesktop(const std::string& strPath)
{
    return LaunchDetached("xdg-open", {OpenerArgument(strPath)});
}

bool OpenInDesktopAndWatch(const std::string& strPath, std::chrono::milliseconds wait)
{
    pid_t pid = 0;
    if (!Spawn("xdg-open", {OpenerArgument(strPath)}, pid)) return false;
    return EndsWellWithin(pid, wait).value_or(true);
}

bool OpenUriInDesktop(const std::string& strUri, std::function<void(bool bSucceeded)> pfnEnded)
{
    pid_t pid = 0;
    if (!Spawn("xdg-open", {strUri}, pid)) return false;
    ReapLater(pid, std::move(pfnEnded));
    return true;
}
