// The filesystem side of a scan: which roots are indexed, and the subfolders of one folder.
#pragma once

#include "kit/cstringlist.h"
#include "kit/types.h"

// Appends the root of every filesystem to be indexed (fixed and network), in byte order of path.
void CollectDrives(CStringList* pDrives);

// Lists the folder and hands each entry to QueueSubfolder; a folder that cannot be listed adds
// nothing and raises nothing.
void ScanFolder(CStringList* pPending, LPCTSTR pszFolder);

// Appends parent + "/" + name to pPending when the entry is a directory whose name does not
// begin with ".".
void QueueSubfolder(CStringList* pPending, LPCTSTR pszParent, DWORD dwAttributes, LPCTSTR pszName);
