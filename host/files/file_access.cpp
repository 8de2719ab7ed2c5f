/*
 * Wraps POSIX descriptor calls so that callers get false, -1 or kInvalid together with an error
 * number. Transfers go through ReadAt and WriteAt, which loop until the count is met, the file
 * ends or a call fails; Read and Write add the file position by seeking before and after them.
 * Functions that take an error pointer clear it on entry, so a value left from an earlier call
 * does not survive a success. The test limit on writes is one atomic counter shared by the whole
 * process, and WriteAt alone consults it.
 */
#include "host/files/file_access.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace HostFile {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

// Callers may pass null when they do not need the reason.
void SetError(int* error, int value) {
    if (error) *error = value;
}

// The bytes writes may still store, negative for no limit (see SetWriteRoomForTesting).
std::atomic<int64_t> sWriteRoom{-1};

} // namespace

// Every negative value is stored as -1. Resize does not draw on this room, so it can still grow a
// file when the room is 0.
void SetWriteRoomForTesting(int64_t bytes) {
    sWriteRoom.store(bytes < 0 ? -1 : bytes);
}

THandle Open(const std::string& path, TAccess access, bool create, int* error) {
    SetError(error, 0);
    if (access == TAccess::kNone) {
        SetError(error, EACCES);
        return kInvalid;
    }
    int flags = O_CLOEXEC | (access == TAccess::kRead ? O_RDONLY : O_RDWR);
    // With kRead, create has no effect, and a missing file fails with ENOENT.
    if (create && access == TAccess::kReadWrite) flags |= O_CREAT;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetError(error, errno);
        return kInvalid;
    }
    struct stat st;
    // A directory can be opened with O_RDONLY and would fail only at the first read, so it is
    // turned away here with EISDIR.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetError(error, EISDIR);
        return kInvalid;
    }
    return fd;
}

