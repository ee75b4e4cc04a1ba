// File-system services of the kit: the existence test, full paths and the store's place.
#pragma once

#include "kit/cstring.h"
#include "kit/exceptions.h"
#include "kit/types.h"

// GetFileAttributes' result when nothing exists at the path (or it cannot be reached).
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// The attributes of what is at the path, following symbolic links: 0x10 for a folder, 0x80 for
// anything else that exists (file, device, socket, ...); INVALID_FILE_ATTRIBUTES when nothing
// does. One stat(2), no more: the search calls it for every entry it is about to open.
DWORD GetFileAttributes(LPCTSTR pszPath);

// The absolute form of a path, spelt without "." and ".." components or repeated slashes (".."
// is taken lexically). A relative path is taken from the current folder.
CString GetFullPathName(LPCTSTR pszPath);

// Raised by GetStorePath when the user has no home folder to hold the store: its text says so.
class CNoStorePlaceException : public CException {
public:
    BOOL GetErrorMessage(CString& strError) const override;
};

// The per-user index store: $XDG_STATE_HOME/tarnvale/folders.dat when XDG_STATE_HOME is an
// absolute path, else ~/.local/state/tarnvale/folders.dat, the home folder from HOME when it is
// an absolute path, else from the user's entry in the user database. Raises
// CNoStorePlaceException when neither gives one (never the current folder). Creates the store's folder, and the folders above it
// that are missing, with mode 0700, since the index names folders other users may not be allowed
// to see; a folder that cannot be created is not reported here (opening the store then fails).
CString GetStorePath();
