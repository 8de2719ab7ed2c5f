#include "transfer/file_spec.h"

#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "platform/host/file_access.h"
#include "core/kernel/os_error.h"
#include "transfer/buffer.h"

#include <cerrno>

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

TFileSpec::TFileSpec(const TDirSpec& folder, const std::string& name) {
    path = folder.PathString();
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
}

void TFileSpec::Path(TTextBuffer* out) const {
    out->SetText(path);
}

bool TFileSpec::Exists() const {
    return Valid() && HostFile::Exists(path);
}

void TFileSpec::GetParentDir(TDirSpec* out) const {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        *out = TDirSpec(".");
    else
        *out = TDirSpec(slash == 0 ? std::string("/") : path.substr(0, slash));
}

void TFileSpec::Delete() const {
    int error = 0;
    if (!HostFile::Delete(path, &error)) ThrowOSErr(static_cast<uint32_t>(error));
}

TStream* TFileSpec::Open(int32_t permission) const {
    if (!Exists()) ThrowOSErr(static_cast<uint32_t>(ENOENT));
    return Create(static_cast<int16_t>(permission));
}

TStream* TFileSpec::Create(int16_t permission) const {
    auto* stream = new TFileStream(HostFile::kInvalid, this, permission, 0);
    try {
        stream->Open(nullptr);
    } catch (...) {
        stream->Release();
        throw;
    }
    return stream;
}

TStream* TFileSpec::CreateTempFile(const CStr* name, int16_t permission) {
    std::string path;
    int error = 0;
    const HostFile::THandle file =
        HostFile::CreateUnique(name ? name->ToUTF8() : std::string(), &path, &error);
    if (file == HostFile::kInvalid) ThrowOSErr(static_cast<uint32_t>(error));
    const TFileSpec spec(path);
    return new TFileStream(file, &spec, permission, kFileDeleteOnClose);
}
