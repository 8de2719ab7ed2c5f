#include "transfer/files/shell_link.h"

#include "core/kernel/exception.h"
#include "core/kernel/os_error.h"
#include "core/kernel/script_services.h"
#include "core/strings/str.h"
#include "host/files/file_access.h"
#include "host/files/file_operations.h"
#include "host/kernel/os_error_code.h"
#include "host/text/utf_text.h"
#include "host/files/volume_info.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/path_text.h"

#include <cstring>
#include <vector>

namespace {

// The header.
constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint8_t kLinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr size_t kClassIdOffset = 4;
constexpr size_t kFlagsOffset = 20;

// Link flags.
constexpr uint32_t kHasIdList = 0x01;
constexpr uint32_t kHasLinkInfo = 0x02;
constexpr uint32_t kHasName = 0x04;
constexpr uint32_t kHasRelativePath = 0x08;
constexpr uint32_t kHasWorkingFolder = 0x10;
constexpr uint32_t kIsUnicode = 0x80;

// The link information.
constexpr uint32_t kLinkInfoLeastHeader = 0x1C;
constexpr uint32_t kLinkInfoUnicodeHeader = 0x24;
constexpr uint32_t kHasVolumeAndLocalPath = 0x01;
constexpr uint32_t kHasNetworkLinkAndSuffix = 0x02;
constexpr uint32_t kNetworkLinkLeastSize = 0x14;

// Reads little-endian fields and zero-terminated strings within the bytes there are.
class TReader {
public:
    TReader(const uint8_t* bytes, size_t size) : bytes(bytes), size(size) {}
    bool Has(size_t at, size_t count) const { return at <= size && count <= size - at; }
    bool U16(size_t at, uint32_t* value) const {
        if (!Has(at, 2)) return false;
        *value = static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8);
        return true;
    }
    bool U32(size_t at, uint32_t* value) const {
        if (!Has(at, 4)) return false;
        *value = static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
                 static_cast<uint32_t>(bytes[at + 2]) << 16 |
                 static_cast<uint32_t>(bytes[at + 3]) << 24;
        return true;
    }
    // A zero-terminated eight-bit string (Windows Latin-1) at `at`, within `end`.
    bool AnsiString(size_t at, size_t end, std::u16string* out) const {
        out->clear();
        for (size_t i = at;; ++i) {
            if (i >= end || i >= size) return false;
            if (bytes[i] == 0) break;
            char16_t unit = 0;
            gScriptMngr->TranslateToUnicode(kEncodingWinLatin1, bytes + i, &unit, 1);
            *out += unit;
        }
        return true;
    }
    // A zero-terminated UTF-16 string at `at`, within `end`.
    bool WideString(size_t at, size_t end, std::u16string* out) const {
        out->clear();
        for (size_t i = at;; i += 2) {
            if (i + 2 > end || !Has(i, 2)) return false;
            const auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
            if (unit == 0) break;
            *out += unit;
        }
        return true;
    }
    // A counted string of the string data at *at (UTF-16 or eight-bit); *at moves behind it.
    bool CountedString(size_t* at, bool unicode, std::u16string* out) const {
        uint32_t count = 0;
        if (!U16(*at, &count)) return false;
        *at += 2;
        const size_t bytesOfIt = unicode ? count * size_t{2} : count;
        if (!Has(*at, bytesOfIt)) return false;
        out->clear();
        for (uint32_t i = 0; i < count; ++i) {
            char16_t unit = 0;
            if (unicode)
                unit = static_cast<char16_t>(bytes[*at + 2 * i] | bytes[*at + 2 * i + 1] << 8);
            else
                gScriptMngr->TranslateToUnicode(kEncodingWinLatin1, bytes + *at + i, &unit, 1);
            *out += unit;
        }
        *at += bytesOfIt;
        return true;
    }

private:
    const uint8_t* bytes;
    size_t size;
};

