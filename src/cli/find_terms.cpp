#include "cli/find_terms.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/output.h"
#include "cli/presence_runs.h"
#include "index/folder_index.h"
#include "kit/exceptions.h"
#include "kit/fs.h"
#include "kit/shell.h"
#include "kit/translate.h"
#include "search/search.h"
#include "search/store_match.h"

namespace {

// How long --open waits to hear that the file browser failed: openers that fail do so at once,
// and one still running then has the folder in hand.
constexpr std::chrono::milliseconds kOpenerWait{2000};

}  // namespace

int FindTerms(const CFindOptions& options)
{
    // Every term is answered from the one version of the store opened here (or the index just
    // rebuilt), whatever other processes put in its place meanwhile.
    std::optional<COpenStore> store;
    bool bLoaded = options.bIndexLoaded;
    bool bAllFound = true;
    std::exception_ptr saveFailure;  // the first rewrite of the store that failed
    bool bOpenFailed = false;
    for (const std::string& strTermText : options.terms) {
        std::vector<std::string> found;
        auto wantMore = [&] { return options.bAll && (options.nLimit == 0 || found.size() < options.nLimit); };

        bool bAnswered = false;
        if (!bLoaded) {
            // Straight from the store's bytes. The answer stands as long as no match met has
            // vanished: then the window's walk would have removed nothing either. A match that
            // cannot be tested is passed over, as the search passes it over. With --all, runs of
            // matches are tested ahead while matching goes on, and taken in store order, exactly
            // as one by one.
            bool bVanished = false;
            auto take = [&](std::string strEntry, CPresence presence) {
                if (presence == CPresence::absent) {
                    bVanished = true;
                    return false;
                }
                if (presence == CPresence::unknown) return true;
                found.push_back(std::move(strEntry));
                return wantMore();
            };
            CPresenceRuns runs(take, [&]() -> std::uint64_t {
                return options.nLimit == 0 ? UINT64_MAX : options.nLimit - found.size();
            });
            if (!store) store.emplace(GetStoreReadPath());
            store->Match(strTermText, [&](std::string& strEntry) {
                if (!options.bAll) {
                    const CPresence presence = GetFolderPresence(strEntry.c_str(), strEntry.size());
                    return take(std::move(strEntry), presence);
                }
                return runs.Add(std::move(strEntry));
            });
            runs.Finish();
            bAnswered = !bVanished;
            if (!bAnswered) {
                // A match has vanished: from here on the index, loaded from the same open store,
                // is searched as the window searches it, and pruned the same way. The store is
                // closed first: on Windows a file open here cannot be replaced, by this prune's
                // save or anyone else's.
                found.clear();
                LoadFolderIndexFrom(store->GetFile());
                store.reset();
                bLoaded = true;
            }
        }
        if (!bAnswered) {
            // The store is rewritten once per term, as the window does, before anything of the
            // term is shown, unless another process has replaced it meanwhile: then the newer
            // store is left as it is (its own readers prune it), and the answer stays this run's.
            found.clear();
            const int nRemoved = FindFolders(strTermText, [&](std::string_view path) {
                                     found.emplace_back(path);
                                     return wantMore();
                                 }).nRemoved;
            if (nRemoved > 0) SavePrunedIndex(saveFailure);
        }

        if (found.empty()) {
            bAllFound = false;
            WriteError(FormatText(TranslateText("tarnvale-find", "%1 not found."), strTermText).Str());
            continue;
        }
        for (const std::string& strPath : found) WritePath(strPath, options.bNul);
        if (options.bOpen && !OpenInDesktopAndWatch(found.front(), kOpenerWait)) {
            bOpenFailed = true;
            WriteError("tarnvale-find: " +
                       FormatText(TranslateText("tarnvale-find", "the file browser could not be started for %1."),
                                  found.front())
                           .Str());
        }
    }
    if (saveFailure) {
        // Once, after every answer: they stand; only the store still holds the vanished entries.
        bool bReplaced = false;  // the rewrite happened; only making it durable failed
        try {
            std::rethrow_exception(saveFailure);
        } catch (const CFileError& e) {
            bReplaced = e.m_bReplaced;
            WriteFailure(false);
        } catch (...) {
            WriteFailure(false);
        }
        if (!bReplaced)
            WriteError("tarnvale-find: " +
                       TranslateText("tarnvale-find",
                                     "the answers above stand; only the rewrite of the store without "
                                     "the vanished folders failed")
                           .Str());
        return 2;
    }
    if (bOpenFailed) return kOpenFailedStatus;
    return bAllFound ? 0 : 1;
}
