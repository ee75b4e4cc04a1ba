#include "scan/walk.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "kit/volumes.h"
#include "scan/lookahead.h"
#include "scan/subfolders.h"

namespace {

// A walk stays on the filesystem of its root: a mount point met on the way is queued like any
// folder (so it is in the index) but listed by its own root, if at all. The same path can thus
// be a folder met inside one walk and the root of the next, so ScanFolder tells them apart by
// where the folder came from. A walk takes its folders one by one from the head of the pending
// queue that its earlier listings filled: a call whose queue is exactly the one the last listing
// on this thread left behind, less its head, lists a folder met inside a walk. Any other call (a
// root put into the emptied queue, a new queue, a direct call) starts a walk at the folder. A
// queue on which nothing had been done before its listing (a single folder listed on its own)
// leaves no mark, so a later queue at the same address cannot be taken for it.
struct CWalkMark {
    const CStringList* pPending = nullptr;
    std::uint64_t nVersion = 0;
    int nCount = 0;
};
thread_local CWalkMark t_mark;

bool IsInsideWalk(const CStringList* pPending)
{
    return pPending == t_mark.pPending && t_mark.nCount > 0 &&
           pPending->GetCount() == t_mark.nCount - 1 &&
           pPending->GetVersion() == t_mark.nVersion + 1;
}

class CMarkOnReturn {
public:
    explicit CMarkOnReturn(const CStringList* pPending)
        : m_pPending(pPending->GetVersion() != 0 ? pPending : nullptr)
    {
    }
    ~CMarkOnReturn()
    {
        t_mark = m_pPending ? CWalkMark{m_pPending, m_pPending->GetVersion(), m_pPending->GetCount()}
                            : CWalkMark{};
    }
    CMarkOnReturn(const CMarkOnReturn&) = delete;
    CMarkOnReturn& operator=(const CMarkOnReturn&) = delete;

private:
    const CStringList* m_pPending;
};

}  // namespace

void CollectDrives(CStringList* pDrives)
{
    // A fresh look at the mounts; the walk's mount point checks use this same table. A scan
    // starts here, so no earlier walk continues.
    t_mark = CWalkMark{};
    const auto pTable = ReadVolumeTable();
    for (const CVolume& vol : pTable->GetVolumes()) {
        const UINT nType = pTable->GetDriveType(vol.strMountPoint.View());
        if (nType == DRIVE_FIXED || nType == DRIVE_REMOTE) pDrives->AddTail(vol.strMountPoint);
    }
}

void ScanFolder(CStringList* pPending, LPCTSTR pszFolder)
{
    const bool bInsideWalk = IsInsideWalk(pPending);
    CMarkOnReturn mark(pPending);
    const std::size_t nFolder = std::strlen(pszFolder);
    // The scan worker's walk may have listed this folder ahead already (scan/lookahead.h).
    if (CScanLookahead* pLookahead = CScanLookahead::GetActive()) {
        pLookahead->ScanFolder(pPending, pszFolder, nFolder, bInsideWalk);
        return;
    }
    ListSubfolders(pszFolder, nFolder, bInsideWalk, [&](LPCTSTR pszName, std::size_t nName) {
        AppendSubfolder(pPending, pszFolder, nFolder, pszName, nName);
    });
}

void QueueSubfolder(CStringList* pPending, LPCTSTR pszParent, DWORD dwAttributes, LPCTSTR pszName)
{
    if ((dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return;
    if (pszName[0] == '.') return;
    AppendSubfolder(pPending, pszParent, std::strlen(pszParent), pszName, std::strlen(pszName));
}
