/*
 * Path work on text split at '/', with deletion left to HostFile and temporary files to TFilePath.
 */
#include "transfer/file_spec.h"

#include "core/strings/str.h"
#include "platform/host/file_access.h"
#include "core/kernel/buffer.h"
#include "core/kernel/os_error.h"

#include <cerrno>

TFileSpec::TFileSpec(const TDirSpec& folder, const std::string& name) {
    path = folder.PathString();
    // An empty folder counts as the root, so the name "a" then gives "/a".
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
}

void TFileSpec::Path(TTextBuffer* out) const {
    out->SetText(path);
}

void TFileSpec::GetParentDir(TDirSpec* out) const {
    // "/a/b" gives "/a", "/a" gives "/", and "a" gives ".".
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        *out = TDirSpec(".");
    else
        *out = TDirSpec(slash == 0 ? std::string("/") : path.substr(0, slash));
}

void TFileSpec::Delete() const {
    int error = 0;
    if (!HostFile::Delete(path, &error)) ThrowErrno(error);
}

TStream* TFileSpec::CreateTempFile(const CStr* name, int16_t permission) {
    return TFilePath::CreateTempFile(name ? name->ToUTF8() : std::string(), permission);
}
