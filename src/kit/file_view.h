// CFileView: the bytes of a file open for reading, seen in place (mapped read-only) instead of
// copied in by reads, for a reader that goes through a large file once and fast.
//
// A view shows the file as it was when mapped, but it is not a copy: a file that is cut
// (truncated) while it is mapped loses the pages past its new end. On Linux, touching such a page
// would end the process with SIGBUS; here a handler of the kit's own replaces the page by zeros
// instead and marks the view cut, so that the reader, which checks Covers before it trusts what
// it read, goes back to reading the file and gets what reads get (the end of the file). Other
// faults go on to the handler that was there before. A file replaced by renaming another over it
// (kit/file.h: the only way this program's writers change a file) keeps its old inode, and
// the view its bytes.
//
// On Windows a view is never made (Map returns false: the caller reads): a file with a mapped
// view can be neither truncated nor replaced by a rename, and the store's writers replace it
// while readers run.
#pragma once

#include <cstdint>

class CFile;

class CFileView {
public:
    CFileView() = default;
    CFileView(const CFileView&) = delete;
    CFileView& operator=(const CFileView&) = delete;
    ~CFileView() { Unmap(); }

    // Maps the first nSize bytes of file, which is open for reading; false when the system cannot
    // or nSize is 0 (nothing changed: the caller reads the file instead).
    bool Map(const CFile& file, std::uint64_t nSize);
    void Unmap();

    bool IsMapped() const { return m_pData != nullptr; }
    const char* Data() const { return m_pData; }
    std::uint64_t Size() const { return m_nSize; }

    // Whether the bytes [0, nEnd) read through the view so far were the file's: no page of the
    // view has been found cut away, and the file still reaches nEnd. A reader checks it after
    // reading the bytes and before it uses them.
    bool Covers(std::uint64_t nEnd) const;

private:
    const char* m_pData = nullptr;
    std::uint64_t m_nSize = 0;
    int m_nSlot = -1;  // the view's place among those the fault handler knows
    int m_hFile = -1;  // the file's descriptor, for its size now
};
