// The walk's pending queue, internal to scan/: the folders to take, in order, each a path and
// whether it is a leaf, a folder known to hold no subfolder, which is taken without a listing.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "kit/cstring.h"
#include "kit/cstringlist.h"

class CPendingFolders {
public:
    bool IsEmpty() const { return m_paths.IsEmpty(); }
    void AddTail(CString strPath, bool bLeaf)
    {
        m_paths.AddTail(std::move(strPath));
        m_leaves.push_back(bLeaf);
    }
    // The head, the next folder to take; the queue must not be empty.
    const CString& Head() const { return m_paths.GetHead(); }
    bool IsHeadLeaf() const { return m_leaves.front(); }
    CString RemoveHead()
    {
        m_leaves.pop_front();
        ++m_nHead;
        CString strHead = m_paths.RemoveHead();
        // An empty queue gives back the room its longest stretch took (between roots, at the end).
        if (m_paths.IsEmpty()) RemoveAll();
        return strHead;
    }
    void RemoveAll()
    {
        m_nHead += m_leaves.size();
        m_paths.RemoveAll();
        std::deque<bool>().swap(m_leaves);
    }

    // For going through the queue from the head: the paths by position, and the entries by
    // number. Entries are numbered in the order they were added, from 0; the head's number is
    // HeadNumber(), and the one behind an entry has the next number.
    const CStringList& Paths() const { return m_paths; }
    std::uint64_t HeadNumber() const { return m_nHead; }
    bool IsLeaf(std::uint64_t nNumber) const { return m_leaves[static_cast<std::size_t>(nNumber - m_nHead)]; }

private:
    CStringList m_paths{10};
    std::deque<bool> m_leaves;  // in step with m_paths
    std::uint64_t m_nHead = 0;
};
