#include "cli/stats.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "kit/console.h"
#include "kit/fs.h"
#include "scan/walk.h"
#include "search/store_match.h"

void PrintStats()
{
    const std::string strStore = GetStoreReadPath();
    // A root is a filesystem that the window's Reload would walk now (a fixed or network mount
    // of the volume table); it counts when its mount point is an entry of the index.
    std::vector<std::string> drives;
    CollectDrives(&drives);
    const std::unordered_set<std::string> roots(drives.begin(), drives.end());
    std::unordered_set<std::string> present;
    const CStoreScan scan = MatchStoreFile(strStore, {}, [&](std::string_view strEntry) {
        if (std::string strRoot(strEntry); roots.count(strRoot) != 0) present.insert(std::move(strRoot));
        return true;
    });
    std::string strText = "entries: " + std::to_string(scan.nEntries) + "\nroots: " + std::to_string(present.size()) +
                          " of " + std::to_string(roots.size()) + "\nstore: " + strStore +
                          "\nsize: " + std::to_string(scan.nBytes) + " bytes\n";
    if (IsTerminal(1))
        WriteTerminal(1, strText);
    else
        std::fwrite(strText.data(), 1, strText.size(), stdout);
}
