#include "scan/walk.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "kit/dirlist.h"
#include "kit/path.h"
#include "kit/volumes.h"

void CollectDrives(std::vector<std::string>* pDrives)
{
    const auto pTable = ReadVolumeTable();
    for (const CVolume& vol : pTable->GetVolumes()) {
        const CDriveType type = pTable->GetDriveType(vol.strMountPoint);
        if (type == CDriveType::fixed || type == CDriveType::remote) pDrives->push_back(vol.strMountPoint);
    }
}

namespace {

// Whether the walk of the folder strOuter reaches strInner, a folder strictly below it (both
// resolved): no name on the way begins with a dot, and the walk enters every folder on the way
// (each can be listed and none is a mount root).
bool WalkReaches(const std::string& strOuter, const std::string& strInner)
{
    std::string strPath = strOuter == "/" ? std::string() : strOuter;
    std::size_t nPos = strPath.size() + 1;
    while (nPos <= strInner.size()) {
        const std::size_t nEnd = std::min(strInner.find('/', nPos), strInner.size());
        if (strInner[nPos] == '.') return false;
        strPath = strInner.substr(0, nEnd);
        if (!WalkEntersFolder(strPath.c_str())) return false;
        nPos = nEnd + 1;
    }
    return true;
}

// Whether strInner lies strictly below strOuter, by whole names.
bool IsStrictlyBelow(const std::string& strInner, const std::string& strOuter)
{
    if (strOuter == "/") return strInner.size() > 1 && strInner[0] == '/';
    return strInner.size() > strOuter.size() + 1 && strInner.compare(0, strOuter.size(), strOuter) == 0 &&
           strInner[strOuter.size()] == '/';
}

}  // namespace

void DropRootsWalkedByOthers(std::vector<std::string>& roots)
{
    std::vector<std::string> resolved;
    resolved.reserve(roots.size());
    for (const std::string& strRoot : roots) resolved.push_back(GetResolvedFolderPath(strRoot.c_str()));
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const std::string& strInner = resolved[i];
        bool bReached = false;
        for (std::size_t j = 0; j < roots.size() && !bReached && !strInner.empty(); ++j) {
            const std::string& strOuter = resolved[j];
            if (j == i || strOuter.empty()) continue;
            bReached = (j < i && strOuter == strInner) ||
                       (IsStrictlyBelow(strInner, strOuter) && WalkReaches(strOuter, strInner));
        }
        if (!bReached) kept.push_back(std::move(roots[i]));
    }
    roots.swap(kept);
}

namespace {

// Queues the subfolder strName of the folder, a directory entry that passed IsSubfolderEntry.
void QueueSubfolder(CPendingFolders& pending, std::string_view strFolder, std::string_view strName, bool bLeaf)
{
    pending.AddTail(JoinSubfolderPath(strFolder, strName), bLeaf);
}

}  // namespace

CFolderWalk::CFolderWalk(CWalkOptions options) : m_options(std::move(options)) {}

CFolderWalk::~CFolderWalk() = default;

CWalkEnd CFolderWalk::Run(std::vector<std::string>* pRoots, CFolderList* pIndex, const std::stop_token& stop,
                          CWalkObserver* pObserver)
{
    CWalkObserver none;
    CWalkObserver& observer = pObserver != nullptr ? *pObserver : none;
    m_pLister = std::make_unique<CSubfolderLister>(GetVolumeTable(), m_options.onListing, stop);
    if (GetLookaheadThreadCount(m_options.lookahead.nThreads) > 0)
        m_pLookahead = std::make_unique<CScanLookahead>(*m_pLister, m_options.lookahead);
    try {
        while (!pRoots->empty()) {
            const std::string strRoot = std::move(pRoots->front());
            pRoots->erase(pRoots->begin());
            m_pending.AddTail(strRoot, false);  // the queue is always empty here
            observer.OnRootBegun(strRoot);
            bool bInsideWalk = false;
            while (!m_pending.IsEmpty()) {
                const bool bLeaf = m_pending.IsHeadLeaf();
                // The stop's only read here: once before each folder is taken, a root included.
                observer.OnBeforeTake(m_pending.Head());
                if (stop.stop_requested()) {
                    if (m_pLookahead) m_pLookahead->Stop();
                    m_pending.RemoveAll();
                    m_parent.Release();
                    return CWalkEnd::stopped;
                }
                // The path moves from the queue into the index, where it stays put while listed.
                const std::string_view strFolder = pIndex->At(pIndex->Append(m_pending.Head()));
                m_pending.RemoveHead();
                if (!bLeaf && !ScanFolder(strFolder, bInsideWalk, stop)) {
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
    // Nothing is left to list ahead: the pool's threads end now, giving back their stacks and
    // buffers before the front end writes the store; the destructor joins them.
    if (m_pLookahead) m_pLookahead->Stop();
    m_parent.Release();
    return CWalkEnd::completed;
}

// Appends the folder's subfolders to the pending queue: from its listing made ahead when there
// is one, else listed here. A root starts a walk: nothing listed ahead belongs to it. False,
// queueing nothing, when a stop was requested while a listing under way ahead was waited for; false too
// once a listing in the helper process was given up for it (subfolders.h), which gave nothing.
bool CFolderWalk::ScanFolder(std::string_view strFolder, bool bInsideWalk, const std::stop_token& stop)
{
    const char* const pszFolder = strFolder.data();  // followed by a NUL in the index
    const std::size_t nFolder = strFolder.size();
    if (!bInsideWalk) {
        // Asked of the root when it is listed, after the stop's read, as its listing is.
        bool bMayHang = false;
        const CFolderFileSystem fs = m_pLister->ReadRootFileSystem(pszFolder, bMayHang);
        m_root.nDevice = fs.nDevice;
        m_root.bLinksShowLeaves = m_options.bSkipLeaves && fs.bLinksShowLeaves;
        m_root.end = m_options.bEndListingsEarly ? fs.end : CListingEnd::readToEnd;
        m_root.bLocal = fs.bLocal;
        m_root.bMayHang = bMayHang;
        if (m_pLookahead) m_pLookahead->Restart(m_root);
    }
    const CTaken taken =
        m_pLookahead && bInsideWalk ? m_pLookahead->Take(strFolder, m_strNames, m_leaves, stop) : CTaken::listHere;
    if (taken == CTaken::stopped) return false;
    if (taken == CTaken::listedAhead) {
        std::size_t nPos = 0;
        for (const bool bLeaf : m_leaves) {
            const std::size_t nName = m_strNames.find('\0', nPos) - nPos;
            QueueSubfolder(m_pending, strFolder, std::string_view(m_strNames).substr(nPos, nName), bLeaf);
            nPos += nName + 1;
        }
    } else {
        m_pLister->List(
            pszFolder, nFolder, bInsideWalk ? kListInsideWalk : kListRoot, m_root,
            [&](std::string_view strName, bool bLeaf) { QueueSubfolder(m_pending, strFolder, strName, bLeaf); },
            bInsideWalk ? &m_parent : nullptr);
    }
    if (m_pLookahead) m_pLookahead->TopUp(m_pending);
    // A listing given up for a stop gave nothing: the walk ends as stopped, never as
    // complete without it.
    return !m_pLister->GaveUpListing();
}
