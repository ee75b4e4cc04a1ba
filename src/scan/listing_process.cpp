#include "scan/listing_process.h"

#include <new>
#include <string_view>
#include <type_traits>

#include "kit/helper_process.h"
#include "scan/subfolders.h"

namespace {

// A request: the flags, the root's bytes (the helper is a copy of the same program) and the
// folder's path. A reply: a status byte and, when it is kListed, the names (CListedNames).
static_assert(std::is_trivially_copyable_v<CRootFileSystem>, "a root crosses to the helper as its bytes");
constexpr std::size_t kRequestHead = sizeof(unsigned) + sizeof(CRootFileSystem);
constexpr char kListed = 0;
constexpr char kOutOfMemory = 1;

}  // namespace

CListingProcess::CListingProcess(CListHere listHere, const std::atomic<std::int32_t>* pStop)
    : m_listHere(std::move(listHere)), m_pStop(pStop)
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

bool CListingProcess::List(LPCTSTR pszFolder, std::size_t nFolder, unsigned flags, const CRootFileSystem& root,
                           CListedNames& names) const
{
    std::string strRequest(kRequestHead, '\0');
    std::memcpy(strRequest.data(), &flags, sizeof flags);
    std::memcpy(strRequest.data() + sizeof flags, static_cast<const void*>(&root), sizeof root);
    strRequest.append(pszFolder, nFolder);
    std::string& strReply = names.Bytes();
    std::shared_ptr<CHelperProcess> pHelper;
    // A helper that died (or was killed) is replaced once for this listing.
    for (int nTry = 0; nTry < 2; ++nTry) {
        pHelper = Helper(pHelper);
        if (!pHelper) return false;
        strReply.clear();
        switch (pHelper->Call(strRequest, strReply, m_pStop)) {
        case CHelperProcess::CCall::answered:
            if (strReply.empty() || strReply[0] == kOutOfMemory) throw std::bad_alloc();
            strReply.erase(0, 1);
            return true;
        case CHelperProcess::CCall::stopped:
            strReply.clear();
            return true;
        case CHelperProcess::CCall::failed:
            break;
        }
    }
    return false;
}
