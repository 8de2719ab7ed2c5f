// Least significant byte first writes of the Word 97 writer, whatever byte order the stream is
// set to.
#pragma once

#include "core/kernel/stream.h"

#include <cstdint>

namespace Word97 {

inline void Put16(TStream* stream, uint16_t value) {
    stream->WriteByte(static_cast<uint8_t>(value));
    stream->WriteByte(static_cast<uint8_t>(value >> 8));
}

inline void Put32(TStream* stream, uint32_t value) {
    Put16(stream, static_cast<uint16_t>(value));
    Put16(stream, static_cast<uint16_t>(value >> 16));
}

} // namespace Word97