int64_t ReadAt(THandle file, void* destination, int64_t count, int64_t position, int* error) {
    SetError(error, 0);
    auto* p = static_cast<char*>(destination);
    int64_t done = 0;
    while (done < count) {
        // pread leaves the descriptor's file position alone. It may return less than was asked
        // before the end, hence the loop; only 0 means the end.
        const ssize_t n = ::pread(file, p + done, static_cast<size_t>(count - done),
                                  static_cast<off_t>(position + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            SetError(error, errno);
            return -1;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

// On failure the bytes stored by earlier passes stay in the file. With a room of 10 and a count of
// 16, the first pass stores 10 and the second finds no room and fails with ENOSPC.
bool WriteAt(THandle file, const void* source, int64_t count, int64_t position, int* error) {
    SetError(error, 0);
    const auto* p = static_cast<const char*>(source);
    int64_t done = 0;
    while (done < count) {
        int64_t want = count - done;
        const int64_t room = sWriteRoom.load(std::memory_order_relaxed);
        if (room >= 0) {
            if (room == 0) {
                SetError(error, ENOSPC);
                return false;
            }
            want = std::min(want, room);
        }
        const ssize_t n = ::pwrite(file, p + done, static_cast<size_t>(want),
                                   static_cast<off_t>(position + done));
        // The room shrinks by what was really stored, not by what was asked for.
        if (n > 0 && room >= 0) sWriteRoom.fetch_sub(n, std::memory_order_relaxed);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetError(error, errno);
            return false;
        }
        // At least one byte was asked for, so a result of 0 means no progress; without this exit
        // the loop could spin forever.
        if (n == 0) {
            SetError(error, ENOSPC);
            return false;
        }
        done += n;
    }
    return true;
}

int64_t Seek(THandle file, int64_t offset, int origin, int* error) {
    SetError(error, 0);
    const int whence = origin == 0   ? SEEK_SET
                       : origin == 1 ? SEEK_CUR
                       : origin == 2 ? SEEK_END
                                     : -1;
    if (whence < 0) {
        SetError(error, EINVAL);
        return -1;
    }
    const off_t at = ::lseek(file, static_cast<off_t>(offset), whence);
    if (at < 0) {
        SetError(error, errno);
        return -1;
    }
    return at;
}

// Needs a descriptor that can seek, since the position is fetched first.
int64_t Read(THandle file, void* destination, int64_t count, int* error) {
    const int64_t at = Seek(file, 0, 1, error);
    if (at < 0) return -1;
    const int64_t n = ReadAt(file, destination, count, at, error);
    // The seek is skipped after a failed read, because it would clear the error that the read
    // left.
    if (n < 0 || Seek(file, at + n, 0, error) < 0) return -1;
    return n;
}

// The position moves only after all bytes are stored, so a failed write leaves it where it was.
int64_t Write(THandle file, const void* source, int64_t count, int* error) {
    const int64_t at = Seek(file, 0, 1, error);
    if (at < 0) return -1;
    if (!WriteAt(file, source, count, at, error)) return -1;
    if (Seek(file, at + count, 0, error) < 0) return -1;
    return count;
}

int64_t Size(THandle file, int* error) {
    SetError(error, 0);
    struct stat st;
    if (::fstat(file, &st) != 0) {
        SetError(error, errno);
        return -1;
    }
    return st.st_size;
}

bool Resize(THandle file, int64_t length, int* error) {
    SetError(error, 0);
    if (::ftruncate(file, static_cast<off_t>(length)) != 0) {
        SetError(error, errno);
        return false;
    }
    return true;
}

bool ModifiedTime(THandle file, int64_t* nanoseconds, int* error) {
    SetError(error, 0);
    struct stat st;
    if (::fstat(file, &st) != 0) {
        SetError(error, errno);
        return false;
    }
    *nanoseconds =
        static_cast<int64_t>(st.st_mtim.tv_sec) * kNanosecondsPerSecond + st.st_mtim.tv_nsec;
    return true;
}

bool SetModifiedTime(THandle file, int64_t nanoseconds, int* error) {
    SetError(error, 0);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // the access time stays
    int64_t seconds = nanoseconds / kNanosecondsPerSecond;
    int64_t rest = nanoseconds % kNanosecondsPerSecond;
    // Division rounds toward zero, but tv_nsec must not be negative. For -1 nanoseconds, seconds 0
    // and rest -1 become -1 and 999999999.
    if (rest < 0) {
        rest += kNanosecondsPerSecond;
        --seconds;
    }
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(rest);
    if (::futimens(file, times) != 0) {
        SetError(error, errno);
        return false;
    }
    return true;
}

int64_t CurrentTime() {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

// The offset is the one in force now, daylight saving included, and 0 if the conversion fails.
int32_t LocalTimeOffset() {
    const time_t now = ::time(nullptr);
    struct tm local;
    if (!::localtime_r(&now, &local)) return 0;
    return static_cast<int32_t>(local.tm_gmtoff);
}

bool Sync(THandle file, int* error) {
    SetError(error, 0);
    // fsync answers EINVAL for descriptors that cannot be synced, such as pipes; that counts as
    // success.
    if (::fsync(file) != 0 && errno != EINVAL) {
        SetError(error, errno);
        return false;
    }
    return true;
}

bool Close(THandle file, int* error) {
    SetError(error, 0);
    // After EINTR, Linux has already released the descriptor, and closing it again could hit one
    // that another thread has just opened.
    if (::close(file) != 0 && errno != EINTR) {
        SetError(error, errno);
        return false;
    }
    return true;
}

bool Delete(const std::string& path, int* error) {
    SetError(error, 0);
    if (::unlink(path.c_str()) != 0) {
        SetError(error, errno);
        return false;
    }
    return true;
}

// stat follows symbolic links, so a link whose target is missing counts as absent, as does a path
// that cannot be reached.
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    std::string folder = dir && *dir ? dir : "/tmp";
    // A lone "/" is kept, while "/var/tmp//" becomes "/var/tmp".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

THandle CreateUnique(const std::string& name, std::string* path, int* error) {
    SetError(error, 0);
    // Only the last component of a given name is used, so that it cannot lead elsewhere.
    std::string base = name.empty() ? std::string("vorlano") : name;
    const auto slash = base.find_last_of('/');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    // A name ending in a slash, such as "docs/", leaves nothing after the cut and takes the
    // default.
    if (base.empty() || base == "." || base == "..") base = "vorlano";
    std::string templ = TemporaryFolder() + "/" + base + ".XXXXXX";
    // mkostemp writes the chosen letters over the X's, so it needs a writable buffer with a
    // closing zero.
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        SetError(error, errno);
        return kInvalid;
    }
    if (path) *path = buffer.data();
    return fd;
}

void FailWritesPastTheSizeLimit() {
    struct sigaction ignore = {};
    // Unlike a handler, an ignored signal stays ignored across exec, so a child inherits this
    // unless it is reset.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace HostFile
