// The store's bytes for the command-line tests: reading and writing files whole, the entries a
// store holds and the bytes of a store of given entries, as the program reads and writes them.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/folder_names.h"
#include "../common/mem_file.h"
#include "index/archive.h"
#include "index/folder_list.h"
#include "kit/file.h"

namespace cli_test {

using Strings = std::vector<std::string>;

inline std::string ReadFileBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& strPath, const std::string& strBytes)
{
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
}

// The entries a store's bytes hold, read as LoadFolderIndex reads them.
inline Strings Entries(const std::string& strBytes)
{
    CMemFile file(strBytes.data(), strBytes.size());
    CStoreReader ar(file);
    CFolderList list;
    Serialize(list, ar);
    Strings out;
    for (const std::string_view entry : list) out.emplace_back(entry);
    return out;
}

// The store's bytes for a list of entries, as SaveFolderIndex writes them.
inline std::string StoreBytes(const Strings& entries)
{
    CFolderList list;
    for (const std::string& s : entries) list.Append(s);
    CMemFile file;
    CStoreWriter ar(file);
    Serialize(list, ar);
    ar.Close();
    return std::string(file.GetData().begin(), file.GetData().end());
}

using test_folders::FolderNames;

}  // namespace cli_test
