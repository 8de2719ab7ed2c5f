// CCMYK32Inverter: a read-only stream that delivers the bytes of another stream inverted
// (255 − value): CMYK rows that Adobe programs store inverted come out as true CMYK values. It is
// sequential like the pixel streams it wraps: reading at position 0 starts the source over.
#pragma once

#include "core/kernel/stream.h"

#include <cstdint>

constexpr uint32_t kCCMYK32InverterClassTag = 0x254842;

class CCMYK32Inverter : public TStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    // Holds the source with a reference; a null source throws 0x80041018.
    explicit CCMYK32Inverter(TStream* source);
    ~CCMYK32Inverter() override;
    CCMYK32Inverter(const CCMYK32Inverter&) = delete;
    CCMYK32Inverter& operator=(const CCMYK32Inverter&) = delete;

    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override;

private:
    TStream* source;
    int32_t next = 0; // the source position after the last read
};
