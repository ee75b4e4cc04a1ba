// A generated folder index for the search, command-line and window benchmarks: folder names as
// people and programs make them (syllables in lower case, Capitalised, some in capitals, with
// digits and punctuation, common folder names, a few non-ASCII), and a machine-sized index of
// them in breadth-first order, as a scan stores it. No name holds a 'q' or a "ж", so terms with
// one match nothing.
#pragma once

#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "index/folder_index.h"
#include "index/folder_list.h"

namespace bench_index {

// How the names are mixed: each is drawn by r in [0, nOutOf), and r below each bound in turn
// makes it non-ASCII, a common folder name, Capitalised syllables, syllables in capitals;
// lower-case syllables otherwise.
struct CNameMix {
    int nOutOf;
    int nForeignBelow;
    int nExtrasBelow;
    int nCapitalBelow;
    int nUpperBelow;
    int nMaxSyllables;
    bool bDotNames;  // ".git" is among the common names
};

// One name in twenty non-ASCII; one in forty.
inline constexpr CNameMix kWindowMix{100, 5, 15, 45, 50, 6, true};
inline constexpr CNameMix kShellMix{200, 5, 30, 90, 100, 7, false};

inline std::vector<std::string> MakeNames(std::mt19937& rng, const CNameMix& mix)
{
    static const char* const syllables[] = {"ba", "ce", "di", "fo", "gu", "ha", "je", "ki", "lo", "mu",
                                            "na", "pe", "ri", "so", "tu", "va", "we", "xi", "yo", "ze",
                                            "st", "ng", "th", "ar", "en", "in", "on", "er", "al", "or"};
    static const char* const withDots[] = {"src",          "lib",         "include", "share",   "doc",
                                           "cache",        "config",      "build",   "test",    ".git",
                                           "node_modules", "__pycache__", "v1.2.3",  "2024-05", "Backup (old)"};
    static const char* const withoutDots[] = {"src",         "lib",    "include", "share",       "doc",
                                              "cache",       "config", "build",   "test",        "node_modules",
                                              "__pycache__", "v1.2.3", "2024-05", "Backup (old)"};
    static const char* const foreign[] = {"Übersicht",  "Größe",   "Café",         "Résumé", "Ærø",
                                          "Niño",       "Çalışma", "Документы",    "Фото",   "Εικόνες",
                                          "Σημειώσεις", "写真",    "ドキュメント", "Straße", "Zürich"};
    std::vector<std::string> names;
    std::uniform_int_distribution<int> syl(0, std::size(syllables) - 1), count(2, mix.nMaxSyllables),
        pct(0, mix.nOutOf - 1);
    for (int i = 0; i < 5000; ++i) {
        std::string name;
        const int r = pct(rng);
        if (r < mix.nForeignBelow) {
            name = foreign[static_cast<std::size_t>(i) % std::size(foreign)];
            name += '-' + std::to_string(i % 97);
        } else if (r < mix.nExtrasBelow) {
            name = mix.bDotNames ? withDots[static_cast<std::size_t>(i) % std::size(withDots)]
                                 : withoutDots[static_cast<std::size_t>(i) % std::size(withoutDots)];
        } else {
            for (int n = count(rng); n > 0; --n) name += syllables[syl(rng)];
            if (r < mix.nCapitalBelow)
                name[0] = static_cast<char>(name[0] - 'a' + 'A');
            else if (r < mix.nUpperBelow)
                for (char& c : name) c = static_cast<char>(c - 'a' + 'A');
            if (r % 7 == 0) name += '_' + std::to_string(r);
        }
        names.push_back(name);
    }
    return names;
}

// Fills the empty list with nEntries paths breadth-first under four roots, each folder having 1
// to nMaxFan subfolders with names drawn from names; the entry at nNearEnd is strNearEnd.
inline void FillBreadthFirst(CFolderList& list, const std::vector<std::string>& names, std::mt19937& rng,
                             std::size_t nEntries, std::size_t nNearEnd, const std::string& strNearEnd,
                             std::size_t nMaxFan)
{
    std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1), fan(1, nMaxFan);
    for (const char* r : {"/", "/home", "/mnt/data", "/srv/share"}) list.Append(r);
    std::size_t nParent = 0;
    while (list.GetCount() < nEntries) {
        const std::string parent(list.At(nParent++));
        for (std::size_t n = fan(rng); n > 0 && list.GetCount() < nEntries; --n) {
            std::string child = parent == "/" ? "" : parent;
            child += "/" + names[pick(rng)];
            if (list.GetCount() == nNearEnd) child = strNearEnd;
            list.Append(child);
        }
    }
}

// Generates the window's kind of index (kWindowMix, 1 to 5 subfolders) in a child process, which
// stores it (SaveFolderIndex, under the current XDG_STATE_HOME) and ends: a process that then
// loads the store has a heap that held nothing else, so the entries lie in memory as the
// window's load at start-up leaves them. Ends the program when the child fails.
inline void StoreWindowIndexInChild(std::size_t nEntries, std::size_t nNearEnd, const std::string& strNearEnd)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::mt19937 rng(2024);
        const auto names = MakeNames(rng, kWindowMix);
        FillBreadthFirst(g_folderIndex, names, rng, nEntries, nNearEnd, strNearEnd, 5);
        SaveFolderIndex();
        ::_exit(0);
    }
    int nStatus = 0;
    if (pid < 0 || ::waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0) std::abort();
}

}  // namespace bench_index
