// File-system services of the kit: the existence tests, full paths and the store's place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kit/exceptions.h"
#include "kit/types.h"

// What is at a path, following symbolic links.
enum class CPathKind {
    none,    // nothing, or it cannot be reached (no permission on the way, ...); also the empty path
    folder,  // a folder
    other,   // anything else that exists: file, device, socket, ...
};

// One stat(2) (on Windows one GetFileAttributesW), no more: callers may ask it of many paths.
CPathKind GetPathKind(const std::string& strPath);

// What the search may conclude about a folder of the index.
enum class CPresence {
    exists,   // something is at the path (following symbolic links)
    absent,   // the system says nothing is there: ENOENT or ENOTDIR on the way
    unknown,  // it cannot tell (no permission on the way, an I/O error, a hung mount's error, ...)
};

// The search's existence test of an index entry of nLength bytes, reaching the path the way the
// walk reaches folders (kit/dirlist.h: in pieces beyond PATH_MAX), so that whatever the walk
// indexed can be tested. An entry that holds a NUL byte names no folder: absent. One stat for a
// path shorter than PATH_MAX.
// pszPath is followed by a NUL byte after its nLength bytes (an index entry is).
CPresence GetFolderPresence(const char* pszPath, std::size_t nLength);
inline CPresence GetFolderPresence(const std::string& strPath)
{
    return GetFolderPresence(strPath.c_str(), strPath.size());
}

// GetFolderPresence of each path, into presence (resized to match), tested at once: on helper
// threads, and where paths that follow each other lie below one folder, from that folder
// opened once. Each result is the one GetFolderPresence would give at that moment.
void GetFolderPresences(const std::vector<std::string>& paths, std::vector<CPresence>& presence);

// The absolute form of a path, spelt without "." and ".." components or repeated slashes (".."
// is taken lexically). A relative path is taken from the current folder.
std::string GetFullPathName(std::string_view path);

// Raised by GetStorePath when the user has no home folder to hold the store: its text says so.
class CNoStorePlaceException : public CError {
public:
    CNoStorePlaceException();
};

// The per-user index store: $XDG_STATE_HOME/tarnvale/folders.dat when XDG_STATE_HOME is an
// absolute path, else ~/.local/state/tarnvale/folders.dat, the home folder from HOME when it is
// an absolute path, else from the user's entry in the user database. Raises
// CNoStorePlaceException when neither gives one (never the current folder). Creates nothing:
// reading the store leaves no trace (a save creates the store's folder, CreateFolderFor). On
// Windows: %LOCALAPPDATA%\Tarnvale\folders.dat. Saves write here.
std::string GetStorePath();

// The store to read: GetStorePath, except that while nothing is there yet and the machine-wide
// store exists (Windows: C:\folders.dat), that one is read instead; the first save then writes
// GetStorePath, which is read from then on. Nothing is copied or created. On Linux always
// GetStorePath.
std::string GetStoreReadPath();

// Where the store lives, in words for the command-line tool's help (in English, marked in the
// catalogues' context "tarnvale-find" on Linux).
const char* DescribeStorePlace();

// Creates the folder that holds the file, and the folders above it that are missing, each with
// mode 0700 whatever the umask (the store's folder: the index names folders other users may not
// be allowed to see). Existing folders are left as they are. A folder that cannot be created is
// not reported here: opening the file then fails with the cause.
void CreateFolderFor(std::string_view file);
