// TPtrStream: a stream over a memory block of fixed size that the caller owns.
#pragma once

#include "core/stream.h"

constexpr uint32_t kTPtrStreamClassTag = ClassId(460);

class TPtrStream : public TStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    TPtrStream(void* block, int32_t size, bool writable);
    // A read-only stream over constant bytes.
    TPtrStream(const void* block, int32_t size);

    int32_t BSRead(int32_t count, int32_t at, void* destination) override;
    void BSWrite(int32_t count, int32_t at, const void* source) override;
    int32_t BSEoF() override { return size; }

private:
    uint8_t* block;
    int32_t size;
};
