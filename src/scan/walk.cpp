#include "scan/walk.h"

#include <cstring>
#include <utility>

#include "kit/dirlist.h"
#include "kit/path.h"
#include "kit/volumes.h"

void CollectDrives(CStringList* pDrives)
{
    const auto pTable = ReadVolumeTable();
    for (const CVolume& vol : pTable->GetVolumes()) {
        const UINT nType = pTable->GetDriveType(vol.strMountPoint.View());
        if (nType == DRIVE_FIXED || nType == DRIVE_REMOTE) pDrives->AddTail(vol.strMountPoint);
    }
}

void ScanFolder(CStringList* pPending, LPCTSTR pszFolder)
{
    const std::size_t nFolder = std::strlen(pszFolder);
    CSubfolderLister(GetVolumeTable(), {}).List(pszFolder, nFolder, false, false, CRootFileSystem{},
                                                  [&](LPCTSTR pszName, std::size_t nName, bool) {
                                                      pPending->AddTail(SubfolderPath(pszFolder, nFolder, pszName, nName));
                                                  });
}

void QueueSubfolder(CStringList* pPending, LPCTSTR pszParent, DWORD dwAttributes, LPCTSTR pszName)
{
    if (IsSubfolderEntry(pszName, [dwAttributes] { return (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }))
        pPending->AddTail(SubfolderPath(pszParent, std::strlen(pszParent), pszName, std::strlen(pszName)));
}

namespace {

// Queues the subfolder pszName of the folder: its path, followed by a NUL when it is known to
// hold no subfolder (no path holds a NUL).
void QueueFolder(CStringList& pending, LPCTSTR pszFolder, std::size_t nFolder, LPCTSTR pszName, std::size_t nName,
                 bool bNoSubfolders)
{
    std::string strPath = JoinSubfolderPath({pszFolder, nFolder}, {pszName, nName}, bNoSubfolders ? 1 : 0);
    if (bNoSubfolders) strPath.push_back('\0');
    pending.AddTail(CString(std::move(strPath)));
}

// Takes the mark QueueFolder leaves off a queued path; whether it was there.
bool TakeNoSubfoldersMark(CString& strQueued)
{
    // Looked at in place: only a marked path is changed (and so copied out of the queue's text).
    const std::string_view view = strQueued.View();
    if (view.empty() || view.back() != '\0') return false;
    strQueued.Str().pop_back();
    return true;
}

}  // namespace

CFolderWalk::CFolderWalk(CWalkOptions options) : m_options(std::move(options)) {}

CFolderWalk::~CFolderWalk() = default;

CWalkEnd CFolderWalk::Run(CStringList* pRoots, CStringList* pIndex, const std::atomic<std::int32_t>* pStop,
                          CWalkObserver* pObserver)
{
    CWalkObserver none;
    CWalkObserver& observer = pObserver != nullptr ? *pObserver : none;
    m_pLister = std::make_unique<CSubfolderLister>(GetVolumeTable(), m_options.onListing);
    if (GetLookaheadThreadCount(m_options.lookahead.nThreads) > 0)
        m_pLookahead = std::make_unique<CScanLookahead>(*m_pLister, m_options.lookahead);
    try {
        while (!pRoots->IsEmpty()) {
            const CString strRoot = pRoots->RemoveHead();
            m_pending.AddHead(strRoot);  // the queue is always empty here
            observer.OnRootBegun(strRoot);
            bool bInsideWalk = false;
            while (!m_pending.IsEmpty()) {
                const bool bNoSubfolders = TakeNoSubfoldersMark(m_pending.GetHead());
                // The flag's only read: once before each folder is taken, a root included.
                observer.OnBeforeTake(m_pending.GetHead());
                if (pStop->load() != 0) {
                    if (m_pLookahead) m_pLookahead->Stop();
                    m_pending.RemoveAll();
                    m_parent.Release();
                    return CWalkEnd::stopped;
                }
                // The path moves from the queue into the index, where it stays put while listed.
                const CString& strFolder = pIndex->GetAt(pIndex->AddTail(m_pending.RemoveHead()));
                if (!bNoSubfolders && !ScanFolder(strFolder, bInsideWalk, pStop)) {
                    // Stopped while its listing under way ahead was waited for.
                    if (m_pLookahead) m_pLookahead->Stop();
                    m_pending.RemoveAll();
                    m_parent.Release();
                    return CWalkEnd::stopped;
                }
                bInsideWalk = true;
                observer.OnFolderListed(strFolder);
            }
        }
    } catch (...) {
        if (m_pLookahead) m_pLookahead->Stop();
        m_pending.RemoveAll();
        m_parent.Release();
        throw;
    }
    m_parent.Release();
    return CWalkEnd::completed;
}

bool CFolderWalk::IsQueuedAhead(const CString& strFolder) const
{
    return m_pLookahead && m_pLookahead->IsQueuedAhead(strFolder);
}

// Appends the folder's subfolders to the pending queue: from its listing made ahead when there
// is one, else listed here. A root starts a walk: nothing listed ahead belongs to it. False,
// queueing nothing, when *pStop was set while a listing under way ahead was waited for.
bool CFolderWalk::ScanFolder(const CString& strFolder, bool bInsideWalk, const std::atomic<std::int32_t>* pStop)
{
    const LPCTSTR pszFolder = strFolder;
    const std::size_t nFolder = strFolder.View().size();
    if (!bInsideWalk) {
        // Asked of the root when it is listed, after the stop flag's read, as its listing is.
        m_root.nDevice = FolderDeviceId(pszFolder);
        m_root.bCountLinks = m_options.bSkipFoldersWithoutSubfolders && FolderLinksCountSubfolders(pszFolder);
        if (m_pLookahead) m_pLookahead->Restart(m_root);
    }
    const CTaken taken = m_pLookahead && bInsideWalk ? m_pLookahead->Take(strFolder, m_strNames, pStop) : CTaken::listHere;
    if (taken == CTaken::stopped) return false;
    if (taken == CTaken::listedAhead) {
        for (std::size_t nPos = 0; nPos < m_strNames.size();) {
            const std::size_t nName = m_strNames.find('\0', nPos) - nPos;
            const bool bNoSubfolders = nPos + nName + 1 < m_strNames.size() && m_strNames[nPos + nName + 1] == '\0';
            QueueFolder(m_pending, pszFolder, nFolder, m_strNames.data() + nPos, nName, bNoSubfolders);
            nPos += nName + (bNoSubfolders ? 2 : 1);
        }
    } else {
        m_pLister->List(
            pszFolder, nFolder, bInsideWalk, false, m_root,
            [&](LPCTSTR pszName, std::size_t nName, bool bNoSubfolders) {
                QueueFolder(m_pending, pszFolder, nFolder, pszName, nName, bNoSubfolders);
            },
            bInsideWalk ? &m_parent : nullptr);
    }
    if (m_pLookahead) m_pLookahead->TopUp(m_pending);
    return true;
}
