#include "kit/file_view.h"

// No views on Windows (kit/file_view.h): the reader reads the file.
bool CFileView::Map(const CFile&, std::uint64_t) { return false; }

void CFileView::Unmap() {}

bool CFileView::Covers(std::uint64_t) const { return false; }
