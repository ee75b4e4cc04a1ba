#include "index/folder_index.h"

#include "kit/archive.h"
#include "kit/file.h"
#include "kit/fs.h"

// The index must exist before the application object, which lives in another translation unit
// and may touch it from its constructor, and must outlive it. The order of dynamic
// initialisation between translation units is otherwise unspecified; a priority below the
// default (65535) has the index constructed ahead of every ordinarily initialised object of the
// program, and so destroyed after all of them.
__attribute__((init_priority(1000))) CStringList g_folderIndex(10);

namespace {

constexpr int kArchiveBufferSize = 4096;

}  // namespace

void LoadFolderIndex()
{
    const CString strStore = GetStorePath();
    if (GetFileAttributes(strStore) == INVALID_FILE_ATTRIBUTES)
        return;
    // The result of opening is not looked at: reading through a file that did not open raises
    // the error that names the store.
    CFile file;
    file.Open(strStore, CFile::modeRead);
    CArchive ar(&file, CArchive::load, kArchiveBufferSize);
    g_folderIndex.Serialize(ar);
    ar.Close();
    file.Close();
}

void SaveFolderIndex()
{
    // Opening for writing prepares a replacement; the store keeps its old contents until the
    // file's Close has the whole new index on disk and renames it into place.
    CFile file;
    file.Open(GetStorePath(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store, kArchiveBufferSize);
    g_folderIndex.Serialize(ar);
    ar.Close();
    file.Close();
}
