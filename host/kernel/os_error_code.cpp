#include "host/kernel/os_error_code.h"

#include <cerrno>

namespace HostError {

static_assert(kSharingErrno == ETXTBSY);

uint32_t WindowsErrorFromErrno(int error, bool existsAsFolderOrMove) {
    switch (error) {
    case 0:
        return 0;
    case ENOENT:
        return kFileNotFound;
    case ENOTDIR:
        return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return kAccessDenied;
    case ETXTBSY:
    case EWOULDBLOCK:
        return kSharingViolation;
    case EEXIST:
        return existsAsFolderOrMove ? kAlreadyExists : kFileExists;
    case ENOSPC:
    case EDQUOT:
        return kDiskFull;
    case EFBIG: // a file's size limit: the process's (ulimit -f) or the file system's
        return kFileTooLarge;
    case ENOTEMPTY:
        return kFolderNotEmpty;
    case ENAMETOOLONG:
        return kNameTooLong;
    case EXDEV:
        return kNotSameDevice;
    case EINVAL:
        return kInvalidParameter;
    case EILSEQ:
        return kInvalidName;
    case ENODEV:
        return kInvalidDrive;
    case ENXIO:
    case ENOMEDIUM:
        return kNotReady;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
    case ECONNREFUSED:
    case ESTALE:
        return kBadNetworkPath;
    case EMFILE:
    case ENFILE:
        return kTooManyOpenFiles;
    case EBADF:
        return kInvalidHandle;
    case ENOMEM:
        return kNotEnoughMemory;
    case EBUSY:
        return kBusy;
    case EIO:
        return kIoDevice;
    case ECANCELED:
        return kCancelled;
    default:
        return kGeneralFailure;
    }
}

int ErrnoOfWindowsError(uint32_t code) {
    // The codes that several numbers give, each with the common one; the others' first.
    switch (code) {
    case kAccessDenied:
        return EACCES;
    case kSharingViolation:
        return kSharingErrno;
    case kTooManyOpenFiles:
        return EMFILE;
    case kAlreadyExists: // given only with the folder flag, which the search below leaves out
        return EEXIST;
    default:
        break;
    }
    if (code == 0) return 0;
    for (int error = 1; error < kErrnoLimit; ++error)
        if (WindowsErrorFromErrno(error) == code) return error;
    return 0;
}

} // namespace HostError
