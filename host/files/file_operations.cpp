#include "host/files/file_operations.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "host/files/owned_descriptor.h"

namespace HostFile {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

namespace {

constexpr int kMostLinks = 40;

void SetOperationError(int* error, int value) {
    if (error) *error = value;
}

bool Fail(int* error) {
    SetOperationError(error, errno);
    return false;
}

// Told of each folder synced, for tests; answering false fails the sync.
std::function<bool(const std::string&)> sFolderSyncRecorder;

// The process's file creation mask, read without changing it (umask() would change it for a
// moment for every thread); 022 when unreadable.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "Umask:") == 0) {
            char* end = nullptr;
            const unsigned long mask = std::strtoul(line.c_str() + 6, &end, 8);
            if (end != line.c_str() + 6 && mask <= 0777) return static_cast<mode_t>(mask);
        }
    }
    return 022;
}

// A hidden new file beside target, made exclusively.
int CreateBeside(const std::string& target, std::string* path, int* error) {
    std::string templ = FolderOf(target) + "/.vln-replace.XXXXXX";
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        SetOperationError(error, errno);
        return -1;
    }
    *path = buffer.data();
    return fd;
}

bool Replace(const std::string& target, const std::function<bool(int fd)>& write, bool keepMode,
             int* error);

} // namespace

bool WriteAll(int fd, const void* data, size_t count) {
    const auto* p = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t n = ::write(fd, p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

bool SyncFolder(const std::string& folder, int* error) {
    if (sFolderSyncRecorder && !sFolderSyncRecorder(folder)) {
        SetOperationError(error, EIO);
        return false;
    }
    HostProcess::TOwnedDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid() || (::fsync(fd.Get()) != 0 && errno != EINVAL)) return Fail(error);
    return true;
}

} // namespace

bool SyncFolderOf(const std::string& path, int* error) {
    SetOperationError(error, 0);
    return SyncFolder(FolderOf(path), error);
}

void SetFolderSyncRecorderForTesting(std::function<bool(const std::string& folder)> recorder) {
    sFolderSyncRecorder = std::move(recorder);
}

bool CreateFolder(const std::string& path, int* error) {
    SetOperationError(error, 0);
    return ::mkdir(path.c_str(), 0777) == 0 || Fail(error);
}

bool RemoveFolder(const std::string& path, int* error) {
    SetOperationError(error, 0);
    if (::rmdir(path.c_str()) == 0) return true;
    if (errno == EEXIST) errno = ENOTEMPTY;
    return Fail(error);
}

bool RenameNoReplace(const std::string& from, const std::string& to, int* error) {
    SetOperationError(error, 0);
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ||
           Fail(error);
}

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists, int* error) {
    SetOperationError(error, 0);
    HostProcess::TOwnedDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!source.Valid() || ::fstat(source.Get(), &st) != 0) return Fail(error);
    if (S_ISDIR(st.st_mode)) {
        SetOperationError(error, EISDIR);
        return false;
    }
    auto copy = [&](int fd) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(source.Get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) break;
            if (!WriteAll(fd, buffer, static_cast<size_t>(n))) return false;
        }
        const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        return ::fchmod(fd, st.st_mode & 07777) == 0 && ::futimens(fd, times) == 0;
    };
    if (!failIfExists) {
        // The copy has the source's mode, not that of the file it replaces.
        return Replace(to, copy, false, error);
    }
    HostProcess::TOwnedDescriptor target(CreateExclusive(to, error));
    if (!target.Valid()) return false;
    if (!copy(target.Get()) || ::fsync(target.Get()) != 0) {
        const int saved = errno;
        ::unlink(to.c_str());
        SetOperationError(error, saved);
        return false;
    }
    return true;
}

unsigned NewFileMode() {
    return 0666u & ~static_cast<unsigned>(CurrentUmask());
}

int CreateExclusive(const std::string& path, int* error) {
    SetOperationError(error, 0);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) SetOperationError(error, errno);
    return fd;
}

int CreateUnderFreeName(const std::string& folder, const std::string& name, size_t longestPath,
                        std::string* path, int* error) {
    SetOperationError(error, 0);
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    for (uint32_t counter = 0;; ++counter) {
        std::string candidate = prefix + name;
        if (counter > 0) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "-%x", counter);
            std::string shortened = stem;
            const size_t whole =
                prefix.size() + name.size() + std::char_traits<char>::length(suffix);
            if (whole > longestPath) {
                const size_t excess = whole - longestPath;
                if (excess >= shortened.size()) {
                    SetOperationError(error, ENAMETOOLONG);
                    return -1;
                }
                shortened.resize(shortened.size() - excess);
            }
            candidate = prefix + shortened + suffix + extension;
        }
        const int fd = CreateExclusive(candidate, error);
        if (fd >= 0) {
            if (path) *path = candidate;
            return fd;
        }
        if (*error != EEXIST || counter == UINT32_MAX) return -1;
    }
}

