// The volume parts of a path (root, server, share, label), the raw path below the root, the
// relative position of a file to an anchor file and its resolution, and "file://" URLs.
#include "transfer/files/file_spec.h"

#include "core/kernel/script_services.h"
#include "core/strings/str.h"
#include "host/text/utf_text.h"
#include "host/files/volume_info.h"
#include "transfer/files/path_text.h"

#include <string_view>

using namespace PathText;

namespace {

constexpr std::u16string_view kFileScheme = u"file://";
constexpr std::u16string_view kLocalHost = u"localhost";

// Where a path lies: a stored UNC root, a stored drive root, a mount of the system, or nothing
// known (a relative path).
struct TVolumePlace {
    enum class TKind { kNone, kUNC, kDrive, kMount } kind = TKind::kNone;
    std::u16string root;   // the text of the path up to and including the root's last separator
    std::u16string server; // UNC roots and network mounts
    std::u16string share;
    std::string mountPoint;
    bool network = false;
};

// The index just behind the n-th separator of the text, or npos.
size_t BehindSeparator(std::u16string_view text, int n) {
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
        const size_t found = text.find(kSeparator, at);
        if (found == std::u16string_view::npos) return found;
        at = found + 1;
    }
    return at;
}

TVolumePlace PlaceOf(std::u16string_view text) {
    TVolumePlace place;
    if (text.size() >= 2 && text[0] == kSeparator && text[1] == kSeparator) {
        place.kind = TVolumePlace::TKind::kUNC;
        const size_t behindServer = BehindSeparator(text, 3);
        const size_t behindShare = BehindSeparator(text, 4);
        place.root = text.substr(0, behindShare);
        place.server =
            text.substr(2, behindServer == std::u16string_view::npos ? std::u16string_view::npos
                                                                     : behindServer - 3);
        if (behindServer != std::u16string_view::npos)
            place.share = text.substr(behindServer, behindShare == std::u16string_view::npos
                                                        ? std::u16string_view::npos
                                                        : behindShare - 1 - behindServer);
        place.network = true;
        return place;
    }
    if (text.size() >= 3 && text[1] == u':' && text[2] == kSeparator &&
        ((text[0] >= u'A' && text[0] <= u'Z') || (text[0] >= u'a' && text[0] <= u'z'))) {
        place.kind = TVolumePlace::TKind::kDrive;
        place.root = text.substr(0, 3);
        return place;
    }
    if (text.empty() || text[0] != kSeparator) return place;
    HostFile::TVolume volume;
    if (!HostFile::MountCovering(HostText::Utf16ToFileName(text), &volume)) return place;
    place.kind = TVolumePlace::TKind::kMount;
    place.mountPoint = volume.mountPoint;
    place.root = HostText::FileNameToUtf16(volume.mountPoint);
    if (place.root.empty() || place.root.back() != kSeparator) place.root += kSeparator;
    if (volume.kind == HostFile::TVolumeKind::kNetwork) {
        place.network = true;
        place.server = HostText::Utf8ToUtf16(volume.server);
        place.share = HostText::Utf8ToUtf16(volume.share);
    }
    return place;
}

TVolumePlace PlaceOf(const TTextBuffer& path) {
    return PlaceOf(ToUnits(path));
}

// Sets out to the units in the encoding of the path (empty with encoding 0).
TTextBuffer* SetInPathEncoding(const TTextBuffer& path, std::u16string_view units,
                               TTextBuffer* out) {
    out->Clear();
    if (units.empty()) return out;
    out->SetText(units);
    if (path.Encoding() != kEncodingUnicode && path.Encoding() != 0) {
        CStr string;
        string.Set(units.data(), static_cast<int32_t>(units.size() * 2),
                   static_cast<int16_t>(kEncodingUnicode));
        out->Clear();
        out->SetEncoding(path.Encoding());
        AppendString(out, string);
    }
    return out;
}

// The raw path: the text behind the root, without separators at its ends, with a zero unit
// between the names.
std::u16string RawUnits(std::u16string_view text, const TVolumePlace& place) {
    if (place.kind == TVolumePlace::TKind::kNone) return {};
    std::u16string raw(text.substr(std::min(place.root.size(), text.size())));
    while (!raw.empty() && raw.front() == kSeparator)
        raw.erase(0, 1);
    while (!raw.empty() && raw.back() == kSeparator)
        raw.pop_back();
    for (char16_t& unit : raw)
        if (unit == kSeparator) unit = u'\0';
    return raw;
}

