#include "core/streams/file_stream.h"

#include "core/kernel/os_error.h"
#include "host/files/file_operations.h"
#include "host/files/file_sharing.h"
#include "host/kernel/os_error_code.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

TClass TFileStream::sClass(kTFileStreamClassTag, kTStreamClassTag, 0, &TStream::RegisterClass);

TFileAccess FileAccessOfPermission(int16_t permission) {
    switch (permission) {
    case kPermReadWriteExclusive:
    case kPermReadWriteOnly:
    case kPermReadWriteShared:
    case kPermReadWriteShareRead:
        return TFileAccess::kReadWrite;
    case kPermReadShared:
    case kPermReadShareRead:
        return TFileAccess::kRead;
    default:
        return TFileAccess::kNone;
    }
}

bool TFilePath::Exists() const {
    return Valid() && HostFile::Exists(path);
}

TStream* TFilePath::Open(int32_t permission) const {
    if (!Exists()) ThrowErrno(ENOENT);
    return Create(static_cast<int16_t>(permission));
}

TStream* TFilePath::Create(int16_t permission) const {
    auto* stream = new TFileStream(HostFile::kInvalid, this, permission, 0);
    try {
        stream->Open(nullptr);
    } catch (...) {
        stream->Release();
        throw;
    }
    return stream;
}

TStream* TFilePath::CreateTempFile(const std::string& name, int16_t permission) {
    std::string made;
    int error = 0;
    const HostFile::THandle file = HostFile::CreateUnique(name, &made, &error);
    if (file == HostFile::kInvalid) ThrowErrno(error);
    // The name goes at once: the open file lives on until its stream closes, and no end of the
    // program (an error, a signal, a crash) can leave it behind. The stream keeps the name only
    // to tell what it was; its close deletes nothing, as the name may then be another file's.
    HostFile::Delete(made, nullptr);
    const TFilePath spec(made);
    return new TFileStream(file, &spec, permission, 0);
}

namespace {

HostFile::TAccess HostAccess(int16_t permission) {
    switch (FileAccessOfPermission(permission)) {
    case TFileAccess::kRead:
        return HostFile::TAccess::kRead;
    case TFileAccess::kReadWrite:
        return HostFile::TAccess::kReadWrite;
    default:
        return HostFile::TAccess::kNone;
    }
}

} // namespace

// Local file times from the system's UTC nanoseconds since 1970, and back. Times before 1601
// are not file times: they clamp to zero.
TPlfmFileTime LocalFileTime(int64_t nanoseconds) {
    const int64_t ticks = nanoseconds / kNanosecondsPerFileTimeTick +
                          static_cast<int64_t>(kFileTimeTicksTo1970) +
                          int64_t{HostFile::LocalTimeOffset()} * kFileTimeTicksPerSecond;
    return TPlfmFileTime::FromTicks(ticks < 0 ? 0 : static_cast<uint64_t>(ticks));
}

int64_t SystemNanoseconds(TPlfmFileTime local) {
    const int64_t ticks = static_cast<int64_t>(local.Ticks() - kFileTimeTicksTo1970) -
                          int64_t{HostFile::LocalTimeOffset()} * kFileTimeTicksPerSecond;
    return ticks * kNanosecondsPerFileTimeTick;
}

TFileStream::TFileStream(HostFile::THandle file, const TFilePath* spec, int16_t perm, uint16_t opts)
    : fileHandle(file), options(opts), permission(perm) {
    if (spec) fileSpec = new TFilePath(*spec);
    if (PermissionWrites(permission)) flags |= kStreamWritable | kStreamMayGrow;
    if (fileHandle == HostFile::kInvalid) flags |= kStreamClosed;
}

TFileStream::~TFileStream() {
    try {
        Close();
    } catch (CException* e) {
        e->Release();
    }
    delete fileSpec;
    delete replaceTarget;
}

