// A temporary folder for a test, removed with everything in it (however deep) when it goes.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../common/remove_tree.h"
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
    ~CTempTree() { test_trees::RemoveTree(m_strRoot); }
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

// The walk of the roots given, in order, as the scan worker walks them.
inline std::vector<std::string> WalkRoots(const std::vector<std::string>& roots, CWalkOptions options = {})
{
    CStringList rootList(10);
    for (const std::string& strRoot : roots) rootList.AddTail(CString(strRoot));
    CStringList index(10);
    const std::atomic<std::int32_t> stop{0};
    CFolderWalk(std::move(options)).Run(&rootList, &index, &stop);
    return Items(index);
}

inline std::vector<std::string> Walk(const std::string& strRoot) { return WalkRoots({strRoot}); }
