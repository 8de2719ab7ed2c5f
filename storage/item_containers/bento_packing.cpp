/*
 * Packs item data into a header followed by coded bytes, and turns such a value back into a plain
 * block. Both directions go through one shared coder pointer, which must be set before anything
 * can be coded or decoded. Unpacking weighs the header's size against the number of coded bytes
 * before it allocates.
 */
#include "storage/item_containers/bento_packing.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"

#include <cstdlib>

namespace {

IItemDataCoder* sCoder = nullptr;

// LZW codes are 9 bits at least; a code since the last clear yields at most one byte more than
// the code before it, and no string is longer than the table.
constexpr int64_t kShortestCode = 9;
constexpr int64_t kLongestString = 4096;

// An upper bound: 9 coded bytes hold at most 8 codes, which yield at most 1 + 2 + ... + 8 = 36
// bytes. Beyond 8191 codes the cap of 4096 bytes a code is the smaller bound.
int64_t MostDecodedBytes(int64_t codedBytes) {
    const int64_t codes = codedBytes * 8 / kShortestCode;
    const int64_t growing = codes * (codes + 1) / 2;
    const int64_t capped = codes * kLongestString;
    return growing < capped ? growing : capped;
}

// Runs from the end down, so that the byte subtracted still has its original value. With stride 3
// a tail of one or two bytes stays as it is: of 8 bytes, the last 2.
void Delta(uint8_t* data, int32_t size, int stride) {
    const int32_t end = stride == 1 ? size : size / 3 * 3;
    for (int32_t i = end - 1; i >= stride; --i)
        data[i] = uint8_t(data[i] - data[i - stride]);
}

// Runs upward, since each byte needs the already restored one before it.
void UndoDelta(uint8_t* data, int32_t size, int stride) {
    const int32_t end = stride == 1 ? size : size / 3 * 3;
    for (int32_t i = stride; i < end; ++i)
        data[i] = uint8_t(data[i] + data[i - stride]);
}

int StrideOf(uint8_t method) {
    return method == kPackMethodDelta1 ? 1 : method == kPackMethodDelta3 ? 3 : 0;
}

} // namespace

IItemDataCoder* SetItemDataCoder(IItemDataCoder* coder) {
    IItemDataCoder* was = sCoder;
    sCoder = coder;
    return was;
}

IItemDataCoder* ItemDataCoder() {
    return sCoder;
}

uint8_t EffectivePackMethod(uint8_t method) {
    return method == kPackMethodDelta1 || method == kPackMethodDelta3 ? method : kPackMethodLZW;
}

std::vector<uint8_t> PackItemData(uint8_t* data, int32_t size, uint8_t method) {
    if (!sCoder) ThrowNotSupportedException();
    if (!MayPack(size)) ThrowError(kStatusBadParameter);
    method = EffectivePackMethod(method);
    // Size 10 with method 6 gives 0xC000000A; MayPack has kept the size out of the method's three
    // bits.
    const uint32_t header = uint32_t(size) | uint32_t(method) << 29;
    std::vector<uint8_t> out{uint8_t(header >> 24), uint8_t(header >> 16), uint8_t(header >> 8),
                             uint8_t(header)};
    const int stride = StrideOf(method);
    if (stride) Delta(data, size, stride);
    try {
        sCoder->Code(data, size, &out);
    } catch (...) {
        if (stride) UndoDelta(data, size, stride);
        throw;
    }
    if (stride) UndoDelta(data, size, stride);
    return out;
}

TPackedHeader ReadPackedHeader(const uint8_t* value, int64_t valueSize) {
    TPackedHeader h;
    if (valueSize < kPackHeaderSize + 1) return h;
    const uint32_t word =
        uint32_t(value[0]) << 24 | uint32_t(value[1]) << 16 | uint32_t(value[2]) << 8 | value[3];
    h.size = int32_t(word & (kPackedSizeLimit - 1));
    h.method = uint8_t(word >> 29);
    if (h.method == 0) h.method = kPackMethodLZW;
    return h;
}

void* UnpackItemData(const uint8_t* value, int64_t valueSize, int32_t* size, uint8_t* method) {
    const TPackedHeader h = ReadPackedHeader(value, valueSize);
    *size = 0;
    *method = h.method;
    if (h.size == 0) return nullptr;
    // Methods 3, 4, 5 and 7 are refused here, although packing turns them into LZW.
    if (h.method != kPackMethodLZW && !StrideOf(h.method)) ThrowError(kStatusPackedDataCorrupt);
    const int64_t coded = valueSize - kPackHeaderSize;
    // The INT32_MAX test comes first and so keeps the products in MostDecodedBytes within 64 bits.
    if (coded > INT32_MAX || h.size > MostDecodedBytes(coded)) ThrowError(kStatusPackedDataCorrupt);
    if (!sCoder) ThrowNotSupportedException();
    auto* out = static_cast<uint8_t*>(std::malloc(size_t(h.size)));
    if (!out) ThrowMemoryException();
    try {
        sCoder->Decode(value + kPackHeaderSize, int32_t(coded), out, h.size);
    } catch (...) {
        std::free(out);
        throw;
    }
    if (const int stride = StrideOf(h.method)) UndoDelta(out, h.size, stride);
    *size = h.size;
    return out;
}
