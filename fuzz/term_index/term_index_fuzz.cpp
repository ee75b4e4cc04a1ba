// Fuzz target for the term index reader (CTermIndex::Open and GetCandidates) over hostile index
// files. The input:
//   byte 0        bits 0-3: the term's length (up to 15 bytes); bit 4: every checksum of the index
//                 made anew after it is spoilt (term_index::Rebind), so that only its structure is
//                 hostile; bit 5: the index is the input's own bytes (else the writer's index of
//                 the store, spoilt by the edits)
//   the term
//   u16 (little-endian) the store's length, then the store
//   the rest      the index's bytes (bit 5), or edits of the writer's index, four bytes each: a
//                 place (u24, little-endian: bits 0-21 taken modulo the index's size, counted
//                 back from its end when bit 22 is set, where the posting lists lie) and a byte
//                 to xor in there, bit 23 cutting the index off there instead
// The store must load whole (else there is nothing to compare with). Whatever the index holds,
// the reader must not fail, hang or read beyond it; blocks it names lie within the store, and
// the candidates it gives for a key ascend below its block count. An index whose checksums were
// not made anew (an index as written, or damaged) must answer as the plain scan does: every
// block that holds a matching entry is among the candidates. One whose checksums were made anew
// is written on purpose by someone who could as well write the store: there it is the reader's
// safety that is checked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "../../tests/common/mem_file.h"
#include "../common/scratch_store.h"
#include "index/archive.h"
#include "index/folder_list.h"
#include "index/term_index.h"
#include "kit/exceptions.h"
#include "kit/file.h"
#include "kit/lower.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) __builtin_trap();
}

void WriteWhole(const std::string& strPath, const std::string& strBytes)
{
    FILE* f = std::fopen(strPath.c_str(), "wb");
    Check(f != nullptr);
    const bool bWritten = std::fwrite(strBytes.data(), 1, strBytes.size(), f) == strBytes.size();
    Check(std::fclose(f) == 0 && bWritten);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 3) return 0;
    const std::uint8_t nFlags = pData[0];
    const bool bResealAll = (nFlags & 0x10) != 0;
    const bool bRawIndex = (nFlags & 0x20) != 0;
    std::size_t nAt = 1;
    const std::size_t nTerm = std::min<std::size_t>(nFlags & 0x0F, nSize - nAt);
    const std::string strTerm(reinterpret_cast<const char*>(pData + nAt), nTerm);
    nAt += nTerm;
    if (nSize - nAt < 2) return 0;
    const std::size_t nStore = std::min<std::size_t>(pData[nAt] | std::size_t{pData[nAt + 1]} << 8, nSize - nAt - 2);
    nAt += 2;
    const std::string strStore(reinterpret_cast<const char*>(pData + nAt), nStore);
    nAt += nStore;
    const std::string strRest(reinterpret_cast<const char*>(pData + nAt), nSize - nAt);

    // The store, loaded whole, and the blocks that hold a match: the plain scan's answer.
    CFolderList list;
    {
        CMemFile file(strStore.data(), strStore.size());
        file.SetFilePath("/fuzz/tarnvale/folders.dat");
        try {
            CStoreReader ar(file);
            Serialize(list, ar);
        } catch (const CError&) {
            return 0;
        }
    }
    std::vector<std::string> lowered;
    for (const std::string_view entry : list) lowered.push_back(ToLower(entry));
    auto matchingBlocks = [&lowered](const std::string& key) {
        std::vector<std::uint32_t> blocks;
        for (std::size_t i = 0; i < lowered.size(); ++i)
            if (lowered[i].find(key) != std::string::npos)
                blocks.push_back(static_cast<std::uint32_t>(i / term_index::kBlockEntries));
        blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
        return blocks;
    };
    const std::string strKey = ToLower(strTerm);

    const std::string strPath = fuzz_support::ScratchStore();
    WriteWhole(strPath, strStore);
    const std::optional<CFileIdentity> identity = GetFileIdentity(strPath.c_str());
    Check(identity.has_value());
    std::string strIndex;
    if (bRawIndex) {
        strIndex = strRest;
    } else {
        strIndex = term_index::Build(list, *identity);
        if (strIndex.empty()) return 0;  // a store not in the writer's form gets no index
        for (std::size_t e = 0; e + 4 <= strRest.size() && !strIndex.empty(); e += 4) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(strRest.data() + e);
            const std::uint32_t nValue = p[0] | std::uint32_t{p[1]} << 8 | (std::uint32_t{p[2]} & 0x3F) << 16;
            std::size_t nPlace = nValue % strIndex.size();
            if (p[2] & 0x40) nPlace = strIndex.size() - 1 - nPlace;
            if (p[2] & 0x80)
                strIndex.resize(nPlace);
            else
                strIndex[nPlace] ^= static_cast<char>(p[3]);
        }
    }
    strIndex = term_index::Rebind(strIndex, *identity, bResealAll);
    WriteWhole(term_index::PathFor(strPath), strIndex);

    CTermIndex index;
    if (!index.Open(strPath, *identity)) return 0;
    const std::uint32_t nBlocks = index.GetBlockCount();
    Check(nBlocks > 0 && index.GetEntryCount() > 0);
    for (std::uint32_t b = 0; b < nBlocks; ++b) {
        const CTermIndex::CBlock block = index.GetBlock(b);
        Check(block.nOffset <= identity->nSize && block.nBytes <= identity->nSize - block.nOffset);
        Check(block.nEntries >= 1 && block.nEntries <= term_index::kBlockEntries);
    }
    if (!bResealAll) Check(index.GetEntryCount() == static_cast<std::uint32_t>(list.GetCount()));

    // The term's key, and a key made of each three bytes of the term in turn: more lists read.
    std::vector<std::string> keys = {strKey};
    for (std::size_t i = 0; i + 3 <= strKey.size(); ++i) keys.push_back(strKey.substr(i, 3));
    for (const std::string& key : keys) {
        const std::optional<std::vector<std::uint32_t>> candidates = index.GetCandidates(key);
        if (key.size() < 3) {
            Check(!candidates.has_value());
            continue;
        }
        if (!candidates) continue;  // the index cannot tell: the plain scan answers
        Check(std::adjacent_find(candidates->begin(), candidates->end(), std::greater_equal<>()) == candidates->end());
        Check(candidates->empty() || candidates->back() < nBlocks);
        // A key holding a NUL matches nothing the search looks at (search/search.h).
        if (bResealAll || key.find('\0') != std::string::npos) continue;
        for (const std::uint32_t nBlock : matchingBlocks(key))
            Check(std::binary_search(candidates->begin(), candidates->end(), nBlock));
    }
    return 0;
}