// The local and network paths of the link information at `at`.
bool ReadLinkInfo(const TReader& r, size_t at, TShellLinkTarget* target, size_t* next) {
    uint32_t infoSize = 0, headerSize = 0, flags = 0, localOffset = 0, networkOffset = 0,
             suffixOffset = 0;
    if (!r.U32(at, &infoSize) || infoSize < kLinkInfoLeastHeader || !r.Has(at, infoSize) ||
        !r.U32(at + 4, &headerSize) || headerSize < kLinkInfoLeastHeader || headerSize > infoSize ||
        !r.U32(at + 8, &flags) || !r.U32(at + 16, &localOffset) ||
        !r.U32(at + 20, &networkOffset) || !r.U32(at + 24, &suffixOffset))
        return false;
    const size_t end = at + infoSize;
    const bool unicode = headerSize >= kLinkInfoUnicodeHeader;
    uint32_t localUnicode = 0, suffixUnicode = 0;
    if (unicode && (!r.U32(at + 28, &localUnicode) || !r.U32(at + 32, &suffixUnicode)))
        return false;
    std::u16string suffix;
    if ((flags & (kHasVolumeAndLocalPath | kHasNetworkLinkAndSuffix)) != 0) {
        if (suffixOffset >= infoSize || !r.AnsiString(at + suffixOffset, end, &suffix))
            return false;
        if (unicode && suffixUnicode != 0 &&
            (suffixUnicode >= infoSize || !r.WideString(at + suffixUnicode, end, &suffix)))
            return false;
    }
    if (flags & kHasVolumeAndLocalPath) {
        std::u16string local;
        if (localOffset >= infoSize || !r.AnsiString(at + localOffset, end, &local)) return false;
        if (unicode && localUnicode != 0 &&
            (localUnicode >= infoSize || !r.WideString(at + localUnicode, end, &local)))
            return false;
        target->localPath = local + suffix;
    }
    if (flags & kHasNetworkLinkAndSuffix) {
        const size_t link = at + networkOffset;
        uint32_t linkSize = 0, nameOffset = 0;
        if (networkOffset >= infoSize || !r.U32(link, &linkSize) ||
            linkSize < kNetworkLinkLeastSize || linkSize > end - link ||
            !r.U32(link + 8, &nameOffset) || nameOffset >= linkSize)
            return false;
        std::u16string name;
        if (!r.AnsiString(link + nameOffset, link + linkSize, &name)) return false;
        uint32_t nameUnicode = 0;
        if (nameOffset > kNetworkLinkLeastSize && r.U32(link + 20, &nameUnicode) &&
            nameUnicode != 0 &&
            (nameUnicode >= linkSize || !r.WideString(link + nameUnicode, link + linkSize, &name)))
            return false;
        if (!name.empty() && name.back() != u'\\' && !suffix.empty()) name += u'\\';
        target->networkPath = name + suffix;
    }
    *next = end;
    return true;
}

} // namespace

bool ReadShellLink(const uint8_t* bytes, size_t size, TShellLinkTarget* target) {
    *target = {};
    const TReader r(bytes, size);
    uint32_t headerSize = 0, flags = 0;
    if (!r.U32(0, &headerSize) || headerSize != kHeaderSize || !r.Has(0, kHeaderSize) ||
        std::memcmp(bytes + kClassIdOffset, kLinkClassId, sizeof kLinkClassId) != 0 ||
        !r.U32(kFlagsOffset, &flags))
        return false;
    size_t at = kHeaderSize;
    if (flags & kHasIdList) {
        uint32_t listSize = 0;
        if (!r.U16(at, &listSize) || !r.Has(at + 2, listSize)) return false;
        at += 2 + listSize;
    }
    if ((flags & kHasLinkInfo) && !ReadLinkInfo(r, at, target, &at)) return false;
    const bool unicode = (flags & kIsUnicode) != 0;
    std::u16string unused;
    if ((flags & kHasName) && !r.CountedString(&at, unicode, &unused)) return false;
    if ((flags & kHasRelativePath) && !r.CountedString(&at, unicode, &target->relativePath))
        return false;
    if ((flags & kHasWorkingFolder) && !r.CountedString(&at, unicode, &target->workingFolder))
        return false;
    return !target->localPath.empty() || !target->networkPath.empty() ||
           !target->relativePath.empty();
}

