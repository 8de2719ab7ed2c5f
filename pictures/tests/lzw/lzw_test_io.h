// Callbacks of the LZW coder and decoder over plain memory, for tests and benchmarks: the coder
// appends to a byte vector, the decoder reads on from a moving pointer.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace lzw_test_io {

inline void Collect(const char* buffer, int count, void* context) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), buffer, buffer + count);
}

inline int Fetch(void* buffer, int count, void* context) {
    auto* source = static_cast<const uint8_t**>(context);
    std::memcpy(buffer, *source, size_t(count));
    *source += count;
    return count;
}

} // namespace lzw_test_io
