// What CFile does the same on every platform: choosing how to open, recording a failure, and
// gathering a replacement's bytes into large system writes (kit/posix/file.cpp and
// kit/win32/file.cpp hold the system's side).
#include "kit/file.h"

#include <cstring>

#include "kit/fs.h"

CFile::~CFile()
{
    CFile::Abort();
}

bool CFile::Fail(int nError, CFileError* pError)
{
    Abort();
    m_nOpenError = nError;
    if (pError != nullptr) *pError = CFileError(CFileError::OsErrorToCause(nError), nError, m_strFileName);
    return false;
}

namespace {

std::string FullPathOf(std::string_view strFileName)
{
    return GetFullPathName(strFileName);
}

}  // namespace

bool CFile::Open(std::string_view strFileName, OpenFlags nOpenFlags, CFileError* pError)
{
    Abort();
    m_identity.reset();
    m_strFileName = FullPathOf(strFileName);
    m_bNoFollow = nOpenFlags == (modeRead | modeNoFollow);
    if (nOpenFlags == modeRead || m_bNoFollow) return OpenForReading(pError);
    if (nOpenFlags == (modeCreate | modeWrite)) return OpenReplacement(pError);
    return Fail(kBadFlagsError, pError);
}

bool CFile::OpenReplacementUnder(const CFile& holder, std::string_view strFileName, CFileError* pError)
{
    Abort();
    m_identity.reset();
    m_strFileName = FullPathOf(strFileName);
    if (holder.m_hLock == -1) return Fail(kNoLockError, pError);
    return OpenReplacement(pError, false);
}

bool CFile::IsUnchangedSince(const CFileIdentity& identity) const
{
    const std::optional<CFileIdentity> now = GetFileIdentity(m_strFileName);
    return !now || *now == identity;
}

void CFile::Write(const void* pBuf, std::size_t nCount)
{
    if (m_hFile == -1) ThrowNotOpen();
    const auto* p = static_cast<const std::uint8_t*>(pBuf);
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
    if (n > 0) WriteThrough(m_pGather.get(), n);
}
