#include "core/kernel/buffer.h"

#include "core/kernel/memory.h"

#include <cstring>

TBuffer::~TBuffer() {
    Free(data);
}

void TBuffer::SetSize(int32_t newSize) {
    if (newSize < 0) newSize = 0;
    if (newSize == size) return;
    if (newSize == 0) {
        CleanFree(&data);
    } else {
        auto* grown =
            static_cast<uint8_t*>(ReAlloc(data, static_cast<uint32_t>(newSize), kAllocThrow));
        if (newSize > size) std::memset(grown + size, 0, static_cast<size_t>(newSize - size));
        data = grown;
    }
    size = newSize;
    if (readCount > size) readCount = size;
}

void TTextBuffer::SetText(std::string_view text) {
    SetSize(static_cast<int32_t>(text.size()));
    if (!text.empty()) std::memcpy(Data(), text.data(), text.size());
}
