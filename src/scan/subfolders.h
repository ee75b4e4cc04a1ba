// The listing at the heart of the walk, shared by the walk's own thread and the threads that
// list folders ahead of it, so that both give the same subfolders in the same order and apply
// the same mount-point rule. Internal to scan/: the walk (scan/walk.h) is its only user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "kit/dirlist.h"
#include "kit/path.h"
#include "kit/volumes.h"
#include "scan/listing_process.h"

// The walk's rule: whether a directory entry is a folder to visit (a directory whose name does
// not begin with "."). The name is looked at
// first, so that a listing spares the directory test (a stat where the file system does not
// report types) for the names the rule drops anyway.
template <class IsDirectory>
bool IsSubfolderEntry(const char* pszName, IsDirectory&& isDirectory)
{
    return pszName[0] != '.' && isDirectory();
}

// parent + "/" + name ("/" + name alone after the root "/"), as the platform spells paths
// (kit/path.h).
inline std::string SubfolderPath(const char* pszParent, std::size_t nParent, const char* pszName, std::size_t nName)
{
    return JoinSubfolderPath({pszParent, nParent}, {pszName, nName});
}

// Called just before a folder of the walk is listed, on whichever thread lists it; bAhead: by a
// thread listing ahead of the walk. It may block (a slow server) or throw (a failed listing).
using CListingHook = std::function<void(std::string_view strFolder, bool bAhead)>;

// What a walk learns of its root's file system when the root is listed.
struct CRootFileSystem {
    std::uint64_t nDevice = 0;      // the root's device (ReadFolderFileSystem), to which its rules below hold
    bool bLinksShowLeaves = false;  // its link counts show leaves (CFolderFileSystem::bLinksShowLeaves)
    CListingEnd end = CListingEnd::readToEnd;  // how far a listing of one of its folders is read
    bool bLocal = false;                       // on a local disk or in memory (CFolderFileSystem::bLocal)
    // Its listings may hang beyond the reach of a signal (a network or FUSE file system, any not
    // known to be local): they are made in a helper process (scan/listing_process.h).
    bool bMayHang = false;
};

// How CSubfolderLister::List lists a folder: these flags, or'ed.
enum CListFlags : unsigned {
    kListRoot = 0,              // the root of a walk, always listed
    kListInsideWalk = 1u << 0,  // met inside the walk of its root: as a mount root it lists nothing
    kListAhead = 1u << 1,       // by a thread listing ahead of the walk (the hook's bAhead)
};

// Lists folders for one walk against one volume table.
class CSubfolderLister {
public:
    // stop is read while a listing in the helper process is waited for: once it is requested,
    // that listing gives nothing.
    CSubfolderLister(std::shared_ptr<const CVolumeTable> pVolumes, CListingHook hook, std::stop_token stop = {})
        : m_pVolumes(std::move(pVolumes)),
          m_hook(std::move(hook)),
          m_elsewhere(
              [this](const char* pszFolder, std::size_t nFolder, unsigned flags, const CRootFileSystem& root,
                     CListedNames& names, CFolderHandle& parent) {
                  ListHere(
                      pszFolder, nFolder, flags, root,
                      [&names](std::string_view strName, bool bLeaf) { names.Add(strName, bLeaf); }, &parent);
              },
              std::move(stop))
    {
    }
    CSubfolderLister(const CSubfolderLister&) = delete;
    CSubfolderLister& operator=(const CSubfolderLister&) = delete;

    // The file system of a root about to be walked (ReadFolderFileSystem), and in bMayHang
    // whether its listings may hang beyond the reach of a signal: where the volume table says so
    // (MayHangByVolumeTable), the root is not touched here but read in the helper process; where
    // its own file system shows it (not known to be local), too.
    CFolderFileSystem ReadRootFileSystem(const char* pszRoot, bool& bMayHang) const
    {
        CFolderFileSystem fs;
        bMayHang = MayHangByVolumeTable(*m_pVolumes, pszRoot);
        if (!bMayHang || !m_elsewhere.ReadFileSystem(pszRoot, fs)) fs = ReadFolderFileSystem(pszRoot);
        bMayHang = bMayHang || !fs.bLocal;
        return fs;
    }

