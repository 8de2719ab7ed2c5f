// Files of the operating system through plain descriptors: open with an access mode, read and
// write at absolute positions, size and resize, sync, close, delete, test for existence, and
// unique files in the temporary folder. Failures answer false or -1 and leave the system's error
// number in *error (0 when none).
#pragma once

#include <cstdint>
#include <string>

namespace HostFile {

using THandle = int;
constexpr THandle kInvalid = -1;

enum class TAccess { kNone, kRead, kReadWrite };

// Opens the file at path; with `create` a missing file is made. Answers kInvalid on failure.
THandle Open(const std::string& path, TAccess access, bool create, int* error);
// Reads up to count bytes at position; answers the bytes read (fewer only at the end), or -1.
int64_t ReadAt(THandle file, void* destination, int64_t count, int64_t position, int* error);
// Writes all count bytes at position; false on failure.
bool WriteAt(THandle file, const void* source, int64_t count, int64_t position, int* error);
// For tests of a full disk: WriteAt stores at most `bytes` more bytes in all and then fails with
// ENOSPC, as on a volume that is full (a write may store a part of its bytes first). Negative:
// no limit, as normally.
void SetWriteRoomForTesting(int64_t bytes);
// For tests: while it lives, the file system is full after `room` more bytes (negative: not
// full yet), until space returns; at its end there is room again.
class TFullDiskForTesting {
public:
    explicit TFullDiskForTesting(int64_t room) { SetWriteRoomForTesting(room); }
    ~TFullDiskForTesting() { SpaceReturns(); }
    TFullDiskForTesting(const TFullDiskForTesting&) = delete;
    TFullDiskForTesting& operator=(const TFullDiskForTesting&) = delete;
    void FullAfter(int64_t room) { SetWriteRoomForTesting(room); }
    void SpaceReturns() { SetWriteRoomForTesting(-1); }
};
// Moves the file position: origin 0 from the start, 1 from the current position, 2 from the end.
// Answers the new position, or -1.
int64_t Seek(THandle file, int64_t offset, int origin, int* error);
// Reads up to count bytes at the file position and moves it on; answers the bytes read (fewer
// only at the end), or -1.
int64_t Read(THandle file, void* destination, int64_t count, int* error);
// Writes count bytes at the file position and moves it on; answers the bytes written, or -1.
int64_t Write(THandle file, const void* source, int64_t count, int* error);
// The file's size, or -1.
int64_t Size(THandle file, int* error);
bool Resize(THandle file, int64_t length, int* error);
bool Sync(THandle file, int* error);
// The file's last modification, in nanoseconds since 1970-01-01 UTC; false on failure.
bool ModifiedTime(THandle file, int64_t* nanoseconds, int* error);
bool SetModifiedTime(THandle file, int64_t nanoseconds, int* error);
// The current time in the same measure.
int64_t CurrentTime();
// How far local time is ahead of UTC now, in seconds: file times are shown in local time.
int32_t LocalTimeOffset();
bool Close(THandle file, int* error);
bool Delete(const std::string& path, int* error);
bool Exists(const std::string& path);
// The folder for temporary files ($TMPDIR, else /tmp), without a final separator.
std::string TemporaryFolder();
// Makes a new empty file with a unique name in the temporary folder (the name given, made
// unique, when not empty), opened for reading and writing; its path goes to *path.
THandle CreateUnique(const std::string& name, std::string* path, int* error);
// Makes a write past the process's file size limit (ulimit -f) fail with EFBIG, as other
// failures of a write do, rather than end the process with SIGXFSZ and lose what is unsaved:
// once, at the program's start. Children started through HostProcess get the default back.
void FailWritesPastTheSizeLimit();

} // namespace HostFile
