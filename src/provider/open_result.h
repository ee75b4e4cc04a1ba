// Opening a result the user picked in the desktop's search, as the window's Find opens a match.
#pragma once

#include <string>

enum class COpenOutcome {
    opened,    // handed to the desktop's file browser (search/search.h OpenFolder)
    vanished,  // nothing is there any more: the folder's entry was pruned, nothing was opened
};

// Opens the folder at strPath (exact bytes), unless the system says nothing is there: then the
// store loses the entries of vanished folders whose path contains it, as Find prunes what it
// meets (the store is rewritten once, under the writers' lock, unless another process replaced
// it meanwhile: then the newer store is pruned). A folder that cannot be tested (no permission on
// the way, a hung mount) is handed to the file browser, which says what is wrong. Never raises:
// a store that cannot be read or written is left as it is.
COpenOutcome OpenResult(const std::string& strPath);
