// The operations of file specifications on the file system: opening and making files as
// streams, free names and temporary files, replacing, copying, renaming and deleting files, and
// emptying and making folders.
#include "transfer/files/file_spec.h"

#include "core/kernel/exception.h"
#include "core/kernel/os_error.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "host/files/file_access.h"
#include "host/files/file_operations.h"
#include "host/files/file_sharing.h"
#include "host/files/folder_listing.h"
#include "host/kernel/os_error_code.h"
#include "host/text/utf_text.h"
#include "transfer/files/path_text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

using namespace PathText;

namespace {

// Creation dispositions of OpenStream.
constexpr int kCreateNew = 1;
constexpr int kCreateAlways = 2;
constexpr int kOpenExisting = 3;

// The longest name of a file, in bytes of the system.
constexpr size_t kLongestNameBytes = 255;
// The name of temporary files that have none of their own.
constexpr char16_t kTemporaryName[] = u"Vln.tmp";
// The hidden file that a replacing creation writes beside the file it replaces.
constexpr char16_t kReplacementName[] = u".vln-new.tmp";

[[noreturn]] void ThrowSystemError(int error, bool existsAsFolderOrMove = false) {
    ThrowOSErr(HostError::WindowsErrorFromErrno(error, existsAsFolderOrMove));
}

std::string NativeOrThrow(const TFileSpec& spec) {
    if (!spec.ValidName()) ThrowOSErr(HostError::kFileNotFound);
    std::string native = spec.NativePath();
    if (native.empty()) ThrowOSErr(HostError::kInvalidName);
    return native;
}

// The name with "-" and the counter (hexadecimal) in front of its last dot, shortened in front
// of the number so that it stays within the longest name the system allows.
std::u16string NumberedName(const std::u16string& name, uint32_t counter) {
    if (counter == 0) return name;
    char digits[16];
    std::snprintf(digits, sizeof digits, "-%x", counter);
    const std::u16string suffix = HostText::Utf8ToUtf16(digits);
    const size_t dot = name.rfind(u'.');
    std::u16string stem = dot == std::u16string::npos ? name : name.substr(0, dot);
    const std::u16string tail = dot == std::u16string::npos ? u"" : name.substr(dot);
    while (!stem.empty() &&
           HostText::Utf16ToFileName(stem + suffix + tail).size() > kLongestNameBytes) {
        stem.pop_back();
        if (!stem.empty() && stem.back() >= 0xD800 && stem.back() <= 0xDBFF) stem.pop_back();
    }
    return stem + suffix + tail;
}

bool IsErrorException(CException* e, uint32_t windowsError) {
    return e->IsA(kCOSErrExceptionClassTag) &&
           static_cast<uint32_t>(static_cast<COSErrException*>(e)->ErrorCode()) == windowsError;
}

// A specification of the entry `name` (bytes of the system) inside the folder.
TFileSpec EntryOf(const std::string& folderNative, const std::string& name) {
    TFileSpec entry;
    entry.SetNativePath(folderNative.empty() || folderNative.back() == '/'
                            ? folderNative + name
                            : folderNative + "/" + name);
    return entry;
}

} // namespace

TStream* TFileSpec::OpenStream(int16_t permission, int disposition) {
    if (!ValidName()) ThrowOSErr(HostError::kFileNotFound);
    ResolveAlias(nullptr, nullptr);
    const std::string native = NativeOrThrow(*this);
    HostFile::TShareMode mode;
    HostFile::ShareModeForPermission(permission, &mode);
    const HostFile::TDisposition hostDisposition =
        disposition == kCreateNew      ? HostFile::TDisposition::kCreateNew
        : disposition == kCreateAlways ? HostFile::TDisposition::kCreateAlways
                                       : HostFile::TDisposition::kOpenExisting;
    int error = 0;
    const int fd = HostFile::OpenShared(native, mode, hostDisposition, &error);
    if (fd < 0) {
        if (error == HostError::kSharingErrno) ThrowError(kFileSpecSharingViolation);
        // A missing folder on the way throws "path not found" here.
        if (error == ENOENT) Exists();
        ThrowSystemError(error);
    }
    if (permission == kPermReadWriteExclusive) {
        // Permission 0 only tests whether the file can be had.
        HostFile::Close(fd, nullptr);
        return nullptr;
    }
    const TFilePath filePath = FilePath();
    return new TFileStream(fd, &filePath, permission, 0);
}

TStream* TFileSpec::Open(int16_t permission) {
    return OpenStream(permission, kOpenExisting);
}

namespace {

// A file just made is no file of the user's until its stream has written it whole.
TStream* MadeByStream(TStream* stream) {
    if (CObject::IsA(stream, kTFileStreamClassTag))
        static_cast<TFileStream*>(stream)->SetMadeByStream();
    return stream;
}

} // namespace

