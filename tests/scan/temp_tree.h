// A temporary folder for a test, removed with everything in it (however deep) when it goes.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "../common/string_list_items.h"
#include "kit/cstringlist.h"
#include "scan/walk.h"

class CTempTree {
public:
    CTempTree()
    {
        const char* pszBase = std::getenv("TMPDIR");
        std::string strTemplate = std::string(pszBase && *pszBase ? pszBase : "/tmp") + "/tv-walk-XXXXXX";
        if (mkdtemp(strTemplate.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_strRoot = strTemplate;
    }
    ~CTempTree()
    {
        const int fd = open(m_strRoot.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            RemoveContents(fd);
            close(fd);
        }
        rmdir(m_strRoot.c_str());
    }
    CTempTree(const CTempTree&) = delete;
    CTempTree& operator=(const CTempTree&) = delete;

    const std::string& Root() const { return m_strRoot; }
    std::string Path(const std::string& strRelative) const { return m_strRoot + "/" + strRelative; }

    void MakeFolder(const std::string& strRelative) const { Check(mkdir(Path(strRelative).c_str(), 0755)); }
    void MakeFile(const std::string& strRelative) const
    {
        const int fd = open(Path(strRelative).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        Check(fd);
        close(fd);
    }
    void MakeLink(const std::string& strTarget, const std::string& strRelative) const
    {
        Check(symlink(strTarget.c_str(), Path(strRelative).c_str()));
    }

private:
    static void Check(int nResult)
    {
        if (nResult < 0) throw std::runtime_error("cannot build the test tree");
    }

    // Removes everything inside the open folder, relative to descriptors, so no path is too long.
    static void RemoveContents(int dirfd)
    {
        fchmod(dirfd, 0700);
        const int fdList = dup(dirfd);
        DIR* pDir = fdopendir(fdList);
        if (pDir == nullptr) {
            close(fdList);
            return;
        }
        std::vector<std::string> names;
        while (const dirent* pEntry = readdir(pDir)) {
            const std::string strName = pEntry->d_name;
            if (strName != "." && strName != "..") names.push_back(strName);
        }
        closedir(pDir);
        for (const std::string& strName : names) {
            if (unlinkat(dirfd, strName.c_str(), 0) == 0) continue;
            // A folder the test locked is opened again after giving its owner access back.
            int fd = openat(dirfd, strName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && fchmodat(dirfd, strName.c_str(), 0700, 0) == 0)
                fd = openat(dirfd, strName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            RemoveContents(fd);
            close(fd);
            unlinkat(dirfd, strName.c_str(), AT_REMOVEDIR);
        }
    }

    std::string m_strRoot;
};

using test_lists::Items;

// What ScanFolder queues for one folder listed on its own.
inline std::vector<std::string> Subfolders(const std::string& strFolder)
{
    CStringList pending(10);
    ScanFolder(&pending, strFolder.c_str());
    return Items(pending);
}

// A breadth-first walk from strRoot the way the scan worker takes folders: the root into the
// empty queue, then head after head.
inline void WalkInto(CStringList& pending, const std::string& strRoot, std::vector<std::string>& out)
{
    pending.AddHead(CString(strRoot));
    while (!pending.IsEmpty()) {
        const CString strFolder = pending.RemoveHead();
        out.push_back(strFolder.Str());
        ScanFolder(&pending, strFolder);
    }
}

inline std::vector<std::string> Walk(const std::string& strRoot)
{
    CStringList pending(10);
    std::vector<std::string> out;
    WalkInto(pending, strRoot, out);
    return out;
}
