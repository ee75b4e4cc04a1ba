// Listings made in a helper process (kit/helper_process.h), for the file systems whose listings
// may hang beyond the reach of a signal: network and FUSE file systems, and any other not known
// to be local (CRootFileSystem::bMayHang). A listing there that the server never answers holds a
// thread of the helper, never one of the walk's, so that a stop, a signal or the window's Exit
// ends the walk and the process at once whatever the server does; local file systems are listed
// in the walk's own threads as before. Part of the listing (scan/subfolders.h), its only user.
//
// One helper serves a lister's listings, started when the first of them is made: the threads
// listing at once (the walk's and those listing ahead) each take a channel of their own to it, and
// keep it for their next listing. A helper that dies is replaced once per listing; where none can
// be had (Windows, the thread sanitizer, a system out of processes), the caller lists the folder
// itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

struct CRootFileSystem;
struct CFolderFileSystem;
class CFolderHandle;
class CVolumeTable;
class CHelperProcess;

// A listing's subfolders on their way from the helper: for each, whether it is a leaf (one
// byte), its name's length (four bytes, in this machine's order: both ends are the same
// program) and its name.
class CListedNames {
public:
    void Add(std::string_view strName, bool bLeaf)
    {
        const auto nLength = static_cast<std::uint32_t>(strName.size());
        m_strBytes.push_back(bLeaf ? '\1' : '\0');
        m_strBytes.append(reinterpret_cast<const char*>(&nLength), sizeof nLength);
        m_strBytes.append(strName);
    }

    // fnName(strName, bLeaf) for each subfolder in turn.
    template <class Fn>
    void ForEach(Fn&& fnName) const
    {
        const char* p = m_strBytes.data();
        const char* const pEnd = p + m_strBytes.size();
        while (pEnd - p >= static_cast<std::ptrdiff_t>(1 + sizeof(std::uint32_t))) {
            const bool bLeaf = *p++ != '\0';
            std::uint32_t nLength = 0;
            std::memcpy(&nLength, p, sizeof nLength);
            p += sizeof nLength;
            if (static_cast<std::size_t>(pEnd - p) < nLength) break;
            fnName(std::string_view(p, nLength), bLeaf);
            p += nLength;
        }
    }

    std::string& Bytes() { return m_strBytes; }

private:
    std::string m_strBytes;
};

class CListingProcess {
public:
    // Lists the folder into names as the lister lists it itself (with the flags and the root it
    // was asked for, and the parent handle of the helper's thread); runs in the helper.
    using CListHere = std::function<void(const char* pszFolder, std::size_t nFolder, unsigned flags,
                                         const CRootFileSystem& root, CListedNames& names, CFolderHandle& parent)>;

    // stop is read while a listing is waited for: once it is requested, the listing is given up.
    CListingProcess(CListHere listHere, std::stop_token stop);
    ~CListingProcess();
    CListingProcess(const CListingProcess&) = delete;
    CListingProcess& operator=(const CListingProcess&) = delete;

    // Reads the folder's file system (kit/dirlist.h ReadFolderFileSystem) in the helper: true
    // with fs set when the helper answered, or when a stop was requested first (fs then as
    // for a folder that cannot be reached); false when no helper can be had, and the caller
    // reads it itself.
    bool ReadFileSystem(const char* pszFolder, CFolderFileSystem& fs) const;

    // Whether a listing or a reading of a file system was given up for a stop: what the
    // walk gathered is then not the whole of its roots.
    bool GaveUp() const { return m_bGaveUp.load(); }

    // Lists the folder in the helper into names (empty on entry): true when the helper answered,
    // or when a stop was requested first (names then holds nothing: the walk stops before its
    // next folder); false when no helper can be had, and the caller lists the folder itself.
    // Raises std::bad_alloc when the helper ran out of memory listing it.
    bool List(const char* pszFolder, std::size_t nFolder, unsigned flags, const CRootFileSystem& root,
              CListedNames& names) const;

private:
    bool Ask(const std::string& strRequest, std::string& strReply) const;
    std::shared_ptr<CHelperProcess> Helper(const std::shared_ptr<CHelperProcess>& pFailed) const;

    CListHere m_listHere;
    std::stop_token m_stop;  // the walk's
    mutable std::mutex m_mutex;
    mutable std::shared_ptr<CHelperProcess> m_pHelper;  // guarded by m_mutex
    mutable std::atomic<bool> m_bGaveUp{false};
    mutable std::atomic<bool> m_bUnavailable{false};  // a helper could not be started: none is tried again
};

// Whether the volume table says that listings of the folder pszFolder (an absolute path, as the
// walk spells its roots) may hang beyond the reach of a signal: the file system mounted at the
// longest mount point that holds it is of a kind not known to keep its data on this machine (a
// network or FUSE file system, or one unknown). False when the table holds no mount for it. The
// walk asks before it touches a root, whose very opening may hang there.
bool MayHangByVolumeTable(const CVolumeTable& volumes, std::string_view strFolder);