TStream* TFileSpec::Create(bool replace, int16_t permission) {
    if (!replace) return MadeByStream(OpenStream(permission, kCreateNew));
    if (!ValidName()) ThrowOSErr(HostError::kFileNotFound);
    ResolveAlias(nullptr, nullptr);
    if (!Exists() || IsDirectory()) return MadeByStream(OpenStream(permission, kCreateAlways));
    // The existing file is not cut: the sharing of its opens decides whether it may be
    // replaced, the new contents go into a hidden file beside it, and that takes its place
    // when the stream is closed whole (a writer that fails sets the stream to delete its file).
    if (TStream* test = OpenStream(permission, kOpenExisting))
        test->Release();
    else
        return nullptr; // permission 0 only tests
    TFileSpec beside;
    TStream* stream = CreateBeside(permission, &beside);
    static_cast<TFileStream*>(stream)->SetReplaceOnClose(FilePath());
    return stream;
}

TStream* TFileSpec::CreateBeside(int16_t permission, TFileSpec* beside) const {
    TTextBuffer folder;
    SplitFileSpec(&folder, nullptr, nullptr);
    *beside = *this;
    beside->path.SetText(ToUnits(folder) + kReplacementName);
    return beside->CreateWithArbitrate(permission);
}

TStream* TFileSpec::CreateWithArbitrate(int16_t permission, bool) {
    TTextBuffer folder, name, extension;
    SplitFileSpec(&folder, &name, &extension);
    std::u16string folderUnits = ToUnits(folder);
    if (folderUnits.empty()) {
        folderUnits = HostText::FileNameToUtf16(HostFile::TemporaryFolder());
        if (folderUnits.empty() || folderUnits.back() != u'/') folderUnits += u'/';
    }
    std::u16string nameUnits = ToUnits(name);
    if (extension.Size() > 0) nameUnits += u'.' + ToUnits(extension);
    if (nameUnits.empty()) nameUnits = kTemporaryName;
    // Each try makes the file exclusively, so a name that another process takes meanwhile is
    // never shared: the next number is tried.
    for (uint32_t counter = 0;; ++counter) {
        path.SetText(folderUnits + NumberedName(nameUnits, counter));
        fullPath = true;
        try {
            return Create(false, permission);
        } catch (CException* e) {
            if (!IsErrorException(e, HostError::kFileExists) || counter == UINT32_MAX) throw;
            e->Release();
        }
    }
}

TStream* TFileSpec::CreateTempFile(const CStr* name, int16_t permission) {
    std::u16string folder = HostText::FileNameToUtf16(HostFile::TemporaryFolder());
    if (folder.empty() || folder.back() != u'/') folder += u'/';
    // Only the last component of a given name is used, so that it cannot lead elsewhere.
    std::u16string base = name ? name->ToUTF16() : std::u16string();
    const size_t slash = base.rfind(u'/');
    if (slash != std::u16string::npos) base.erase(0, slash + 1);
    if (base == u"." || base == u"..") base.clear();
    path.SetText(folder + base);
    TStream* stream = CreateWithArbitrate(permission);
    static_cast<TFileStream*>(stream)->SetDeleteFile(true);
    return stream;
}

void TFileSpec::Replace(const TFileSpec& newFile, TFileStream* stream) {
    const std::string oldNative = NativeOrThrow(*this);
    const std::string newNative = NativeOrThrow(newFile);
    // The new file takes the old one's name in one step: the name holds the old file or the
    // whole new one at every moment, and the old one stays whole when the move fails.
    int32_t position = 0;
    if (stream) {
        position = stream->GetPos();
        stream->Close();
    }
    int error = 0;
    const bool moved = HostFile::MoveReplacing(newNative, oldNative, &error);
    if (stream) {
        const TFilePath reopened = moved ? FilePath() : newFile.FilePath();
        stream->Open(&reopened);
        stream->SetPos(position);
    }
    if (!moved) ThrowSystemError(error);
}

