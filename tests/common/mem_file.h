// A file in memory, for reading a given series of bytes or collecting written ones, where a test
// hands the store's writer or reader a file. Its path is only a name for messages; it takes no lock.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/file.h"

class CMemFile : public CFile {
public:
    CMemFile() = default;
    CMemFile(const void* pData, std::size_t nSize)
        : m_data(static_cast<const std::uint8_t*>(pData), static_cast<const std::uint8_t*>(pData) + nSize)
    {
    }

    std::size_t Read(void* pBuf, std::size_t nCount) override
    {
        const std::size_t n = std::min<std::size_t>(nCount, m_data.size() - std::min(m_nPos, m_data.size()));
        if (n > 0) std::memcpy(pBuf, m_data.data() + m_nPos, n);
        m_nPos += n;
        return n;
    }

    void Write(const void* pBuf, std::size_t nCount) override
    {
        if (m_nPos + nCount > m_data.size()) m_data.resize(m_nPos + nCount);
        if (nCount > 0) std::memcpy(m_data.data() + m_nPos, pBuf, nCount);
        m_nPos += nCount;
    }

    void Flush() override {}

    std::uint64_t Seek(std::int64_t lOff, SeekFrom nFrom) override
    {
        const std::int64_t nBase = nFrom == begin     ? 0
                                   : nFrom == current ? static_cast<std::int64_t>(m_nPos)
                                                      : static_cast<std::int64_t>(m_data.size());
        const std::int64_t nPos = nBase + lOff;
        if (nPos < 0) throw CFileError(CFileError::badSeek, EINVAL, m_strFileName);
        m_nPos = static_cast<std::size_t>(nPos);
        return m_nPos;
    }

    void Close() override {}
    void Abort() override {}

    // The name the file's errors carry.
    void SetFilePath(const std::string& strNewName) { m_strFileName = strNewName; }

    const std::vector<std::uint8_t>& GetData() const { return m_data; }
    std::uint64_t GetPosition() const { return m_nPos; }

private:
    std::vector<std::uint8_t> m_data;
    std::size_t m_nPos = 0;
};
