/*
 * Keeps references to files as list elements, each a fixed header followed by tagged records for
 * path, volume and type. The Create methods describe a file's place as records, take one more use
 * of an equal entry or insert a new one; ImportMac inserts without that search. Resolving goes the
 * other way: Resolve tries the place relative to an anchor file, the absolute place, the move of
 * the last chosen file and then the user, and writes what the last two find back through Update.
 * The last choice sits in three static members that every list shares and that are set together.
 * Live TFileListRef objects are linked into their list and cleared when their entry or the list
 * goes.
 */
#include "transfer/files/file_list.h"

#include "core/numeric/byte_order.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/list.h"
#include "core/lists/transfer_cache.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/path_text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Given to RegisterClass, so that the class list can build a file list from a stored item.
CObject* MakeFileList(const RItem& item, TClassInstanceSize size) {
    return new CFileList(item, size);
}

constexpr uint16_t kEncodingUTF16 = kEncodingUnicode; // 0x8000
constexpr uint8_t kNoDrive = TFileSpec::kNoDrive;
// A raw-path record's head: platform, common, up, encoding.
constexpr uint32_t kRawHeadBytes = 8;
// Share and server records' head: platform, encoding.
constexpr uint32_t kVolumeHeadBytes = 6;
// A label's head holds the encoding alone. BestText tells records with a platform from those
// without by a head longer than this.
constexpr uint32_t kLabelHeadBytes = 2;
// Scores of competing text records.
constexpr int kScoreOurPlatform = 4;
// The two scores are joined bit by bit: our platform in UTF-16 gives 7, our platform in another
// encoding 4, a foreign record in UTF-16 3 and a foreign one in another encoding 0. So the
// platform outweighs the encoding.
constexpr int kScoreUTF16 = 3;
// The shortest and the cut form of user-interface names.
constexpr size_t kUINameLongest = 30;
constexpr size_t kUINameCut = 28;
constexpr int16_t kStrListFiles = 700;
constexpr int32_t kStatusBadSpec = kFileSpecFailure;

// Numbers go out in the machine's own byte order; EleConv turns the entries of a document that was
// written in the other order.
void Put16(std::vector<uint8_t>* out, uint16_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out->insert(out->end(), p, p + 2);
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out->insert(out->end(), p, p + 4);
}
using unaligned::Get16;
using unaligned::Get32;
uint16_t Swap16(uint16_t v) {
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}
uint32_t Swap32(uint32_t v) {
    return __builtin_bswap32(v);
}
void SwapAt16(uint8_t* p) {
    const uint16_t v = Swap16(Get16(p));
    std::memcpy(p, &v, 2);
}
void SwapAt32(uint8_t* p) {
    const uint32_t v = Swap32(Get32(p));
    std::memcpy(p, &v, 4);
}

// The packed length of a record: 1, 2 or 4 bytes, most significant first; false when it does
// not fit in `left` bytes or is the "none" form.
bool ReadPacked(const uint8_t* p, uint32_t left, uint32_t* value, uint32_t* width) {
    if (left < 1) return false;
    const uint8_t b = p[0];
    if (b < 0x80) {
        *value = b;
        *width = 1;
        return true;
    }
    // Two-byte form: the low six bits of the first byte are the high part. The bytes 0x81 0x2C
    // give 1 * 256 + 44 = 300.
    if ((b & 0xC0) == 0x80) {
        if (left < 2) return false;
        *value = (uint32_t{b & 0x3Fu} << 8) | p[1];
        *width = 2;
        return true;
    }
    // What is left begins with 0xC0 or more and takes four bytes, of which the top two bits are
    // the mark and are masked off. 0xFF is the "none" form and carries no length, so the element
    // counts as damaged.
    if (b == 0xFF || left < 4) return false;
    *value =
        ((uint32_t{b} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]) & 0x3FFFFFFF;
    *width = 4;
    return true;
}
// Picks the shortest form that holds the value, in the layout ReadPacked takes apart: 100 becomes
// 0x64, 300 becomes 0x81 0x2C and 20000 becomes 0xC0 0x00 0x4E 0x20.
void WritePacked(std::vector<uint8_t>* out, uint32_t value) {
    if (value < 0x80) {
        out->push_back(static_cast<uint8_t>(value));
    } else if (value < 0x4000) {
        out->push_back(static_cast<uint8_t>(0x80 | (value >> 8)));
        out->push_back(static_cast<uint8_t>(value));
    } else {
        // The limit is tested before the mark is set, because a value reaching into the top two
        // bits would be merged with the mark and read back as another length.
        if (value > kPackedLargest) ThrowError(kStatusBadSpec);
        const uint32_t v = value | 0xC0000000u;
        for (int shift = 24; shift >= 0; shift -= 8)
            out->push_back(static_cast<uint8_t>(v >> shift));
    }
}

// One record without its packed length, which BuildElement writes anew from the size of the data.
// The data begins with the record's own head, if its tag has one.
struct TRecordBytes {
    uint32_t tag;
    std::vector<uint8_t> data;
};

// An element taken apart: its header and its records in stored order; false when damaged.
bool ParseElement(const uint8_t* bytes, uint32_t size, TFileRefHeader* header,
                  std::vector<TRecordBytes>* records) {
    if (size < kFileRefHeaderBytes) return false;
    header->kind = Get32(bytes);
    header->modDate = Get32(bytes + 4);
    header->platform = Get32(bytes + 8);
    header->options = Get16(bytes + 12);
    records->clear();
    // Records follow each other without padding and the last must end exactly at the element's
    // end. Unknown tags are kept as they are, so an entry can be rebuilt without losing them.
    for (uint32_t at = kFileRefHeaderBytes; at < size;) {
        // The smallest record is a four-byte tag and one length byte, with no data.
        if (size - at < 5) return false;
        const uint32_t tag = Get32(bytes + at);
        uint32_t length = 0, width = 0;
        if (!ReadPacked(bytes + at + 4, size - at - 4, &length, &width)) return false;
        const uint32_t start = at + 4 + width;
        // The length is compared with what remains instead of being added to the start, so a huge
        // stored length cannot wrap around and pass. The subtraction cannot go below zero, since
        // ReadPacked has checked that the length's own bytes fit.
        if (length > size - start) return false;
        records->push_back({tag, std::vector<uint8_t>(bytes + start, bytes + start + length)});
        at = start + length;
    }
    return true;
}

// Orders the records by tag and writes them after the header. The sort is stable because the order
// of records with equal tags has a meaning: BestText keeps the first of equal scores. The fixed
// order also lets Update compare old and new bytes to see whether anything changed.
std::vector<uint8_t> BuildElement(const TFileRefHeader& header, std::vector<TRecordBytes> records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const TRecordBytes& a, const TRecordBytes& b) { return a.tag < b.tag; });
    std::vector<uint8_t> out;
    Put32(&out, header.kind);
    Put32(&out, header.modDate);
    Put32(&out, header.platform);
    Put16(&out, header.options);
    for (const TRecordBytes& r : records) {
        Put32(&out, r.tag);
        WritePacked(&out, static_cast<uint32_t>(r.data.size()));
        out.insert(out.end(), r.data.begin(), r.data.end());
    }
    return out;
}

// Text bytes in an encoding as UTF-16; false for an odd UTF-16 length.
bool DecodeText(const uint8_t* p, uint32_t n, uint16_t encoding, std::u16string* out) {
    // UTF-16 is copied unit by unit as stored, zero separators included. The copy goes through
    // memcpy because text inside an element need not lie at an even address.
    if (encoding == kEncodingUTF16) {
        if (n % 2) return false;
        out->resize(n / 2);
        if (n) std::memcpy(out->data(), p, n);
        return true;
    }
    TTextBuffer text;
    text.SetText(p, static_cast<int32_t>(n), encoding);
    *out = PathText::ToUnits(text);
    return true;
}
// No terminator and no count is written; the text runs to the end of its record.
void PutText(std::vector<uint8_t>* out, const std::u16string& text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    out->insert(out->end(), p, p + text.size() * 2);
}

// What an entry says of its file.
struct TEntry {
    // The defaults stand for "no such record", and ReadEntry fills in just what it finds.
    TFileRefHeader header;
    std::vector<TRecordBytes> records;
    bool hasRaw = false;
    std::u16string raw; // names with a zero unit between them
    // How many leading folders the file shares with its anchor; -1 means that no relative position
    // is known.
    int32_t common = -1;
    // How many folders to climb from the anchor's folder before the names after the common ones
    // are followed.
    int32_t up = 0;
    std::u16string share, server, label;
    // The letter's distance from a, so 0 to 25 stand for a to z.
    uint8_t drive = kNoDrive;
    uint32_t macType = 0;
};