void TFileStream::Open(const TFilePath* spec) {
    if (!IsClosed()) Close();
    if (spec && spec != fileSpec) {
        delete fileSpec;
        fileSpec = new TFilePath(*spec);
    }
    if (!fileSpec) ThrowError(kStatusMissing);
    int error = 0;
    // With the access and sharing of the permission, made when missing if it may write: an
    // open that another forbids (another program holding the file) fails as in use.
    HostFile::TShareMode mode;
    const HostFile::THandle file =
        HostFile::ShareModeForPermission(permission, &mode)
            ? HostFile::OpenShared(fileSpec->PathString(), mode,
                                   mode.write ? HostFile::TDisposition::kOpenAlways
                                              : HostFile::TDisposition::kOpenExisting,
                                   &error)
            : HostFile::Open(fileSpec->PathString(), HostAccess(permission),
                             PermissionWrites(permission), &error);
    if (file == HostFile::kInvalid) {
        if (error == HostError::kSharingErrno) ThrowError(kFileInUse);
        ThrowErrno(error);
    }
    fileHandle = file;
    flags &= static_cast<uint16_t>(~kStreamClosed);
    Reset();
}

void TFileStream::CheckOpen() const {
    if (fileHandle == HostFile::kInvalid) ThrowErrno(EBADF);
}

int32_t TFileStream::BSRead(int32_t count, int32_t position, void* destination) {
    CheckOpen();
    int error = 0;
    int64_t n = HostFile::ReadAt(fileHandle, destination, count, position, &error);
    if (n < 0) ThrowErrno(error);
    // Bytes still waiting for room are part of the file.
    auto* out = static_cast<uint8_t*>(destination);
    for (const TPendingWrite& p : pending) {
        const int64_t from = std::max<int64_t>(p.position, position);
        const int64_t to = std::min<int64_t>(p.End(), int64_t{position} + count);
        if (from >= to) continue;
        if (from - position > n) std::memset(out + n, 0, static_cast<size_t>(from - position - n));
        std::memcpy(out + (from - position), p.bytes.data() + (from - p.position),
                    static_cast<size_t>(to - from));
        n = std::max(n, to - position);
    }
    return static_cast<int32_t>(n);
}

void TFileStream::KeepPending(int32_t count, int32_t position, const void* source) {
    const int64_t end = int64_t{position} + count;
    // Earlier pending bytes that these cover wholly are written over anyway.
    std::erase_if(pending,
                  [&](const TPendingWrite& p) { return p.position >= position && p.End() <= end; });
    const auto* bytes = static_cast<const uint8_t*>(source);
    pending.push_back({position, std::vector<uint8_t>(bytes, bytes + count)});
}

bool TFileStream::WritePending(int* error) {
    while (!pending.empty()) {
        const TPendingWrite& p = pending.front();
        if (!HostFile::WriteAt(fileHandle, p.bytes.data(), static_cast<int64_t>(p.bytes.size()),
                               p.position, error))
            return false;
        pending.erase(pending.begin());
    }
    return true;
}

void TFileStream::BSWrite(int32_t count, int32_t position, const void* source) {
    CheckOpen();
    options |= kFileWritten;
    if (count <= 0) return;
    int error = 0;
    if (pending.empty()) {
        if (HostFile::WriteAt(fileHandle, source, count, position, &error)) return;
        // A full disk loses nothing: the bytes wait, and this write reports the failure.
        KeepPending(count, position, source);
        ThrowErrno(error);
    }
    // Behind bytes that already wait the write waits too, in order; the failure was reported
    // and every flush reports it again until the file has taken them all.
    KeepPending(count, position, source);
    WritePending(&error);
}

int32_t TFileStream::BSEoF() {
    CheckOpen();
    int error = 0;
    int64_t size = HostFile::Size(fileHandle, &error);
    if (size < 0) ThrowErrno(error);
    for (const TPendingWrite& p : pending)
        size = std::max(size, p.End());
    return size > kStreamNoLimit ? kStreamNoLimit : static_cast<int32_t>(size);
}

void TFileStream::BSSetEoF(int32_t newLength) {
    if (options & kFileKeepLength) return;
    CheckOpen();
    options |= kFileWritten;
    // Waiting bytes beyond the new end go with it.
    std::erase_if(pending, [&](const TPendingWrite& p) { return p.position >= newLength; });
    for (TPendingWrite& p : pending)
        if (p.End() > newLength) p.bytes.resize(static_cast<size_t>(newLength - p.position));
    int error = 0;
    if (!HostFile::Resize(fileHandle, newLength, &error)) ThrowErrno(error);
}