int CountZeros(std::u16string_view raw) {
    int n = 0;
    for (const char16_t unit : raw)
        n += unit == u'\0';
    return n;
}

bool SamePlace(const TVolumePlace& a, const TVolumePlace& b) {
    using TKind = TVolumePlace::TKind;
    if (a.kind == TKind::kNone || b.kind == TKind::kNone) return false;
    // A stored UNC root is the mounted share of the same server and share.
    if (a.network && b.network && (a.kind == TKind::kUNC || b.kind == TKind::kUNC))
        return a.server == b.server && a.share == b.share;
    if (a.kind != b.kind) return false;
    return a.kind == TKind::kMount ? a.mountPoint == b.mountPoint : a.root == b.root;
}

int HexDigit(char16_t unit) {
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
    if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
    return 0;
}

// Percent-encoded bytes as text: UTF-8 where they form it, a stray byte as Windows Latin-1.
std::u16string DecodeBytes(const std::string& bytes) {
    std::u16string out;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<uint8_t>(bytes[i]);
        size_t length = lead < 0x80             ? 1
                        : (lead & 0xE0) == 0xC0 ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 0;
        if (length > 0 && i + length <= bytes.size()) {
            const std::u16string units =
                HostText::Utf8ToUtf16(std::string_view(bytes).substr(i, length));
            if (units.find(kReplacementCharacter) == std::u16string::npos) {
                out += units;
                i += length;
                continue;
            }
        }
        char16_t unit = 0;
        gScriptMngr->TranslateToUnicode(kEncodingWinLatin1, &lead, &unit, 1);
        out += unit;
        ++i;
    }
    return out;
}

// The path text of the URL's rest, decoding percent signs in the first pass.
std::u16string UrlPathText(std::u16string_view rest, bool decode) {
    std::u16string out;
    std::string pending; // decoded bytes not yet turned into text
    for (size_t i = 0; i < rest.size(); ++i) {
        const char16_t unit = rest[i];
        if (decode && unit == u'%') {
            if (i + 2 < rest.size()) {
                pending += static_cast<char>(HexDigit(rest[i + 1]) * 16 + HexDigit(rest[i + 2]));
                i += 2;
            } else {
                i = rest.size(); // a percent sign too close to the end is dropped
            }
            continue;
        }
        if (!pending.empty()) {
            out += DecodeBytes(pending);
            pending.clear();
        }
        out += unit;
    }
    if (!pending.empty()) out += DecodeBytes(pending);
    return out;
}

} // namespace

TTextBuffer* TFileSpec::VolumeRoot(TTextBuffer* out) const {
    return SetInPathEncoding(path, PlaceOf(path).root, out);
}

TTextBuffer* TFileSpec::ShareName(TTextBuffer* out) const {
    return SetInPathEncoding(path, PlaceOf(path).share, out);
}

TTextBuffer* TFileSpec::ServerName(TTextBuffer* out) const {
    return SetInPathEncoding(path, PlaceOf(path).server, out);
}

bool TFileSpec::SameVolume(const TFileSpec& other) const {
    return SamePlace(PlaceOf(path), PlaceOf(other.path));
}

bool TFileSpec::IsFixedVolume() {
    if (!Valid()) return true;
    const TVolumePlace place = PlaceOf(path);
    if (place.network || place.kind != TVolumePlace::TKind::kMount) return false;
    HostFile::TVolume volume;
    return HostFile::MountCovering(place.mountPoint, &volume) &&
           volume.kind == HostFile::TVolumeKind::kFixed;
}

TTextBuffer* TFileSpec::VolumeLabel(TTextBuffer* label) const {
    label->Clear();
    const TVolumePlace place = PlaceOf(path);
    HostFile::TVolume volume;
    if (place.kind == TVolumePlace::TKind::kMount &&
        HostFile::MountCovering(place.mountPoint, &volume) && !volume.label.empty())
        label->SetText(HostText::FileNameToUtf16(volume.label));
    return label;
}

