#include "index/folder_index.h"

#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "index/archive.h"
#include "index/entry_set.h"
#include "index/term_index.h"
#include "kit/file.h"
#include "kit/fs.h"

// The index must exist before the application object, which lives in another translation unit
// and may touch it from its constructor, and must outlive it. The order of dynamic
// initialisation between translation units is otherwise unspecified; a priority below the
// default (65535) has the index constructed ahead of every ordinarily initialised object of the
// program, and so destroyed after all of them.
__attribute__((init_priority(1000))) CFolderList g_folderIndex;

namespace {

// The index lives until the process ends: then its memory goes back to the system as a whole,
// not entry by entry. Made once, right after g_folderIndex, and holds no state of its own.
struct CKeepIndexAtExit {
    CKeepIndexAtExit() { g_folderIndex.KeepAtExit(); }
};
__attribute__((init_priority(1001))) CKeepIndexAtExit s_keepIndexAtExit;

// The version of the store the index holds, with the store's path (which follows the
// environment): part of g_folderIndex's state, kept here beside the functions that load and save
// it. Set by the user-interface thread and the scan worker, never both at once (the window's
// button rule); the mutex only makes that visible to checkers.
struct CHeldStore {
    std::mutex mutex;
    std::string strPath;
    std::optional<CFileIdentity> identity;
};

CHeldStore& HeldStore()
{
    static CHeldStore s_held;
    return s_held;
}

void NoteHeld(const std::string& strPath, const std::optional<CFileIdentity>& identity)
{
    CHeldStore& held = HeldStore();
    std::lock_guard<std::mutex> lock(held.mutex);
    held.strPath = strPath;
    held.identity = identity;
}

// The version held of the store at strPath; nullopt when none is (none was read, or another
// path's).
std::optional<CFileIdentity> HeldIdentity(const std::string& strPath)
{
    CHeldStore& held = HeldStore();
    std::lock_guard<std::mutex> lock(held.mutex);
    if (held.strPath != strPath) return std::nullopt;
    return held.identity;
}

// Reads the store open in file into list (appending), from the file's start, all its entries or,
// with pSkip, those it does not contain; records the version read, also when the file did not
// open (a folder at its place, a damaged file), so that it is not taken for a newer one at every
// search: the index it left stays as loaded until the store changes.
void ReadOpenStore(CFile& file, const std::string& strStore, CFolderList& list, CEntrySet* pSkip = nullptr)
{
    NoteHeld(strStore, file.GetIdentity() ? file.GetIdentity() : GetFileIdentity(strStore));
    if (file.GetIdentity()) file.Seek(0, CFile::begin);
    CStoreReader ar(file);
    if (pSkip != nullptr)
        LoadEntriesNotIn(list, ar, *pSkip);
    else
        Serialize(list, ar);
    ar.Close();
}

// Reads the store, if there is one, into list (appending), as above.
void ReadStore(CFolderList& list, CEntrySet* pSkip = nullptr)
{
    const std::string strStore = GetStoreReadPath();
    // Only a store that is not there is passed over; one that cannot be looked at (no access to
    // its folder, ...) is opened, so that the error says why.
    if (GetFolderPresence(strStore.c_str(), strStore.size()) == CPresence::absent) return;
    // The result of opening is not looked at: reading through a file that did not open raises
    // the error of its cause, naming the store.
    CFile file;
    file.Open(strStore, CFile::modeRead);
    ReadOpenStore(file, strStore, list, pSkip);
    file.Close();
}

// Loads into g_folderIndex; on exhausted memory the index is emptied before the exception goes
// on: the report needs memory too.
template <class Read>
void LoadWith(Read read)
{
    try {
        read();
    } catch (const std::bad_alloc&) {
        g_folderIndex.RemoveAll();
        throw;
    }
}

// Writes the index over the store; with pExpected, only over that version of it (false when the
// store is another now; nothing is written then).
bool WriteStore(const std::optional<CFileIdentity>* pExpected)
{
    const std::string strStore = GetStorePath();
    CreateFolderFor(strStore.c_str());
    // Opening for writing takes the writers' lock and prepares a replacement; the store keeps
    // its old contents until the file's Close has the whole new index on disk and renames it
    // into place.
    CFile file;
    if (file.Open(strStore, CFile::modeCreate | CFile::modeWrite) && pExpected != nullptr) {
        const std::optional<CFileIdentity>& expected = *pExpected;
        const bool bUnchanged = expected ? file.IsUnchangedSince(*expected)
                                         : GetFolderPresence(strStore.c_str(), strStore.size()) != CPresence::exists;
        if (!bUnchanged) {
            file.Abort();
            return false;
        }
    }
    CStoreWriter ar(file);
    Serialize(g_folderIndex, ar);
    ar.Close();
    // The term index follows the store it describes under the same lock. The old one goes before
    // the store is replaced: it describes only the old store, and a signal that ends the process
    // while the new one is built or written must not leave it beside the new store.
    term_index::Remove(file);
    // A failure after the new store is in place (making the rename durable) still renews the
    // index and records the version held, then is raised: the store is the new one.
    std::exception_ptr replacedButFailed;
    try {
        file.Commit();
    } catch (const CFileError& e) {
        if (!e.m_bReplaced) throw;
        replacedButFailed = std::current_exception();
    }
    term_index::Renew(file, g_folderIndex);
    file.Close();
    NoteHeld(strStore, file.GetIdentity());
    if (replacedButFailed) std::rethrow_exception(replacedButFailed);
    return true;
}

}  // namespace

void LoadFolderIndex()
{
    LoadWith([] { ReadStore(g_folderIndex); });
}

void LoadFolderIndexFrom(CFile& file)
{
    LoadWith([&file] { ReadOpenStore(file, GetStoreReadPath(), g_folderIndex); });
}

void SaveFolderIndex()
{
    WriteStore(nullptr);
}

bool SaveFolderIndexIfUnchanged()
{
    const std::string strStore = GetStorePath();
    const std::optional<CFileIdentity> expected = HeldIdentity(strStore);
    // A look without the lock spares a wait when the store has plainly been replaced.
    const std::optional<CFileIdentity> now = GetFileIdentity(strStore);
    if (now && now != expected) return false;
    return WriteStore(&expected);
}

void AppendStoredFolders()
{
    // Each stored entry is tested as it is read, so the stop costs about what a load does: the
    // walk's folders are few beside a large store, and the store's own order is kept (the list's
    // entry numbers stay in store order).
    CEntrySet gathered(g_folderIndex);
    ReadStore(g_folderIndex, &gathered);
}

bool IsStoreReplaced()
{
    const std::string strStore = GetStoreReadPath();
    const std::optional<CFileIdentity> now = GetFileIdentity(strStore);
    return now && now != HeldIdentity(strStore);
}

bool ReloadReplacedFolderIndex()
{
    if (!IsStoreReplaced()) return false;
    g_folderIndex.RemoveAll();
    LoadFolderIndex();
    return true;
}
