// TPtrStream: a stream over a block of memory that serves as the stream's own buffer; it is
// read and, when writable, overwritten in place, and never grows.
#pragma once

#include "core/kernel/stream.h"

constexpr uint32_t kTPtrStreamClassTag = 0xE6042;

class TPtrStream : public TStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    TPtrStream(void* block, int32_t size, bool writable);
    TPtrStream(void* block, int32_t size, IVLUnknown* owner, bool writable);
    // A read-only stream over constant bytes.
    TPtrStream(const void* block, int32_t size);
    ~TPtrStream() override;

    void SetPtr(void* block, int32_t size);
    void Close() override;
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override { return bufferSize; }

private:
    IVLUnknown* owner = nullptr;
};
