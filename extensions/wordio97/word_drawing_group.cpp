// Reading OfficeArt records of a Word document's drawing group.
#include "extensions/wordio97/word_drawing_group.h"

#include "core/streams/stream_kinds.h"
#include "extensions/wordio97/lz_stream.h"
#include "extensions/wordio97/sprm_table.h"

#include <algorithm>
#include <cstring>

namespace Word97 {

namespace {

constexpr uint16_t kRecDggContainer = 0xF000;
constexpr uint16_t kRecBStoreContainer = 0xF001;
constexpr uint16_t kRecDgContainer = 0xF002;
constexpr uint16_t kRecSpgrContainer = 0xF003;
constexpr uint16_t kRecSpContainer = 0xF004;
constexpr uint16_t kRecDgg = 0xF006;
constexpr uint16_t kRecBse = 0xF007;
constexpr uint16_t kRecDg = 0xF008;
constexpr uint16_t kRecSp = 0xF00A;
constexpr uint16_t kRecOpt = 0xF00B;

constexpr uint16_t kPropTextBoxId = 0x80;
constexpr uint16_t kPropIdMask = 0x3FFF;
constexpr uint16_t kPropBlip = 0x4000;
constexpr uint16_t kPropComplex = 0x8000;
constexpr size_t kRecordHeader = 8;
constexpr size_t kDggHead = 16;
constexpr size_t kLeastDggWithClusters = 24;
constexpr size_t kBlipIdBytes = 16;
constexpr size_t kMetafileHeader = 34;

// The instance a picture record of this type carries when one 16-byte id precedes its data. The
// listed values are even, so OpenBlipStream can recognise a second id by the lowest bit alone.
uint16_t BaseInstance(uint8_t type) {
    switch (type) {
    case kBlipEmf:
        return 0x3D4;
    case kBlipWmf:
        return 0x216;
    case kBlipPict:
        return 0x542;
    case kBlipJpeg:
        return 0x46A;
    case kBlipPng:
        return 0x6E0;
    case kBlipDib:
        return 0x7A8;
    case kBlipTiff:
        return 0x6E4;
    default:
        return type >= 32 ? 0x800 : 0;
    }
}

} // namespace

// A read position over the group's bytes, passed by reference through the nested readers. Header
// moves `at` to the start of the body; whoever called it must then set `at` to bodyEnd, or the
// next header would be read from inside the body.
struct TWordDrawingGroup::TCursor {
    const uint8_t* bytes;
    size_t size;
    size_t at = 0;
    struct THeader {
        uint16_t instance = 0, type = 0;
        size_t bodyEnd = 0; // cut at the enclosing end
    };
    // A record header inside [at, end); false when none fits.
    bool Header(size_t end, THeader* h) {
        // When `at` is past `end` the subtraction wraps to a large number, and it is the last test
        // that rejects the case.
        if (end > size || end - at < kRecordHeader || at > end) return false;
        // The low 4 bits are dropped, the next 12 are the instance and the high 16 the type:
        // 0xF00A04B2 is type 0xF00A with instance 0x4B, which is 75, a picture frame.
        const uint32_t word = Get32(bytes + at);
        const uint32_t length = Get32(bytes + at + 4);
        h->instance = uint16_t((word >> 4) & 0xFFF);
        h->type = uint16_t(word >> 16);
        at += kRecordHeader;
        // A length reaching past the enclosing record is cut to it, so nested readers that stay
        // below bodyEnd also stay inside the buffer.
        h->bodyEnd = at + std::min<size_t>(length, end - at);
        return true;
    }
};

uint32_t TWordBlipEntry::Size() const {
    return Get32(bse + 20);
}
uint32_t TWordBlipEntry::Offset() const {
    return Get32(bse + 28);
}

// Walks the top-level records. The group container has to come before the drawings, because the
// number of drawings in head[3] decides how the bytes between them are stepped over.
size_t TWordDrawingGroup::ReadDrawingGroup(const uint8_t* bytes, size_t length) {
    TCursor c{bytes, length};
    TCursor::THeader h;
    while (c.Header(length, &h)) {
        if (h.type == kRecDggContainer) {
            ReadGroupContainer(c, h.bodyEnd);
            // One byte that belongs to no record follows the group container; without this step
            // the next header would be read one byte early.
            c.at = std::min(h.bodyEnd + 1, length);
        } else if (h.type == kRecDgContainer) {
            ReadDrawing(c, h.bodyEnd);
            c.at = h.bodyEnd;
            // The same single byte stands between drawings but not after the last. ReadDrawing has
            // already added its drawing, so with head[3] of 2 the byte is skipped after the first
            // drawing and not after the second.
            if (drawings.size() < head[3]) c.at = std::min(c.at + 1, length);
        } else {
            c.at = h.bodyEnd;
        }
    }
    return length;
}

// Fills `blips`, `head` and `clusters`. The order of `blips` matters, since shapes refer to
// pictures by their position in it, counted from 1.
void TWordDrawingGroup::ReadGroupContainer(TCursor& c, size_t end) {
    TCursor::THeader h;
    while (c.Header(end, &h)) {
        const size_t body = c.at;
        const size_t bodyLength = h.bodyEnd - body;
        if (h.type == kRecBStoreContainer) {
            TCursor::THeader b;
            while (c.Header(h.bodyEnd, &b)) {
                // Only the fixed 36 bytes are kept; whatever follows them in the record is passed
                // over by the jump to bodyEnd.
                if (b.type == kRecBse && b.bodyEnd - c.at >= kBseBytes) {
                    TWordBlipEntry entry;
                    std::memcpy(entry.bse, c.bytes + c.at, kBseBytes);
                    // The low byte of the instance is the picture type that Type() answers.
                    entry.instance = b.instance;
                    blips.push_back(entry);
                }
                c.at = b.bodyEnd;
            }
        } else if (h.type == kRecDgg && bodyLength >= kDggHead) {
            // The four leading numbers are followed by 8-byte cluster entries, the first half of
            // each being a drawing id. A 32-byte body therefore holds two clusters, and a trailing
            // piece shorter than 8 bytes is ignored.
            for (size_t i = 0; i < 4; ++i)
                head[i] = Get32(c.bytes + body + 4 * i);
            if (bodyLength >= kLeastDggWithClusters)
                for (size_t at = body + kDggHead; at + 8 <= h.bodyEnd; at += 8)
                    clusters.emplace_back(int32_t(Get32(c.bytes + at)), Get32(c.bytes + at + 4));
        }
        // Split menu colours and everything else: skipped with their bodies.
        c.at = h.bodyEnd;
    }
    c.at = end;
}

// Collects one drawing and adds it to `drawings` even when no shape was found. Shapes are taken
// from the direct children of a group container; a group nested inside that one is passed over
// with its contents.
void TWordDrawingGroup::ReadDrawing(TCursor& c, size_t end) {
    TWordDrawing drawing;
    TCursor::THeader h;
    while (c.Header(end, &h)) {
        if (h.type == kRecDg && h.bodyEnd - c.at >= 8) {
            drawing.id = h.instance;
            drawing.shapeCount = Get32(c.bytes + c.at);
            drawing.lastShapeId = Get32(c.bytes + c.at + 4);
        } else if (h.type == kRecSpgrContainer) {
            TCursor::THeader s;
            while (c.Header(h.bodyEnd, &s)) {
                if (s.type == kRecSpContainer) {
                    TWordShape shape;
                    ReadShape(c, s.bodyEnd, shape);
                    drawing.shapes.push_back(shape);
                }
                c.at = s.bodyEnd;
            }
        } else if (h.type == kRecSpContainer) {
            // A shape standing directly in the drawing, outside a group, is its background and is
            // kept apart from `shapes`, so Find does not see it.
            ReadShape(c, h.bodyEnd, drawing.background);
        }
        c.at = h.bodyEnd;
    }
    drawings.push_back(std::move(drawing));
}

void TWordDrawingGroup::ReadShape(TCursor& c, size_t end, TWordShape& shape) {
    TCursor::THeader h;
    while (c.Header(end, &h)) {
        const size_t body = c.at;
        if (h.type == kRecSp && h.bodyEnd - body >= 8) {
            shape.type = h.instance;
            shape.id = Get32(c.bytes + body);
            shape.flags = Get32(c.bytes + body + 4);
        } else if (h.type == kRecOpt) {
            shape.propertyCount = h.instance;
            for (size_t at = body; h.bodyEnd - at >= 6; at += 6) {
                const uint16_t id = Get16(c.bytes + at);
                const uint32_t value = Get32(c.bytes + at + 2);
                // The two top bits of an id are flags, so they are masked off before comparing.
                if ((id & kPropIdMask) == kPropTextBoxId) shape.textBoxId = value;
                // For a simple picture property the value is an index into the picture store: id
                // 0x4104 with value 3 sets pictureIndex to 3. With the complex flag set the value
                // is not taken as an index.
                if ((id & kPropBlip) && !(id & kPropComplex))
                    shape.pictureIndex = uint16_t(value & 0x7FFF);
            }
        }
        c.at = h.bodyEnd;
    }
    c.at = end;
}

// The id's cluster names the drawing to search: 2050 / 1024 is 2, so clusters[1] supplies the
// drawing id. Cluster 0 has no entry, so ids below 1024 are never found.
const TWordShape* TWordDrawingGroup::Find(uint32_t shapeId) const {
    const uint32_t cluster = shapeId / kShapeIdsPerCluster;
    if (cluster < 1 || cluster > clusters.size()) return nullptr;
    const int32_t drawingId = clusters[cluster - 1].first;
    if (drawingId <= 0 || drawings.size() < cluster) return nullptr;
    for (const TWordDrawing& d : drawings)
        if (d.id == drawingId) {
            for (const TWordShape& s : d.shapes)
                if (s.id == shapeId) return &s;
            return nullptr;
        }
    return nullptr;
}

bool TWordDrawingGroup::IsPictureFrame(uint32_t shapeId) const {
    const TWordShape* s = Find(shapeId);
    return s && s->type == kShapeTypePictureFrame && s->pictureIndex != 0;
}

bool TWordDrawingGroup::IsTextBox(uint32_t shapeId) const {
    const TWordShape* s = Find(shapeId);
    return s && s->type == kShapeTypeTextBox && s->textBoxId != 0;
}

// 0 means no picture, which is unambiguous because indices start at 1.
uint16_t TWordDrawingGroup::FindPictureIndex(uint32_t shapeId) const {
    const TWordShape* s = Find(shapeId);
    return s && s->type == kShapeTypePictureFrame ? s->pictureIndex : 0;
}

uint32_t TWordDrawingGroup::FindTextBoxId(uint32_t shapeId) const {
    const TWordShape* s = Find(shapeId);
    return s && s->type == kShapeTypeTextBox ? s->textBoxId : 0;
}

// Unlike the other lookups this cannot use 0 for a missing shape, as 0 is also the type of a shape
// whose record gave none.
uint16_t TWordDrawingGroup::FindShapeType(uint32_t shapeId) const {
    const TWordShape* s = Find(shapeId);
    return s ? s->type : kShapeNotFound;
}

// The outputs are written only on success. The frame test already excludes index 0, and the range
// test covers an index beyond the stored pictures.
bool TWordDrawingGroup::GetBlipInfo(uint32_t shapeId, uint32_t* offset, uint32_t* size,
                                    uint8_t* type) const {
    if (!IsPictureFrame(shapeId)) return false;
    const uint16_t index = FindPictureIndex(shapeId);
    if (index < 1 || index > blips.size()) return false;
    const TWordBlipEntry& e = blips[index - 1];
    *offset = e.Offset();
    *size = e.Size();
    *type = e.Type();
    return true;
}

TStream* TWordDrawingGroup::OpenBlipStream(const uint8_t* word, size_t wordSize, uint32_t offset,
                                           uint32_t size, uint8_t type) {
    // This test also protects the table lookup below: types 2 to 7 map to its six elements, and 17
    // is handled separately.
    if ((type < kBlipEmf || type > kBlipDib) && type != kBlipTiff) return nullptr;
    // The size is compared with what remains after `offset`, since adding the two 32-bit values
    // could wrap.
    if (offset > wordSize || size > wordSize - offset || size < kRecordHeader) return nullptr;
    const uint8_t* blip = word + offset;
    const uint16_t instance = uint16_t((Get32(blip) >> 4) & 0xFFF);
    size_t header = kBlipIdBytes;
    // A difference of exactly 1 from the base marks a second id: a JPEG record with 0x46B has 32
    // id bytes, one with 0x46A has 16.
    if ((instance ^ BaseInstance(type)) == 1) header += kBlipIdBytes;
    const bool metafile = type <= kBlipPict;
    // Metafiles carry a 34-byte header after the ids, other pictures a single byte. A PNG with one
    // id thus has its data 8 + 16 + 1 = 25 bytes into the record.
    header += metafile ? kMetafileHeader : 1;
    // At least one byte of data must remain, which also keeps the subtractions below from
    // wrapping.
    if (size - kRecordHeader <= header) return nullptr;
    const uint8_t* data = blip + kRecordHeader + header;
    const int32_t dataSize = int32_t(size - kRecordHeader - header);
    const uint8_t* meta = blip + kRecordHeader + header - kMetafileHeader;
    auto* plain = new TBufferStream(dataSize, false);
    std::memcpy(plain->Buffer(nullptr), data, size_t(dataSize));
    TStream* out = plain;
    // Byte 32 of the metafile header is 0 for compressed data, and its first four bytes hold the
    // uncompressed size, capped here to fit int32_t.
    if (metafile && meta[32] == 0) {
        // Compressed: inflated at most to the stated uncompressed size.
        out = new TLZStream(plain, 0, int32_t(std::min<uint32_t>(Get32(meta), 0x7FFFFFFF)));
        // This function's own use of `plain` ends here; the caller receives `out` and must release
        // it.
        plain->Release();
    }
    // The data type tells the picture which translator reads it.
    static constexpr uint32_t kDataTypeOf[] = {kDataTypeEmf,  kDataTypeWmf, kDataTypePict,
                                               kDataTypeJpeg, kDataTypePng, kDataTypeDib};
    out->SetTextType(type == kBlipTiff ? kDataTypeTiff : kDataTypeOf[type - kBlipEmf]);
    // Macintosh pictures are read high byte first.
    if (type == kBlipPict) out->SetSex(true);
    return out;
}

} // namespace Word97
