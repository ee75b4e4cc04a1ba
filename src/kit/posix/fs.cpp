#include "kit/fs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/dirlist.h"
#include "kit/helper_thread.h"
#include "kit/io.h"
#include "kit/parallel.h"

CPathKind GetPathKind(const std::string& strPath)
{
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0) return CPathKind::none;
    return S_ISDIR(st.st_mode) ? CPathKind::folder : CPathKind::other;
}

CPresence GetFolderPresence(const char* pszPath, std::size_t nLength)
{
    if (pszPath == nullptr || std::string_view(pszPath, nLength).find('\0') != std::string_view::npos)
        return CPresence::absent;
    std::size_t nLast = 0;
    const int dirfd = OpenPathHead(pszPath, nLength, nLast);
    int nErr = 0;
    if (dirfd == -1) {
        nErr = errno;
    } else {
        struct stat st {};
        if (kit_io::StatAt(dirfd, pszPath + nLast, &st, 0) != 0) nErr = errno;
        if (dirfd != AT_FDCWD) ::close(dirfd);
    }
    if (nErr == 0) return CPresence::exists;
    return nErr == ENOENT || nErr == ENOTDIR ? CPresence::absent : CPresence::unknown;
}

namespace {

// The folders lately opened by one helper of GetFolderPresences (O_PATH: opening one reads
// nothing and cannot block on what it names), each a folder that paths in a row lie below.
//
// A held folder may be renamed or removed while paths are looked up from it: those look-ups then
// answered for its old place. So before a folder is let go, and at the end (Settle), it is checked
// to be still what its path names; when it is not, the paths answered through it are looked up
// again whole.
class CAncestorCache {
public:
    ~CAncestorCache()
    {
        for (CSlot& slot : m_slots)
            if (slot.fd >= 0) ::close(slot.fd);
    }

    // After the last path: every held folder's answers made sure of.
    void Settle(const std::vector<std::string>& paths, std::vector<CPresence>& presence)
    {
        for (CSlot& slot : m_slots) Confirm(slot, paths, presence);
    }