    // Whether a listing in the helper process was given up for a stop (it gave nothing):
    // the walk cannot have been completed.
    bool GaveUpListing() const { return m_elsewhere.GaveUp(); }

    // Hands fnName(strName, bLeaf) the name of every subfolder of the folder, in
    // the order the file system lists them. kListInsideWalk: the folder was met inside the walk
    // of root, so when it is a mount point it lists nothing (it belongs to its own root): one in
    // the table is left unopened (no automount, no hung server), and any other is known once
    // opened as the root of a mount (CFolderReader::IsMountRootOn), whatever its device (a bind
    // mount of the same file system, a mount made after the table was read, or a path the table
    // spells otherwise, as through a symbolic link). A folder on another device that is no mount
    // root (a btrfs subvolume or snapshot) is listed as any folder. A root is always listed, a
    // symbolic link at its end followed. A folder that cannot be listed gives nothing.
    // root.bLinksShowLeaves: each subfolder that is no mount point in the table is looked at (one
    // fstatat), and bLeaf is true when it is on the root's device and its count shows it holds
    // none. Otherwise bLeaf is always false. A folder on the root's device is read only as far as
    // root.end shows its entries to reach.
    // pParent, when given, is the caller's handle on the last parent it listed in: from the second
    // of the siblings listed one after the other on, a folder is opened by name in its held
    // parent (they share one lookup of their parent's path; a lone subfolder takes one open).
    // root.bMayHang: the folder is listed so in the lister's helper process when one can be had
    // (the helper's threads hold parents of their own), and gives nothing once a stop is
    // requested while the helper's answer is waited for.
    template <class Fn>
    void List(const char* pszFolder, std::size_t nFolder, unsigned flags, const CRootFileSystem& root, Fn&& fnName,
              CFolderHandle* pParent = nullptr) const
    {
        if (m_hook) m_hook(std::string_view(pszFolder, nFolder), (flags & kListAhead) != 0);
        if (root.bMayHang) {
            CListedNames names;
            if (m_elsewhere.List(pszFolder, nFolder, flags, root, names)) {
                names.ForEach(fnName);
                return;
            }
        }
        ListHere(pszFolder, nFolder, flags, root, fnName, pParent);
    }

private:
    // List's own listing, in the calling thread.
    template <class Fn>
    void ListHere(const char* pszFolder, std::size_t nFolder, unsigned flags, const CRootFileSystem& root, Fn&& fnName,
                  CFolderHandle* pParent) const
    {
        const bool bInsideWalk = (flags & kListInsideWalk) != 0;
        if (bInsideWalk && m_pVolumes->IsMountPoint({pszFolder, nFolder})) return;
        CFolderReader reader;
        const bool bOpen = !bInsideWalk         ? reader.OpenRoot(pszFolder, nFolder)
                           : pParent != nullptr ? reader.Open(pszFolder, nFolder, *pParent)
                                                : reader.Open(pszFolder, nFolder);
        if (!bOpen) return;
        if (bInsideWalk && reader.IsMountRootOn(root.nDevice, {pszFolder, nFolder})) return;
        if (reader.DeviceId() == root.nDevice) reader.EndListingBy(root.end);
        while (reader.Next()) {
            if (!IsSubfolderEntry(reader.Name(), [&reader] { return reader.IsDirectory(); })) continue;
            const std::size_t nName = reader.NameLength();
            bool bLeaf = false;
            if (root.bLinksShowLeaves)
                bLeaf = !m_pVolumes->IsSubfolderMountPoint({pszFolder, nFolder}, {reader.Name(), nName}) &&
                        reader.EntryIsLeafOn(root.nDevice);
            fnName(std::string_view(reader.Name(), nName), bLeaf);
        }
    }

    std::shared_ptr<const CVolumeTable> m_pVolumes;
    CListingHook m_hook;
    CListingProcess m_elsewhere;  // the listings of file systems whose listings may hang
};
