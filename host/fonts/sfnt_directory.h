// The table directory of one face of an sfnt font (TrueType or OpenType) or of a font collection,
// read from bytes in memory. Every count, offset and length is checked against the bytes there
// are before anything is indexed, so that a damaged file gives a status and never an overread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/fonts/font_status.h"

namespace HostFonts {

// A four-letter tag as a number whose high byte is the first letter, as the bytes stand in the
// file ('OS/2' is 0x4F532F32).
constexpr uint32_t FontTag(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8 | static_cast<uint8_t>(d);
}

// Big-endian numbers as sfnt data store them.
inline uint16_t ReadBig16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t ReadBig32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

constexpr uint32_t kSfntVersionTrueType = 0x00010000;
constexpr uint32_t kTagTrue = FontTag('t', 'r', 'u', 'e');
constexpr uint32_t kTagOtto = FontTag('O', 'T', 'T', 'O');
constexpr uint32_t kTagTyp1 = FontTag('t', 'y', 'p', '1');
constexpr uint32_t kTagCollection = FontTag('t', 't', 'c', 'f');

// The largest table count of one face, and the largest face count of a collection, accepted.
constexpr uint32_t kLargestTableCount = 4096;
constexpr uint32_t kLargestCollectionCount = 65536;
// The size of an offset table and of one table record.
constexpr size_t kOffsetTableBytes = 12;
constexpr size_t kTableRecordBytes = 16;

struct TSfntTable {
    uint32_t tag = 0;
    uint32_t offset = 0; // from the start of the file
    uint32_t length = 0;
};

class TSfntDirectory {
public:
    // Reads the directory of face `index` of the data; any other status leaves it empty.
    TFontStatus Read(const uint8_t* data, size_t size, uint32_t index);

    // 1 for a single font, the count of faces for a collection.
    uint32_t FaceCount() const { return faceCount; }
    // The face's format: 'true' for TrueType outlines (version 00 01 00 00), else the version as
    // it stands ('OTTO' for CFF outlines); a face in a collection answers its own version.
    uint32_t FormatTag() const { return formatTag; }
    // Where the face's offset table starts, and the length of offset table and records.
    size_t FaceOffset() const { return faceOffset; }
    size_t DirectoryLength() const { return kOffsetTableBytes + kTableRecordBytes * tables.size(); }

    // The table of that tag (the first when a file names one twice), or null.
    const TSfntTable* Find(uint32_t tag) const;
    size_t TableCount() const { return tables.size(); }

    // Whether the data start as an sfnt or a collection.
    static bool Recognises(const uint8_t* data, size_t size);

private:
    void Clear();

    std::vector<TSfntTable> tables; // sorted by tag, file order among equal tags
    uint32_t faceCount = 0;
    uint32_t formatTag = 0;
    size_t faceOffset = 0;
};

} // namespace HostFonts
