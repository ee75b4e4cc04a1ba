// The folder index: the one ordered list of folder paths, and its store.
#pragma once

#include "kit/cstringlist.h"

// The process-wide folder index (block size 10). Defined before the application object.
extern CStringList g_folderIndex;

// Appends the stored entries behind those present; does nothing when there is no store.
// Raises CFileException / CArchiveException as the store's format dictates.
void LoadFolderIndex();

// Replaces the store with the whole index. The previous store stays whole if this fails.
void SaveFolderIndex();
