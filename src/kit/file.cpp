// What CFile does the same on every platform: gathering a replacement's bytes into large system
// writes (kit/posix/file.cpp and kit/win32/file.cpp hold the rest).
#include "kit/file.h"

#include <cstring>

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
