// What the Word converters share of reading a document's streams: a stream of the compound file
// read whole into memory, and the small records that both formats store alike, read field by
// field through a stream in its byte order. The Word 6/95 module is built from this file too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace HostCompound {
class TStorage;
}
class TStream;

namespace Word97 {

// A stream is read whole; none of a real document comes near this.
constexpr uint64_t kMaxWordStreamBytes = uint64_t{1} << 30;

// Reads the stream `name` of the storage whole into *out; false when there is no such stream.
// A stream larger than kMaxWordStreamBytes, or one that cannot be read, throws `damaged`.
bool ReadCompoundStream(HostCompound::TStorage& storage, const std::u16string& name,
                        std::vector<uint8_t>* out, int32_t damaged);

// A date and time, packed into two 16-bit words, low word first.
struct Word97DateTime {
    uint16_t low = 0, high = 0;
    void Read(TStream& stream);
    void Write(TStream& stream) const;
};

// The 14-byte bitmap or metafile-rectangle part of a picture header.
struct Word97PicRect {
    uint16_t a = 0;
    uint32_t b = 0;
    uint16_t c = 0, d = 0;
    uint32_t e = 0;
    void Read(TStream& stream);
};

// A piece descriptor: flags, file number, the position of the piece's text and its property
// modifier (8 bytes).
struct Word97Pcd {
    uint8_t flags = 0;
    uint8_t fn = 0;
    uint32_t fc = 0;
    uint16_t prm = 0;
    void Read(TStream& stream);
};

} // namespace Word97