// The best text record of the tag: (platform,) encoding, text; a later record wins only with a
// strictly higher score.
bool BestText(const std::vector<TRecordBytes>& records, uint32_t tag, uint32_t head,
              std::u16string* text, const TRecordBytes** chosen) {
    int best = -1;
    for (const TRecordBytes& r : records) {
        // A raw-path record must hold at least one byte of text after its head. Records of the
        // other tags may end right after the head and then give an empty text.
        if (r.tag != tag || r.data.size() <= (tag == kFileRefRawPath ? head : head - 1)) continue;
        if (r.data.size() < head) continue;
        const bool platformed = head > kLabelHeadBytes;
        // A record without a platform field, such as a label, counts as one of our platform.
        const uint32_t platform = platformed ? Get32(r.data.data()) : kFileRefPlatformOurs;
        const uint16_t encoding = Get16(r.data.data() + head - 2);
        std::u16string decoded;
        if (!DecodeText(r.data.data() + head, static_cast<uint32_t>(r.data.size() - head), encoding,
                        &decoded))
            continue;
        const int score = (platform == kFileRefPlatformOurs ? kScoreOurPlatform : 0) |
                          (encoding == kEncodingUTF16 ? kScoreUTF16 : 0);
        if (score > best) {
            best = score;
            *text = decoded;
            if (chosen) *chosen = &r;
        }
    }
    return best >= 0;
}

// Needs a fresh entry: what has no record is left as it was, so a reused one would keep the share
// or drive of the entry before. FindEntry therefore makes a new one on each turn of its loop.
bool ReadEntry(const std::vector<uint8_t>& bytes, TEntry* entry) {
    if (!ParseElement(bytes.data(), static_cast<uint32_t>(bytes.size()), &entry->header,
                      &entry->records))
        return false;
    const TRecordBytes* raw = nullptr;
    if (BestText(entry->records, kFileRefRawPath, kRawHeadBytes, &entry->raw, &raw)) {
        entry->hasRaw = !entry->raw.empty();
        // The position bytes are signed, so that a stored 0xFF comes back as -1, "no relative
        // position". They come from the same record as the chosen text, since the position belongs
        // to that path.
        entry->common = static_cast<int8_t>(raw->data[4]);
        entry->up = static_cast<int8_t>(raw->data[5]);
        // Paths imported from elsewhere may keep backslashes between their names; here a
        // backslash is a character of a name.
        if (Get32(raw->data.data()) != kFileRefPlatformOurs)
            for (char16_t& unit : entry->raw)
                if (unit == u'\\') unit = u'\0';
    }
    BestText(entry->records, kFileRefShare, kVolumeHeadBytes, &entry->share, nullptr);
    BestText(entry->records, kFileRefServer, kVolumeHeadBytes, &entry->server, nullptr);
    BestText(entry->records, kFileRefLabel, kLabelHeadBytes, &entry->label, nullptr);
    // Typed values must have exactly the expected length and type id, or they are passed over.
    // With several of one tag the last one counts, unlike the text records, where the first of
    // equal scores stays.
    for (const TRecordBytes& r : entry->records) {
        if (r.tag == kFileRefDrive && r.data.size() == 5 &&
            Get32(r.data.data()) == kFileRefDriveType)
            entry->drive = r.data[4];
        if (r.tag == kFileRefMacType && r.data.size() == 8 &&
            Get32(r.data.data()) == kFileRefMacTypeType)
            entry->macType = Get32(r.data.data() + 4);
    }
    return true;
}

// The raw path "srv", "docs", "a.txt" with zeros between gives three names. There is at least one
// name even for an empty path, so callers may subtract one from the count to get the number of
// folders.
std::vector<std::u16string> SplitRaw(const std::u16string& raw) {
    std::vector<std::u16string> names;
    size_t from = 0;
    for (;;) {
        const size_t zero = raw.find(u'\0', from);
        names.push_back(raw.substr(from, zero == std::u16string::npos ? zero : zero - from));
        if (zero == std::u16string::npos) return names;
        from = zero + 1;
    }
}
std::u16string JoinRaw(const std::vector<std::u16string>& names, size_t from, size_t to,
                       char16_t separator) {
    std::u16string out;
    for (size_t i = from; i < to; ++i) {
        if (i > from) out += separator;
        out += names[i];
    }
    return out;
}

// Where a file lies: the root text (ending in "/") and the raw path below it. The system's
// own tree is one volume whose root is "/" (mount points differ between machines); a network
// mount is its share on its server.
struct TPlace {
    std::u16string root;
    std::u16string raw;
    std::u16string share, server, label;
    uint8_t drive = kNoDrive;
    bool Valid() const { return !root.empty(); }
    // Names are compared unit by unit here, without the looser options of SameName. A place
    // without a root lies on no volume and matches nothing, not even another such place.
    bool SameVolume(const TPlace& other) const {
        return Valid() && root == other.root && share == other.share && server == other.server;
    }
};

// Splits a file into root and raw path. Network and drive paths are taken apart by the file
// specification itself, system paths here; anything else, such as a bare name, comes back without
// a root and so is not valid.
TPlace PlaceOf(const TFileSpec& file) {
    TPlace place;
    if (!file.Valid()) return place;
    TTextBuffer buffer;
    const std::u16string text = PathText::ToUnits(*file.Path(&buffer));
    place.share = PathText::ToUnits(*file.ShareName(&buffer));
    place.server = PathText::ToUnits(*file.ServerName(&buffer));
    const bool drive = text.size() >= 3 && text[1] == u':' && text[2] == u'/';
    if (!place.share.empty() || drive) {
        place.root = PathText::ToUnits(*file.VolumeRoot(&buffer));
        place.raw = PathText::ToUnits(*file.RawPath(&buffer));
        // Setting bit 0x20 makes the letter small: C is 0x43, becomes 0x63 and gives drive 2.
        if (drive) place.drive = static_cast<uint8_t>((text[0] | 0x20) - u'a');
        if (!place.share.empty()) place.label = PathText::ToUnits(*file.VolumeLabel(&buffer));
        return place;
    }
    if (text.empty() || text[0] != u'/') return place;
    place.root = u"/";
    std::u16string raw = text;
    // "/srv/docs/" becomes "srv", zero, "docs". A slash left at either end would turn into an
    // empty name and shift the folder counts that relative positions are made of. The path "/"
    // alone gives an empty raw path on a valid root.
    while (!raw.empty() && raw.front() == u'/')
        raw.erase(0, 1);
    while (!raw.empty() && raw.back() == u'/')
        raw.pop_back();
    for (char16_t& unit : raw)
        if (unit == u'/') unit = u'\0';
    place.raw = raw;
    return place;
}

// The relative position of a target raw path to an anchor's: the common folders, and the
// anchor's folders below them.
void RelativePosition(const std::u16string& anchorRaw, const std::u16string& targetRaw,
                      int32_t* common, int32_t* up) {
    // For the anchor srv/docs/a/main.txt and the target srv/docs/b/pic.png the folders srv and
    // docs agree, so common is 2 and up is 4 - 1 - 2 = 1.
    const std::vector<std::u16string> a = SplitRaw(anchorRaw);
    const std::vector<std::u16string> t = SplitRaw(targetRaw);
    // The last name of each path is the file and is left out, so a file never counts as a common
    // folder even when both paths are the same.
    const size_t folders = std::min(a.size() - 1, t.size() - 1);
    size_t same = 0;
    while (same < folders && a[same] == t[same])
        ++same;
    *common = static_cast<int32_t>(same);
    *up = static_cast<int32_t>(a.size() - 1 - same);
}

// The raw path of the target at a relative position to the anchor's raw path; false when the
// position does not fit.
bool JoinRelative(const std::u16string& anchorRaw, const std::u16string& storedRaw, int32_t common,
                  int32_t up, std::u16string* out) {
    const std::vector<std::u16string> a = SplitRaw(anchorRaw);
    const std::vector<std::u16string> s = SplitRaw(storedRaw);
    // Both numbers come from a stored entry, while the anchor may have moved to a shallower folder
    // since. Climbing past its top, or skipping the file's own name, would build iterators outside
    // the name lists below.
    if (common < 0 || up < 0 || static_cast<size_t>(up) > a.size() - 1 ||
        static_cast<size_t>(common) >= s.size())
        return false;
    // Drops the anchor's file name and `up` folders, then appends the stored names after the
    // common ones. With common 2 and up 1, the anchor mnt/x/a/main.txt and the stored
    // srv/docs/b/pic.png give mnt/x/b/pic.png: the tree moved and the picture is found beside its
    // document.
    std::vector<std::u16string> names(a.begin(), a.end() - 1 - up);
    names.insert(names.end(), s.begin() + common, s.end());
    *out = JoinRaw(names, 0, names.size(), u'\0');
    return true;
}

