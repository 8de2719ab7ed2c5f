// The label's byte layout and the numbers in the format's own order, shared by every handler
// package.
#include "storage/container/cm_api.h"
#include "storage/container/cm_byte_order.h"

#include <cstring>

using cm::GetHighFirst16;
using cm::GetHighFirst32;
using cm::PutHighFirst16;
using cm::PutHighFirst32;

// Fills bytes 0 to 23: eight magic bytes, four 16-bit numbers, then two 32-bit ones. CMParseLabel
// reads the same fixed offsets, so a field moved here must move there too.
void CMFormatLabel(unsigned char label[kCMLabelSize], const unsigned char magic[8],
                   CMContainerFlags flags, uint16_t bufferSizeKB, uint16_t major, uint16_t minor,
                   CMSize tocOffset, CMSize tocSize) {
    std::memcpy(label, magic, 8);
    PutHighFirst16(label + 8, flags);
    PutHighFirst16(label + 10, bufferSizeKB);
    PutHighFirst16(label + 12, major);
    PutHighFirst16(label + 14, minor);
    PutHighFirst32(label + 16, tocOffset);
    PutHighFirst32(label + 20, tocSize);
}

void CMParseLabel(const unsigned char label[kCMLabelSize], unsigned char magic[8],
                  CMContainerFlags* flags, uint16_t* bufferSizeKB, uint16_t* major, uint16_t* minor,
                  CMSize* tocOffset, CMSize* tocSize) {
    // Copied unchecked and without a terminating zero; comparing the magic is left to the caller.
    std::memcpy(magic, label, 8);
    *flags = GetHighFirst16(label + 8);
    *bufferSizeKB = GetHighFirst16(label + 10);
    *major = GetHighFirst16(label + 12);
    *minor = GetHighFirst16(label + 14);
    *tocOffset = GetHighFirst32(label + 16);
    *tocSize = GetHighFirst32(label + 20);
}

// ExtractNumber and ExtractRaw4 convert inline instead of calling this when `extractsHighFirst` is
// set, so both forms must give the same result.
void CMExtractHighByteFirst(CMRefCon, const void* buffer, int size, void* value) {
    auto* p = static_cast<const unsigned char*>(buffer);
    switch (size) {
    // Bytes 0x12 0x34 give 0x1234 whatever the host's own order.
    case 2:
        *static_cast<uint16_t*>(value) = GetHighFirst16(p);
        break;
    case 4:
        *static_cast<uint32_t*>(value) = GetHighFirst32(p);
        break;
    // A negative size means raw bytes kept in stored order: -4 copies four, as ExtractRaw4 asks
    // for an immediate.
    case 1:
    case -1:
    case -2:
    case -4:
        std::memcpy(value, p, size_t(size < 0 ? -size : size));
        break;
    // Any other size leaves `value` untouched, so ExtractNumberByHandler would return its initial
    // 0.
    default:
        break;
    }
}

// Mirrors CMExtractHighByteFirst size for size, so that what one writes the other reads back.
void CMFormatHighByteFirst(CMRefCon, void* buffer, int size, const void* value) {
    auto* p = static_cast<unsigned char*>(buffer);
    switch (size) {
    case 2:
        PutHighFirst16(p, *static_cast<const uint16_t*>(value));
        break;
    case 4:
        PutHighFirst32(p, *static_cast<const uint32_t*>(value));
        break;
    case 1:
    case -1:
    case -2:
    case -4:
        std::memcpy(p, value, size_t(size < 0 ? -size : size));
        break;
    default:
        break;
    }
}
