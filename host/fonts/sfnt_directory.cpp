/*
 * Parses the table directory of one sfnt face, alone or in a collection, into records sorted by
 * tag for binary search. Read checks every count and offset against the data size before using it,
 * and fills the members only once all checks pass. After a failed Read the directory is empty, so
 * Find answers null.
 */
#include "host/fonts/sfnt_directory.h"

#include <algorithm>

namespace HostFonts {
namespace {

bool KnownVersion(uint32_t version) {
    return version == kSfntVersionTrueType || version == kTagOtto || version == kTagTrue ||
           version == kTagTyp1;
}

// The size of the collection header before its offsets: tag, version, count.
constexpr size_t kCollectionHeaderBytes = 12;

} // namespace

bool TSfntDirectory::Recognises(const uint8_t* data, size_t size) {
    if (size < 4) return false;
    const uint32_t version = ReadBig32(data);
    return version == kTagCollection || KnownVersion(version);
}

void TSfntDirectory::Clear() {
    tables.clear();
    faceCount = 0;
    formatTag = 0;
    faceOffset = 0;
}

TFontStatus TSfntDirectory::Read(const uint8_t* data, size_t size, uint32_t index) {
    Clear();
    if (size < 4) return TFontStatus::kTruncated;
    size_t offset = 0;
    uint32_t faces = 1;
    if (ReadBig32(data) == kTagCollection) {
        if (size < kCollectionHeaderBytes) return TFontStatus::kTruncated;
        faces = ReadBig32(data + 8);
        if (faces == 0) return TFontStatus::kNoSuchFace;
        if (faces > kLargestCollectionCount) return TFontStatus::kTooManyTables;
        // Dividing the room left avoids an overflowing product: 20 bytes leave 8 after the header,
        // enough for 2 offsets but not 3.
        if ((size - kCollectionHeaderBytes) / 4 < faces) return TFontStatus::kTruncated;
        if (index >= faces) return TFontStatus::kNoSuchFace;
        offset = ReadBig32(data + kCollectionHeaderBytes + 4 * static_cast<size_t>(index));
    } else if (index != 0) {
        return TFontStatus::kNoSuchFace;
    }
    // The first test keeps the subtraction from wrapping below zero.
    if (offset > size || size - offset < kOffsetTableBytes) {
        return offset == 0 ? TFontStatus::kTruncated : TFontStatus::kOffsetPastEnd;
    }
    const uint8_t* face = data + offset;
    const uint32_t version = ReadBig32(face);
    if (!KnownVersion(version)) return TFontStatus::kUnknownFormat;
    const uint32_t count = ReadBig16(face + 4);
    if (count > kLargestTableCount) return TFontStatus::kTooManyTables;
    if ((size - offset - kOffsetTableBytes) / kTableRecordBytes < count) {
        return TFontStatus::kTruncated;
    }
    std::vector<TSfntTable> read(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = face + kOffsetTableBytes + kTableRecordBytes * i;
        TSfntTable& table = read[i];
        table.tag = ReadBig32(record);
        table.offset = ReadBig32(record + 8);
        table.length = ReadBig32(record + 12);
        // Summed in 64 bits: in 32 bits, 0xFFFFFFF0 plus 0x20 would wrap to 0x10 and pass.
        if (static_cast<uint64_t>(table.offset) + table.length > size) {
            return TFontStatus::kOffsetPastEnd;
        }
    }
    // Find needs this order. A stable sort keeps records with the same tag in file order, so the
    // first one stored is found.
    std::stable_sort(read.begin(), read.end(),
                     [](const TSfntTable& a, const TSfntTable& b) { return a.tag < b.tag; });
    tables = std::move(read);
    faceCount = faces;
    formatTag = version == kSfntVersionTrueType ? kTagTrue : version;
    faceOffset = offset;
    return TFontStatus::kOk;
}

const TSfntTable* TSfntDirectory::Find(uint32_t tag) const {
    const auto it =
        std::lower_bound(tables.begin(), tables.end(), tag,
                         [](const TSfntTable& t, uint32_t wanted) { return t.tag < wanted; });
    // The lower bound is the first tag not below the wanted one, so it may be a different, larger
    // tag.
    return it != tables.end() && it->tag == tag ? &*it : nullptr;
}

} // namespace HostFonts
