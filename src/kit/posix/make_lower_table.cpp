// Run at build time: writes LowerChar's table (kit/posix/lower_char.cpp) from the Unicode
// library the build has, so that the program lowers text exactly as that library's u_tolower
// does without loading the library when it starts.
//
// Output (a C++ fragment, the same bytes for the same library):
// - kLowerTablesVersion: u_getUnicodeVersion, packed one byte per part, the major first.
// - kLowerBlocks[k][i]: u_tolower(c) - c for every c of block k (256 characters each); block 0
//   holds no change.
// - kLowerBlockOf[c >> 8]: the block of the characters c >> 8 << 8 to that + 255.
#include <unicode/uchar.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    constexpr std::int32_t kBlock = 256;
    constexpr std::int32_t kChars = 0x110000;
    std::vector<std::vector<std::int32_t>> blocks{std::vector<std::int32_t>(kBlock, 0)};
    std::map<std::vector<std::int32_t>, std::size_t> known{{blocks[0], 0}};
    std::vector<std::size_t> blockOf;
    for (std::int32_t first = 0; first < kChars; first += kBlock) {
        std::vector<std::int32_t> deltas(kBlock);
        for (std::int32_t i = 0; i < kBlock; ++i) deltas[i] = u_tolower(first + i) - (first + i);
        auto [it, bNew] = known.emplace(deltas, blocks.size());
        if (bNew) blocks.push_back(deltas);
        blockOf.push_back(it->second);
    }
    if (blocks.size() > 256) {
        std::fprintf(stderr, "%s: %zu blocks do not fit the table's one-byte index\n", argv[0], blocks.size());
        return 1;
    }
    UVersionInfo version;
    u_getUnicodeVersion(version);

    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Made by make_lower_table from the Unicode library's u_tolower; not to be edited.\n");
    std::fprintf(out, "constexpr std::uint32_t kLowerTablesVersion = 0x%02x%02x%02x%02xU;\n", version[0], version[1],
                 version[2], version[3]);
    std::fprintf(out, "constexpr std::int32_t kLowerBlocks[%zu][%d] = {\n", blocks.size(), kBlock);
    for (const std::vector<std::int32_t>& block : blocks) {
        std::fprintf(out, "{");
        for (std::int32_t i = 0; i < kBlock; ++i)
            std::fprintf(out, "%s%s%d", i == 0 ? "" : ",", i % 16 == 0 ? "\n" : "", block[i]);
        std::fprintf(out, "},\n");
    }
    std::fprintf(out, "};\nconstexpr std::uint8_t kLowerBlockOf[%zu] = {", blockOf.size());
    for (std::size_t i = 0; i < blockOf.size(); ++i)
        std::fprintf(out, "%s%s%zu", i == 0 ? "" : ",", i % 32 == 0 ? "\n" : "", blockOf[i]);
    std::fprintf(out, "};\n");
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
