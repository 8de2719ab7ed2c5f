/*
 * Turns stat results into file entries, changes write permission and modification time, and tests
 * whether a file lies inside a folder. ListFolder and GetEntry both go through StatAt and EntryOf,
 * so a file gets its attributes, size and time by the same rules either way. Functions that take
 * an error pointer set it to 0 on entry and to errno on failure; the pointer may be null.
 */
#include "host/files/folder_listing.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace HostFile {

namespace {

constexpr int64_t kListingNanosecondsPerSecond = 1000000000;

void SetListingError(int* error, int value) {
    if (error) *error = value;
}

// Read-only needs all three write bits clear, so 0644 is writable and 0444 is not. Normal is set
// only when no other bit is: a file .x with mode 0444 gives 0x01 | 0x02 = 0x03.
TFileEntry EntryOf(const std::string& name, const struct stat& st) {
    TFileEntry entry;
    entry.name = name;
    if (S_ISDIR(st.st_mode)) entry.attributes |= kAttributeFolder;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) entry.attributes |= kAttributeReadOnly;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        entry.attributes |= kAttributeHidden;
    if (entry.attributes == 0) entry.attributes = kAttributeNormal;
    entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    entry.lastWrite =
        static_cast<int64_t>(st.st_mtim.tv_sec) * kListingNanosecondsPerSecond + st.st_mtim.tv_nsec;
    return entry;
}

// stat, else (a dangling link) lstat.
bool StatAt(int folder, const char* name, struct stat* st) {
    return ::fstatat(folder, name, st, 0) == 0 ||
           ::fstatat(folder, name, st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string LastComponent(const std::string& path) {
    std::string p = path;
    // The size test keeps "/" itself; "/a/b//" becomes "/a/b" and yields "b".
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    return slash == std::string::npos || p.size() == 1 ? p : p.substr(slash + 1);
}

} // namespace

bool ListFolder(const std::string& folder, std::vector<TFileEntry>* entries, int* error) {
    SetListingError(error, 0);
    entries->clear();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SetListingError(error, errno);
        return false;
    }
    // On success the stream owns fd and closes it on every return, while StatAt goes on using fd
    // as the base for names.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
    if (!dir) {
        // errno is stored before close can change it; fd still belongs to this function because no
        // stream took it.
        SetListingError(error, errno);
        ::close(fd);
        return false;
    }
    struct stat st;
    for (const char* dots : {".", ".."}) {
        if (!StatAt(fd, dots, &st)) {
            SetListingError(error, errno);
            return false;
        }
        entries->push_back(EntryOf(dots, st));
    }
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart;
        // the StatAt of the last round may have left it set.
        errno = 0;
        const struct dirent* d = ::readdir(dir.get());
        if (!d) {
            if (errno != 0) {
                SetListingError(error, errno);
                return false;
            }
            break;
        }
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        if (!StatAt(fd, d->d_name, &st)) continue; // gone meanwhile
        entries->push_back(EntryOf(name, st));
    }
    return true;
}

bool GetEntry(const std::string& path, TFileEntry* entry, int* error) {
    SetListingError(error, 0);
    struct stat st;
    if (!StatAt(AT_FDCWD, path.c_str(), &st)) {
        SetListingError(error, errno);
        return false;
    }
    *entry = EntryOf(LastComponent(path), st);
    return true;
}

bool SetReadOnly(const std::string& path, bool readOnly, int* error) {
    SetListingError(error, 0);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        SetListingError(error, errno);
        return false;
    }
    // 07777 drops the file type bits but keeps setuid, setgid and sticky. 0664 becomes 0444, and
    // clearing then gives 0644: group write does not come back.
    const mode_t mode = readOnly ? (st.st_mode & 07777 & ~static_cast<mode_t>(0222))
                                 : ((st.st_mode & 07777) | S_IWUSR);
    if (::chmod(path.c_str(), mode) != 0) {
        SetListingError(error, errno);
        return false;
    }
    return true;
}

bool SetLastWrite(const std::string& path, int64_t nanoseconds, int* error) {
    SetListingError(error, 0);
    int64_t seconds = nanoseconds / kListingNanosecondsPerSecond;
    int64_t rest = nanoseconds % kListingNanosecondsPerSecond;
    // Division truncates toward zero, but tv_nsec must be 0 to 999999999: -1 gives seconds 0 and
    // rest -1, turned into -1 and 999999999.
    if (rest < 0) {
        rest += kListingNanosecondsPerSecond;
        --seconds;
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(rest);
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        SetListingError(error, errno);
        return false;
    }
    return true;
}

bool IsRegularFileInside(const std::string& folder, const std::string& path, int64_t largest) {
    char realFolder[PATH_MAX];
    char realFile[PATH_MAX];
    if (!::realpath(folder.c_str(), realFolder) || !::realpath(path.c_str(), realFile))
        return false;
    std::string inside = realFolder;
    // The final slash keeps /data from matching /database/x; the root folder already ends in one.
    if (inside.back() != '/') inside += '/';
    if (std::string(realFile).compare(0, inside.size(), inside) != 0) return false;
    struct stat st;
    if (::stat(realFile, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return static_cast<int64_t>(st.st_size) <= largest;
}

} // namespace HostFile
