// Fuzz target for the store reader: any bytes, read as an index store behind one present entry.
// The reader must take the complete entries, stop with the end-of-file error naming the store,
// never keep a 0 byte in an entry, and what it took must write and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../../tests/common/mem_file.h"
#include "index/archive.h"
#include "index/folder_list.h"
#include "kit/exceptions.h"
#include "kit/file.h"

namespace {

constexpr const char* kStore = "/fuzz/tarnvale/folders.dat";

void Check(bool bOk)
{
    if (!bOk) __builtin_trap();
}

std::vector<std::string> Items(const CFolderList& list)
{
    std::vector<std::string> out;
    for (const std::string_view entry : list) out.emplace_back(entry);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    CMemFile file(pData, nSize);
    file.SetFilePath(kStore);
    CFolderList list;
    list.Append("present");
    try {
        CStoreReader ar(file, 4096);
        Serialize(list, ar);
        ar.Close();
        Check(file.GetPosition() <= nSize);
    } catch (const CStoreError& e) {
        Check(e.m_cause == CStoreError::endOfFile);
        Check(e.m_strFileName == kStore);
    }
    // Other exceptions escape and end the run: a memory file raises none.

    Check(*list.begin() == "present");
    const std::vector<std::string> items = Items(list);
    for (const std::string& s : items) Check(s.find('\0') == std::string::npos);

    CMemFile out;
    {
        CStoreWriter ar(out, 4096);
        Serialize(list, ar);
        ar.Close();
    }
    CMemFile back(out.GetData().data(), out.GetData().size());
    CFolderList again;
    {
        CStoreReader ar(back, 4096);
        Serialize(again, ar);
        ar.Close();
    }
    Check(Items(again) == items);
    Check(back.GetPosition() == out.GetData().size());
    return 0;
}
