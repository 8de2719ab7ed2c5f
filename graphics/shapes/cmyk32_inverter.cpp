#include "graphics/shapes/cmyk32_inverter.h"

#include "core/kernel/exception.h"

#include <cstring>

TClass CCMYK32Inverter::sClass(kCCMYK32InverterClassTag, kTStreamClassTag, 0,
                               &TStream::RegisterClass);

namespace {

// The buffer of the inverter; whole pictures pass through reads larger than it directly.
constexpr int32_t kInverterBufferSize = 0x10000;

} // namespace

CCMYK32Inverter::CCMYK32Inverter(TStream* s) : TStream(kInverterBufferSize), source(s) {
    if (!source) ThrowError(kStatusMissing);
    flags = static_cast<uint16_t>(flags | kStreamSequential | kStreamMayRewind);
    source->AddRef();
}

CCMYK32Inverter::~CCMYK32Inverter() {
    try {
        Close();
    } catch (CException* e) {
        e->Release();
    }
    source->Release();
}

int32_t CCMYK32Inverter::BSEoF() {
    return source->EoF();
}

int32_t CCMYK32Inverter::BSRead(int32_t count, int32_t position, void* destination) {
    if (count <= 0 || position < 0) return 0;
    // A sequential source goes back only to its start: from there it is read forward again.
    if (position == 0 || position < next) {
        source->SetPos(0);
        next = 0;
    }
    if (position != next) source->SetPos(position);
    next = position;
    auto* bytes = static_cast<uint8_t*>(destination);
    const int32_t n = source->ReadMax(count, bytes);
    next = position + n;
    // 255 − b is b with every bit flipped: eight bytes at a time.
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        word = ~word;
        std::memcpy(bytes + i, &word, 8);
    }
    for (; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(~bytes[i]);
    return n;
}
