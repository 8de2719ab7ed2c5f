/*
 * Wraps the host's shared file access in calls on plain integer handles, and adds free file names,
 * small text helpers and a block of scratch buffers. Folder and name are joined and checked for
 * length before the host sees the path, and the host's error details are reduced to a few answer
 * codes. A handle from a successful open serves the seek, tell, read and write calls and has to be
 * given back through the close call. Nothing is remembered between calls; even the random
 * generator's state belongs to its caller.
 */
#include "text/linguistics/engine/le_files.h"

#include "host/files/file_access.h"
#include "host/files/file_sharing.h"
#include "text/linguistics/engine/le_request.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

namespace {

// Joins folder and name, or answers false when the path would not fit.
bool BuildPath(const char* folder, const char* name, std::string* path) {
    *path = std::string(folder ? folder : "") + (name ? name : "");
    // The strict comparison leaves room for the terminating zero: 259 characters pass, 260 do not.
    return path->size() < static_cast<size_t>(LE_PATH_SIZE);
}

int32_t OpenWith(const std::string& path, const HostFile::TShareMode& mode,
                 HostFile::TDisposition disposition) {
    int error = 0;
    const int fd = HostFile::OpenShared(path, mode, disposition, &error);
    return fd < 0 ? LE_NO_FILE : fd;
}

// Starts from read access with full sharing; each mode then changes only what differs. Exclusive
// shuts out other readers and writers, deny-write only other writers.
HostFile::TShareMode ModeFor(uint16_t mode) {
    HostFile::TShareMode share;
    share.read = true;
    share.othersRead = true;
    share.othersWrite = true;
    switch (mode) {
    case LE_OPEN_READ:
        break;
    case LE_OPEN_READ_WRITE:
        share.write = true;
        break;
    case LE_OPEN_EXCLUSIVE:
        share.write = true;
        share.othersRead = false;
        share.othersWrite = false;
        break;
    case LE_OPEN_DENY_WRITE:
        share.othersWrite = false;
        break;
    default: // append and write: write only
        share.read = false;
        share.write = true;
        break;
    }
    return share;
}

constexpr int32_t kGeneratorMask = 123459876;
constexpr int32_t kUniqueTries = 32767;

} // namespace

// Known modes first try an existing file. If that fails, append and write go on to create it,
// while the others report failure. *handle is LE_NO_FILE whenever the answer is not LE_DONE.
int32_t le_file_open(const char* folder, const char* name, int32_t* handle, uint16_t mode) {
    *handle = LE_NO_FILE;
    std::string path;
    if (!BuildPath(folder, name, &path)) return LE_FAIL;
    HostFile::TShareMode create;
    create.read = true;
    create.write = true;
    create.othersRead = true;
    create.othersWrite = true;
    const bool known = mode == LE_OPEN_READ || mode == LE_OPEN_READ_WRITE ||
                       mode == LE_OPEN_APPEND || mode == LE_OPEN_WRITE ||
                       mode == LE_OPEN_EXCLUSIVE || mode == LE_OPEN_DENY_WRITE;
    // LE_OPEN_CREATE is not among the known modes and takes this branch like any unlisted value.
    if (!known) {
        *handle = OpenWith(path, create, HostFile::TDisposition::kCreateAlways);
        return *handle == LE_NO_FILE ? LE_FAIL : LE_DONE;
    }
    *handle = OpenWith(path, ModeFor(mode), HostFile::TDisposition::kOpenExisting);
    if (*handle == LE_NO_FILE) {
        // The lock is inferred: an open that fails although the path exists is answered as locked,
        // whatever error the host gave.
        if ((mode == LE_OPEN_DENY_WRITE || mode == LE_OPEN_EXCLUSIVE) && HostFile::Exists(path))
            return LE_LOCKED;
        if (mode != LE_OPEN_APPEND && mode != LE_OPEN_WRITE) return LE_FAIL;
        *handle = OpenWith(path, ModeFor(mode), HostFile::TDisposition::kCreateAlways);
        return *handle == LE_NO_FILE ? LE_FAIL : LE_DONE;
    }
    // Append differs from write only here, by starting at the end. A handle that cannot be moved
    // there is closed, so the caller has none to release after a failure.
    if (mode == LE_OPEN_APPEND && le_file_seek(*handle, 0, 2) != LE_DONE) {
        le_file_close(*handle);
        *handle = LE_NO_FILE;
        return LE_FAIL;
    }
    return LE_DONE;
}

int32_t le_file_close(int32_t handle) {
    int error = 0;
    return HostFile::Close(handle, &error) ? LE_DONE : LE_FAIL;
}

int32_t le_file_seek(int32_t handle, int32_t offset, int32_t origin) {
    if (origin < 0 || origin > 2) return LE_FAIL;
    int error = 0;
    return HostFile::Seek(handle, offset, origin, &error) < 0 ? LE_FAIL : LE_DONE;
}

int32_t le_file_tell(int32_t handle, int32_t* position) {
    int error = 0;
    // Moving by 0 from the current position reports the offset without changing it. Offsets beyond
    // 32 bits fail and leave *position alone.
    const int64_t at = HostFile::Seek(handle, 0, 1, &error);
    if (at < 0 || at > INT32_MAX) return LE_FAIL;
    *position = static_cast<int32_t>(at);
    return LE_DONE;
}