// Zeros become slashes in the raw part alone; the root comes with its slashes. True says that the
// text makes a full specification, not that a file is there, so callers test for existence
// themselves.
bool SetPath(TFileSpec* file, const std::u16string& root, const std::u16string& raw) {
    std::u16string text = root + raw;
    for (size_t i = root.size(); i < text.size(); ++i)
        if (text[i] == u'\0') text[i] = u'/';
    TTextBuffer buffer;
    buffer.SetText(text);
    return file->SetWithoutExistsCheck(&buffer) >= 0 && file->Valid();
}

bool QuietlyExists(const TFileSpec& file) {
    return PathText::Quietly([&file] { return file.Exists(); });
}

// The root of an entry's absolute place: its drive, its UNC root, or the system's root for
// an entry of this platform without either.
std::u16string StoredRoot(const TEntry& entry) {
    // A drive goes before a share, and drive 2 gives "c:/". The server srv2 with the share pub
    // gives "//srv2/pub/".
    if (entry.drive != kNoDrive && entry.drive < 26)
        return std::u16string(1, static_cast<char16_t>(u'a' + entry.drive)) + u":/";
    if (!entry.share.empty() && !entry.server.empty())
        return u"//" + entry.server + u"/" + entry.share + u"/";
    // An entry of our platform that names a share but no server gets no root: placing it under "/"
    // would point at an unrelated local file. Callers take the empty text as "no absolute place".
    if (entry.header.platform == kFileRefPlatformOurs && entry.share.empty()) return u"/";
    return {};
}

CStr* MakeString(const std::u16string& text, CStr* out) {
    // With a null `out` the caller gets a new string and must release it; otherwise the given
    // string is filled and returned. The size passed below counts bytes, two for each unit.
    CStr* string = out ? out : new CStr;
    string->Set(text.data(), static_cast<int32_t>(text.size() * 2),
                static_cast<int16_t>(kEncodingUnicode));
    return string;
}

// Compares under the file-name options, which PlaceOf's exact volume test does not use.
bool SameName(const std::u16string& a, const std::u16string& b) {
    TTextBuffer x, y;
    x.SetText(a);
    y.SetText(b);
    return x.Equal(y, kFileNameCompareOptions);
}

std::u16string LastName(const std::u16string& raw) {
    // The set of separators is given with its length, because a plain literal would end at the
    // zero unit and leave that separator out. A path without separators is returned whole.
    const size_t at = raw.find_last_of(std::u16string_view(u"\\\0", 2));
    return at == std::u16string::npos ? raw : raw.substr(at + 1);
}

std::u16string NameOf(const TFileSpec& file) {
    CStr name;
    file.FileName(&name);
    return name.ToUTF16();
}

// The record of a text with its head, and its UTF-16 second record when needed (never: we
// write UTF-16).
TRecordBytes TextRecord(uint32_t tag, const std::u16string& text, bool platformed,
                        int32_t common = -1, int32_t up = 0) {
    // The head depends on the tag: a raw path has platform, common, up and encoding in 8 bytes, a
    // share or server platform and encoding in 6, a label the encoding in 2. EleConv and BestText
    // count on these layouts, so they have to change together.
    TRecordBytes r{tag, {}};
    if (platformed) Put32(&r.data, kFileRefPlatformOurs);
    if (tag == kFileRefRawPath) {
        r.data.push_back(static_cast<uint8_t>(static_cast<int8_t>(common)));
        r.data.push_back(static_cast<uint8_t>(static_cast<int8_t>(up)));
    }
    Put16(&r.data, kEncodingUTF16);
    PutText(&r.data, text);
    return r;
}

// The records that describe a place (raw path with its position, volume parts).
void PlaceRecords(const TPlace& place, int32_t common, int32_t up,
                  std::vector<TRecordBytes>* records) {
    // The raw path must stay the first record: the Create that takes a path uses the front one as
    // its search key. It is written even when empty, while the volume parts are left out when they
    // are.
    records->push_back(TextRecord(kFileRefRawPath, place.raw, true, common, up));
    if (!place.share.empty()) records->push_back(TextRecord(kFileRefShare, place.share, true));
    if (!place.server.empty()) records->push_back(TextRecord(kFileRefServer, place.server, true));
    if (!place.label.empty()) records->push_back(TextRecord(kFileRefLabel, place.label, false));
    if (place.drive != kNoDrive) {
        TRecordBytes r{kFileRefDrive, {}};
        Put32(&r.data, kFileRefDriveType);
        r.data.push_back(place.drive);
        records->push_back(r);
    }
}

void PositionTo(const TPlace& target, const TFileSpec* anchor, int32_t* common, int32_t* up) {
    *common = -1;
    *up = 0;
    // Without an anchor on the same volume the position stays -1 and 0, and the entry can then be
    // found by its absolute place but not relative to a document.
    if (!anchor || !anchor->Valid()) return;
    const TPlace at = PlaceOf(*anchor);
    if (!at.SameVolume(target) || target.raw.empty() || at.raw.empty()) return;
    RelativePosition(at.raw, target.raw, common, up);
}

// A full-path file must exist; a bare name is allowed; anything else is a bad specification.
void CheckFile(const TFileSpec* file) {
    if (!file || !file->ValidName()) ThrowError(kStatusBadSpec);
    if (file->Valid() && !QuietlyExists(*file))
        ThrowErrorNaming(kFileSpecNotFound, file->NativePath().c_str());
}

} // namespace

// What a merge knows of one entry; the row at position i belongs to entry i + 1. The text is
// filled for entries that could not be resolved, and firstEqual stays 0 when no earlier entry is
// equal.
struct CFileList::TMergeRow {
    uint32_t kind = 0;
    uint16_t options = 0;
    bool resolved = false;
    TFileSpec file;
    bool hasText = false;
    std::u16string text;
    int32_t firstEqual = 0;
};

TClass CFileList::sClass(kCFileListClassTag, kCUseVarListClassTag, 0, &CFileList::RegisterClass);
// The file the user chose last, the stored path it replaced and the anchor in force then. Together
// they describe one move, which Resolve applies to other entries, so setting one without the
// others would send those entries to wrong places.
TFileSpec CFileList::sLastResult;
std::u16string CFileList::sLastBadPath;
TFileSpec CFileList::sLastRelativeAnchor;

namespace {

// The entry header as a persistent structure, so that a document's class dictionary describes
// it and a reader of the other byte order turns its fields by value type.
constexpr uint32_t kFieldRefHeaderKind = 0x1F8015;
constexpr uint32_t kFieldRefHeaderModDate = 0x1F8025;
constexpr uint32_t kFieldRefHeaderPlatform = 0x1F8035;
constexpr uint32_t kFieldRefHeaderOptions = 0x1F8045;
constexpr uint32_t kTypeRefHeaderKind = 0x3E800;
constexpr uint32_t kTypeRefHeaderWord = 0x35000;
constexpr uint32_t kTypeRefHeaderOptions = 0x34080;

void RegisterFileRefHeader();
TStruct sFileRefHeaderStruct(kFileRefHeaderStruct, 0, kFileRefHeaderVersion,
                             &RegisterFileRefHeader);

void RegisterFileRefHeader() {
    // The size registered is that of the stored header, after which the first record begins in an
    // element. The field offsets come from the structure itself, so both have to agree.
    const int32_t c = gClassList->RegisterClass(&sFileRefHeaderStruct, 0,
                                                static_cast<int16_t>(kFileRefHeaderBytes), nullptr);
    gClassList->AddField(c, kFieldRefHeaderKind, kTypeRefHeaderKind, 0,
                         offsetof(TFileRefHeader, kind));
    gClassList->AddField(c, kFieldRefHeaderModDate, kTypeRefHeaderWord, 0,
                         offsetof(TFileRefHeader, modDate));
    gClassList->AddField(c, kFieldRefHeaderPlatform, kTypeRefHeaderWord, 0,
                         offsetof(TFileRefHeader, platform));
    gClassList->AddField(c, kFieldRefHeaderOptions, kTypeRefHeaderOptions, 0,
                         offsetof(TFileRefHeader, options));
}

} // namespace

void CFileList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CFileList), &MakeFileList);
}

int32_t CFileList::HeaderStructIndex(CDocuClassList* dictionary) {
    // Zero means that the dictionary has not been asked yet, so the structure is entered once for
    // each stay in a document. Without a dictionary the answer is what is known so far.
    if (headerStructIndex == 0 && dictionary)
        headerStructIndex = dictionary->MakeDocuClassIndex(&sFileRefHeaderStruct, nullptr);
    return headerStructIndex;
}

CFileList::CFileList(const CObject* owner) : CUseVarList(owner, 0, 0, 0, 0) {}
CFileList::CFileList() : CUseVarList(nullptr, 0, 0, 0, 0) {}
CFileList::CFileList(const RItem& item, TClassInstanceSize size) : CUseVarList(item, size) {}

