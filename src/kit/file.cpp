// What CFile does the same on every platform: choosing how to open, recording a failure, and
// gathering a replacement's bytes into large system writes (kit/posix/file.cpp and
// kit/win32/file.cpp hold the system's side).
#include "kit/file.h"

#include <cstring>

#include "kit/fs.h"

CFile::~CFile() { CFile::Abort(); }

BOOL CFile::Fail(int nError, CFileException* pError)
{
    Abort();
    m_nOpenError = nError;
    if (pError != nullptr)
        *pError = CFileException(CFileException::OsErrorToCause(nError), nError, m_strFileName);
    return FALSE;
}

BOOL CFile::Open(LPCTSTR pszFileName, UINT nOpenFlags, CFileException* pError)
{
    Abort();
    m_identity.reset();
    m_strFileName = GetFullPathName(pszFileName);
    m_bNoFollow = nOpenFlags == (modeRead | modeNoFollow);
    if (nOpenFlags == modeRead || m_bNoFollow)
        return OpenForReading(pError);
    if (nOpenFlags == (modeCreate | modeWrite))
        return OpenReplacement(pError);
    return Fail(kBadFlagsError, pError);
}

BOOL CFile::OpenReplacementUnder(const CFile& holder, LPCTSTR pszFileName, CFileException* pError)
{
    Abort();
    m_identity.reset();
    m_strFileName = GetFullPathName(pszFileName);
    if (holder.m_hLock == -1)
        return Fail(kNoLockError, pError);
    return OpenReplacement(pError, false);
}

BOOL CFile::IsUnchangedSince(const CFileIdentity& identity) const
{
    const std::optional<CFileIdentity> now = GetFileIdentity(m_strFileName.GetString());
    return !now || *now == identity;
}

void CFile::Write(const void* pBuf, UINT nCount)
{
    if (m_hFile == -1)
        ThrowNotOpen();
    const auto* p = static_cast<const BYTE*>(pBuf);
    if (!m_pGather) {
        WriteThrough(p, nCount);
        return;
    }
    if (m_nGathered + nCount <= kWriteGather) {
        std::memcpy(m_pGather.get() + m_nGathered, p, nCount);
        m_nGathered += nCount;
        return;
    }
    WritePending();
    if (nCount >= kWriteGather) {
        WriteThrough(p, nCount);
        return;
    }
    std::memcpy(m_pGather.get(), p, nCount);
    m_nGathered = nCount;
}

void CFile::WritePending()
{
    // Counted as written before the system has them: after an error they are not offered again.
    const std::size_t n = m_nGathered;
    m_nGathered = 0;
    if (n > 0)
        WriteThrough(m_pGather.get(), n);
}
