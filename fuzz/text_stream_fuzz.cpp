// Reads raw bytes as text through a line-end converting text stream: the whole text forwards,
// then pieces at positions behind and ahead of the last read, which the stream reaches by
// stepping back or on through its source. Every piece must match the text read forwards.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/streams/stream_kinds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16)) return 0;
    const uint8_t mode = data[0];
    const size_t positions = std::min<size_t>(data[1], size - 2);
    std::vector<uint8_t> bytes(data + 2 + positions, data + size);
    TPtrStream* source = nullptr;
    TTextStream* text = nullptr;
    try {
        source = new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size()), false);
        source->SetEncoding((mode & 4) ? kEncodingUnicode : kEncodingWinLatin1);
        source->SetSex((mode & 8) != 0);
        text = new TTextStream(source, static_cast<uint8_t>(mode & 3), 0);
        std::vector<uint8_t> all(bytes.size() + 2);
        all.resize(
            static_cast<size_t>(text->BSRead(static_cast<int32_t>(all.size()), 0, all.data())));
        const int32_t unit = (mode & 4) ? 2 : 1;
        for (size_t i = 0; i < positions; ++i) {
            const int32_t at = static_cast<int32_t>(data[2 + i] % (all.size() / unit + 1)) * unit;
            uint8_t piece[8];
            const int32_t got = text->BSRead(8, at, piece);
            const size_t want =
                std::min<size_t>(8 - 8 % unit, all.size() - static_cast<size_t>(at));
            if (static_cast<size_t>(got) != want ||
                !std::equal(piece, piece + got, all.begin() + at))
                __builtin_trap();
        }
    } catch (CException* e) {
        e->Release();
    }
    if (text) text->Release();
    if (source) source->Release();
    return 0;
}