    // Called with each path in turn. The folder a path shares with the path before it is opened
    // when the path before shared that same folder with its own predecessor: runs of paths below
    // one folder (siblings, cousins, at any depth, as a walk's breadth-first order gives them)
    // are then looked up from it. A folder that serves one pair is never opened: opening it
    // would cost more than the look-up of the whole path it saves.
    void Note(std::string_view path, const std::vector<std::string>& paths, std::vector<CPresence>& presence)
    {
        const std::string_view common = SharedFolder(path, m_strPrevious);
        if (!common.empty() && common == m_strLastShared && Held(common) < 0) {
            CSlot& slot = *std::min_element(m_slots, m_slots + kSlots,
                                            [](const CSlot& a, const CSlot& b) { return a.nUsed < b.nUsed; });
            Confirm(slot, paths, presence);
            if (slot.fd >= 0) ::close(slot.fd);
            slot.strPath.assign(common);
            slot.fd = kit_io::Open(slot.strPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
            slot.nUsed = ++m_nClock;
        }
        m_strLastShared.assign(common);
        m_strPrevious.assign(path);
    }

    // The deepest held folder that path (paths[nIndex]) lies below, and its length in nLength;
    // -1 when none. The answer for the path is then that folder's to confirm.
    int Find(std::string_view path, std::size_t& nLength, std::size_t nIndex)
    {
        CSlot* pBest = nullptr;
        for (CSlot& slot : m_slots)
            if (slot.fd >= 0 && slot.strPath.size() < path.size() && path[slot.strPath.size()] == '/' &&
                path.substr(0, slot.strPath.size()) == slot.strPath &&
                (pBest == nullptr || slot.strPath.size() > pBest->strPath.size()))
                pBest = &slot;
        if (pBest == nullptr) return -1;
        pBest->nUsed = ++m_nClock;
        pBest->answered.push_back(nIndex);
        nLength = pBest->strPath.size();
        return pBest->fd;
    }

private:
    // The deepest folder below the root that holds path and holds or is other; empty when none.
    static std::string_view SharedFolder(std::string_view path, std::string_view other)
    {
        std::size_t n = 0;
        while (n < path.size() && n < other.size() && path[n] == other[n]) ++n;
        std::size_t nEnd;
        if (n < path.size() && path[n] == '/' && n == other.size())
            nEnd = n;  // other holds path
        else if (n == 0 || (nEnd = path.rfind('/', n - 1)) == std::string_view::npos)
            return {};
        return path.substr(0, nEnd);
    }

    int Held(std::string_view strFolder) const
    {
        for (const CSlot& slot : m_slots)
            if (slot.fd >= 0 && slot.strPath == strFolder) return slot.fd;
        return -1;
    }

    static constexpr std::size_t kSlots = 4;
    struct CSlot {
        std::string strPath;
        int fd = -1;
        std::uint64_t nUsed = 0;
        std::vector<std::size_t> answered;  // the paths looked up from it, not yet confirmed
    };

    // Whether the slot's path still names the folder it holds open; if not, the answers given
    // through it are looked up again from the root. Either way they are confirmed.
    static void Confirm(CSlot& slot, const std::vector<std::string>& paths, std::vector<CPresence>& presence)
    {
        if (slot.answered.empty()) return;
        struct stat held {};
        struct stat named {};
        const bool bSame = ::fstat(slot.fd, &held) == 0 &&
                           kit_io::StatAt(AT_FDCWD, slot.strPath.c_str(), &named, 0) == 0 &&
                           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
        if (!bSame)
            for (std::size_t i : slot.answered) presence[i] = GetFolderPresence(paths[i].c_str(), paths[i].size());
        slot.answered.clear();
    }
    CSlot m_slots[kSlots];
    std::uint64_t m_nClock = 0;
    std::string m_strPrevious;    // the path noted last
    std::string m_strLastShared;  // the folder it shared with the one before it
};

// GetFolderPresence of paths[i] into presence[i], looked up from a held folder above it when the
// cache has one.
void PresenceThrough(CAncestorCache& cache, const std::vector<std::string>& paths, std::size_t i,
                     std::vector<CPresence>& presence)
{
    const std::string& strPath = paths[i];
    const std::string_view path = strPath;
    // Only a plain absolute path, short enough for one stat, is looked up from a folder above it;
    // everything else goes the one way.
    if (path.empty() || path[0] != '/' || path.back() == '/' || path.size() >= PATH_MAX ||
        path.find('\0') != std::string_view::npos) {
        presence[i] = GetFolderPresence(strPath.c_str(), strPath.size());
        return;
    }
    cache.Note(path, paths, presence);
    std::size_t nFolder = 0;
    const int fd = cache.Find(path, nFolder, i);
    if (fd < 0) {
        presence[i] = GetFolderPresence(strPath.c_str(), strPath.size());
        return;
    }
    struct stat st {};
    if (kit_io::StatAt(fd, strPath.c_str() + nFolder + 1, &st, 0) == 0)
        presence[i] = CPresence::exists;
    else
        presence[i] = errno == ENOENT || errno == ENOTDIR ? CPresence::absent : CPresence::unknown;
}

}  // namespace

void GetFolderPresences(const std::vector<std::string>& paths, std::vector<CPresence>& presence)
{
    presence.resize(paths.size());
    constexpr std::size_t kChunk = 256;
    std::atomic<std::size_t> nNext{0};
    const auto nThreads =
        static_cast<unsigned>(std::min<std::size_t>(GetSearchThreadCount(), paths.size() / kChunk + 1));
    RunOnThreads(nThreads, [&](unsigned nThread) {
        // The parents opened and closed by the thousand stay out of the process's one table.
        if (nThread != 0) UseOwnDescriptorTable();
        CAncestorCache cache;
        for (std::size_t i; (i = nNext.fetch_add(kChunk, std::memory_order_relaxed)) < paths.size();)
            for (std::size_t j = i; j < std::min(paths.size(), i + kChunk); ++j)
                PresenceThrough(cache, paths, j, presence);
        cache.Settle(paths, presence);
    });
}

std::string GetFullPathName(std::string_view path)
{
    std::string strIn(path);
    if (strIn.empty() || strIn[0] != '/') {
        std::string strCwd;
        std::vector<char> buf(4096);
        while (::getcwd(buf.data(), buf.size()) == nullptr && errno == ERANGE) buf.resize(buf.size() * 2);
        strCwd = buf.data();
        strIn = strCwd + "/" + strIn;
    }
    std::vector<std::string_view> parts;
    const std::string_view in(strIn);
    std::size_t i = 0;
    while (i < in.size()) {
        const std::size_t j = std::min(in.find('/', i), in.size());
        const std::string_view part = in.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    if (parts.empty()) return "/";
    std::string strOut;
    for (const std::string_view part : parts) {
        strOut += '/';
        strOut += part;
    }
    return strOut;
}

namespace {

// The user's home folder: HOME, else the user database's entry; only an absolute path counts,
// since a relative one would put the store wherever the program happens to start. Empty when
// there is none.
std::string HomeFolder()
{
    const char* pszHome = std::getenv("HOME");
    if (pszHome != nullptr && pszHome[0] == '/') return pszHome;
    struct passwd pw {};
    struct passwd* pResult = nullptr;
    std::vector<char> buf(16384);
    int nErr = 0;
    while ((nErr = ::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &pResult)) == ERANGE)
        buf.resize(buf.size() * 2);
    if (nErr == 0 && pResult != nullptr && pResult->pw_dir != nullptr && pResult->pw_dir[0] == '/')
        return pResult->pw_dir;
    return std::string();
}

// mkdir -p with mode 0700 for every folder it creates, touching only the missing ones. The mode
// is set explicitly so that the process's umask cannot leave a created folder unusable.
bool CreateFolders(const std::string& strFolder)
{
    struct stat st {};
    if (::stat(strFolder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (errno != ENOENT) return false;
    const std::size_t nSlash = strFolder.rfind('/');
    if (nSlash != std::string::npos && nSlash > 0 && !CreateFolders(strFolder.substr(0, nSlash))) return false;
    if (::mkdir(strFolder.c_str(), 0700) != 0) return errno == EEXIST;
    ::chmod(strFolder.c_str(), 0700);
    return true;
}

}  // namespace

CNoStorePlaceException::CNoStorePlaceException()
    : CError(TranslateText("CException",
                           "Cannot find a place for the folder index store: neither HOME nor the user database "
                           "gives a home folder. Set HOME or XDG_STATE_HOME to an absolute path.")
                 .Str())
{
}

std::string GetStorePath()
{
    std::string strBase;
    const char* pszState = std::getenv("XDG_STATE_HOME");
    if (pszState != nullptr && pszState[0] == '/')
        strBase = pszState;
    else if (const std::string strHome = HomeFolder(); !strHome.empty())
        strBase = strHome + "/.local/state";
    else
        throw CNoStorePlaceException();
    return GetFullPathName(strBase + "/tarnvale/folders.dat");
}

std::string GetStoreReadPath()
{
    return GetStorePath();
}

const char* DescribeStorePlace()
{
    return TV_TEXT("tarnvale-find",
                   "The index store is $XDG_STATE_HOME/tarnvale/folders.dat\n"
                   "(~/.local/state/tarnvale/folders.dat by default, the home folder from HOME or\n"
                   "else from the user database), shared with the window.");
}

void CreateFolderFor(std::string_view file)
{
    const std::string strPath = GetFullPathName(file);
    const std::size_t nSlash = strPath.rfind('/');
    if (nSlash != std::string::npos && nSlash > 0) CreateFolders(strPath.substr(0, nSlash));
}
