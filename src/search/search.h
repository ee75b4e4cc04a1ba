// Matching one term against the folder index, pruning vanished folders, and opening a folder.
#pragma once

#include "kit/cstring.h"

struct CFindResult {
    bool bFound = false;
    CString strPath;   // the matched folder, exactly as stored, when bFound
    int nRemoved = 0;  // vanished entries removed from g_folderIndex on the way
};

// Walks g_folderIndex from the head for the first entry that contains the lowered term (under
// the same lowering) and whose folder still exists. Matching entries whose folder has vanished
// are removed from the index on the way; the store is not written here.
CFindResult FindFolder(const CString& strTerm);

// Hands the folder to the desktop's file browser, detached; a failure is not reported.
void OpenFolder(const CString& strPath);
