// The test variant's user database: with TV_FIND_TEST_PASSWD_HOME in the environment, the
// calling user's entry names that folder as its home, or, when it is "-", the user has no entry;
// without it the real database answers. Tests so never read the real user's home.
#include <dlfcn.h>
#include <pwd.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int getpwuid_r(uid_t uid, struct passwd* pPwd, char* pBuf, size_t nBuf, struct passwd** ppResult)
{
    const char* pszHome = std::getenv("TV_FIND_TEST_PASSWD_HOME");
    if (pszHome == nullptr) {
        using Real = int (*)(uid_t, struct passwd*, char*, size_t, struct passwd**);
        static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getpwuid_r"));
        return real(uid, pPwd, pBuf, nBuf, ppResult);
    }
    *ppResult = nullptr;
    if (std::strcmp(pszHome, "-") == 0) return 0;
    static const char kName[] = "tester";
    const std::size_t nHome = std::strlen(pszHome) + 1;
    if (nHome + sizeof kName > nBuf) return ERANGE;
    std::memcpy(pBuf, kName, sizeof kName);
    std::memcpy(pBuf + sizeof kName, pszHome, nHome);
    *pPwd = passwd{};
    pPwd->pw_name = pBuf;
    pPwd->pw_passwd = pBuf + sizeof kName - 1;  // empty
    pPwd->pw_uid = uid;
    pPwd->pw_gid = 0;
    pPwd->pw_gecos = pBuf + sizeof kName - 1;
    pPwd->pw_dir = pBuf + sizeof kName;
    pPwd->pw_shell = pBuf + sizeof kName - 1;
    *ppResult = pPwd;
    return 0;
}
