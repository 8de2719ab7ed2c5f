/*
 * Stores and loads the 30-byte preview header field by field at fixed offsets, so the result
 * depends neither on the machine's byte order nor on struct padding.
 */
#include "pictures/eps/eps_preview_header.h"

#include "core/kernel/stream.h"

namespace {

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The sum is made in 64 bits: start 0xFFFFFFFF with length 2 would wrap to 1 in 32 bits and pass.
// An absent section (0 and 0) passes.
bool Inside(uint32_t start, uint32_t length, size_t size) {
    return uint64_t(start) + length <= size;
}

} // namespace

void TEPSPreviewHeader::Write(TStream* stream) const {
    uint8_t bytes[kEPSPreviewHeaderSize];
    Put32(bytes, kEPSPreviewMagic);
    Put32(bytes + 4, postScriptStart);
    Put32(bytes + 8, postScriptLength);
    Put32(bytes + 12, metafileStart);
    Put32(bytes + 16, metafileLength);
    Put32(bytes + 20, tiffStart);
    Put32(bytes + 24, tiffLength);
    bytes[28] = static_cast<uint8_t>(kEPSPreviewNoChecksum & 0xFF);
    bytes[29] = static_cast<uint8_t>(kEPSPreviewNoChecksum >> 8);
    stream->Write(kEPSPreviewHeaderSize, bytes);
}

bool TEPSPreviewHeader::Read(const uint8_t* data, size_t size) {
    if (size < size_t(kEPSPreviewHeaderSize) || Get32(data) != kEPSPreviewMagic) return false;
    // The fields go into a local first, so a refused header leaves this object as it was.
    TEPSPreviewHeader read;
    read.postScriptStart = Get32(data + 4);
    read.postScriptLength = Get32(data + 8);
    read.metafileStart = Get32(data + 12);
    read.metafileLength = Get32(data + 16);
    read.tiffStart = Get32(data + 20);
    read.tiffLength = Get32(data + 24);
    if (!Inside(read.postScriptStart, read.postScriptLength, size) ||
        !Inside(read.metafileStart, read.metafileLength, size) ||
        !Inside(read.tiffStart, read.tiffLength, size))
        return false;
    *this = read;
    return true;
}

// At position 7 one zero is written and the next section starts at 8; at 8 nothing is written.
void PadEPSPreviewSection(TStream* stream) {
    if (stream->GetPos() % 2 != 0) stream->WriteByte(0);
}