bool FollowLinks(const std::string& path, std::string* target, int* error) {
    SetOperationError(error, 0);
    std::string current = path;
    for (int i = 0; i < kMostLinks; ++i) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                *target = current;
                return true;
            }
            return Fail(error);
        }
        if (!S_ISLNK(st.st_mode)) {
            *target = current;
            return true;
        }
        std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (n < 0) return Fail(error);
        if (static_cast<size_t>(n) >= buffer.size()) {
            --i; // the link grew meanwhile: read it again
            continue;
        }
        const std::string link(buffer.data(), static_cast<size_t>(n));
        current = !link.empty() && link[0] == '/' ? link : FolderOf(current) + "/" + link;
    }
    SetOperationError(error, ELOOP);
    return false;
}

namespace {

// Replaces target with what write puts into a new file; with keepMode the new file gets the old
// one's mode, else write sets it.
bool Replace(const std::string& target, const std::function<bool(int fd)>& write, bool keepMode,
             int* error) {
    SetOperationError(error, 0);
    std::string real;
    if (!FollowLinks(target, &real, error)) return false;
    std::string temporary;
    HostProcess::TOwnedDescriptor fd(CreateBeside(real, &temporary, error));
    if (!fd.Valid()) return false;
    int failure = 0;
    try {
        struct stat old;
        mode_t mode;
        if (::stat(real.c_str(), &old) == 0) {
            mode = old.st_mode & 07777;
        } else {
            mode = 0666 & ~CurrentUmask();
        }
        errno = 0;
        if (!write(fd.Get()))
            failure = errno ? errno : EIO;
        else if (::fsync(fd.Get()) != 0)
            failure = errno;
        else if (keepMode && ::fchmod(fd.Get(), mode) != 0 && errno != EPERM)
            failure = errno;
        else if (::rename(temporary.c_str(), real.c_str()) != 0)
            failure = errno;
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    if (failure) {
        ::unlink(temporary.c_str());
        SetOperationError(error, failure);
        return false;
    }
    return SyncFolder(FolderOf(real), error);
}

} // namespace

bool ReplaceFile(const std::string& target, const std::function<bool(int fd)>& write, int* error) {
    return Replace(target, write, true, error);
}

namespace {

// Gives the new file the old one's owner (where the process may), mode and extended
// attributes; false with errno when the mode cannot be set. Attributes the file system or the
// process's rights refuse are left out.
bool TakeOverAttributes(const std::string& old, int fd) {
    struct stat st;
    if (::stat(old.c_str(), &st) != 0) return true; // nothing to take over
    if (::fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM && errno != EINVAL) return false;
    // After the owner: a change of owner clears the set-id bits.
    if (::fchmod(fd, st.st_mode & 07777) != 0 && errno != EPERM) return false;
    const ssize_t size = ::listxattr(old.c_str(), nullptr, 0);
    if (size <= 0) return true;
    std::vector<char> names(static_cast<size_t>(size));
    const ssize_t got = ::listxattr(old.c_str(), names.data(), names.size());
    for (ssize_t at = 0; got > 0 && at < got;) {
        const char* name = names.data() + at;
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
        const ssize_t length = ::getxattr(old.c_str(), name, nullptr, 0);
        if (length < 0) continue;
        std::vector<char> value(static_cast<size_t>(length));
        const ssize_t read = ::getxattr(old.c_str(), name, value.data(), value.size());
        if (read >= 0) ::fsetxattr(fd, name, value.data(), static_cast<size_t>(read), 0);
    }
    return true;
}

} // namespace

bool MoveReplacing(const std::string& from, const std::string& to, int* error) {
    SetOperationError(error, 0);
    // A symbolic link stays: the file it leads to is replaced.
    std::string real;
    if (!FollowLinks(to, &real, error)) return false;
    {
        HostProcess::TOwnedDescriptor fd(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.Valid() || !TakeOverAttributes(real, fd.Get()) ||
            (::fsync(fd.Get()) != 0 && errno != EINVAL))
            return Fail(error);
    }
    if (::rename(from.c_str(), real.c_str()) != 0) return Fail(error);
    return SyncFolder(FolderOf(real), error);
}

bool CreateSymbolicLink(const std::string& target, const std::string& link, int* error) {
    SetOperationError(error, 0);
    return ::symlink(target.c_str(), link.c_str()) == 0 || Fail(error);
}

bool CopySymbolicLink(const std::string& from, const std::string& to, int* error) {
    SetOperationError(error, 0);
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return Fail(error);
    if (!S_ISLNK(st.st_mode)) {
        SetOperationError(error, EINVAL);
        return false;
    }
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(from.c_str(), buffer.data(), buffer.size());
    if (n < 0) return Fail(error);
    if (static_cast<size_t>(n) >= buffer.size()) {
        SetOperationError(error, ENAMETOOLONG); // it grew meanwhile
        return false;
    }
    return CreateSymbolicLink(std::string(buffer.data(), static_cast<size_t>(n)), to, error);
}

bool IsSymbolicLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace HostFile
