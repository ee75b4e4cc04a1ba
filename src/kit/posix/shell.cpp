#include "kit/shell.h"

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <spawn.h>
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
// across exec) and none blocked, and no descriptor of ours but 0, 1 and 2 (some of ours may lack
// close-on-exec, and threads may open more at any moment).
bool Prepare(CSpawnSetup& setup)
{
    if (posix_spawnattr_init(&setup.attr) != 0) return false;
    setup.bAttr = true;
    if (posix_spawn_file_actions_init(&setup.actions) != 0) return false;
    setup.bActions = true;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    return posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF |
                                                     POSIX_SPAWN_SETSIGMASK) == 0 &&
           posix_spawnattr_setsigdefault(&setup.attr, &all) == 0 &&
           posix_spawnattr_setsigmask(&setup.attr, &none) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3) == 0;
}

}  // namespace

bool LaunchDetached(const char* pszProgram, const std::vector<std::string>& args)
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
    pid_t pid = 0;
    if (posix_spawnp(&pid, pszProgram, &setup.actions, &setup.attr, argv.data(), environ) != 0)
        return false;

    // The program is our child until it ends; a thread of its own waits for it, so it never
    // lingers as a zombie and nobody else ever waits. Without a thread the child is left to
    // init when we exit: a zombie until then, but the launch itself stands.
    // The waiting thread takes no signals meant for the process: it starts with all blocked.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return true;
}

bool OpenInDesktop(const std::string& strPath)
{
    std::string arg = strPath;
    if (!arg.empty() && arg[0] != '/') arg.insert(0, "./");
    return LaunchDetached("xdg-open", {arg});
}
