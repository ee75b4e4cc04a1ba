// Fuzz target for the store matcher. The input is a term and a store: its first byte gives the
// term's length (up to 15 bytes), the term follows, the rest is the store. The matcher must
// hand over exactly the loaded entries whose lowered form contains the lowered term, in order,
// and raise exactly when loading raises, with the same text; asked for one match, it must hand
// over just the first of them, and raise only when loading meets its error before that match. A store that loads whole
// and is written as the writer writes it also gets its term index (index/term_index.h), which must keep the block of
// every matching entry among a key's candidates.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <algorithm>
#include "../../tests/common/mem_file.h"
#include "../common/scratch_store.h"
#include "index/archive.h"
#include "index/folder_list.h"
#include "index/term_index.h"
#include "kit/exceptions.h"
#include "kit/file.h"
#include "kit/lower.h"
#include "search/store_match.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kStore = "/fuzz/tarnvale/folders.dat";

void Check(bool bOk)
{
    if (!bOk) __builtin_trap();
}

std::string ErrorText(const CError& e)
{
    return std::string("error: ") + e.what();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0) return 0;
    const std::size_t nTerm = std::min<std::size_t>(pData[0] & 0x0F, nSize - 1);
    const std::string strTerm(reinterpret_cast<const char*>(pData + 1), nTerm);
    const std::string strStore(reinterpret_cast<const char*>(pData + 1 + nTerm), nSize - 1 - nTerm);

    // Loading, then the rule.
    std::string strLoadError;
    std::vector<std::string> expected;
    std::vector<std::uint32_t> matching;  // the entries' places
    CFolderList list;
    {
        CMemFile file(strStore.data(), strStore.size());
        file.SetFilePath(kStore);
        try {
            CStoreReader ar(file);
            Serialize(list, ar);
        } catch (const CError& e) {
            strLoadError = ErrorText(e);
        }
        const std::string strKey = ToLower(strTerm);
        std::uint32_t i = 0;
        if (strKey.find('\0') == std::string::npos)
            for (auto it = list.begin(); it != list.end(); ++it, ++i) {
                const std::string s(*it);
                if (ToLower(s).find(strKey) != std::string::npos) {
                    expected.push_back(s);
                    matching.push_back(i);
                }
            }
    }

    for (const std::size_t nWanted : {std::size_t{1}, SIZE_MAX}) {
        std::vector<std::string> got;
        std::string strError;
        CMemFile file(strStore.data(), strStore.size());
        file.SetFilePath(kStore);
        try {
            MatchStore(file, strTerm, [&](std::string_view s) {
                got.emplace_back(s);
                return got.size() < nWanted;
            });
        } catch (const CError& e) {
            strError = ErrorText(e);
        }
        if (nWanted == 1) {
            // Stopped at the first match, it reads no further: damage counts only before it.
            Check(strError == (expected.empty() ? strLoadError : std::string()));
            Check(got.size() == std::min<std::size_t>(expected.size(), 1) && (got.empty() || got[0] == expected[0]));
        } else {
            Check(strError == strLoadError);
            Check(got == expected);
        }
    }
    if (!strLoadError.empty()) return 0;

    // Through the term index of the same store, as a file.
    const std::string strPath = fuzz_support::ScratchStore();
    if (FILE* f = std::fopen(strPath.c_str(), "wb")) {
        const bool bWritten = std::fwrite(strStore.data(), 1, strStore.size(), f) == strStore.size();
        Check(std::fclose(f) == 0 && bWritten);
    } else {
        __builtin_trap();
    }
    const std::optional<CFileIdentity> identity = GetFileIdentity(strPath.c_str());
    Check(identity.has_value());
    const std::string strIndex = term_index::Build(list, *identity);
    if (strIndex.empty()) return 0;  // not in the writer's forms
    if (FILE* f = std::fopen(term_index::PathFor(strPath).c_str(), "wb")) {
        const bool bWritten = std::fwrite(strIndex.data(), 1, strIndex.size(), f) == strIndex.size();
        Check(std::fclose(f) == 0 && bWritten);
    } else {
        __builtin_trap();
    }
    CTermIndex index;
    Check(index.Open(strPath, *identity));
    const std::string strKey = ToLower(strTerm);
    if (strKey.size() < 3 || strKey.find('\0') != std::string::npos) return 0;
    const std::optional<std::vector<std::uint32_t>> candidates = index.GetCandidates(strKey);
    Check(candidates.has_value());
    for (const std::uint32_t nEntry : matching)
        Check(std::binary_search(candidates->begin(), candidates->end(), nEntry / term_index::kBlockEntries));
    return 0;
}
