// The listing at the heart of the walk, shared by the walk on the worker and the threads that
// list folders ahead of it, so that both give the same subfolders in the same order.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "kit/cstringlist.h"
#include "kit/dirlist.h"
#include "kit/types.h"
#include "kit/volumes.h"

// Hands fnName(pszName, nName) the name of every subfolder of the folder, in the order the file
// system lists them, leaving out names that begin with a dot and everything that is not a folder.
// bInsideWalk: the folder was met inside a walk, so when it is another mount's mount point it
// lists nothing (it belongs to its own root); a root is always listed. A folder that cannot be
// listed gives nothing.
template <class Fn>
void ListSubfolders(LPCTSTR pszFolder, std::size_t nFolder, bool bInsideWalk, Fn&& fnName)
{
    // Deciding this by the table keeps a mount point's folder unopened (no automount, no hung
    // server) and lets subvolumes that are not mounted, which have devices of their own, be
    // walked as the folders they are.
    if (bInsideWalk && GetThreadVolumeTable().IsMountPoint({pszFolder, nFolder})) return;

    CFolderReader reader;
    if (!reader.Open(pszFolder, nFolder)) return;
    while (reader.Next()) {
        LPCTSTR pszName = reader.Name();
        // QueueSubfolder drops every name that starts with a dot; dropping it first spares the
        // type check, which costs a stat where the file system does not report types.
        if (pszName[0] == '.') continue;
        if (!reader.IsDirectory()) continue;
        fnName(pszName, reader.NameLength());
    }
}

// Appends parent + "/" + name to the tail of pPending ("/" + name alone after the root "/").
inline void AppendSubfolder(CStringList* pPending, LPCTSTR pszParent, std::size_t nParent, LPCTSTR pszName,
                            std::size_t nName)
{
    const bool bSeparator = nParent == 0 || pszParent[nParent - 1] != '/';
    std::string strPath;
    strPath.reserve(nParent + (bSeparator ? 1 : 0) + nName);
    strPath.append(pszParent, nParent);
    if (bSeparator) strPath += '/';
    strPath.append(pszName, nName);
    pPending->AddTail(CString(std::move(strPath)));
}
