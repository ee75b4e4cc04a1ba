// The walk: which roots are indexed, and the breadth-first walk of each root into an index.
//
// A walk takes the roots one after the other; each root is put into the empty pending queue and
// then folders are taken from the head of the queue, each appended to the index and listed, its
// subfolders appended at the tail, until the queue is empty. Where the root's file system keeps
// link counts that count subfolders (kit/dirlist.h), a folder whose count shows that it holds
// none is taken in its turn but not listed: most folders of a tree are such leaves, and a
// listing costs an open, a look at the folder, a read and a close where the count cost one look
// when its parent was listed. A listing is read only as far as its file system shows its
// entries to reach (CWalkOptions::bEndListingsEarly). A stop request is read once before each
// folder is taken, a root included, and while the walk waits for a folder's listing that a thread
// listing ahead has under way. A walk stays on the filesystem of its root: a mount point met
// inside it (in the mount table read at the start, or any folder that is the root of a mount,
// whatever its device: a bind mount of the same filesystem, a mount made during the walk) is a
// folder of the index but lists nothing there (it belongs to its own root, walked if that
// qualifies). A folder on another device that is no mount root (a btrfs subvolume or snapshot)
// is walked as any folder, and the link-count rule is applied only to folders on the root's
// device. While a walk runs, a small pool of threads lists the folders queued behind the head
// (scan/lookahead.h); the index is that of the one-thread walk, byte for byte, and no folder is
// listed twice.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "index/folder_list.h"
#include "scan/lookahead.h"
#include "scan/pending_folders.h"
#include "scan/subfolders.h"

// Appends the root of every filesystem to be indexed (fixed and network), in byte order of path.
// Reads the mount table afresh; a walk made after this uses the same table for its mount points.
void CollectDrives(std::vector<std::string>* pDrives);

// Drops from roots (absolute paths) each one that the walk of another reaches: a folder that an
// earlier root names too, however either is spelt (through symbolic links included), or one
// inside another root, on that root's filesystem (no mount root on the way down, itself
// included) and not below a folder whose name begins with a dot (which the walk leaves out). The
// roots left keep their order; a root that cannot be resolved is kept.
void DropRootsWalkedByOthers(std::vector<std::string>& roots);

// What a front end learns of a walk as it goes, on the walk's thread. Each call may throw; the
// walk then ends with that exception (its index holds what was taken so far).
class CWalkObserver {
public:
    virtual ~CWalkObserver() = default;
    // The root has been put into the empty queue; its first folder (the root) is taken next.
    virtual void OnRootBegun(std::string_view strRoot) { (void)strRoot; }
    // Just before the stop's read; strHead is taken next unless a stop is requested.
    virtual void OnBeforeTake(std::string_view strHead) { (void)strHead; }
    // The folder has been appended to the index and listed (or is known to hold no subfolder).
    virtual void OnFolderListed(std::string_view strFolder) { (void)strFolder; }
};

// How a walk lists; the defaults are the program's.
struct CWalkOptions {
    CLookaheadLimits lookahead;
    CListingHook onListing;  // before each folder is listed, on whichever thread lists it
    // Leaves, folders whose link count shows that they hold no subfolder, are not listed, where
    // the root's file system keeps such counts; false: every folder is listed.
    bool bSkipLeaves = true;
    // A listing ends once its file system shows every entry read (kit/dirlist.h's CListingEnd);
    // false: every listing is read to the system's end.
    bool bEndListingsEarly = true;
};

enum class CWalkEnd {
    completed,  // every root walked
    stopped,    // a stop request was seen: the folder at the head of the queue was not taken, or the
                // folder taken last, whose listing ahead was waited for, was not listed, or a
                // listing in the helper process was given up
};

class CFolderWalk {
public:
    explicit CFolderWalk(CWalkOptions options = {});
    // Joins the threads listing ahead, which then have at most one listing each to finish: a
    // front end that must not wait on a hung listing does what it must before the walk goes.
    ~CFolderWalk();
    CFolderWalk(const CFolderWalk&) = delete;
    CFolderWalk& operator=(const CFolderWalk&) = delete;

    // Takes the roots from the head of pRoots and walks each into the tail of pIndex, reading
    // stop before each folder is taken; once per walk object. The walk's mount points are those
    // of the current volume table (the one CollectDrives read last). On a stop, what was listed ahead is dropped and no
    // further listing begins; the roots not begun stay in pRoots. pObserver may be nullptr.
    // Raises what the lists and the observer raise, and what a listing raised other than
    // exhausted memory; the listing ahead is stopped then too.
    CWalkEnd Run(std::vector<std::string>* pRoots, CFolderList* pIndex, const std::stop_token& stop,
                 CWalkObserver* pObserver = nullptr);

private:
    bool ScanFolder(std::string_view strFolder, bool bInsideWalk, const std::stop_token& stop);

    CWalkOptions m_options;
    std::unique_ptr<CSubfolderLister> m_pLister;
    CPendingFolders m_pending;   // the folders to take, in order
    CRootFileSystem m_root;      // the current root's file system
    std::string m_strNames;      // a listing made ahead, while its names are queued
    std::vector<bool> m_leaves;  // and whether each of them is a leaf
    CFolderHandle m_parent;      // the folder whose subfolders the walk lists itself, while it does
    // Declared last: its threads, which use the lister, are joined first.
    std::unique_ptr<CScanLookahead> m_pLookahead;
};
