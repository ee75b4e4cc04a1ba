// The opening of the failed-save tests of both platforms: the store of the new items saved and
// read back, then the store of the old items saved over it with the fault seam's calls counted
// (support/fault.h), so that a test can make each later save of the new items fail at each of
// those calls in turn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../common/string_list_items.h"
#include "index/folder_index.h"
#include "support/fault.h"

struct CSaveBaseline {
    std::vector<std::uint8_t> newBytes;  // the store of the new items
    std::vector<std::uint8_t> oldBytes;  // the store of the old items, in place afterwards
    int nWrites = 0;                     // the system writes of the old items' save
};

// readStore() gives the store's bytes as they are on disk.
template <class ReadStore>
CSaveBaseline SaveBaseline(const std::vector<std::string>& oldItems, const std::vector<std::string>& newItems,
                           ReadStore readStore)
{
    CSaveBaseline baseline;
    test_lists::Fill(g_folderIndex, newItems);
    SaveFolderIndex();
    baseline.newBytes = readStore();
    test_lists::Fill(g_folderIndex, oldItems);
    ClearFaults();
    SaveFolderIndex();
    baseline.nWrites = GetFaultCalls(CFaultCall::write);
    baseline.oldBytes = readStore();
    return baseline;
}
