// TFileStream: a stream over a file of the operating system.
#pragma once

#include "core/kernel/stream.h"
#include "platform/host/file_access.h"
#include "transfer/file_time.h"

class TFileSpec;

constexpr uint32_t kTFileStreamClassTag = 0xCD042;

// Options of file streams.
constexpr uint16_t kFileKeepLength = 0x0002; // BSSetEoF does nothing
constexpr uint16_t kFileDeleteOnClose = 0x0004;
constexpr uint16_t kFileWritten = 0x8000; // written since the last Flush

class TFileStream : public TStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    // Adopts an open file (or none); keeps a copy of the file specification when given. A
    // permission that writes makes the stream writable and growable.
    TFileStream(HostFile::THandle file, const TFileSpec* spec, int16_t permission,
                uint16_t options);
    ~TFileStream() override;

    // Closes an open file first, then opens the specified file with the access of the
    // permission; a permission that writes makes a missing file, one that only reads throws
    // the system's error for it.
    void Open(const TFileSpec* spec);
    void Flush() override;
    void Close() override;
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    void BSWrite(int32_t count, int32_t position, const void* source) override;
    int32_t BSEoF() override;
    void BSSetEoF(int32_t length) override;

    void SetDeleteFile(bool on);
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
    TFileSpec* GetFileSpec(TFileSpec* out) const;

private:
    void CheckOpen() const;

    HostFile::THandle fileHandle;
    uint16_t options;
    int16_t permission;
    TFileSpec* fileSpec = nullptr;
};
