// The cause of an errno value.
#include <cerrno>

#include "kit/exceptions.h"

CFileError::Cause CFileError::OsErrorToCause(long lOsError)
{
    switch (lOsError) {
    case 0: return none;
    case ENOENT:
    case EBADF:
    case ENXIO:
    case ENODEV: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:  // a folder where a file is wanted, as the system of the design says of it
        return accessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    case EIO: return hardIO;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: return sharingViolation;
    case ENOLCK:
    case EDEADLK: return lockViolation;
    case ESPIPE: return badSeek;
    default: return generic;
    }
}