void TFileSpec::CopyFile(TFileSpec* target, bool replace) const {
    if (IsDirectory()) {
        const std::string targetNative = NativeOrThrow(*target);
        if (target->Exists()) {
            if (!replace) return;
            target->DeleteDirContents(true);
            HostFile::RemoveFolder(targetNative, nullptr);
        }
        // Failures inside the tree are not reported; links are copied as links.
        struct TCopier {
            static void Tree(const std::string& from, const std::string& to) {
                if (!HostFile::CreateFolder(to, nullptr)) return;
                std::vector<HostFile::TFileEntry> entries;
                if (!HostFile::ListFolder(from, &entries, nullptr)) return;
                for (const HostFile::TFileEntry& entry : entries) {
                    if (entry.name == "." || entry.name == "..") continue;
                    const std::string source = from + "/" + entry.name;
                    const std::string destination = to + "/" + entry.name;
                    if (HostFile::IsSymbolicLink(source))
                        HostFile::CopySymbolicLink(source, destination, nullptr);
                    else if (entry.attributes & HostFile::kAttributeFolder)
                        Tree(source, destination);
                    else
                        HostFile::CopyFile(source, destination, false, nullptr);
                }
            }
        };
        std::string from = NativeOrThrow(*this);
        std::string to = targetNative;
        while (from.size() > 1 && from.back() == '/')
            from.pop_back();
        while (to.size() > 1 && to.back() == '/')
            to.pop_back();
        TCopier::Tree(from, to);
        return;
    }
    TFileSpec source(*this);
    TStream* in = source.Open(kPermReadShared);
    TStream* out = nullptr;
    try {
        out = target->Create(replace, kPermReadWriteOnly);
        in->Copy(INT32_MAX, out);
        out->Flush();
    } catch (...) {
        // A partly written target is not left behind; a target it was to replace stays.
        if (out) {
            static_cast<TFileStream*>(out)->SetDeleteFile(true);
            out->Release();
        }
        in->Release();
        throw;
    }
    out->Release();
    in->Release();
}

void TFileSpec::Rename(const CStr& newName) {
    if (!fullPath) return;
    const std::string from = NativeOrThrow(*this);
    TFileSpec renamed(*this);
    renamed.SetName(&newName);
    const std::string to = NativeOrThrow(renamed);
    int error = 0;
    if (!HostFile::RenameNoReplace(from, to, &error)) ThrowSystemError(error, true);
    *this = renamed;
}

void TFileSpec::Delete() const {
    const std::string native = NativeOrThrow(*this);
    // A read-only file is refused, as the program's callers expect (they may clear the
    // attribute and try again); a link is deleted as itself.
    HostFile::TFileEntry entry;
    if (!HostFile::IsSymbolicLink(native) && HostFile::GetEntry(native, &entry, nullptr) &&
        (entry.attributes & HostFile::kAttributeReadOnly) &&
        !(entry.attributes & HostFile::kAttributeFolder))
        ThrowOSErr(HostError::kAccessDenied);
    int error = 0;
    if (HostFile::Delete(native, &error)) return;
    if (error == ENOENT) {
        Exists(); // throws when a folder on the way is missing
        return;
    }
    ThrowSystemError(error);
}

void TFileSpec::DeleteDirContents(bool force) const {
    std::string folder = NativeOrThrow(*this);
    std::vector<HostFile::TFileEntry> entries;
    int error = 0;
    if (!HostFile::ListFolder(folder, &entries, &error)) {
        if (error != 0) ThrowSystemError(error);
        return;
    }
    for (const HostFile::TFileEntry& entry : entries) {
        TFileSpec child = EntryOf(folder, entry.name);
        const std::string childNative = child.NativePath();
        // A link is deleted as itself, never followed: what it leads to stays untouched.
        const bool link = HostFile::IsSymbolicLink(childNative);
        if (!link && (entry.attributes & HostFile::kAttributeFolder)) {
            if (!entry.name.empty() && entry.name[0] == '.') continue;
            child.DeleteDirContents(force);
            if (!HostFile::RemoveFolder(childNative, &error)) ThrowSystemError(error);
            continue;
        }
        try {
            child.Delete();
        } catch (CException* e) {
            if (!force || link || !(entry.attributes & HostFile::kAttributeReadOnly) ||
                !IsErrorException(e, HostError::kAccessDenied))
                throw;
            e->Release();
            const uint32_t cleared = entry.attributes & ~HostFile::kAttributeReadOnly;
            child.Attributes(cleared != 0 ? cleared : kFileAttributeNormal);
            child.Delete();
        }
    }
}

void TFileSpec::CreateDir(bool replace, bool force) const {
    const std::string native = NativeOrThrow(*this);
    if (replace) {
        if (IsDirectory()) {
            DeleteDirContents(force);
            return;
        }
        if (Exists()) Delete();
    }
    int error = 0;
    if (!HostFile::CreateFolder(native, &error)) ThrowSystemError(error, true);
}

bool TFileSpec::SetFileInDir(const CStr* name, uint32_t) {
    const int32_t n = UnitCount(path);
    if (n == 0 || UnitAt(path, n - 1) != kSeparator) {
        if (!IsDirectory()) ThrowError(kFileSpecNotAFolder);
        AppendUnit(&path, kSeparator);
    }
    if (name) AppendString(&path, *name);
    return Exists();
}
