#include "search/store_match.h"

#include <string>
#include <utility>
#include <vector>

#include "index/store_format.h"
#include "kit/exceptions.h"
#include "search/store_pieces.h"
#include "search/term_scan.h"

namespace {

// A store at least this large is seen in place rather than read (below it, reading it costs
// less than mapping it).
constexpr std::uint64_t kViewBytes = 256 * 1024;

}  // namespace

CStoreScan MatchStore(CFile& file, const CString& strTerm, const StoreMatchFn& pfnOnMatch)
{
    CReadPieces pieces(file);
    if (RunPieces(pieces, strTerm, pfnOnMatch) == CPiecesEnd::damaged)
        throw CArchiveException(CArchiveException::endOfFile, file.GetFilePath());
    // Bytes after the last entry are ignored, as loading ignores them.
    CStoreScan scan;
    scan.nEntries = pieces.GetCount();
    scan.nBytes = file.Seek(0, CFile::end);
    return scan;
}

COpenStore::COpenStore(LPCTSTR pszPath) : m_strPath(pszPath)
{
    // The result of opening is not looked at, as in LoadFolderIndex: reading through a file that
    // did not open raises the error that names the store.
    m_bOpened = m_file.Open(pszPath, CFile::modeRead) != FALSE;
    m_identity = m_file.GetIdentity();
}

const CFileView* COpenStore::View()
{
    if (!m_bViewTried) {
        m_bViewTried = true;
        if (m_bOpened && m_identity && m_identity->nSize >= kViewBytes) m_view.Map(m_file, m_identity->nSize);
    }
    return m_view.IsMapped() ? &m_view : nullptr;
}

CTermIndex* COpenStore::Index()
{
    if (!m_bIndexOpen)
        m_bIndexOpen = m_bOpened && m_identity && m_identity->nSize >= term_index::kMinStoreBytes &&
                       m_index.Open(m_strPath, *m_identity);
    return *m_bIndexOpen ? &m_index : nullptr;
}

CStoreScan COpenStore::Match(const CString& strTerm, const StoreMatchFn& pfnOnMatch)
{
    // Each way below gives the matches in store order from the first; one that fails part way
    // leaves the next to pass over those already given.
    std::uint64_t nGiven = 0;
    std::uint64_t nSkip = 0;
    const StoreMatchFn take = [&](const CString& strEntry) {
        if (nSkip > 0) {
            --nSkip;
            return true;
        }
        ++nGiven;
        return pfnOnMatch(strEntry);
    };

    // Through the term index, when one describes this very file. It only ever describes a store
    // that a writer wrote whole; whatever in it is not as written sends the answer on to the
    // whole store.
    const std::string strKey = CTermScan(strTerm.View()).GetKey();
    if (strKey.size() >= 3 && strKey.find('\0') == std::string::npos) {
        if (CTermIndex* pIndex = Index()) {
            std::optional<std::vector<std::uint32_t>> blocks = pIndex->GetCandidates(strKey);
            if (blocks) {
                CBlockPieces pieces(*pIndex, std::move(*blocks), View(), m_file);
                const CPiecesEnd end = RunPieces(pieces, strTerm, take);
                if (end == CPiecesEnd::whole || end == CPiecesEnd::stopped)
                    return {pIndex->GetEntryCount(), m_identity->nSize};
            }
        }
    }

    // The whole store in place; a view that turns out damaged or cut is read instead, where the
    // file's reads tell what it holds now.
    if (const CFileView* pView = View()) {
        store_format::CCountField count;
        if (store_format::ParseCount(reinterpret_cast<const unsigned char*>(pView->Data()),
                                     static_cast<std::size_t>(pView->Size()), count) == store_format::CParse::ok) {
            nSkip = nGiven;
            CViewPieces pieces(*pView, count.nBytes, count.nCount, [this] { return Index(); });
            const CPiecesEnd end = RunPieces(pieces, strTerm, take);
            if (end == CPiecesEnd::whole || end == CPiecesEnd::stopped) return {count.nCount, m_identity->nSize};
        }
    }
    nSkip = nGiven;
    if (m_bOpened) m_file.Seek(0, CFile::begin);
    return MatchStore(m_file, strTerm, take);
}

CStoreScan MatchStoreFile(LPCTSTR pszPath, const CString& strTerm, const StoreMatchFn& pfnOnMatch)
{
    COpenStore store(pszPath);
    return store.Match(strTerm, pfnOnMatch);
}