namespace {

using namespace PathText;

// A Windows path of a link in the program's form: backslashes become "/", and a UNC path on a
// mounted share becomes the path below the mount.
std::u16string ProgramForm(std::u16string text) {
    for (char16_t& unit : text)
        if (unit == u'\\') unit = kSeparator;
    if (text.size() > 2 && text[0] == kSeparator && text[1] == kSeparator) {
        const size_t serverEnd = text.find(kSeparator, 2);
        if (serverEnd == std::u16string::npos) return text;
        const size_t shareEnd = text.find(kSeparator, serverEnd + 1);
        const std::u16string server = text.substr(2, serverEnd - 2);
        const std::u16string share =
            text.substr(serverEnd + 1, shareEnd == std::u16string::npos ? std::u16string::npos
                                                                        : shareEnd - serverEnd - 1);
        HostFile::TVolume volume;
        if (HostFile::MountOfShare(HostText::Utf16ToUtf8(server), HostText::Utf16ToUtf8(share),
                                   &volume)) {
            std::u16string mounted = HostText::FileNameToUtf16(volume.mountPoint);
            if (shareEnd != std::u16string::npos) {
                if (mounted.empty() || mounted.back() != kSeparator) mounted += kSeparator;
                mounted += text.substr(shareEnd + 1);
            }
            return mounted;
        }
    }
    return text;
}

// The folder joined with a relative path, its "." and ".." names taken away (".." never above
// the folder's root).
std::u16string JoinRelative(const std::u16string& folder, const std::u16string& relative) {
    std::u16string joined = folder;
    size_t at = 0;
    while (at <= relative.size()) {
        size_t end = relative.find(kSeparator, at);
        if (end == std::u16string::npos) end = relative.size();
        const std::u16string name = relative.substr(at, end - at);
        if (name == u"..") {
            if (joined.size() > 1) {
                joined.pop_back();
                joined.erase(joined.rfind(kSeparator) + 1);
            }
        } else if (!name.empty() && name != u".") {
            joined += name;
            if (end < relative.size()) joined += kSeparator;
        }
        at = end + 1;
    }
    return joined;
}

bool ExistsQuietly(const TFileSpec& spec) {
    return Quietly([&] { return spec.Exists(); });
}

// The bytes of a file, at most kMostShellLinkBytes; false when it cannot be read or is larger.
bool ReadSmallFile(const std::string& native, std::vector<uint8_t>* bytes) {
    int error = 0;
    const HostFile::THandle file = HostFile::Open(native, HostFile::TAccess::kRead, false, &error);
    if (file == HostFile::kInvalid) return false;
    bytes->resize(kMostShellLinkBytes + 1);
    const int64_t n =
        HostFile::ReadAt(file, bytes->data(), static_cast<int64_t>(bytes->size()), 0, &error);
    HostFile::Close(file, nullptr);
    if (n < 0 || static_cast<size_t>(n) > kMostShellLinkBytes) return false;
    bytes->resize(static_cast<size_t>(n));
    return true;
}

} // namespace

bool TFileSpec::ResolveAlias(bool* isFolder, bool* wasAlias) {
    if (isFolder) *isFolder = false;
    if (path.Size() == 0) {
        if (wasAlias) *wasAlias = false;
        return false;
    }
    const std::string native = NativePath();
    TFileSpec resolved;
    bool found = false;
    if (!native.empty() && HostFile::IsSymbolicLink(native)) {
        std::string final;
        if (!HostFile::FollowLinks(native, &final, nullptr)) return false;
        resolved.SetNativePath(final);
        found = true;
    } else {
        TFileType type;
        GetFileType(&type);
        if (type.Compare(sWinShellLinkFileType) != 1) {
            if (isFolder) *isFolder = IsDirectory();
            if (wasAlias) *wasAlias = false;
            return Exists();
        }
        std::vector<uint8_t> bytes;
        TShellLinkTarget target;
        if (native.empty() || !ReadSmallFile(native, &bytes) ||
            !ReadShellLink(bytes.data(), bytes.size(), &target))
            return false;
        // The local path, the network path, then the path relative to the link's folder: the
        // first that exists here.
        TTextBuffer folder;
        SplitFileSpec(&folder, nullptr, nullptr);
        const std::u16string linkFolder = ToUnits(folder);
        for (const std::u16string& candidate :
             {ProgramForm(target.localPath), ProgramForm(target.networkPath),
              target.relativePath.empty()
                  ? std::u16string()
                  : JoinRelative(linkFolder, ProgramForm(target.relativePath))}) {
            if (candidate.empty()) continue;
            resolved.path.SetText(candidate);
            resolved.fullPath = true;
            if (ExistsQuietly(resolved)) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    *this = resolved;
    if (wasAlias) *wasAlias = true;
    const bool exists = ExistsQuietly(*this);
    if (exists && isFolder) *isFolder = IsDirectory();
    return exists;
}

void TFileSpec::CreateAliasFile(const TFileSpec& link, bool, bool replace) const {
    TFileSpec linkFile(link);
    AppendString(&linkFile.path, CStr(".lnk"));
    if (!replace && link.Exists()) ThrowError(kFileSpecFailure);
    const std::string linkNative = linkFile.NativePath();
    const std::string targetNative = NativePath();
    if (linkNative.empty() || targetNative.empty()) ThrowOSErr(HostError::kInvalidName);
    int error = 0;
    if (replace) HostFile::Delete(linkNative, nullptr);
    if (!HostFile::CreateSymbolicLink(targetNative, linkNative, &error))
        ThrowOSErr(HostError::WindowsErrorFromErrno(error, true));
}
