/*
 * Keeps a file's bytes in memory, with one position that reading, writing and seeking share and
 * move.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kit/file.h"

CMemFile::CMemFile(const void* pData, std::size_t nSize)
    : m_data(static_cast<const BYTE*>(pData), static_cast<const BYTE*>(pData) + nSize)
{
}

UINT CMemFile::Read(void* pBuf, UINT nCount)
{
    // The inner min stops the subtraction wrapping after a seek past the end: 10 bytes at position
    // 12 leave 0.
    const std::size_t n = std::min<std::size_t>(nCount, m_data.size() - std::min(m_nPos, m_data.size()));
    if (n > 0)
        std::memcpy(pBuf, m_data.data() + m_nPos, n);
    m_nPos += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* pBuf, UINT nCount)
{
    // Growing zero-fills the gap a seek left: with 10 bytes held, 4 written at position 12 make
    // 16.
    if (m_nPos + nCount > m_data.size())
        m_data.resize(m_nPos + nCount);
    if (nCount > 0)
        std::memcpy(m_data.data() + m_nPos, pBuf, nCount);
    m_nPos += nCount;
}

std::uint64_t CMemFile::Seek(std::int64_t lOff, UINT nFrom)
{
    const std::int64_t nBase = nFrom == begin ? 0 : nFrom == current ? static_cast<std::int64_t>(m_nPos)
                                                                      : static_cast<std::int64_t>(m_data.size());
    const std::int64_t nPos = nBase + lOff;
    // Thrown before the position is set, so a failed seek leaves it unchanged.
    if (nPos < 0)
        throw CFileException(CFileException::badSeek, EINVAL, m_strFileName);
    m_nPos = static_cast<std::size_t>(nPos);
    return m_nPos;
}