CFileList::~CFileList() {
    // Live references are cleared before the list goes, or their destructors would later call
    // RemoveFileListRef on a freed list.
    EndMerge();
    InvalidateAllFileListRefs();
    if (transferCache) transferCache->Release();
}

void CFileList::FlattenExtra(int16_t phase, void* parameterBlock) {
    CUseVarList::FlattenExtra(phase, parameterBlock);
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    if (phase == kFlattenTakenOut) {
        // The list leaves its document: the dictionary entry it held goes with it.
        if (headerStructIndex > 0)
            if (CDocuClassList* dictionary = DocuClassListOf(this))
                dictionary->DeleteAt(headerStructIndex);
        // Back to zero, so that the list asks the dictionary of the document it joins next instead
        // of using an index of the old one.
        headerStructIndex = 0;
        return;
    }
    // Written or read, the document's dictionary describes the entry header.
    if ((phase == kFlattenWriteExtra || phase == kFlattenRawRead) && pb)
        HeaderStructIndex(pb->classList);
    if (phase != kFlattenRawRead || !pb || !pb->ReversesValues()) return;
    // The list family turns nothing of an element it knows nothing of: the entries are ours.
    const auto head = static_cast<uint32_t>(HeaderBytes());
    // An element carries the list's own head of HeaderBytes() before the entry, and the conversion
    // starts behind it. One with nothing after that head is passed over; a damaged one stops the
    // reading with an error.
    for (int32_t i = 1; i <= Count(); ++i) {
        uint32_t size = 0;
        uint8_t* p = RawAddress(i, &size, true);
        if (p && size > head && !EleConv(p + head, size - head)) ThrowError(kStatusBadSpec);
    }
}

bool CFileList::EleConv(uint8_t* element, uint32_t size) {
    // Turns one entry in place from the other byte order to ours. Each number is turned before it
    // is used, so the walk works in this direction alone: an entry already in our order would be
    // misread. After a false answer the element may be half turned and must not be used.
    if (size < kFileRefHeaderBytes) return false;
    for (int at : {0, 4, 8})
        SwapAt32(element + at);
    SwapAt16(element + 12);
    for (uint32_t at = kFileRefHeaderBytes; at < size;) {
        if (size - at < 5) return false;
        // The tag is turned before it is read, since it decides what follows. The packed length
        // needs no turning, because its bytes have a fixed order.
        SwapAt32(element + at);
        const uint32_t tag = Get32(element + at);
        uint32_t length = 0, width = 0;
        if (!ReadPacked(element + at + 4, size - at - 4, &length, &width)) return false;
        const uint32_t start = at + 4 + width;
        if (length > size - start) return false;
        uint8_t* data = element + start;
        uint32_t head = 0;
        if (tag == kFileRefRawPath || tag == kFileRefShare || tag == kFileRefServer) {
            head = tag == kFileRefRawPath ? kRawHeadBytes : kVolumeHeadBytes;
            if (length < head) return false;
            SwapAt32(data);
        } else if (tag == kFileRefLabel) {
            head = kLabelHeadBytes;
            if (length < head) return false;
        }
        if (head) {
            // The encoding is the last two bytes of each head: offset 6 in a raw path, 4 in a
            // share or server, 0 in a label. It too must be turned before the comparison below.
            SwapAt16(data + head - 2);
            // UTF-16 text is turned unit by unit, so an odd length is damage. Text in other
            // encodings stays as it is.
            if (Get16(data + head - 2) == kEncodingUTF16) {
                if ((length - head) % 2) return false;
                for (uint32_t i = head; i < length; i += 2)
                    SwapAt16(data + i);
            }
        } else if (length >= 4) {
            // A typed value: its type id, then data of its type (four-byte numbers turned).
            SwapAt32(data);
            // The second number is turned just for the two Macintosh types known to hold one, and
            // just at the full eight bytes. The bytes of other values, such as imported Macintosh
            // data or a drive's single byte, are left alone.
            const uint32_t type = Get32(data);
            if ((type == kFileRefMacTypeType || type == kFileRefMacNumberType) && length == 8)
                SwapAt32(data + 4);
        }
        at = start + length;
    }
    return true;
}

// ---- elements ----

bool CFileList::ReadBytes(int32_t index, std::vector<uint8_t>* bytes) {
    // Indexes start at 1, and an index inside the list may still name no valid element. On false
    // the caller's bytes are left untouched.
    if (index < 1 || index > Count() || !ElementValid(index)) return false;
    uint32_t size = 0;
    // The first call has no buffer and fetches the size alone; the second copies.
    GetAt(index, nullptr, 0, &size);
    bytes->resize(size);
    if (size) GetAt(index, bytes->data(), size, &size);
    return true;
}

