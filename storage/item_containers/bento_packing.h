// Packed item data of container files: a 4-byte header, high byte first, holding the data size in
// its low 29 bits and the packing method in its top three, followed by the LZW-coded bytes, which
// methods 1 and 2 delta-code first. The LZW coder belongs to the picture formats, which install it
// here when the program loads; without it nothing is packed and packed data cannot be read.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint8_t kPackMethodDefault = 0;       // written as kPackMethodLZW
constexpr uint8_t kPackMethodDelta1 = 1;        // each byte less the one before it, then LZW
constexpr uint8_t kPackMethodDelta3 = 2;        // each byte less the one three before it, then LZW
constexpr uint8_t kPackMethodLZW = 6;           // the bytes as they are, LZW
constexpr uint32_t kPackedSizeLimit = 1u << 29; // data this large or larger is stored plain
constexpr int32_t kPackHeaderSize = 4;

// Damaged packed data (the LZW decoder's status).
constexpr int32_t kStatusPackedDataCorrupt = static_cast<int32_t>(0x800EA018);

// The coder behind packing.
class IItemDataCoder {
public:
    // Appends the coded form of `length` bytes to *out.
    virtual void Code(const uint8_t* data, int32_t length, std::vector<uint8_t>* out) = 0;
    // Decodes `codedCount` bytes into exactly `size` bytes at `out`; anything else (damaged
    // data, fewer or more bytes) throws kStatusPackedDataCorrupt.
    virtual void Decode(const uint8_t* coded, int32_t codedCount, uint8_t* out, int32_t size) = 0;

protected:
    ~IItemDataCoder() = default;
};

// The installed coder, or null; answers the previous one.
IItemDataCoder* SetItemDataCoder(IItemDataCoder* coder);
IItemDataCoder* ItemDataCoder();

// Whether data of that size are packed at all.
inline bool MayPack(int64_t size) {
    return size >= 0 && size < int64_t(kPackedSizeLimit);
}
// The method a record's pack method stands for (0 and unknown methods: LZW alone).
uint8_t EffectivePackMethod(uint8_t method);

// The packed value for `size` bytes at `data` (header and coded bytes). The delta of methods 1
// and 2 is made in place and undone before the call returns, also when it throws. The size must
// be below kPackedSizeLimit and a coder installed.
std::vector<uint8_t> PackItemData(uint8_t* data, int32_t size, uint8_t method);

// What a packed value's header says. A value shorter than 5 bytes or of size 0 is empty.
struct TPackedHeader {
    int32_t size = 0;
    uint8_t method = kPackMethodLZW; // 0 in the header reads as LZW
};
TPackedHeader ReadPackedHeader(const uint8_t* value, int64_t valueSize);

// Decodes a whole packed value into a new malloc block of the header's size (null for empty),
// undoing the delta. A size that the coded bytes cannot yield, an unknown method or damaged data
// throws kStatusPackedDataCorrupt before or while decoding; no coder throws not supported.
void* UnpackItemData(const uint8_t* value, int64_t valueSize, int32_t* size, uint8_t* method);
