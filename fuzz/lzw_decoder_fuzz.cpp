// Feeds raw bytes to the LZW decoder as coded data, with the first two bytes giving the size of
// the output buffer; whatever decodes is coded again and must decode to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kernel/exception.h"
#include "fuzz/fuzz_kernel.h"
#include "pictures/lzw/lzw_codec.h"

namespace {

struct Source {
    const uint8_t* data;
    size_t left;
};

int Fetch(void* buffer, int count, void* context) {
    auto* s = static_cast<Source*>(context);
    if (size_t(count) > s->left) std::abort(); // the decoder asked for more than it was given
    std::memcpy(buffer, s->data, size_t(count));
    s->data += count;
    s->left -= size_t(count);
    return count;
}

void Collect(const char* buffer, int count, void* context) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), buffer, buffer + count);
}

std::vector<uint8_t> Decode(const uint8_t* coded, size_t size, size_t outputSize) {
    std::vector<uint8_t> out(outputSize);
    Source s{coded, size};
    TLZWDecoder decoder;
    decoder.Init(int32_t(size), &Fetch, &s, out.data(), int32_t(out.size()));
    out.resize(size_t(decoder.Written()));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 2) return 0;
    const size_t outputSize = size_t(data[0]) << 8 | data[1];
    std::vector<uint8_t> decoded;
    try {
        decoded = Decode(data + 2, size - 2, outputSize);
    } catch (CException* e) {
        e->Release();
        return 0;
    }
    std::vector<uint8_t> coded;
    TLZWCodec codec;
    codec.Init(decoded.data(), int32_t(decoded.size()), &Collect, &coded);
    codec.Free();
    if (Decode(coded.data(), coded.size(), decoded.size()) != decoded) std::abort();
    return 0;
}
