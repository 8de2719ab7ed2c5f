#include "core/ptr_stream.h"

#include <cstring>

TClass TPtrStream::sClass(kTPtrStreamClassTag, kTStreamClassTag, 0, nullptr);

TPtrStream::TPtrStream(void* block_, int32_t size_, bool writable)
    : block(static_cast<uint8_t*>(block_)), size(size_ < 0 ? 0 : size_) {
    if (writable) flags |= kStreamWritable;
}

TPtrStream::TPtrStream(const void* block_, int32_t size_)
    : TPtrStream(const_cast<void*>(block_), size_, false) {}

int32_t TPtrStream::BSRead(int32_t count, int32_t at, void* destination) {
    if (at < 0 || at >= size || count <= 0) return 0;
    const int32_t n = count < size - at ? count : size - at;
    std::memcpy(destination, block + at, n);
    return n;
}

void TPtrStream::BSWrite(int32_t count, int32_t at, const void* source) {
    if (at < 0 || count <= 0 || at > size || count > size - at) return;
    std::memcpy(block + at, source, count);
}