void CFileList::WriteBytes(int32_t index, const std::vector<uint8_t>& bytes) {
    ReplaceAt(index, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

const TFileSpec* CFileList::DefaultAnchor(const TFileSpec* anchor, TFileSpec* own) const {
    // Without an anchor the file of the list's document is used. The answer may point into `own`,
    // which therefore has to live as long as the anchor is used. A document without a file gives
    // null and so no relative positions.
    if (anchor) return anchor;
    CDocument* document = Document();
    if (!document || !document->File().Valid()) return nullptr;
    own->SetNativePath(document->File().PathString());
    return own;
}

// ---- making entries ----

int32_t CFileList::Create(const TFileSpec* file, uint32_t kind, uint16_t options,
                          const TFileSpec* anchor) {
    CheckFile(file);
    TFileSpec own;
    anchor = DefaultAnchor(anchor, &own);
    // An entry that already leads to the same file with the same kind and options is shared: it
    // gets one more use, and each holder later gives its use back through DeleteAt.
    if (const int32_t found = FindEntry(*file, kind, options, anchor)) {
        UseAt(found);
        return found;
    }
    // The entry goes in with a header alone, and Update then adds the records, so that new and
    // changed entries get their records in one place.
    TFileRefHeader header;
    header.kind = kind;
    header.options = options;
    const std::vector<uint8_t> bytes = BuildElement(header, {});
    const int32_t index = InsertInOrder(bytes.data(), static_cast<uint32_t>(bytes.size()));
    try {
        Update(index, *file, anchor, false);
    } catch (...) {
        // A failed Update must not leave an entry without a path behind. Nobody has seen the index
        // yet, so the base class's DeleteAt is enough.
        CUseVarList::DeleteAt(index);
        throw;
    }
    return index;
}

int32_t CFileList::Create(const CStr& path, uint32_t kind, uint32_t macType, uint16_t options,
                          const TFileSpec* anchor) {
    // Makes an entry from a path text, for files that may not exist. It matches existing entries
    // by their stored path instead of resolving them, so nothing is looked up on disk in the
    // search.
    TFileSpec file;
    file.Set(&path); // the status does not matter: the file need not exist
    TPlace place = PlaceOf(file);
    if (!place.Valid()) {
        // A bare name: its own raw path.
        place.raw = path.ToUTF16();
    }
    if (place.share.empty()) place.label.clear();
    TFileSpec own;
    anchor = DefaultAnchor(anchor, &own);
    // A position is worked out for network paths alone, when the anchor lies on a share of the
    // same name. Other paths keep -1 and are found by their absolute place.
    int32_t common = -1, up = 0;
    if (!place.share.empty()) {
        const TPlace at = anchor && anchor->Valid() ? PlaceOf(*anchor) : TPlace();
        if (SameName(at.share, place.share) && !at.raw.empty())
            RelativePosition(at.raw, place.raw, &common, &up);
    }
    std::vector<TRecordBytes> records;
    PlaceRecords(place, common, up, &records);
    if (macType) {
        TRecordBytes r{kFileRefMacType, {}};
        Put32(&r.data, kFileRefMacTypeType);
        Put32(&r.data, macType);
        records.push_back(r);
    }
    // An entry of the kind whose first raw-path record is the same.
    const std::vector<uint8_t>& wanted = records.front().data;
    std::vector<uint8_t> bytes;
    for (int32_t i = 1; i <= Count(); ++i) {
        TFileRefHeader header;
        std::vector<TRecordBytes> stored;
        if (!ReadBytes(i, &bytes) ||
            !ParseElement(bytes.data(), static_cast<uint32_t>(bytes.size()), &header, &stored))
            continue;
        if (header.kind != kind) continue;
        const auto first = std::find_if(stored.begin(), stored.end(), [](const TRecordBytes& r) {
            return r.tag == kFileRefRawPath;
        });
        if (first != stored.end() && first->data == wanted) {
            UseAt(i);
            return i;
        }
    }
    TFileRefHeader header;
    header.kind = kind;
    header.platform = kFileRefPlatformOurs;
    header.options = options;
    bytes = BuildElement(header, records);
    return InsertInOrder(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

int32_t CFileList::Create(const TFileSpec& file, uint32_t kind) {
    // A specification without a usable name gives 0 instead of an error. A full path that is
    // missing on disk takes the way through the text, because the other Create would throw for it.
    if (!file.ValidName()) return 0;
    if (!file.Valid() || QuietlyExists(file)) return Create(&file, kind, 0, nullptr);
    CStr path;
    file.Path(&path);
    return Create(path, kind, 0, 0, nullptr);
}

int32_t CFileList::ImportMac(uint32_t kind, uint16_t options, TTextBuffer* rawPath,
                             const TTextBuffer* volumeName, int common, int up, int32_t macNumber,
                             uint32_t modDate, uint32_t macType, const void* macData,
                             int macDataSize, const TFileSpec* anchor) {
    // Builds an entry from Macintosh reference data. The caller's rawPath is changed in place, and
    // the entry is inserted without a search for an equal one, so importing the same data twice
    // asks for two insertions.
    const bool hasRaw = rawPath && rawPath->Size() > 0;
    const bool hasVolume = volumeName && volumeName->Size() > 0;
    if (hasRaw) {
        // Every backslash unit becomes a zero separator.
        uint8_t* bytes = rawPath->Data();
        const int32_t width = rawPath->UnitWidth();
        // Steps by whole units, one or two bytes wide, so that half of a wide character is not
        // taken for a backslash. An odd byte at the end is left alone.
        for (int32_t i = 0; i + width <= rawPath->Size(); i += width) {
            const uint16_t unit = width == 2 ? Get16(bytes + i) : bytes[i];
            if (unit != u'\\') continue;
            std::memset(bytes + i, 0, static_cast<size_t>(width));
        }
    }
    // A given position of -1 or more is kept as long as both path and volume are known. A common
    // below -1 asks for it to be worked out from the anchor; in the remaining cases there is none.
    if (!(hasRaw && hasVolume && common >= -1)) {
        // Worked out before common is reset on the next line, which would hide the request.
        const bool derive = hasRaw && hasVolume && common < -1;
        common = -1;
        up = 0;
        TFileSpec own;
        anchor = DefaultAnchor(anchor, &own);
        if (derive && anchor && anchor->Valid()) {
            TTextBuffer share;
            anchor->ShareName(&share);
            // The position has a meaning just when the anchor lies on the share that bears the
            // volume's name; otherwise it stays -1.
            if (share.Equal(*volumeName, kFileNameCompareOptions)) {
                int32_t c = -1, u = 0;
                anchor->CalcRelPath(*rawPath, &c, &u);
                common = c;
                up = u;
            }
        }
    }
    std::vector<TRecordBytes> records;
    // A text record in its own encoding, then its UTF-16 form when that differs.
    const auto addText = [&records](uint32_t tag, const TTextBuffer& text, bool raw, int c, int u) {
        TRecordBytes r{tag, {}};
        Put32(&r.data, kFileRefPlatformMac);
        if (raw) {
            r.data.push_back(static_cast<uint8_t>(static_cast<int8_t>(c)));
            r.data.push_back(static_cast<uint8_t>(static_cast<int8_t>(u)));
        }
        // A text with no encoding set is stored as UTF-16.
        const uint16_t encoding = text.Encoding() ? text.Encoding() : kEncodingUTF16;
        Put16(&r.data, encoding);
        r.data.insert(r.data.end(), text.Data(), text.Data() + text.Size());
        records.push_back(r);
        // The second record repeats head and position in front of the UTF-16 text. BestText then
        // prefers it, 3 against 0, while the first keeps the original bytes.
        if (encoding != kEncodingUTF16) {
            TRecordBytes wide{tag, {}};
            Put32(&wide.data, kFileRefPlatformMac);
            if (raw) {
                wide.data.push_back(static_cast<uint8_t>(static_cast<int8_t>(c)));
                wide.data.push_back(static_cast<uint8_t>(static_cast<int8_t>(u)));
            }
            Put16(&wide.data, kEncodingUTF16);
            PutText(&wide.data, PathText::ToUnits(text));
            records.push_back(wide);
        }
    };
    if (hasRaw) addText(kFileRefRawPath, *rawPath, true, common, up);
    if (hasVolume) addText(kFileRefShare, *volumeName, false, 0, 0);
    if (macType) {
        TRecordBytes r{kFileRefMacType, {}};
        Put32(&r.data, kFileRefMacTypeType);
        Put32(&r.data, macType);
        records.push_back(r);
    }
    if (macNumber) {
        TRecordBytes r{kFileRefMacNumber, {}};
        Put32(&r.data, kFileRefMacNumberType);
        Put32(&r.data, static_cast<uint32_t>(macNumber));
        records.push_back(r);
    }
    if (macData && macDataSize > 0) {
        TRecordBytes r{kFileRefMacData, {}};
        Put32(&r.data, kFileRefMacDataType);
        const auto* p = static_cast<const uint8_t*>(macData);
        r.data.insert(r.data.end(), p, p + macDataSize);
        records.push_back(r);
    }
    TFileRefHeader header;
    header.kind = kind;
    header.modDate = modDate;
    // The foreign platform keeps StoredRoot from placing the path under "/". As no drive or server
    // is stored either, such an entry is found relative to an anchor, by the last choice or by
    // asking, until Update rewrites it for our platform.
    header.platform = kFileRefPlatformMac;
    header.options = options;
    const std::vector<uint8_t> bytes = BuildElement(header, records);
    return InsertInOrder(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool CFileList::Update(int32_t index, const TFileSpec& file, const TFileSpec* anchor,
                       bool rememberBadPath) {
    // Makes the entry describe another file while its kind, options and unrelated records stay.
    // True means that the stored bytes changed. A missing file or an unreadable entry throws
    // before anything is written.
    CheckFile(&file);
    std::vector<uint8_t> bytes;
    TEntry entry;
    if (!ReadBytes(index, &bytes) || !ReadEntry(bytes, &entry)) ThrowError(kStatusBadSpec);
    TFileSpec own;
    anchor = DefaultAnchor(anchor, &own);
    // The old path has to be remembered now, since it is overwritten below. Old path and new file
    // together let Resolve find other entries that moved the same way.
    if (rememberBadPath && entry.hasRaw) {
        sLastResult = file;
        sLastBadPath = entry.raw;
        sLastRelativeAnchor = anchor ? *anchor : TFileSpec();
    }
    TFileRefHeader header = entry.header;
    // Zero marks a file known by name alone. FindEntry, LinkIsDocument and FindOpenDocument
    // compare names just for entries with this mark.
    header.modDate = file.Valid() ? file.ModDate() : 0;
    header.platform = kFileRefPlatformOurs;
    TPlace place = PlaceOf(file);
    if (!place.Valid()) {
        // Without a place the name serves as the raw path, so the entry still has something to be
        // matched and shown by.
        place.raw = NameOf(file); // a bare name
        if (place.raw.empty()) {
            CStr text;
            file.Path(&text);
            place.raw = text.ToUTF16();
        }
    }
    int32_t common = -1, up = 0;
    if (place.Valid()) PositionTo(place, anchor, &common, &up);
    // Records the file describes anew; the drive stays when the file has none; the imported
    // Macintosh number and data go.
    std::vector<TRecordBytes> records;
    // Path and volume records are dropped here because PlaceRecords adds new ones; kept next to
    // those they would compete in BestText. Tags not listed, among them the Macintosh type, pass
    // through.
    for (const TRecordBytes& r : entry.records) {
        switch (r.tag) {
        case kFileRefRawPath:
        case kFileRefShare:
        case kFileRefServer:
        case kFileRefLabel:
        case kFileRefMacNumber:
        case kFileRefMacData:
            break;
        case kFileRefDrive:
            if (place.drive == kNoDrive) records.push_back(r);
            break;
        default:
            records.push_back(r);
        }
    }
    PlaceRecords(place, common, up, &records);
    const std::vector<uint8_t> updated = BuildElement(header, records);
    // Old and new bytes can be compared since BuildElement sorts the records the same way each
    // time. An unchanged entry is not written.
    if (updated == bytes) return false;
    WriteBytes(index, updated);
    return true;
}

void CFileList::SetMacFileType(int32_t index, uint32_t type) {
    // Replaces the type record or adds one, leaving the header and the other records as they were.
    // An unreadable entry is passed over without an error.
    std::vector<uint8_t> bytes;
    TEntry entry;
    if (!ReadBytes(index, &bytes) || !ReadEntry(bytes, &entry)) return;
    std::vector<TRecordBytes> records;
    for (const TRecordBytes& r : entry.records)
        if (r.tag != kFileRefMacType) records.push_back(r);
    TRecordBytes r{kFileRefMacType, {}};
    Put32(&r.data, kFileRefMacTypeType);
    Put32(&r.data, type);
    records.push_back(r);
    WriteBytes(index, BuildElement(entry.header, records));
}

// ---- resolving ----

int32_t CFileList::FindEntry(const TFileSpec& file, uint32_t kind, uint16_t options,
                             const TFileSpec* anchor) {
    // Finds an entry by where it leads, not by its bytes: two entries with different stored
    // positions match if they resolve to the same file. Kind and options must be equal first,
    // which also spares most of the work of resolving.
    std::vector<uint8_t> bytes;
    for (int32_t i = 1; i <= Count(); ++i) {
        TEntry entry;
        if (!ReadBytes(i, &bytes) || !ReadEntry(bytes, &entry)) continue;
        if (entry.header.kind != kind || entry.header.options != options) continue;
        TFileSpec found;
        TFileSpec* resolved = nullptr;
        try {
            // The flags keep a mere search from asking the user and let an entry match whose file
            // is gone from its absolute place. An error in one entry counts as unresolved, and the
            // search goes on.
            resolved =
                GetFileSpec(i, &found, anchor, nullptr, kFileListNoExistsTest | kFileListNoAsk);
        } catch (CException* e) {
            e->Release();
        }
        if (resolved) {
            if (found == file) return i;
        } else if (!file.Valid() && entry.header.modDate == 0 &&
                   SameName(LastName(entry.raw), NameOf(file))) {
            // A bare name has no place to compare, so it matches an entry that has no date either
            // and ends in the same name.
            return i;
        }
    }
    return 0;
}

TFileSpec* CFileList::GetFileSpec(int32_t index, TFileSpec* result, const TFileSpec* anchor,
                                  const CStr* prompt, uint16_t flags, bool* changed,
                                  const TValue* fileType) {
    // Cleared before any return, so the caller can read it even when nothing is found.
    if (changed) *changed = false;
    if (!result) return nullptr;
    return Resolve(index, result, anchor, prompt, flags, changed, fileType);
}

TFileSpec* CFileList::Resolve(int32_t index, TFileSpec* result, const TFileSpec* anchor,
                              const CStr* prompt, uint16_t flags, bool* changed,
                              const TValue* fileType) {
    std::vector<uint8_t> bytes;
    TEntry entry;
    if (!ReadBytes(index, &bytes) || !ReadEntry(bytes, &entry)) return nullptr;
    TFileSpec own;
    anchor = DefaultAnchor(anchor, &own);
    // The share and server count only together and without a drive.
    if (entry.drive != kNoDrive || entry.share.empty() || entry.server.empty()) {
        // A drive rules out a share. A share that lacks its server is kept on purpose: StoredRoot
        // then gives no root, where an empty share would put the entry under "/".
        if (entry.drive != kNoDrive) entry.share.clear();
        entry.server.clear();
    }
    TFileSpec candidate;
    // (1) Relative to the anchor.
    if (anchor && anchor->Valid() && entry.common >= 0 && entry.hasRaw) {
        // This place counts just when a file is there, whatever the flags say. It goes before the
        // absolute one so that a folder copied as a whole uses its own files and not those at the
        // old place.
        const TPlace at = PlaceOf(*anchor);
        std::u16string joined;
        if (at.Valid() && JoinRelative(at.raw, entry.raw, entry.common, entry.up, &joined) &&
            SetPath(&candidate, at.root, joined) && QuietlyExists(candidate)) {
            *result = candidate;
            return result;
        }
    }
    // (2) At its absolute place.
    const std::u16string root = StoredRoot(entry);
    // With kFileListNoExistsTest the first well-formed absolute path is the answer, and the steps
    // below are reached just by entries that have no such path.
    if (entry.hasRaw && !root.empty() && SetPath(&candidate, root, entry.raw) &&
        ((flags & kFileListNoExistsTest) || QuietlyExists(candidate))) {
        *result = candidate;
        return result;
    }
    // (3) Moved as the file the user chose last was.
    bool found = false;
    // The remembered move counts under the anchor it was made with. Without an anchor it counts if
    // there was none then either.
    const bool sameAnchor = anchor
                                ? sLastRelativeAnchor.ValidName() && *anchor == sLastRelativeAnchor
                                : !sLastRelativeAnchor.ValidName();
    if (sLastResult.Valid() && sameAnchor && entry.hasRaw && !sLastBadPath.empty()) {
        int32_t common = -1, up = 0;
        // The old path stands in for the anchor. If old/pics/a.png was replaced by new/art/a.png,
        // the entry old/pics/b.png has common 2 and up 0 to the old path, and joined to the chosen
        // one it becomes new/art/b.png.
        RelativePosition(sLastBadPath, entry.raw, &common, &up);
        const TPlace chosen = PlaceOf(sLastResult);
        std::u16string joined;
        if (chosen.Valid() && JoinRelative(chosen.raw, entry.raw, common, up, &joined) &&
            SetPath(&candidate, chosen.root, joined) &&
            ((flags & kFileListNoExistsTest) || QuietlyExists(candidate)))
            found = true;
    }
    // (4) Asking the user.
    // (An entry without any stored path names nothing to look for.)
    if (!found && !(flags & (kFileListNoAsk | kFileListNoAskToo)) && gApplication && entry.hasRaw) {
        // The dialog needs a file type: the caller's value comes first, then the extension in the
        // stored name. With neither the method throws instead of answering null, so callers that
        // let it ask must expect that.
        TFileType type;
        if (fileType && fileType->Type() == kFileTypeValueType && fileType->payload) {
            type = *reinterpret_cast<const TFileType*>(fileType->payload);
        } else if (!GetFileType(index, &type)) {
            ThrowError(kFileSpecNoFileType);
        }
        TRecord question;
        TValue name;
        CStr* nameText = MakeString(LastName(entry.raw), nullptr);
        name.Set(nameText, kTypeCStr);
        nameText->Release();
        question.SetElement(kElemFindFileName, &name, true);
        TValue typeValue;
        typeValue.Set(kFileTypeValueType, reinterpret_cast<uintptr_t>(new TFileType(type)));
        question.SetElement(kElemFindFileType, &typeValue, true);
        CStr* promptText = prompt
                               ? new CStr(*prompt)
                               : ResGetString(kStrListFiles, kStrFindFilePrompt, nullptr, nullptr);
        if (promptText) {
            TValue promptValue;
            promptValue.Set(promptText, kTypeCStr);
            promptText->Release();
            question.SetElement(kElemFindFilePrompt, &promptValue, true);
        }
        gApplication->AskUser(kDialogFindFile, this, &question);
        // The answer comes back in the record that carried the question. No answer, or one of
        // another type, leaves the file not found and the method answers null.
        if (TValue* answer = question.LookupElement(kElemFindFileAnswer)) {
            if (answer->Type() == kFileSpecValueType && answer->payload) {
                candidate = *reinterpret_cast<const TFileSpec*>(answer->payload);
                found = candidate.ValidName();
            }
            answer->Release();
        }
        // Remembered so that the next entry that moved along is found by step 3, and the user is
        // asked once for a moved folder instead of once for each file.
        if (found && entry.hasRaw) {
            sLastResult = candidate;
            sLastBadPath = entry.raw;
            sLastRelativeAnchor = anchor ? *anchor : TFileSpec();
        }
    }
    if (!found) return nullptr;
    // A file found by the last choice or by the user is written back into the entry.
    const bool wrote = Update(index, candidate, anchor, false);
    // The steps that found the file at its stored place returned earlier, so this is true just
    // when the entry now holds another path.
    if (changed) *changed = wrote;
    *result = candidate;
    return result;
}

// ---- names ----

CStr* CFileList::GetFileName(int32_t index, CStr* name) {
    // Reads the name from the stored path without resolving, so it works for missing files too.
    // Null means that the entry is unreadable or has no path.
    std::vector<uint8_t> bytes;
    TEntry entry;
    if (!ReadBytes(index, &bytes) || !ReadEntry(bytes, &entry) || !entry.hasRaw) return nullptr;
    return MakeString(LastName(entry.raw), name);
}

CStr* CFileList::GetFileNameAndPath(int32_t index, CStr* text, uint16_t flags) {
    std::u16string shown;
    TFileSpec file;
    bool resolved = false;
    // With the flag set the stored path is shown without looking for the file. Otherwise the real
    // place is preferred, without asking the user, and errors in finding it lead back to the
    // stored path.
    if (!(flags & kFileListNoExistsTest)) {
        try {
            resolved = GetFileSpec(index, &file, nullptr, nullptr, kFileListNoAsk) != nullptr;
        } catch (CException* e) {
            e->Release();
        }
    }
    if (resolved) {
        CStr path;
        file.Path(&path);
        shown = path.ToUTF16();
    } else {
        std::vector<uint8_t> bytes;
        TEntry entry;
        if (!ReadBytes(index, &bytes) || !ReadEntry(bytes, &entry)) return nullptr;
        if (entry.drive == kNoDrive && (entry.share.empty() || entry.server.empty()))
            entry.share.clear();
        std::u16string raw = entry.raw;
        for (char16_t& unit : raw)
            if (unit == u'\0') unit = u'/';
        // An entry with no absolute root shows its raw path alone, with slashes between the names.
        shown = (entry.hasRaw ? StoredRoot(entry) : std::u16string()) + raw;
    }
    if (shown.empty()) return nullptr;
    return MakeString(shown, text);
}

CStr* CFileList::GetUIFileName(int32_t index, CStr* text, uint16_t flags) {
    CStr full;
    std::u16string shown;
    if (GetFileNameAndPath(index, &full, flags)) shown = full.ToUTF16();
    std::u16string result = shown;
    const size_t last = shown.rfind(u'/');
    if (shown.size() > kUINameLongest && last != std::u16string::npos) {
        // Keeps the beginning and the last name and puts dots between. For
        // /srv/projects/reports/annual/summary.pdf the tail is 12 units, and the last slash that
        // leaves room is at 13, which gives /srv/projects/.../summary.pdf in 29 units.
        const size_t tail = shown.size() - last;
        size_t cut = std::u16string::npos;
        size_t first = std::u16string::npos;
        // Starts at 3 so that the slash of a root such as "c:/" is not taken as a place to cut.
        for (size_t p = 3; p < last; ++p) {
            if (shown[p] != u'/') continue;
            if (first == std::u16string::npos) first = p;
            if (p + 3 + tail < kUINameLongest) cut = p;
        }
        // If no slash leaves enough room, the first one is used, and the plain cut further down
        // then shortens what is still too long.
        if (cut == std::u16string::npos) cut = first;
        result = cut == std::u16string::npos
                     ? std::u16string()
                     : shown.substr(0, cut + 1) + u"..." + shown.substr(last);
        if (result.empty()) result = shown;
    }
    if (result.size() > kUINameLongest) {
        result.resize(kUINameCut);
        result += u"...";
    }
    return MakeString(result, text);
}

CStr* CFileList::GetFileInfo(int32_t index, int what, CStr* text) {
    // -1 asks for the full path and 0 for the name; other numbers give the caller's text back
    // unchanged.
    if (what == -1) return GetFileNameAndPath(index, text, 0);
    if (what == 0) return GetFileName(index, text);
    return text;
}

bool CFileList::GetFileType(int32_t index, TFileType* type) {
    std::vector<uint8_t> bytes;
    TEntry entry;
    if (!type || !ReadBytes(index, &bytes) || !ReadEntry(bytes, &entry)) return false;
    // The type code may be set even when the method answers false, because the answer speaks of
    // the extension alone. A name such as "readme" or "notes." has none; "a.tar.gz" gives "gz".
    if (entry.macType) type->SetTypeCode(entry.macType);
    const std::u16string name = LastName(entry.raw);
    const size_t dot = name.rfind(u'.');
    type->Extension().Clear();
    if (dot != std::u16string::npos && dot + 1 < name.size())
        type->Extension().SetText(std::u16string_view(name).substr(dot + 1));
    return type->Extension().Size() > 0;
}

TFileRefHeader* CFileList::GetInfo(int32_t index, TFileRefHeader* header) {
    std::vector<uint8_t> bytes;
    std::vector<TRecordBytes> records;
    // The whole element has to parse although the header alone is wanted, so damaged records make
    // the entry unreadable here as well.
    if (!header || !ReadBytes(index, &bytes) ||
        !ParseElement(bytes.data(), static_cast<uint32_t>(bytes.size()), header, &records))
        return nullptr;
    return header;
}

uint32_t CFileList::KindAt(int32_t index) {
    TFileRefHeader header;
    // Zero also stands for an entry that cannot be read.
    return GetInfo(index, &header) ? header.kind : 0;
}

bool CFileList::SetKindAt(int32_t index, uint32_t kind) {
    std::vector<uint8_t> bytes;
    TFileRefHeader header;
    std::vector<TRecordBytes> records;
    if (!ReadBytes(index, &bytes) ||
        !ParseElement(bytes.data(), static_cast<uint32_t>(bytes.size()), &header, &records))
        return false;
    if (header.kind == kind) return true;
    // The kind is the first field of the stored header, so it is overwritten in place and the
    // records keep their bytes and order.
    std::memcpy(bytes.data(), &kind, sizeof kind);
    WriteBytes(index, bytes);
    return true;
}

uint32_t CFileList::FileTypeAt(int32_t index) {
    std::vector<uint8_t> bytes;
    TEntry entry;
    return ReadBytes(index, &bytes) && ReadEntry(bytes, &entry) ? entry.macType : 0;
}

// ---- documents ----

bool CFileList::LinkIsDocument(CDocument* document, int32_t index) {
    // A link that resolves is compared by path. One that does not can still mean a document that
    // was never saved: then the entry must have no date, the document no file, and the names must
    // agree.
    if (!document) return false;
    TFileSpec file;
    bool resolved = false;
    try {
        resolved = GetFileSpec(index, &file, nullptr, nullptr, kFileListNoAsk) != nullptr;
    } catch (CException* e) {
        e->Release();
    }
    if (resolved)
        return document->File().Valid() && file.NativePath() == document->File().PathString();
    std::vector<uint8_t> bytes;
    TEntry entry;
    if (!ReadBytes(index, &bytes) || !ReadEntry(bytes, &entry) || entry.header.modDate != 0)
        return false;
    return !document->File().Valid() && SameName(document->Name(), LastName(entry.raw));
}

namespace {

// An open document of the file, or of the name: one whose close has begun is losing its
// container and windows and is skipped, unless it is `own` (the asking document, which may ask
// about itself from its own close).
CDocument* LiveDocumentOf(const TFilePath* file, const CStr* name, const CDocument* own) {
    // Searches by file or by name: when a file is given the name is not looked at and may be null.
    if (!gApplication) return nullptr;
    // A mask over the result of Compare; either of its two bits is enough for the names to count
    // as the same.
    constexpr uint16_t kEqualOrNearly = 9;
    for (CActor* actor : gApplication->DocumentList()) {
        if (!CObject::IsA(actor, kCDocumentClassTag)) continue;
        auto* document = static_cast<CDocument*>(actor);
        if (document->AboutToBeClosed() && document != own) continue;
        if (file) {
            TFilePath held;
            const TFilePath* its = document->GetFile(&held);
            if (its && its->Valid() && its->PathString() == file->PathString()) return document;
            continue;
        }
        TValue value;
        // A document whose name cannot be read is passed over instead of ending the search.
        if (document->GetProperty(kPropElementName, &value, nullptr, false) != 0) continue;
        CStr* its = value.AcquireStr();
        if (!its) continue;
        const uint16_t result = its->Compare(*name);
        its->Release();
        if (result & kEqualOrNearly) return document;
    }
    return nullptr;
}

} // namespace

CDocument* CFileList::FindOpenDocument(int32_t index, const CDocument* own) {
    // Looks in three steps: by the file found on disk, by the absolute place without a test for
    // the file, and by the name of an entry without a date. The user is not asked, and errors in
    // resolving move the search on to the next step.
    if (!gApplication) return nullptr;
    TFileSpec file;
    bool resolved = false;
    try {
        resolved = GetFileSpec(index, &file, nullptr, nullptr, kFileListNoAsk) != nullptr;
    } catch (CException* e) {
        e->Release();
    }
    if (!resolved) {
        // An open document's file need not be on disk yet (a new or moved document).
        try {
            if (GetFileSpec(index, &file, nullptr, nullptr,
                            kFileListNoAsk | kFileListNoExistsTest)) {
                const TFilePath path(file.NativePath());
                if (CDocument* found = LiveDocumentOf(&path, nullptr, own)) return found;
            }
        } catch (CException* e) {
            e->Release();
        }
    }
    // A file that exists settles the question: if no document has it open the answer is null, and
    // no document is taken just for a like name.
    if (resolved) {
        const TFilePath path(file.NativePath());
        return LiveDocumentOf(&path, nullptr, own);
    }
    std::vector<uint8_t> bytes;
    TEntry entry;
    if (ReadBytes(index, &bytes) && ReadEntry(bytes, &entry) && entry.header.modDate == 0 &&
        entry.hasRaw) {
        CStr name;
        MakeString(LastName(entry.raw), &name);
        return LiveDocumentOf(nullptr, &name, own);
    }
    return nullptr;
}

CDocument* CFileList::FindOpenDocumentNamed(const CStr& name, const CDocument* own) {
    return LiveDocumentOf(nullptr, &name, own);
}

// ---- copies and merges ----

int32_t CFileList::Transfer(CFileList* source, int32_t index, const TFileSpec* sourceAnchor,
                            const TFileSpec* targetAnchor) {
    if (index == 0 || !source) return 0;
    // Within one list no copy is needed; the entry gets one more use.
    if (source == this) {
        UseAt(index);
        return index;
    }
    if (!transferCache) transferCache = new CTransferCache(this, this);
    // A cached index is checked again before it is handed out, because the entry may have been
    // deleted since. As for a new entry, the caller gets a use of its own.
    if (const int32_t cached = transferCache->Lookup(source, index);
        cached > 0 && ElementValid(cached)) {
        UseAt(cached);
        return cached;
    }
    TFileSpec file;
    bool resolved = false;
    try {
        resolved =
            source->GetFileSpec(index, &file, sourceAnchor, nullptr, kFileListNoAsk) != nullptr;
    } catch (CException* e) {
        e->Release();
    }
    TFileRefHeader header;
    if (!source->GetInfo(index, &header)) return 0;
    int32_t answer = 0;
    if (resolved) {
        // Created anew instead of copied, so that the relative position is worked out against the
        // target's anchor. Create also finds an entry for the same file that is already here.
        answer = Create(&file, header.kind, header.options, targetAnchor);
    } else {
        // With no file to describe, the bytes are taken over unchanged, including the position
        // relative to the source's anchor.
        std::vector<uint8_t> bytes;
        source->ReadBytes(index, &bytes);
        // An equal entry here already is the same reference.
        answer = InsertIfNotThere(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    transferCache->Add(source, index, answer);
    return answer;
}

void CFileList::StartMerge() {
    // Drops the rows of an earlier merge, then resolves each entry once, so that the comparison
    // below works on the results and does not touch the disk again for each pair.
    EndMerge();
    merge = new std::vector<TMergeRow>(static_cast<size_t>(std::max(Count(), 0)));
    TFileSpec own;
    const TFileSpec* anchor = DefaultAnchor(nullptr, &own);
    for (int32_t i = 1; i <= Count(); ++i) {
        TMergeRow& row = (*merge)[static_cast<size_t>(i - 1)];
        TFileRefHeader header;
        // The row of an unreadable entry stays without file and text and so equals no other row.
        if (!GetInfo(i, &header)) continue;
        row.kind = header.kind;
        row.options = header.options;
        try {
            row.resolved = GetFileSpec(i, &row.file, anchor, nullptr, kFileListNoAsk) != nullptr;
        } catch (CException* e) {
            e->Release();
        }
        if (!row.resolved) {
            CStr text;
            row.hasText = GetFileNameAndPath(i, &text, kFileListNoExistsTest) != nullptr;
            if (row.hasText) row.text = text.ToUTF16();
        }
    }
    // Each row is compared with those before it and stops at the first match, so if entries 1, 3
    // and 4 are equal, 3 and 4 both point to 1. A resolved row has no text and therefore does not
    // match an unresolved one.
    for (size_t i = 1; i < merge->size(); ++i) {
        TMergeRow& row = (*merge)[i];
        for (size_t j = 0; j < i; ++j) {
            const TMergeRow& earlier = (*merge)[j];
            if (earlier.kind != row.kind || earlier.options != row.options) continue;
            const bool equal =
                row.resolved && earlier.resolved
                    ? row.file == earlier.file
                    : row.hasText && earlier.hasText && SameName(row.text, earlier.text);
            if (equal) {
                row.firstEqual = static_cast<int32_t>(j + 1);
                break;
            }
        }
    }
}

int32_t CFileList::MapToMergedEntry(int32_t index) const {
    // Zero means that the entry has no earlier equal, or that no merge is running. Indexes are
    // those at the time of StartMerge; entries added later have no row.
    if (!merge || index < 1 || static_cast<size_t>(index) > merge->size()) return 0;
    return (*merge)[static_cast<size_t>(index - 1)].firstEqual;
}

void CFileList::EndMerge() {
    delete merge;
    merge = nullptr;
}

// ---- references ----

void CFileList::DeleteAt(int32_t index) {
    if (index == 0 || !ElementValid(index)) return;
    // With the last use the entry itself goes, so references and cached transfers that name it are
    // cleared first. With more uses left, one is given back and they stay valid.
    if (UseCountAt(index) <= 1) {
        InvalidateFileListRef(index);
        if (transferCache) transferCache->Remove(index);
    }
    CUseVarList::DeleteAt(index);
}

void CFileList::AddFileListRef(TFileListRef* ref) {
    // The list does not own the reference and takes no use of the entry for it. A reference only
    // learns through this chain that its entry is gone.
    ref->next = refs;
    refs = ref;
}

void CFileList::RemoveFileListRef(TFileListRef* ref) {
    // Walks over the links instead of the nodes, so the head needs no case of its own. A reference
    // that is not in the chain is left alone.
    for (TFileListRef** at = &refs; *at; at = &(*at)->next) {
        if (*at == ref) {
            *at = ref->next;
            ref->next = nullptr;
            return;
        }
    }
}

void CFileList::InvalidateFileListRef(int32_t index) {
    // After a removal `at` stays where it is, because that link already leads to the next
    // reference. The walk goes on to the end, as several references may name one entry.
    for (TFileListRef** at = &refs; *at;) {
        TFileListRef* ref = *at;
        if (ref->index != index) {
            at = &ref->next;
            continue;
        }
        *at = ref->next;
        ref->next = nullptr;
        ref->list = nullptr;
        ref->index = 0;
    }
}

void CFileList::InvalidateAllFileListRefs() {
    // Taking each one from the head keeps the chain whole at each step. With its list set to null,
    // a reference's destructor has nothing left to unlink from.
    while (TFileListRef* ref = refs) {
        refs = ref->next;
        ref->next = nullptr;
        ref->list = nullptr;
        ref->index = 0;
    }
}

TFileListRef::TFileListRef(CFileList* list, int32_t index) : list(list), index(index) {
    // A null list is allowed and gives a reference that is cleared from the start. The object's
    // address is in the chain from here on, so it must not be moved in memory.
    if (list) list->AddFileListRef(this);
}

TFileListRef::~TFileListRef() {
    if (list) list->RemoveFileListRef(this);
}

namespace {

// File-list reference values: the payload is a heap reference, linked into its list so that it
// is cleared when its entry goes. It holds a pointer, so it has no stored form.
uint32_t FileListRefTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        // Deleting the reference also takes it out of its list's chain, through its destructor.
        delete reinterpret_cast<TFileListRef*>(v->payload);
        v->payload = 0;
        return kManagerHandled;
    }
    case kOpCopy: {
        // On entry the payload is still the source's reference. It is replaced by a new one linked
        // into the same list, or two values would delete the same object.
        auto* v = static_cast<TSimpleValue*>(block);
        const auto* source = reinterpret_cast<const TFileListRef*>(v->payload);
        v->payload =
            source ? reinterpret_cast<uintptr_t>(new TFileListRef(source->List(), source->Index()))
                   : 0;
        // The copy has a reference of its own and must free it, even if the source's data belonged
        // to somebody else.
        v->flags &= ~kValueDataNotOwned;
        return kManagerHandled;
    }
    case kOpCompare:
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        if (b->first->typeId != kFileListRefValueType || b->second->typeId != kFileListRefValueType)
            return kManagerNotHandled;
        const auto* x = reinterpret_cast<const TFileListRef*>(b->first->payload);
        const auto* y = reinterpret_cast<const TFileListRef*>(b->second->payload);
        // Only two references to the same live entry are equal.
        const bool equal = x && y && x->List() && x->List() == y->List() && x->Index() != 0 &&
                           x->Index() == y->Index();
        // References have no order, so unequal ones are reported as greater whichever comes first.
        // A cleared reference is unequal even to itself.
        return CompareAnswer(operation, b, equal ? kCompareEqual : kCompareGreater);
    }
    default:
        if (IsStoredFormOperation(operation)) return kManagerNotHandled;
        return DefaultLargeTypeManager(operation, block);
    }
}

const TTypeRegistrator sFileListRefType(kFileListRefValueType, &FileListRefTypeManager);

} // namespace

namespace {

// The program's documents keep their file lists through this.
class XDocumentFileLists final : public IDocumentFileLists {
public:
    // Installs itself when the static object at the end is constructed, so that documents reach
    // file lists through the interface.
    XDocumentFileLists() { SetDocumentFileLists(this); }
    CFileList* MakeFileList(CMivoDocument* document) override { return new CFileList(document); }
    void FreeFileList(CFileList* list) override { list->Release(); }
    bool UseEntry(CFileList* list, int32_t index) override {
        // The range is tested before the element is, and false tells the document that it got no
        // use and must not drop one later.
        if (index < 1 || index > list->Count() || !list->ElementValid(index)) return false;
        list->UseAt(index);
        return true;
    }
    void DropEntry(CFileList* list, int32_t index) override { list->DeleteAt(index); }
    int32_t TransferEntry(CFileList* to, CFileList* from, int32_t index) override {
        // Null anchors let each list use the file of its own document.
        return to->Transfer(from, index, nullptr, nullptr);
    }
} sDocumentFileLists;

} // namespace
