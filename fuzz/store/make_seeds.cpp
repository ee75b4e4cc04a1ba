// Writes the seed corpus of the store fuzz target: small stores made by the store's own writer,
// plus a few forms the reader accepts that the writer never makes.
//   make_store_seeds <folder>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../../tests/common/mem_file.h"
#include "index/archive.h"
#include "index/folder_list.h"
#include "kit/file.h"

namespace {

void WriteFile(const std::string& strPath, const std::vector<std::uint8_t>& bytes)
{
    if (FILE* f = std::fopen(strPath.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void Store(const std::string& strFolder, const char* pszName, const std::vector<std::string>& items)
{
    CFolderList list;
    for (const auto& s : items) list.Append(s);
    CMemFile file;
    CStoreWriter ar(file, 4096);
    Serialize(list, ar);
    ar.Close();
    WriteFile(strFolder + "/" + pszName, file.GetData());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    Store(dir, "empty", {});
    Store(dir, "worked-example", {"C:\\", "c:\\windows"});
    Store(dir, "home",
          {"/", "/home", "/home/ann", "/home/ann/Bücher", "/home/ann/Musik/Café del Mar", "/home/ann/写真/2023",
           "/mnt/nas/backup", "/srv/\xff\xfe-not-utf8", "", "/home"});
    Store(dir, "length-forms", {std::string(254, 'a'), std::string(255, 'b'), std::string(300, 'c'), "x"});
    Store(dir, "long-32-bit-length", {std::string(65534, 'L')});
    std::vector<std::string> straddle = {std::string(4090, 'f'), std::string(400, 'g'), "/tail"};
    Store(dir, "straddle", straddle);
    std::vector<std::string> many;
    for (int i = 0; i < 300; ++i) many.push_back("/home/ann/projects/p" + std::to_string(i) + "/src");
    Store(dir, "many-entries", many);

    // Forms of other writers: wide entries, longer forms than needed, a 32-bit count, a cut file.
    WriteFile(dir + "/wide", {0x03, 0x00, 0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42, 0x00, 0xFF, 0xFE,
                              0xFF, 0x00, 0xFF, 0xFE, 0xFF, 0x03, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE});
    WriteFile(dir + "/long-forms", {0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0xFF, 0x03, 0x00, 'a', 'b',
                                    'c',  0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 'z',  0x07});
    WriteFile(dir + "/cut", {0x03, 0x00, 0x02, '/', 'a', 0x05, '/', 'b'});
    return 0;
}
