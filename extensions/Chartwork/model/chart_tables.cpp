/*
 * Turns the bytes of the chart module's resources into records. Most readers take their fields
 * from the stream with >>, so the order of the operands is the stored layout and must not be
 * changed; only the displayer record is decoded by hand from raw bytes. A gallery resource is read
 * in two parts on one stream, first ReadGalleryRecord and then the steps, and a displayer group
 * likewise by its tag and then its rest. GalleryBefore orders the gallery records once they are
 * read.
 */
#include "extensions/Chartwork/model/chart_tables.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"

namespace {

// A string in the resources' flattened form, owned by the caller.
TempRef<CStr> ReadName(TStream& stream, uint16_t flags = 0) {
    TempRef<CStr> name(new CStr);
    name->Unflatten(&stream, 0, 0, flags);
    return name;
}

uint32_t LoadLE32(const uint8_t* p) {
    // Each byte is widened before its shift, since p[3] << 24 as a signed int could overflow. The
    // bytes 01 02 00 00 give 0x201, or 513.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint16_t LoadLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

TGGalleryStep::~TGGalleryStep() {
    TValue::FreeValue(&value);
}

void ReadGraphTypeRecord(TStream& stream, TGGraphTypeRecord* out) {
    uint16_t modes = 0;
    stream >> out->tag >> out->displayer >> out->baseEntry >> modes >> out->icon;
    out->modes = modes;
    out->name = ReadName(stream);
}

uint32_t ReadDisplayerGroupTag(TStream& stream) {
    uint32_t tag = 0;
    stream >> tag;
    return tag;
}

// Leaves out->tag alone; the tag was already taken from the stream by ReadDisplayerGroupTag.
void ReadDisplayerGroupRest(TStream& stream, TGDisplayerGroup* out) {
    stream >> out->icon;
    out->name = ReadName(stream);
}

void ReadDisplayerRecord(const uint8_t* bytes, int32_t size, TGDisplayerRecord* out) {
    // Makes sure the whole head is there before the pair count at offset 14 is read.
    if (!bytes || size < kCgDisplayerHeadSize) ThrowError(kStatusBadParameter);
    const uint16_t n = LoadLE16(bytes + 14);
    // For 40 bytes, (40 - 16) / 8 allows 3 pairs, so a count of 4 throws. With 44 bytes the limit
    // is still 3 and the last 4 bytes are ignored.
    if (n > (size - kCgDisplayerHeadSize) / kCgDisplayerPairSize) ThrowError(kStatusBadParameter);
    out->group = LoadLE32(bytes);
    out->displayer = LoadLE32(bytes + 4);
    out->graphType = LoadLE32(bytes + 8);
    out->modes = static_cast<int16_t>(LoadLE16(bytes + 12));
    out->alternatives.clear();
    out->alternatives.reserve(n);
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* pair = bytes + kCgDisplayerHeadSize + kCgDisplayerPairSize * i;
        out->alternatives.emplace_back(LoadLE32(pair), LoadLE32(pair + 4));
    }
}

void ReadScalingRecord(TStream& stream, TGScalingRecord* out) {
    stream >> out->scaling >> out->chartType >> out->flags >> out->icon;
    out->name = ReadName(stream);
}

void ReadValueListRecord(TStream& stream, int16_t resourceId, TGValueListRecord* out) {
    stream >> out->externalTag >> out->internalTag >> out->flags;
    out->name = ReadName(stream);
    out->resourceId = resourceId;
}

// The fields domain and resourceId are not in the stream and keep their values.
void ReadGalleryRecord(TStream& stream, TGGallerySave* out) {
    stream >> out->group >> out->graphType >> out->icon >> out->flags >> out->baseEntry >>
        out->order;
}

void ReadGallerySteps(TStream& stream, std::vector<TGGalleryStep>* out) {
    int16_t count = 0;
    stream >> count;
    if (count < 0) ThrowError(kStatusBadParameter);
    out->clear();
    for (int16_t i = 0; i < count; ++i) {
        uint32_t tag = 0;
        stream >> tag;
        // The step owns the value before it is read, so a throw from the stream still frees it.
        TGGalleryStep step(tag, new TValue);
        stream >> *step.value;
        out->push_back(std::move(step));
    }
}

void ReadGalleryHeaderName(TStream& stream, CStr* name) {
    // Read only to move the stream past the fixed fields to the step count.
    TGGallerySave header;
    ReadGalleryRecord(stream, &header);
    int16_t count = 0;
    stream >> count;
    if (count < 0) ThrowError(kStatusBadParameter);
    if (count == 0) {
        name->Set(nullptr, 0, 0);
        return;
    }
    uint32_t tag = 0;
    stream >> tag;
    TValue value;
    stream >> value;
    if (CStr* text = value.AcquireStr()) {
        *name = *text;
        // AcquireStr hands over a reference, which is given back once the text is copied.
        text->Release();
    } else {
        name->Set(nullptr, 0, 0);
    }
}

void ReadTagNames(TStream& stream, std::map<uint32_t, TempRef<CStr>>* names) {
    int16_t encoding = 0, count = 0;
    stream >> encoding >> count;
    if (count < 0) ThrowError(kStatusBadParameter);
    // The whole table is read before any name is set: a damaged one changes nothing.
    std::vector<std::pair<uint32_t, TempRef<CStr>>> read;
    for (int16_t i = 0; i < count; ++i) {
        uint32_t tag = 0;
        stream >> tag;
        TempRef<CStr> name(new CStr);
        name->Unflatten(&stream, 0, encoding, kFlattenNoEncoding);
        read.emplace_back(tag, std::move(name));
    }
    // If a table holds the same tag twice, the later name wins.
    for (auto& [tag, name] : read)
        (*names)[tag] = name;
}

bool GalleryBefore(const TGGallerySave& a, const TGGallerySave& b) {
    const bool headerA = a.flags == kCgGalleryHeader;
    const bool headerB = b.flags == kCgGalleryHeader;
    if (headerA != headerB) return headerA;
    // Two headers compare by order even if their groups differ. Entries of groups 5 and 9 sort by
    // group, whatever their order fields say.
    if (headerA || a.group == b.group) return a.order < b.order;
    return a.group < b.group;
}
