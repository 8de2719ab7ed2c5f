// Bytes read as a hex-coded picture through the hex picture stream: the first two bytes choose
// a window start and a read size, then the stream is read to its end, read again from a
// position the bytes choose, and read through the buffered stream reads. Nothing may crash,
// hang or deliver more than half the window.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "extensions/rtfio/hex_sub_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1u << 20)) return 0;
    const int32_t start = data[0] % 8;
    const int32_t chunk = 1 + data[1] * 4;
    const int32_t back = data[2];
    const auto length = int32_t(size - 3);
    try {
        TPtrStream source(data + 3, length);
        CHexSubStream hex(&source, false, true, std::min(start, length), length + 16);
        std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
        int32_t position = 0, total = 0;
        for (;;) {
            const int32_t n = hex.BSRead(chunk, position, buffer.data());
            if (n < 0 || n > chunk) __builtin_trap();
            if (n == 0) break;
            position += n;
            total += n;
        }
        if (2 * int64_t(total) > length) __builtin_trap();
        if (hex.BSRead(chunk, std::min(back, total), buffer.data()) > total) __builtin_trap();
        hex.SetPos(0);
        std::vector<uint8_t> whole(size_t(total) + 8);
        if (hex.ReadMax(int32_t(whole.size()), whole.data()) != total) __builtin_trap();
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