int32_t le_file_read_long(int32_t handle, int32_t count, void* buffer, int32_t* read) {
    int error = 0;
    // A negative count becomes an error without reaching the host; *read is then -1.
    const int64_t n = count < 0 ? -1 : HostFile::Read(handle, buffer, count, &error);
    *read = static_cast<int32_t>(n);
    return n < 0 ? LE_FAIL : LE_DONE;
}

int32_t le_file_read(int32_t handle, int32_t count, void* buffer, int32_t* read) {
    // One call serves both sizes: the short and the long read differ only in their limit.
    return le_file_read_long(handle, count, buffer, read);
}

int32_t le_file_write(int32_t handle, int32_t count, const void* buffer, int32_t* written) {
    int error = 0;
    const int64_t n = count < 0 ? -1 : HostFile::Write(handle, buffer, count, &error);
    *written = static_cast<int32_t>(n);
    return n == count ? LE_DONE : LE_FAIL;
}

// Multiplies by 16807 modulo 2147483647 without overflowing 32 bits, using 2147483647 = 16807 *
// 127773 + 2836. For s = 127773, k is 1 and the difference is -2836, which the correction lifts to
// 2147480811. The mask is applied on the way in and out, so a stored state of 0 still yields a
// nonzero s.
int32_t le_random_next(int32_t* state) {
    int32_t s = *state ^ kGeneratorMask;
    const int32_t k = s / 127773;
    s = 16807 * (s - k * 127773) - 2836 * k;
    if (s < 0) s += 2147483647;
    *state = s ^ kGeneratorMask;
    return s;
}

// Keeps a given name that is free; an empty or taken one is replaced by numbered candidates. The
// file itself is not created, and name is left unchanged on failure.
int32_t le_make_unique_name(const char* folder, char* name) {
    std::string path;
    if (name[0] != '\0') {
        if (!BuildPath(folder, name, &path)) return LE_FAIL;
        if (!HostFile::Exists(path)) return LE_DONE;
    }
    int32_t state = static_cast<int32_t>(std::time(nullptr));
    char candidate[8];
    for (int32_t i = 0; i < kUniqueTries; ++i) {
        // The remainder lies between 0 and 32766, so "%06d" always writes exactly six digits; 4711
        // becomes "004711".
        const auto value = static_cast<uint16_t>(le_random_next(&state) % 32767);
        std::snprintf(candidate, sizeof candidate, "%06d", value);
        if (!BuildPath(folder, candidate, &path)) return LE_FAIL;
        if (!HostFile::Exists(path)) {
            // Seven bytes are the six digits and their terminating zero.
            std::memcpy(name, candidate, 7);
            return LE_DONE;
        }
    }
    return LE_FAIL;
}

int32_t le_file_remove(const char* folder, const char* name) {
    std::string path;
    if (!BuildPath(folder, name, &path)) return LE_FAIL;
    int error = 0;
    return HostFile::Delete(path, &error) ? LE_DONE : LE_FAIL;
}

int32_t le_path_join(const char* first, const char* second, char* out) {
    const size_t a = std::strlen(first);
    // memmove lets out be the same buffer as first, so a path can be extended in place. The caller
    // provides room for both texts and the zero, as no size is passed.
    std::memmove(out, first, a);
    std::strcpy(out + a, second);
    return LE_DONE;
}

// Equal texts answer LE_DONE, which is 0, so the result must not be used as a truth value.
int32_t le_text_equal(const char* a, const char* b) {
    return std::strcmp(a, b) == 0 ? LE_DONE : LE_FAIL;
}

int32_t le_text_copy(char* out, const char* text) {
    std::strcpy(out, text);
    return LE_DONE;
}

namespace {

// Stops at the first character that is not a digit, without skipping blanks or signs, and always
// answers success. The cast wraps at each step: "300" read into 8 bits goes 3, 30, 44.
template <typename T>
int32_t ParseNumber(const char* text, T* number) {
    T value = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p >= '0' && *p <= '9')
        value = static_cast<T>(value * 10 + (*p++ - '0'));
    *number = value;
    return LE_DONE;
}

} // namespace

int32_t le_parse_u16(const char* text, uint16_t* number) {
    return ParseNumber(text, number);
}

int32_t le_parse_u8(const char* text, uint8_t* number) {
    return ParseNumber(text, number);
}

bool le_scratch_words(LeScratchWords** scratch, int32_t slice, bool create) {
    if (!create) {
        if (!*scratch) return false;
        // The seven word pointers point into this one block, so they are never freed singly.
        std::free((*scratch)->block);
        std::free(*scratch);
        *scratch = nullptr;
        return true;
    }
    *scratch = nullptr;
    auto* record = static_cast<LeScratchWords*>(std::calloc(1, sizeof(LeScratchWords)));
    if (!record) return false;
    record->block = static_cast<char*>(std::calloc(7, static_cast<size_t>(slice)));
    if (!record->block) {
        std::free(record);
        return false;
    }
    // Slices are not handed out in order: words[1] gets the last slice and words[3] the second.
    // The seven numbers must stay distinct and below 7, or buffers would overlap or leave the
    // block.
    static constexpr int kSliceOf[7] = {0, 6, 5, 1, 2, 3, 4};
    for (int i = 0; i < 7; ++i)
        record->words[i] = record->block + kSliceOf[i] * slice;
    *scratch = record;
    return true;
}
