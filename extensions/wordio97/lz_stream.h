// The stream that inflates a compressed metafile of a Word document's picture store (zlib
// format) on demand, in 32768-byte pieces of its source: reading is sequential, and reading from
// 0 again starts the inflation over. What it produces is bounded by the picture's stated size,
// and corrupt data end the stream.
#pragma once

#include "core/kernel/stream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Word97 {

constexpr uint32_t kTLZStreamClassTag = 0x10D042;
constexpr int32_t kLZInputBytes = 32768;

class TLZStream : public TStream {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Holds a reference to the source; `limit` is the most the inflated data may hold.
    TLZStream(TStream* source, uint16_t streamFlags, int32_t limit = kStreamNoLimit);
    ~TLZStream() override;

    void Close() override;
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    // The inflated length is not stored.
    int32_t BSEoF() override { return kStreamNoLimit; }

private:
    struct TInflater;
    // Inflates up to count bytes; answers how many were produced, -1 on corrupt data.
    int32_t Inflate(uint8_t* out, int32_t count);
    bool Restart();

    TStream* source = nullptr; // one reference until closed
    std::vector<uint8_t> input;
    std::unique_ptr<TInflater> inflater;
    int32_t sourcePosition = 0;
    int32_t produced = 0;
    int32_t limit;
    bool ended = false;
};

} // namespace Word97
