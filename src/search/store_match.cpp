#include "search/store_match.h"

#include <string>
#include <utility>
#include <vector>

#include "index/store_format.h"
#include "kit/exceptions.h"
#include "search/store_pieces.h"
#include "search/term_scan.h"

CStoreScan MatchStore(CFile& file, std::string_view strTerm, const StoreMatchFn& pfnOnMatch)
{
    CReadPieces pieces(file);
    if (RunPieces(pieces, strTerm, pfnOnMatch) == CPiecesEnd::damaged)
        throw CStoreError(CStoreError::endOfFile, file.GetFilePath());
    // Bytes after the last entry are ignored, as loading ignores them.
    CStoreScan scan;
    scan.nEntries = pieces.GetCount();
    scan.nBytes = file.Seek(0, CFile::end);
    return scan;
}

COpenStore::COpenStore(std::string_view strPath) : m_strPath(strPath)
{
    // The result of opening is not looked at, as in LoadFolderIndex: reading through a file that
    // did not open raises the error that names the store.
    m_bOpened = m_file.Open(strPath, CFile::modeRead);
    m_identity = m_file.GetIdentity();
}

CTermIndex* COpenStore::Index()
{
    if (!m_bIndexOpen)
        m_bIndexOpen = m_bOpened && m_identity && m_identity->nSize >= term_index::kMinStoreBytes &&
                       m_index.Open(m_strPath, *m_identity);
    return *m_bIndexOpen ? &m_index : nullptr;
}

bool COpenStore::TableAgrees()
{
    if (!m_bTableAgrees) {
        // The first block starts right after the store's count, and the index holds as many
        // entries as the count says: then its blocks, each matched as exactly the entries it
        // says it holds, are the whole store's entries.
        m_bTableAgrees = false;
        if (CTermIndex* pIndex = Index()) {
            unsigned char count[store_format::kMaxCountBytes] = {};
            const std::size_t nGot = m_file.ReadAt(0, count, sizeof count);
            store_format::CCountField field;
            m_bTableAgrees = store_format::ParseCount(count, nGot, field) == store_format::CParse::ok &&
                             field.nCount == pIndex->GetEntryCount() && pIndex->GetBlockCount() > 0 &&
                             pIndex->GetBlock(0).nOffset == field.nBytes;
        }
    }
    return *m_bTableAgrees;
}

CStoreScan COpenStore::Match(std::string_view strTerm, const StoreMatchFn& pfnOnMatch)
{
    // Each way below gives the matches in store order from the first; one that fails part way
    // leaves the next to pass over those already given.
    std::uint64_t nGiven = 0;
    std::uint64_t nSkip = 0;
    const StoreMatchFn take = [&](std::string& strEntry) {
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
    const std::string strKey = CTermScan(strTerm).GetKey();
    if (strKey.size() >= 3 && strKey.find('\0') == std::string::npos) {
        if (CTermIndex* pIndex = Index()) {
            std::optional<std::vector<std::uint32_t>> blocks = pIndex->GetCandidates(strKey);
            if (blocks) {
                CBlockPieces pieces(*pIndex, std::move(*blocks), m_file);
                const CPiecesEnd end = RunPieces(pieces, strTerm, take);
                if (end == CPiecesEnd::whole || end == CPiecesEnd::stopped)
                    return {pIndex->GetEntryCount(), m_identity->nSize};
            }
        }
    }

    // The whole store through the index's blocks; a store that turns out not to be what they say
    // is read from its start instead, where the file's reads tell what it holds now.
    if (TableAgrees()) {
        std::vector<std::uint32_t> all(m_index.GetBlockCount());
        for (std::uint32_t b = 0; b < all.size(); ++b) all[b] = b;
        nSkip = nGiven;
        CBlockPieces pieces(m_index, std::move(all), m_file);
        const CPiecesEnd end = RunPieces(pieces, strTerm, take);
        if (end == CPiecesEnd::whole || end == CPiecesEnd::stopped) return {m_index.GetEntryCount(), m_identity->nSize};
    }
    nSkip = nGiven;
    if (m_bOpened) m_file.Seek(0, CFile::begin);
    return MatchStore(m_file, strTerm, take);
}

CStoreScan MatchStoreFile(std::string_view strPath, std::string_view strTerm, const StoreMatchFn& pfnOnMatch)
{
    COpenStore store(strPath);
    return store.Match(strTerm, pfnOnMatch);
}