void TFileStream::Flush() {
    TStream::Flush();
    if ((options & kFileWritten) && IsWritable() && fileHandle != HostFile::kInvalid) {
        int error = 0;
        if (!WritePending(&error)) ThrowErrno(error);
        if (!HostFile::Sync(fileHandle, &error)) ThrowErrno(error);
    }
    // What the file holds has reached the medium: it is a file of its own now, and a later
    // failure leaves it as any other file.
    options &= static_cast<uint16_t>(~(kFileWritten | kFileMadeByStream));
}

void TFileStream::WriteThrough() {
    TStream::Flush();
    int error = 0;
    if (!WritePending(&error)) ThrowErrno(error);
}

void TFileStream::WriteMark(int32_t count, const void* source) {
    const int32_t position = GetPos();
    WriteThrough();
    const bool unsynced = (options & kFileWritten) != 0;
    SetPos(position);
    Write(count, source);
    WriteThrough();
    if (!unsynced) options &= static_cast<uint16_t>(~kFileWritten);
}

void TFileStream::Close() {
    if (IsClosed()) return;
    const std::unique_ptr<TFilePath> target(replaceTarget);
    replaceTarget = nullptr;
    CException* kept = nullptr;
    try {
        TStream::Close();
    } catch (CException* e) {
        kept = e;
    }
    if (fileHandle != HostFile::kInvalid) {
        HostFile::Close(fileHandle, nullptr);
        fileHandle = HostFile::kInvalid;
    }
    pending.clear(); // a close whose flush failed reported it
    // The file goes also when the flush failed: it was a temporary one. A file the stream made
    // goes when its close cannot write it whole.
    const bool madeAndNotWhole = kept && (options & kFileMadeByStream);
    options &= static_cast<uint16_t>(~kFileMadeByStream);
    if (((options & kFileDeleteOnClose) || madeAndNotWhole) && fileSpec && fileSpec->Valid())
        HostFile::Delete(fileSpec->PathString(), nullptr);
    else if (target && fileSpec && fileSpec->Valid()) {
        int error = 0;
        if (!kept &&
            HostFile::MoveReplacing(fileSpec->PathString(), target->PathString(), &error)) {
            *fileSpec = *target;
        } else {
            // The new file is not whole or cannot take the target's place: the target stays.
            HostFile::Delete(fileSpec->PathString(), nullptr);
            if (!kept) ThrowErrno(error);
        }
    }
    if (kept) throw kept;
}

void TFileStream::SetReplaceOnClose(const TFilePath& target) {
    delete replaceTarget;
    replaceTarget = new TFilePath(target);
}

void TFileStream::SetDeleteFile(bool on) {
    if (on)
        options |= kFileDeleteOnClose;
    else // the file stays; a new file is still deleted by a close whose last writes fail
        options &= static_cast<uint16_t>(~kFileDeleteOnClose);
}

TFilePath* TFileStream::GetFileSpec(TFilePath* out) const {
    if (!fileSpec) ThrowError(kStatusMissing);
    *out = *fileSpec;
    return out;
}

HostFile::THandle TFileStream::OSPathRef(bool detach) {
    const HostFile::THandle file = fileHandle;
    if (detach && !IsClosed()) {
        Flush();
        fileHandle = HostFile::kInvalid; // Close leaves the handle alone now
        Close();
    }
    return file;
}

TPlfmFileTime TFileStream::PlfmModDate() {
    if (fileHandle == HostFile::kInvalid) return {};
    Flush();
    int64_t modified = 0;
    if (!HostFile::ModifiedTime(fileHandle, &modified, nullptr)) return {};
    return LocalFileTime(modified);
}

void TFileStream::SetPlfmModDate(TPlfmFileTime time) {
    if (!IsWritable() || fileHandle == HostFile::kInvalid) return;
    Flush();
    HostFile::SetModifiedTime(fileHandle, SystemNanoseconds(time), nullptr);
}

void TFileStream::SetModDateToCurrentTime() {
    SetPlfmModDate(LocalFileTime(HostFile::CurrentTime()));
}
