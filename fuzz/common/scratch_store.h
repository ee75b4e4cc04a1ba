// A store file's path for a fuzz target that writes stores (and their term indexes) as files: in
// a folder of the process's own, made at the first call and removed at exit with both files.
#pragma once

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "index/term_index.h"
#include "kit/cstring.h"

namespace fuzz_support {

inline std::string ScratchStore()
{
    // A plain array: it outlives the exit handlers.
    static char s_szFolder[] = "/tmp/tv-fuzz-XXXXXX";
    static const bool s_bMade = [] {
        if (::mkdtemp(s_szFolder) == nullptr) __builtin_trap();
        std::atexit([] {
            const std::string strStore = std::string(s_szFolder) + "/folders.dat";
            ::unlink(term_index::PathFor(strStore).c_str());
            ::unlink(strStore.c_str());
            ::rmdir(s_szFolder);
        });
        return true;
    }();
    (void)s_bMade;
    return std::string(s_szFolder) + "/folders.dat";
}

}  // namespace fuzz_support
