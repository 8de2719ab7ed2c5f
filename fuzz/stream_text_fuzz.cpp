// Feeds raw bytes through a memory stream to the readers of stored and outside data: packed
// integers, typed values, characters in an encoding and delimited text fields.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/strings/str.h"

// The first byte is a mode and the rest is the stream's content: bits 0 and 1 pick the encoding,
// bit 2 goes to SetSex, and bits 3 and 4 pick the reader, bit 3 winning. Mode 0x26, for instance,
// gives encoding 0x200 and the delimited reader filling a CStr. A CException ends the input
// normally.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    constexpr uint16_t kEncodings[] = {0, 5, 0x200, 0x8000};
    const uint8_t mode = data[0];
    try {
        TPtrStream s(bytes.data(), static_cast<int32_t>(bytes.size()), false);
        s.SetEncoding(kEncodings[mode & 3]);
        s.SetSex((mode & 4) != 0);
        if (mode & 8) {
            // The end is tested once per pair, so the 16-bit read may start with nothing left.
            while (!s.EndOfStream()) {
                s.ReadPackedUInt32();
                uint16_t v;
                s >> v;
            }
        } else if (mode & 16) {
            int32_t lines = 0, columns = 0;
            s.CountLinesColumns(u'"', (mode & 32) ? u'\t' : u',', &lines, &columns);
        } else {
            CStr field;
            for (int answer = 1; answer != 0;) {
                if (mode & 32) {
                    answer = s.ReadDelimited(&field, u'"', u',');
                    continue;
                }
                // Both pointer and count are passed by address: a changed pointer marks a buffer
                // this loop must free, while the stack array must never reach Free.
                char16_t small[8];
                char16_t* buffer = small;
                int32_t count = 8;
                answer = s.ReadDelimited(u'"', u',', &buffer, &count);
                if (count < 0 || count > 16000) __builtin_trap();
                if (buffer != small) Free(buffer);
            }
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
