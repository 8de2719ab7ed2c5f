// TBufferReadStream: a read stream over another stream that keeps every byte it has read, so
// that a reader of a stream that cannot seek back (a pipe) may still go back within what it
// has read. Writing does nothing; the length is unknown.
#pragma once

#include "core/kernel/stream.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kTBufferReadStreamClassTag = 0x238842;

class TBufferReadStream : public TStream {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Takes over one reference to the source.
    explicit TBufferReadStream(TStream* source);
    ~TBufferReadStream() override;

    // From now on every read goes to the source directly, at its position.
    void StopBuffering() { buffering = false; }
    int32_t BytesBuffered() const { return static_cast<int32_t>(kept.size()); }

    void Flush() override;
    void Close() override;
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    void BSWrite(int32_t count, int32_t position, const void* source) override;
    int32_t BSEoF() override;

private:
    TStream* source;
    std::vector<uint8_t> kept; // every byte read from the source, from its start
    bool buffering = true;
    bool sourceEnded = false; // a read met the source's end
};
