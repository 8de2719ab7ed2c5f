// TFileStream: a stream over a file of the operating system, and TFilePath: the file it opens,
// named by its full path.
#pragma once

#include "core/kernel/stream.h"
#include "host/files/file_access.h"
#include "core/streams/file_time.h"

#include <string>
#include <vector>

constexpr uint32_t kTFileStreamClassTag = 0xCD042;

// Options of file streams.
constexpr uint16_t kFileKeepLength = 0x0002; // BSSetEoF does nothing
constexpr uint16_t kFileDeleteOnClose = 0x0004;
// The stream made its file and has not yet written it whole: a close that cannot (a full disk)
// deletes it, so that no half-written file is left under the name it was made for.
constexpr uint16_t kFileMadeByStream = 0x0008;
constexpr uint16_t kFileWritten = 0x8000; // written since the last Flush

// Permission codes of opened files: the access each gives. Codes with bit 0x2 make the file
// stream writable; any other code gives no access.
constexpr int16_t kPermReadWriteExclusive = 0;
constexpr int16_t kPermReadShared = 1;
constexpr int16_t kPermReadWriteShared = 3;
constexpr int16_t kPermReadShareRead = 33;
constexpr int16_t kPermReadWriteShareRead = 35;
constexpr int16_t kPermReadWriteOnly = 51;
// An open that another open of the file forbids (or that forbids one already there).
constexpr int32_t kFileInUse = static_cast<int32_t>(0x801F6838);

enum class TFileAccess { kNone, kRead, kReadWrite };
TFileAccess FileAccessOfPermission(int16_t permission);
inline bool PermissionWrites(int16_t permission) {
    return FileAccessOfPermission(permission) == TFileAccess::kReadWrite;
}

// A file named by its full path: what a file stream keeps of its file, and what the foundation
// opens files by. The program's file specifications (TFileSpec) are file paths with more to do
// with their files and folders.
class TFilePath {
public:
    TFilePath() = default;
    explicit TFilePath(std::string path) : path(std::move(path)) {}

    bool Valid() const { return !path.empty(); }
    const std::string& PathString() const { return path; }
    bool Exists() const;

    // Opens the existing file as a new file stream (one reference, for the caller).
    TStream* Open(int32_t permission) const;
    // Opens the file, making it when it does not exist, as a new file stream.
    TStream* Create(int16_t permission) const;
    // A new file stream on a new file of the temporary folder that has no name there (made
    // with a unique one from `name`, when not empty, and unlinked at once): it goes when the
    // stream closes or the program ends, however it ends.
    static TStream* CreateTempFile(const std::string& name, int16_t permission);

protected:
    std::string path;
};

class TFileStream : public TStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    // Adopts an open file (or none); keeps a copy of the file specification when given. A
    // permission that writes makes the stream writable and growable.
    TFileStream(HostFile::THandle file, const TFilePath* spec, int16_t permission,
                uint16_t options);
    ~TFileStream() override;

    // Closes an open file first, then opens the specified file with the access of the
    // permission; a permission that writes makes a missing file, one that only reads throws
    // the system's error for it.
    void Open(const TFilePath* spec);
    void Flush() override;
    // Gives the buffered and waiting bytes to the system without waiting for the disk: other
    // programs and the file's dates see them at once; the next Flush still syncs them.
    void WriteThrough();
    // Writes `count` bytes at the position through to the system: a mark for other programs
    // that need not outlast a crash of the system, so that it alone leaves the next Flush
    // nothing to sync. Bytes written before it still wait for that sync.
    void WriteMark(int32_t count, const void* source);
    void Close() override;
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    void BSWrite(int32_t count, int32_t position, const void* source) override;
    int32_t BSEoF() override;
    void BSSetEoF(int32_t length) override;

    // A file deleted on close is not moved over its target either: a writer that fails sets it.
    void SetDeleteFile(bool on);
    // The file is one the stream's opener has just made: until its bytes have reached the
    // medium (a flush or close that succeeds), it is no file of the user's, and a close whose
    // writes fail deletes it, even after SetDeleteFile(false).
    void SetMadeByStream() { options |= kFileMadeByStream; }
    // The stream writes a new file beside `target`; its close moves the whole file over the
    // target in one step. Until then the target stays as it was; when the flush or the move
    // fails, the new file goes and the target stays.
    void SetReplaceOnClose(const TFilePath& target);
    // The file's handle. With detach, an open stream is flushed and closed without closing
    // the handle, which then belongs to the caller.
    HostFile::THandle OSPathRef(bool detach);
    // The file's last change in local time, after a flush; zero without an open file.
    TPlfmFileTime PlfmModDate();
    // Only for a writable stream with an open file: flushes, then sets the file's last change
    // to the local time given, or to now. A failure of the system is ignored.
    void SetPlfmModDate(TPlfmFileTime time);
    void SetModDateToCurrentTime();
    // Copies the remembered spec into *out; none throws 0x80041018.
    TFilePath* GetFileSpec(TFilePath* out) const;

private:
    // Bytes that the file could not take (a full disk), oldest first: they are read as part of
    // the file and written by the next write or flush that finds room.
    struct TPendingWrite {
        int64_t position;
        std::vector<uint8_t> bytes;
        int64_t End() const { return position + static_cast<int64_t>(bytes.size()); }
    };

    void CheckOpen() const;
    void KeepPending(int32_t count, int32_t position, const void* source);
    // Writes the pending bytes in order; false with the system's error when the file still
    // cannot take them.
    bool WritePending(int* error);

    std::vector<TPendingWrite> pending;
    HostFile::THandle fileHandle;
    uint16_t options;
    int16_t permission;
    TFilePath* fileSpec = nullptr;
    TFilePath* replaceTarget = nullptr;
};
