// A folder list as a vector of its entries, and back: lets tests compare whole lists at once.
#pragma once

#include <string>
#include <vector>

#include "index/folder_list.h"

namespace test_lists {

inline std::vector<std::string> Items(const CFolderList& list)
{
    std::vector<std::string> out;
    for (const std::string_view entry : list) out.emplace_back(entry);
    return out;
}

// Replaces the list's entries with items, in order.
inline void Fill(CFolderList& list, const std::vector<std::string>& items)
{
    list.RemoveAll();
    for (const auto& s : items) list.Append(s);
}

}  // namespace test_lists
