// tarnvale-find --reload under a limit on its address space (ulimit -v): what the tool maps is in
// proportion to what it holds, however many threads list ahead.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/remove_tree.h"

extern char** environ;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The limit: the tool's own mappings (its libraries, ICU's data, the heap's first growth) take
// some 40 MiB, a walk of the tree below a few more; a pool of threads that each reserved the
// system's default stack (8 MiB) and an allocator arena of its own (64 MiB) would need gigabytes.
constexpr rlim_t kLimit = rlim_t{128} << 20;
constexpr int kFolders = 20000;
constexpr int kFanout = 10;
// Listing ahead with as many threads as a pool grows to on a slow disk.
constexpr int kThreads = 24;

void MakeTree(const std::string& strRoot)
{
    std::vector<std::string> level{strRoot};
    int nMade = 0;
    while (nMade < kFolders) {
        std::vector<std::string> next;
        for (const std::string& strParent : level) {
            for (int i = 0; i < kFanout && nMade < kFolders; ++i, ++nMade) {
                std::string strPath = strParent + "/m" + std::to_string(i);
                ASSERT_EQ(::mkdir(strPath.c_str(), 0755), 0) << strPath;
                next.push_back(std::move(strPath));
            }
        }
        level.swap(next);
    }
}

// Runs the tool with its address space limited to nLimit bytes (set in the child before it
// starts the program); its wait status.
int RunLimited(const std::vector<std::string>& args, const std::vector<std::string>& env, rlim_t nLimit)
{
    std::vector<std::string> argText{TV_FIND_HOOKED_BIN};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argText) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = env;
    for (char** p = environ; *p != nullptr; ++p) envText.emplace_back(*p);
    std::vector<char*> envp;
    for (std::string& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit limit{nLimit, nLimit};
        const int fdNull = ::open("/dev/null", O_RDWR);
        if (::setrlimit(RLIMIT_AS, &limit) != 0 || fdNull < 0) ::_exit(126);
        ::dup2(fdNull, 0);
        ::dup2(fdNull, 1);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int nStatus = -1;
    while (pid > 0 && ::waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {}
    return nStatus;
}

TEST(AddressSpace, AReloadFitsInALimitInProportionToItsTree)
{
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve terabytes of shadow memory";
    std::string strTemplate = "/tmp/tv-vlimit-XXXXXX";
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    const std::string strDir = strTemplate;
    ASSERT_EQ(::mkdir((strDir + "/tree").c_str(), 0755), 0);
    MakeTree(strDir + "/tree");
    // Variables set first win: a later one of the same name is not looked at.
    const std::vector<std::string> env{"XDG_STATE_HOME=" + strDir + "/state", "HOME=" + strDir,
                                       "TV_FIND_TEST_THREADS=" + std::to_string(kThreads)};
    const int nStatus = RunLimited({"--reload", "--root", strDir + "/tree"}, env, kLimit);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << "wait status " << nStatus;
    struct stat st {};
    EXPECT_EQ(::stat((strDir + "/state/tarnvale/folders.dat").c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0);
    test_trees::RemoveTree(strDir);
}

}  // namespace
