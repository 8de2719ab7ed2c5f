// The label's byte layout, shared by every label handler.
#include "storage/container/cm_api.h"

#include <cstring>

namespace {

uint16_t Get16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t Get32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void Put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
void Put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

} // namespace

void CMFormatLabel(unsigned char label[kCMLabelSize], const unsigned char magic[8],
                   CMContainerFlags flags, uint16_t bufferSizeKB, uint16_t major, uint16_t minor,
                   CMSize tocOffset, CMSize tocSize) {
    std::memcpy(label, magic, 8);
    Put16(label + 8, flags);
    Put16(label + 10, bufferSizeKB);
    Put16(label + 12, major);
    Put16(label + 14, minor);
    Put32(label + 16, tocOffset);
    Put32(label + 20, tocSize);
}

void CMParseLabel(const unsigned char label[kCMLabelSize], unsigned char magic[8],
                  CMContainerFlags* flags, uint16_t* bufferSizeKB, uint16_t* major, uint16_t* minor,
                  CMSize* tocOffset, CMSize* tocSize) {
    std::memcpy(magic, label, 8);
    *flags = Get16(label + 8);
    *bufferSizeKB = Get16(label + 10);
    *major = Get16(label + 12);
    *minor = Get16(label + 14);
    *tocOffset = Get32(label + 16);
    *tocSize = Get32(label + 20);
}
