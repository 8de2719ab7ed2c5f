// Growable byte buffers: TBuffer holds bytes with a read counter for callers that consume it
// piece by piece; TTextBuffer holds a text (UTF-8 here).
#pragma once

#include <cstdint>
#include <string_view>

class TBuffer {
public:
    TBuffer() = default;
    ~TBuffer();
    TBuffer(const TBuffer&) = delete;
    TBuffer& operator=(const TBuffer&) = delete;

    // Sets the size in bytes, keeping the bytes that stay; new bytes are zero. Throws the
    // memory exception when the memory cannot be had (the buffer is unchanged then).
    void SetSize(int32_t size);
    uint8_t* Data() const { return data; }
    int32_t Size() const { return size; }

    int32_t readCount = 0; // bytes consumed by the reader

private:
    uint8_t* data = nullptr;
    int32_t size = 0;
};

class TTextBuffer : public TBuffer {
public:
    void SetText(std::string_view text);
    std::string_view Text() const {
        return {reinterpret_cast<const char*>(Data()), static_cast<size_t>(Size())};
    }
};
