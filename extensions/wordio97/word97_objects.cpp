// Reading the pictures of floating objects and making their picture components.
#include "extensions/wordio97/word97_objects.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/numeric/twips.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str.h"
#include "extensions/wordio97/word97_reader.h"
#include "extensions/wordio97/word97_ranges.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "transfer/elements/picture_element.h"
#include "transfer/files/file_spec.h"
#include "transfer/ole/ole_embedded.h"
#include "transfer/ole/ole_storage.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/text_import.h"

#include <algorithm>
#include <cstring>

namespace Word97 {

namespace {

constexpr uint32_t kPicfLcb = 0;
constexpr uint32_t kPicfCbHeader = 4;
constexpr uint32_t kPicfMm = 6;
constexpr uint32_t kPicfDxaGoal = 28;
constexpr uint32_t kPicfDyaGoal = 30;
constexpr uint32_t kPicfMx = 32;
constexpr uint32_t kPicfMy = 34;
constexpr int32_t kScaleUnit = 1000;
constexpr char16_t kPictureCharacter = 1;
constexpr char16_t kDrawnObjectCharacter = 8;
// Where the FIB keeps the character set of its tables; with this value the linked names are
// Macintosh text, else Windows text.
constexpr uint32_t kFibChsTables = 0x16;
constexpr uint16_t kChsTablesMac = 256;
constexpr int16_t kEncodingMacNames = 256;
constexpr int16_t kEncodingWindowsNames = 512;

// Two metafile comments that announce a Macintosh picture kept inside the metafile.
constexpr uint32_t kMacCommentAt = 18;
constexpr uint32_t kMacCommentBytes = 60;
// The comment bytes end at 18 + 60 = 78 and two 32-bit numbers follow, the picture's offset and
// length, so a metafile needs at least 86 bytes before they may be read.
constexpr uint32_t kLeastMacMetafile = 85;
constexpr uint8_t kMacComment[kMacCommentBytes] = {
    0x14, 0x00, 0x00, 0x00, 0x26, 0x06, 0x0F, 0x00, 0x1E, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x04,
    0x00, 0x14, 0x00, 0x00, 0x00, 0x57, 0x6F, 0x72, 0x64, 0x0E, 0x00, 0x4D, 0x69, 0x63, 0x72,
    0x6F, 0x73, 0x6F, 0x66, 0x74, 0x20, 0x57, 0x6F, 0x72, 0x64, 0x0E, 0x00, 0x00, 0x00, 0x26,
    0x06, 0x0F, 0x00, 0x12, 0x00, 0x57, 0x6F, 0x72, 0x64, 0xFF, 0xFF, 0x08, 0x00, 0x00, 0x00};

// Drawing records inside an inline picture.
constexpr uint32_t kRecordHeaderBytes = 8;
constexpr uint16_t kRecordBse = 0xF007;
constexpr uint16_t kRecordBlipFirst = 0xF018;
constexpr uint16_t kRecordBlipLast = 0xF117;
constexpr uint32_t kBseNameLengthAt = 33;

// The caller owns the returned stream and must release it. The bytes are copied, and a size of 0
// gives an empty stream, not null.
TStream* CopyOf(const uint8_t* bytes, size_t size) {
    auto* stream = new TBufferStream(int32_t(size), false);
    if (size) std::memcpy(stream->Buffer(nullptr), bytes, size);
    return stream;
}

// Rounds to the nearest, halves away from zero: 1001 by 500 gives 500500, plus 500 is 501000, so
// 501; -1001 gives -501. The product is 64 bits wide so that it cannot overflow.
int32_t Scaled(int32_t value, int32_t factor) {
    const int64_t product = int64_t(value) * factor;
    return int32_t((product + (product >= 0 ? kScaleUnit / 2 : -kScaleUnit / 2)) / kScaleUnit);
}

// The picture of drawing records: the one picture entry's picture, when there is exactly one.
TStream* DrawingRecordsPicture(const uint8_t* bytes, size_t size) {
    size_t at = 0;
    int entries = 0;
    uint8_t type = 0;
    size_t blipAt = 0, blipSize = 0;
    bool blipFound = false;
    // The unsigned subtraction cannot wrap, because both ways of advancing are checked against the
    // end before the next pass. Each pass moves on by at least the 8 header bytes, so the loop
    // ends.
    while (size - at >= kRecordHeaderBytes) {
        // The first word holds the record type in its upper 16 bits and, from bit 4, the number
        // that gives an entry's picture type: 0xF0070062 is record 0xF007 with type 6.
        const uint16_t recordType = uint16_t(Get32(bytes + at) >> 16);
        const uint32_t length = Get32(bytes + at + 4);
        const size_t body = at + kRecordHeaderBytes;
        if (recordType == kRecordBse) {
            if (size - body < kBseBytes) break;
            ++entries;
            type = uint8_t(Get16(bytes + at) >> 4);
            // A picture kept in the entry follows its fixed part and name.
            at = body + kBseBytes + bytes[body + kBseNameLengthAt];
            if (at > size) break;
            // The loop goes on inside the entry, so a picture kept there is met as the next
            // record; the entry's own length is not used to step over it.
            continue;
        }
        if (recordType >= kRecordBlipFirst && recordType <= kRecordBlipLast && !blipFound) {
            blipFound = true;
            blipAt = at;
            // The size takes in the record's header and is cut to the bytes left, so a record that
            // claims too much is handed on shortened. The 64-bit sum keeps a huge length from
            // wrapping.
            blipSize = size_t(std::min<uint64_t>(uint64_t(length) + kRecordHeaderBytes, size - at));
        }
        if (length > size - body) break;
        at = body + length;
    }
    if (entries != 1 || !blipFound) return nullptr;
    try {
        return TWordDrawingGroup::OpenBlipStream(bytes + blipAt, blipSize, 0, uint32_t(blipSize),
                                                 type);
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

// The height of an embedded object's presentation, at least 0; 0 without the object.
int32_t EmbeddedObjectHeight(TWord97HeaderHandler& reader, uint32_t id) {
    COleStorage* pool = reader.ObjectPool();
    if (!pool) return 0;
    try {
        TempRef<CStr> name(new CStr(EmbeddedObjectName(id).c_str()));
        TempRef<COleStorage> object(pool->OpenSubStorage(*name.Get()));
        TPoint size;
        if (!object || !GetOleEmbeddedObjectSize(object.Get(), &size)) return 0;
        return std::max<int32_t>(size.y, 0);
    } catch (CException* e) {
        // Cancelling must reach the caller, so it is thrown on unreleased; another error just
        // means no height.
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        return 0;
    }
}

} // namespace

// An object's storage in the pool is named by an underscore and the id in decimal: 1234 gives
// "_1234". Both the height and the import find it by this name.
std::u16string EmbeddedObjectName(uint32_t id) {
    std::u16string name = u"_";
    for (const char c : std::to_string(id))
        name.push_back(char16_t(c));
    return name;
}

// Returns 0 with the object in both out and made, or kStatusNotMade with made null and the other
// results untouched. The pointer in made carries a reference of its own, which the caller must
// release.
int32_t MakeEmbeddedObject(TWord97HeaderHandler& reader, uint32_t id, TValue* out, CObject** made,
                           int32_t* width, int32_t* height) {
    *made = nullptr;
    if (!reader.Storage() || !reader.Document()) return kStatusNotMade;
    COleStorage* pool = reader.ObjectPool();
    if (!pool) return kStatusNotMade;
    // The request the object's own import gets: the text import's options as the reader has
    // them, and a spreadsheet's formulas and formats always.
    TMessage request(kMsgTranslate, nullptr);
    const uint16_t options = reader.Options();
    const struct {
        uint32_t tag;
        bool on;
    } flags[] = {{kElemImportCharFormat, (options & kTextImportCharFormat) != 0},
                 {kElemImportParaFormat, (options & kTextImportParaFormat) != 0},
                 {kElemImportStyleSheet, (options & kTextImportStyleSheet) != 0},
                 {kElemImportFormulas, true},
                 {kElemImportFormats, true}};
    for (const auto& flag : flags) {
        TValue value(kTypeBoolean, uintptr_t(flag.on ? 1 : 0));
        request.SetElement(flag.tag, &value, true);
    }
    TempRef<CStr> name(new CStr(EmbeddedObjectName(id).c_str()));
    TToken target(reader.Document(), nullptr);
    TToken result;
    TPoint size(0, 0);
    bool imported = false;
    try {
        imported = ImportOleEmbeddedObject(pool, &result, name.Get(), &target, &size, &request);
    } catch (CException* e) {
        // An object that cannot be imported (no OLE service) shows its alternative picture.
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
    }
    CObject* object = imported ? result.Object() : nullptr;
    if (!object) return kStatusNotMade;
    *out = result;
    object->AddRef();
    *made = object;
    *width = size.x;
    *height = size.y;
    return 0;
}

// The picture owns its stream. ReadInlinePicture and ReadShapePicture store a new one without
// releasing an old one, so they must be given a picture that holds none.
TWord97Picture::~TWord97Picture() {
    if (stream) stream->Release();
}

// The status becomes kStatusNotMade, with no size set, when the header or a linked name does not
// fit the data or the kind is unknown. Otherwise the size is set, along with a stream, a link or
// neither; the last is an empty picture that still takes up its place.
void ReadInlinePicture(const TWord97HeaderHandler& reader, uint32_t fcPic, TWord97Picture* out) {
    const std::vector<uint8_t>& data = reader.Data();
    // Testing fcPic against the size first keeps the subtraction from wrapping; past this point
    // the whole fixed header can be read.
    if (!reader.HasData() || fcPic >= data.size() || data.size() - fcPic < kPicfBytes) {
        out->status = kStatusNotMade;
        return;
    }
    const uint8_t* picf = data.data() + fcPic;
    const size_t room = data.size() - fcPic;
    const uint32_t lcb = Get32(picf + kPicfLcb);
    const uint16_t cbHeader = Get16(picf + kPicfCbHeader);
    const uint16_t mm = Get16(picf + kPicfMm);
    // Data behind a header shorter than its fixed part, or longer than the header says or than
    // the stream holds, are damaged: an empty picture of the goal size.
    const bool damaged = cbHeader < kPicfBytes || lcb < cbHeader || lcb > room;
    switch (mm) {
    case kPicfMetafile: {
        if (damaged || lcb <= kPicfMetafileSkip || cbHeader >= room) break;
        const uint8_t* meta = picf + cbHeader;
        const size_t size = std::min<size_t>(lcb - kPicfMetafileSkip, room - cbHeader);
        if (size > kLeastMacMetafile &&
            std::memcmp(meta + kMacCommentAt, kMacComment, kMacCommentBytes) == 0) {
            // The offset counts from the start of the metafile, not from the comment. In a
            // metafile of 500 bytes an offset of 100 allows a length up to 400; a range that does
            // not fit gives no stream.
            const uint32_t at = Get32(meta + kMacCommentAt + kMacCommentBytes);
            const int32_t length = int32_t(Get32(meta + kMacCommentAt + kMacCommentBytes + 4));
            if (length > 0 && at <= size && uint32_t(length) <= size - at) {
                out->stream = CopyOf(meta + at, size_t(length));
                out->stream->SetTextType(kDataTypePict);
                out->stream->SetSex(true);
                out->highByteFirst = true;
            }
        } else {
            out->stream = CopyOf(meta, size);
            out->stream->SetTextType(kDataTypeWmf);
        }
        break;
    }
    case kPicfEmpty:
    case kPicfEmptyToo:
        break;
    case kPicfLinked:
    case kPicfLinkedToo: {
        // The link's file name follows the header: a length byte and the name's bytes.
        if (cbHeader >= room || picf[cbHeader] > room - cbHeader - 1) {
            // The length byte must exist and the name must end inside the data: with 100 bytes of
            // room and a header of 68, it may have at most 31.
            out->status = kStatusNotMade;
            return;
        }
        const std::vector<uint8_t>& word = reader.WordBytes();
        const bool mac =
            word.size() >= kFibChsTables + 2 && Get16(word.data() + kFibChsTables) == kChsTablesMac;
        CStr name;
        name.Set(picf + cbHeader + 1, picf[cbHeader],
                 mac ? kEncodingMacNames : kEncodingWindowsNames);
        out->linked = true;
        out->linkedName = name.ToUTF16();
        TFileSpec file;
        // A file that is found keeps the full linked name beside its path. Otherwise the name is
        // cut down and linkedFile is not set, which MakeObjectPicture takes as a missing file.
        if (FindLinkedPicture(reader.Folder(), out->linkedName, &file))
            out->linkedFile = file.NativePath();
        else
            out->linkedName = LinkedNameOnly(out->linkedName);
        break;
    }
    case kPicfDrawing: {
        const size_t end = std::min<size_t>(lcb, room);
        if (!damaged && cbHeader < end)
            out->stream = DrawingRecordsPicture(picf + cbHeader, end - cbHeader);
        break;
    }
    default:
        out->status = kStatusNotMade;
        return;
    }
    // Goal sizes are signed twips, twentieths of a point, so the 16 bits are sign-extended before
    // the conversion: 1440 stands for 72 points.
    int32_t width = TwipsToFixedPoints(int16_t(Get16(picf + kPicfDxaGoal)));
    int32_t height = TwipsToFixedPoints(int16_t(Get16(picf + kPicfDyaGoal)));
    const int32_t mx = int16_t(Get16(picf + kPicfMx));
    const int32_t my = int16_t(Get16(picf + kPicfMy));
    // The factors are thousandths: 500 turns 72 points into 36. ObjectHeight repeats this test,
    // and the two must stay alike for their heights to agree.
    if (mx != 0 && my != 0 && mx != kScaleUnit && my != kScaleUnit) {
        width = Scaled(width, mx);
        height = Scaled(height, my);
    }
    out->width = width;
    out->height = height;
}

// The size is that of the anchor's rectangle: edges at 1000 and 2440 give 1440 twips, 72 points.
// Anchors are looked up for the main and header stories only; a shape elsewhere, or without an
// anchor, gets kUnanchoredShapeTwips both ways.
void ShapeSize(const TWord97HeaderHandler& reader, int kind, uint32_t shapeId, int32_t* width,
               int32_t* height) {
    const TWordAnchor* anchor = nullptr;
    if (kind == kStoryMain || kind == kStoryHeaders)
        anchor = reader.FindAnchor(kind == kStoryHeaders, shapeId);
    const int64_t w = anchor ? int64_t(anchor->xaRight) - anchor->xaLeft : kUnanchoredShapeTwips;
    const int64_t h = anchor ? int64_t(anchor->yaBottom) - anchor->yaTop : kUnanchoredShapeTwips;
    *width = TwipsToFixedPoints(w);
    *height = TwipsToFixedPoints(h);
}

void ReadShapePicture(const TWord97HeaderHandler& reader, int kind, uint32_t shapeId,
                      TWord97Picture* out) {
    uint32_t offset = 0, size = 0;
    uint8_t type = 0;
    const std::vector<uint8_t>& word = reader.WordBytes();
    // The signed casts refuse an empty picture and numbers of 2^31 or more. The offset is tested
    // before it is subtracted, so the range check cannot wrap.
    if (!reader.DrawingGroup().GetBlipInfo(shapeId, &offset, &size, &type) || int32_t(offset) < 0 ||
        int32_t(size) < 1 || offset >= word.size() || size > word.size() - offset) {
        out->status = kStatusNotMade;
        return;
    }
    try {
        out->stream =
            TWordDrawingGroup::OpenBlipStream(word.data(), word.size(), offset, size, type);
    } catch (CException* e) {
        // A picture that cannot be opened does not change the status: no stream is set, and the
        // shape still gets its size below.
        e->Release();
    }
    ShapeSize(reader, kind, shapeId, &out->width, &out->height);
}

// Finds the height without making the object or opening its picture. The character chooses the
// source: for an embedded object fcPic is the object's id, for an inline picture an offset in the
// data, and for a drawn object it is unused and the anchor is found by cp. What is not found has
// height 0.
int32_t ObjectHeight(TWord97HeaderHandler& reader, int kind, char16_t c, int32_t cp, uint32_t fcPic,
                     bool ole) {
    if (c == kPictureCharacter && ole) return EmbeddedObjectHeight(reader, fcPic);
    if (c == kPictureCharacter && !ole) {
        const std::vector<uint8_t>& data = reader.Data();
        if (!reader.HasData() || fcPic >= data.size() || data.size() - fcPic < kPicfBytes) return 0;
        const uint8_t* picf = data.data() + fcPic;
        const int32_t height = TwipsToFixedPoints(int16_t(Get16(picf + kPicfDyaGoal)));
        const int32_t mx = int16_t(Get16(picf + kPicfMx));
        const int32_t my = int16_t(Get16(picf + kPicfMy));
        return mx != 0 && my != 0 && mx != kScaleUnit && my != kScaleUnit ? Scaled(height, my)
                                                                          : height;
    }
    if (c == kDrawnObjectCharacter) {
        const bool headers = kind != kStoryMain && kind != kStoryTextBoxes;
        for (const TWordAnchor& a : reader.Anchors(headers))
            if (a.cp == cp) return TwipsToFixedPoints(int64_t(a.yaBottom) - a.yaTop);
    }
    return 0;
}

// Returns the status of the element's maker. An unlinked picture passes its stream on even when it
// is null, as it is after damaged data; the picture still releases its own reference later.
int32_t MakeObjectPicture(CObject* document, const TWord97Picture& picture, TValue* out,
                          CObject** made) {
    if (picture.linked) {
        // The file found beside the document gives the picture its data; a missing or refused
        // one leaves an empty picture.
        TFileSpec file;
        if (!picture.linkedFile.empty()) file.SetNativePath(picture.linkedFile);
        return MakeLinkedPictureElement(document, picture.linkedFile.empty() ? nullptr : &file, out,
                                        made);
    }
    return MakePictureElement(document, picture.stream, out, made);
}

} // namespace Word97
