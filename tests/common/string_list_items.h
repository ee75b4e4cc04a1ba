// A CStringList as a vector of its entries, and back: lets tests compare whole lists at once.
#pragma once

#include <string>
#include <vector>

#include "kit/cstringlist.h"

namespace test_lists {

inline std::vector<std::string> Items(const CStringList& list)
{
    std::vector<std::string> out;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) out.push_back(list.GetNext(pos).Str());
    return out;
}

// Replaces the list's entries with items, in order.
inline void Fill(CStringList& list, const std::vector<std::string>& items)
{
    list.RemoveAll();
    for (const auto& s : items) list.AddTail(CString(s));
}

}  // namespace test_lists
