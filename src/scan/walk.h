// The filesystem side of a scan: which roots are indexed, and the subfolders of one folder.
#pragma once

#include "kit/cstringlist.h"
#include "kit/types.h"

// Appends the root of every filesystem to be indexed (fixed and network), in byte order of path.
void CollectDrives(CStringList* pDrives);

// Lists the folder and hands each entry to QueueSubfolder; a folder that cannot be listed adds
// nothing and raises nothing. A walk stays on its root's filesystem: a folder taken from the head
// of the queue that the previous call on this thread filled is inside a walk, and when it is
// another mount's mount point it adds nothing (it is listed by its own root, if that qualifies).
// Any other call, such as a root put into the emptied queue, starts a walk at the folder.
void ScanFolder(CStringList* pPending, LPCTSTR pszFolder);

// Appends parent + "/" + name to pPending when the entry is a directory whose name does not
// begin with ".".
void QueueSubfolder(CStringList* pPending, LPCTSTR pszParent, DWORD dwAttributes, LPCTSTR pszName);
