#include "scan/scan_roots.h"

#include <utility>

#include "index/folder_index.h"
#include "kit/cstringlist.h"
#include "scan/lookahead.h"
#include "scan/scan_roots_seam.h"
#include "scan/walk.h"

namespace {

ScanRootsHook g_hook;

}  // namespace

void SetScanRootsHookForTest(ScanRootsHook hook)
{
    g_hook = std::move(hook);
}

std::vector<CString> CollectDriveRoots()
{
    CStringList drives(10);
    CollectDrives(&drives);
    std::vector<CString> roots;
    roots.reserve(static_cast<std::size_t>(drives.GetCount()));
    while (!drives.IsEmpty()) roots.push_back(drives.RemoveHead());
    return roots;
}

CScanEnd ScanRoots(const std::vector<CString>& roots, const std::atomic<std::int32_t>* pStop,
                   CScanProgress* pProgress)
{
    {
        // The worker's walk, step for step (scan/worker.cpp), with the roots given.
        CStringList pending(10);
        CString strFolder;
        // Lists queued folders ahead, as in the worker; declared after the queue, so that its
        // threads are joined before the queue goes.
        CScanLookahead lookahead;

        g_folderIndex.RemoveAll();
        std::uint64_t nFolders = 0;
        for (std::size_t i = 0; i < roots.size(); ++i) {
            pending.AddHead(roots[i]);
            if (pProgress != nullptr) pProgress->nRoot.store(static_cast<int>(i), std::memory_order_relaxed);
            while (!pending.IsEmpty()) {
                if (g_hook) g_hook(pending.GetHead());
                if (pStop->load() != 0) {
                    lookahead.Stop();  // what was listed ahead is dropped; nothing more is listed
                    return CScanEnd::stopped;
                }
                strFolder = pending.RemoveHead();
                g_folderIndex.AddTail(strFolder);
                ScanFolder(&pending, strFolder);
                if (pProgress != nullptr) pProgress->nFolders.store(++nFolders, std::memory_order_relaxed);
            }
        }
    }
    if (pProgress != nullptr) pProgress->bSaving.store(true);
    SaveFolderIndex();
    return CScanEnd::completed;
}
