#include "host/files/file_sharing.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "host/kernel/os_error_code.h"

namespace HostFile {

namespace {

// The marker bytes: one per kind of access held and per kind of access forbidden to others.
constexpr off_t kMarkerBase = static_cast<off_t>(1) << 62;
constexpr off_t kReading = kMarkerBase;
constexpr off_t kWriting = kMarkerBase + 1;
constexpr off_t kNoOtherReading = kMarkerBase + 2;
constexpr off_t kNoOtherWriting = kMarkerBase + 3;

void SetSharingError(int* error, int value) {
    if (error) *error = value;
}

// Marks a byte as held by this open (a shared lock, which needs only read access).
bool Mark(int fd, off_t byte) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether another open holds the marker byte.
bool MarkedByOther(int fd, off_t byte) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return true;
    return lock.l_type != F_UNLCK;
}

} // namespace

bool ShareModeForPermission(int permission, TShareMode* mode) {
    TShareMode m;
    switch (permission) {
    case 0:
    case 51:
        m = {true, true, false, false};
        break;
    case 1:
        m = {true, false, true, true};
        break;
    case 3:
        m = {true, true, true, true};
        break;
    case 33:
        m = {true, false, true, false};
        break;
    case 35:
        m = {true, true, true, false};
        break;
    default:
        *mode = {};
        return false;
    }
    *mode = m;
    return true;
}

int OpenShared(const std::string& path, const TShareMode& mode, TDisposition disposition,
               int* error) {
    SetSharingError(error, 0);
    if (!mode.read && !mode.write) {
        SetSharingError(error, EACCES);
        return -1;
    }
    int flags = O_CLOEXEC | (mode.write ? O_RDWR : O_RDONLY);
    switch (disposition) {
    case TDisposition::kCreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    case TDisposition::kCreateAlways:
    case TDisposition::kOpenAlways:
        flags |= O_CREAT;
        break;
    case TDisposition::kOpenExisting:
    case TDisposition::kTruncateExisting:
        break;
    }
    if ((flags & O_CREAT) && !mode.write) {
        SetSharingError(error, EACCES); // a file is made only by an open that may write
        return -1;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetSharingError(error, errno);
        return -1;
    }
    struct stat st;
    int failure = 0;
    if (::fstat(fd, &st) != 0)
        failure = errno;
    else if (S_ISDIR(st.st_mode))
        failure = EISDIR;
    else if (mode.write && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        failure = EACCES; // read-only, also for a user the system would let write
    // Marks first, then looks at the others: of two racing opens that exclude each other, at
    // least one sees the other, never both succeed.
    else if ((mode.read && !Mark(fd, kReading)) || (mode.write && !Mark(fd, kWriting)) ||
             (!mode.othersRead && !Mark(fd, kNoOtherReading)) ||
             (!mode.othersWrite && !Mark(fd, kNoOtherWriting)))
        failure = errno ? errno : EIO;
    else if ((mode.read && MarkedByOther(fd, kNoOtherReading)) ||
             (mode.write && MarkedByOther(fd, kNoOtherWriting)) ||
             (!mode.othersRead && MarkedByOther(fd, kReading)) ||
             (!mode.othersWrite && MarkedByOther(fd, kWriting)))
        failure = HostError::kSharingErrno;
    else if ((disposition == TDisposition::kCreateAlways ||
              disposition == TDisposition::kTruncateExisting) &&
             ::ftruncate(fd, 0) != 0)
        failure = errno;
    if (failure) {
        ::close(fd);
        SetSharingError(error, failure);
        return -1;
    }
    return fd;
}

int LockForUpdate(const std::string& path, int waitMs, int* error) {
    SetSharingError(error, 0);
    const std::string lockPath = path + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetSharingError(error, errno);
        return -1;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET; // the whole file
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return fd;
        const int failure = errno;
        if (failure == EINTR) continue;
        if ((failure != EAGAIN && failure != EACCES) ||
            std::chrono::steady_clock::now() >= until) {
            ::close(fd);
            SetSharingError(error, failure == EAGAIN || failure == EACCES
                                       ? HostError::kSharingErrno
                                       : failure);
            return -1;
        }
        // Another process is writing the file: a change takes milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace HostFile