TTextBuffer* TFileSpec::RawPath(TTextBuffer* raw) const {
    const std::u16string text = ToUnits(path);
    return SetInPathEncoding(path, RawUnits(text, PlaceOf(text)), raw);
}

void TFileSpec::CalcRelPath(const TTextBuffer& targetRaw, int32_t* common, int32_t* up) const {
    TTextBuffer anchorBuffer;
    RawPath(&anchorBuffer);
    const std::u16string anchor = ToUnits(anchorBuffer);
    const std::u16string target = ToUnits(targetRaw);
    size_t same = 0;
    while (same < anchor.size() && same < target.size() && anchor[same] == target[same])
        ++same;
    *common = CountZeros(std::u16string_view(anchor).substr(0, same));
    *up = CountZeros(std::u16string_view(anchor).substr(same));
}

void TFileSpec::CalcRelPath(const TFileSpec& anchor, int32_t* common, int32_t* up) const {
    if (!SameVolume(anchor)) {
        *common = -1;
        *up = 0;
        return;
    }
    TTextBuffer raw;
    RawPath(&raw);
    anchor.CalcRelPath(raw, common, up);
}

bool TFileSpec::ResolveRelPath(const CStr& storedPath, int32_t common, int32_t up) {
    if (up < 0) return false;
    // (1) The target's raw path without its first `common` names.
    TFileSpec stored;
    TTextBuffer storedText;
    storedText.SetText(storedPath.ToUTF16());
    if (stored.SetWithoutExistsCheck(&storedText) != kFileSpecExists) return false;
    TTextBuffer storedRaw;
    stored.RawPath(&storedRaw);
    std::u16string rest = ToUnits(storedRaw);
    for (int32_t i = 0; i < common; ++i) {
        const size_t zero = rest.find(u'\0');
        if (zero == std::u16string::npos) return false;
        rest.erase(0, zero + 1);
    }
    // (2) The anchor's raw path without its own name and `up` folders.
    TTextBuffer anchorRaw;
    RawPath(&anchorRaw);
    std::u16string kept = ToUnits(anchorRaw);
    const int zeros = CountZeros(kept);
    if (zeros < up) return false;
    if (zeros == up) {
        kept.clear();
    } else {
        size_t cut = kept.size();
        for (int32_t i = 0; i <= up; ++i)
            cut = kept.rfind(u'\0', cut - 1);
        kept.erase(cut + 1);
    }
    // (3) The anchor's root, the kept folders and the rest.
    std::u16string joined = kept + rest;
    for (char16_t& unit : joined)
        if (unit == u'\0') unit = kSeparator;
    const std::u16string root = PlaceOf(path).root;
    if (root.empty()) return false;
    path.SetText(root + joined);
    fullPath = true;
    return true;
}

int32_t TFileSpec::SetFromFileURL(const CStr* url, const TDirSpec* base) {
    if (!url) return kFileSpecNothingThere;
    const std::u16string text = url->ToUTF16();
    std::u16string_view rest(text);
    if (rest.substr(0, kFileScheme.size()) != kFileScheme) return kFileSpecNothingThere;
    rest.remove_prefix(kFileScheme.size());
    if (rest.substr(0, kLocalHost.size()) == kLocalHost) rest.remove_prefix(kLocalHost.size());
    std::u16string start;
    if (!rest.empty() && rest[0] == kDot) {
        // Relative to the base folder, whose path ends in a separator.
        if (!base || !base->Valid()) return kFileSpecNothingThere;
        start = ToUnits(base->Text());
        rest.remove_prefix(1);
        if (rest.empty() || rest[0] != kSeparator) return kFileSpecNothingThere;
        rest.remove_prefix(1);
    } else if (rest.empty() || rest[0] != kSeparator) {
        return kFileSpecNothingThere; // another host
    }
    // The separator of an absolute URL is the root of the system's path.
    int32_t status = kFileSpecNothingThere;
    for (const bool decode : {true, false}) {
        const std::u16string full = start + UrlPathText(rest, decode);
        CStr string;
        string.Set(full.data(), static_cast<int32_t>(full.size() * 2),
                   static_cast<int16_t>(kEncodingUnicode));
        status = Set(&string);
        if (status >= 0 && status != kFileSpecNothingThere) return status;
    }
    return status;
}
