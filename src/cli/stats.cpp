#include "cli/stats.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "kit/fs.h"
#include "kit/cstringlist.h"
#include "scan/walk.h"
#include "search/store_match.h"

void PrintStats()
{
    const CString strStore = GetStorePath();
    // A root is a filesystem that the window's Reload would walk now (a fixed or network mount
    // of the volume table); it counts when its mount point is an entry of the index.
    CStringList drives(10);
    CollectDrives(&drives);
    std::unordered_set<std::string> roots;
    for (POSITION pos = drives.GetHeadPosition(); pos != nullptr;) roots.insert(drives.GetNext(pos).Str());
    std::unordered_set<std::string> present;
    const CStoreScan scan = MatchStoreFile(strStore, CString(), [&](const CString& strEntry) {
        if (roots.count(strEntry.Str()) != 0) present.insert(strEntry.Str());
        return true;
    });
    std::printf("entries: %" PRIu64 "\n", scan.nEntries);
    std::printf("roots: %zu of %zu\n", present.size(), roots.size());
    std::fputs("store: ", stdout);
    std::fwrite(strStore.GetString(), 1, static_cast<std::size_t>(strStore.GetLength()), stdout);
    std::printf("\nsize: %" PRIu64 " bytes\n", scan.nBytes);
}
