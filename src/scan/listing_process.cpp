#include "scan/listing_process.h"

#include <new>
#include <string_view>
#include <type_traits>

#include "kit/dirlist.h"
#include "kit/helper_process.h"
#include "kit/volumes.h"
#include "scan/subfolders.h"

namespace {

// A request: the flags, the root's bytes (the helper is a copy of the same program) and the
// folder's path; kReadFileSystem among the flags asks for the folder's file system instead of
// its listing. A reply: a status byte and, when it is kListed, the names (CListedNames) or the
// file system's bytes.
static_assert(std::is_trivially_copyable_v<CRootFileSystem>, "a root crosses to the helper as its bytes");
static_assert(std::is_trivially_copyable_v<CFolderFileSystem>, "a file system crosses from the helper as its bytes");
constexpr std::size_t kRequestHead = sizeof(unsigned) + sizeof(CRootFileSystem);
constexpr unsigned kReadFileSystem = 1u << 31;
constexpr char kListed = 0;
constexpr char kOutOfMemory = 1;

std::string Request(const char* pszFolder, std::size_t nFolder, unsigned flags, const CRootFileSystem& root)
{
    std::string strRequest(kRequestHead, '\0');
    std::memcpy(strRequest.data(), &flags, sizeof flags);
    std::memcpy(strRequest.data() + sizeof flags, static_cast<const void*>(&root), sizeof root);
    strRequest.append(pszFolder, nFolder);
    return strRequest;
}

// The kinds of file system, as the mount table names them, whose data is on this machine's own
// disks or in its memory (kit/posix/dirlist.cpp knows the same kinds by their magic numbers).
constexpr std::string_view kLocalTypes[] = {
    "ext2", "ext3",     "ext4", "xfs",      "tmpfs",   "btrfs", "f2fs",     "vfat",    "exfat", "ntfs3",   "ntfs",
    "zfs",  "bcachefs", "jfs",  "reiserfs", "iso9660", "udf",   "squashfs", "overlay", "ramfs", "hfsplus", "nilfs2",
};

}  // namespace

CListingProcess::CListingProcess(CListHere listHere, std::stop_token stop)
    : m_listHere(std::move(listHere)), m_stop(std::move(stop))
{
}

CListingProcess::~CListingProcess() = default;

// The helper to call: the current one, or a new one in place of pFailed when that is the current
// one; nullptr when none can be had.
std::shared_ptr<CHelperProcess> CListingProcess::Helper(const std::shared_ptr<CHelperProcess>& pFailed) const
{
    if (m_bUnavailable.load(std::memory_order_relaxed)) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pHelper && m_pHelper != pFailed) return m_pHelper;
    m_pHelper.reset();
    if (m_bUnavailable.load()) return nullptr;
    const CListHere& listHere = m_listHere;
    m_pHelper = CHelperProcess::Start([&listHere](std::string_view request, std::string& reply) {
        // In the helper.
        if (request.size() < kRequestHead) return;
        unsigned flags = 0;
        CRootFileSystem root;
        std::memcpy(&flags, request.data(), sizeof flags);
        std::memcpy(static_cast<void*>(&root), request.data() + sizeof flags, sizeof root);
        const std::string strFolder(request.substr(kRequestHead));
        if ((flags & kReadFileSystem) != 0) {
            const CFolderFileSystem fs = ReadFolderFileSystem(strFolder.c_str());
            reply.assign(1, kListed);
            reply.append(reinterpret_cast<const char*>(&fs), sizeof fs);
            return;
        }
        CListedNames names;
        names.Bytes().push_back(kListed);
        // Each channel's thread keeps its own, as each of the walk's listing threads does.
        static thread_local CFolderHandle t_parent;
        try {
            listHere(strFolder.c_str(), strFolder.size(), flags, root, names, t_parent);
            reply.swap(names.Bytes());
        } catch (...) {
            reply.assign(1, kOutOfMemory);  // a listing raises nothing else
        }
    });
    if (!m_pHelper) m_bUnavailable = true;
    return m_pHelper;
}

// Sends the request to the helper, a new one in place of one that died (once); false when none
// can be had. An empty reply: a stop was requested first.
bool CListingProcess::Ask(const std::string& strRequest, std::string& strReply) const
{
    std::shared_ptr<CHelperProcess> pHelper;
    for (int nTry = 0; nTry < 2; ++nTry) {
        pHelper = Helper(pHelper);
        if (!pHelper) return false;
        strReply.clear();
        switch (pHelper->Call(strRequest, strReply, m_stop)) {
        case CHelperProcess::CCall::answered:
            if (strReply.empty() || strReply[0] == kOutOfMemory) throw std::bad_alloc();
            return true;
        case CHelperProcess::CCall::stopped:
            m_bGaveUp.store(true);
            strReply.clear();
            return true;
        case CHelperProcess::CCall::failed: break;
        }
    }
    return false;
}

bool CListingProcess::List(const char* pszFolder, std::size_t nFolder, unsigned flags, const CRootFileSystem& root,
                           CListedNames& names) const
{
    std::string& strReply = names.Bytes();
    if (!Ask(Request(pszFolder, nFolder, flags, root), strReply)) return false;
    if (!strReply.empty()) strReply.erase(0, 1);
    return true;
}

bool CListingProcess::ReadFileSystem(const char* pszFolder, CFolderFileSystem& fs) const
{
    std::string strReply;
    if (!Ask(Request(pszFolder, std::strlen(pszFolder), kReadFileSystem, CRootFileSystem{}), strReply)) return false;
    fs = CFolderFileSystem{};
    if (strReply.size() == 1 + sizeof fs) std::memcpy(static_cast<void*>(&fs), strReply.data() + 1, sizeof fs);
    return true;
}

bool MayHangByVolumeTable(const CVolumeTable& volumes, std::string_view strFolder)
{
    const CVolume* pHolder = nullptr;
    std::size_t nLongest = 0;
    for (const CVolume& vol : volumes.GetVolumes()) {
        const std::string_view strAt = vol.strMountPoint;
        const bool bHolds = strFolder.substr(0, strAt.size()) == strAt &&
                            (strFolder.size() == strAt.size() || strAt.back() == '/' || strFolder[strAt.size()] == '/');
        if (bHolds && (pHolder == nullptr || strAt.size() > nLongest)) {
            pHolder = &vol;
            nLongest = strAt.size();
        }
    }
    if (pHolder == nullptr) return false;
    const std::string_view strType = pHolder->strFsType;
    for (const std::string_view strLocal : kLocalTypes)
        if (strType == strLocal) return false;
    return true;
}
