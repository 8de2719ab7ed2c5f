// A growable in-memory medium for stream tests, which records the medium calls it receives.
#pragma once

#include "core/kernel/stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

class TVectorStream final : public TStream {
public:
    explicit TVectorStream(int32_t bufferSize = 0, bool writable = true) : TStream(bufferSize) {
        if (writable) flags |= kStreamWritable | kStreamMayGrow;
    }
    ~TVectorStream() override {
        try {
            Close();
        } catch (CException* e) {
            e->Release();
        }
    }
    int32_t BSRead(int32_t count, int32_t position, void* destination) override {
        reads.push_back({count, position});
        const int32_t size = static_cast<int32_t>(bytes.size());
        const int32_t n = std::max(0, std::min(count, size - position));
        if (n > 0) std::memcpy(destination, bytes.data() + position, static_cast<size_t>(n));
        return n;
    }
    void BSWrite(int32_t count, int32_t position, const void* source) override {
        writes.push_back({count, position});
        if (bytes.size() < static_cast<size_t>(position + count))
            bytes.resize(static_cast<size_t>(position + count));
        std::memcpy(bytes.data() + position, source, static_cast<size_t>(count));
    }
    int32_t BSEoF() override { return static_cast<int32_t>(bytes.size()); }
    void BSSetEoF(int32_t length) override { bytes.resize(static_cast<size_t>(length)); }

    void SetFlagBits(uint16_t set) { flags |= set; }
    void ClearFlagBits(uint16_t clear) { flags &= static_cast<uint16_t>(~clear); }

    struct TCall {
        int32_t count;
        int32_t position;
    };
    std::vector<uint8_t> bytes;
    std::vector<TCall> reads;
    std::vector<TCall> writes;
};
