// Feeds raw bytes to the reader of a window's persistent record (the tagged elements of its
// flags, stored position and size) in both byte orders: a record of the wrong type or size or a
// position that does not show must leave the validity flags false, never crash.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "fuzz/fuzz_kernel.h"
#include "ui/views/windows/window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    StartKernelOnce();
    // A copy of exactly the input's size, so that any overread is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    for (bool swapped : {false, true}) {
        try {
            TTaggedMallocAccess access(0);
            access.ReadBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
            TWindowPos pos;
            TIntPoint extent;
            bool posValid = false, sizeValid = false;
            uint16_t flags = 0;
            ReadWindowRecord(&access, &pos, &posValid, &extent, &sizeValid, &flags, swapped);
            if (posValid && !WindowPosShowsOnScreen(pos)) __builtin_trap();
            if (sizeValid && (extent.x <= 0 || extent.y <= 0)) __builtin_trap();
            if (posValid) {
                // What was read stores and reads back the same in this byte order.
                uint8_t stored[kStoredWindowPosSize];
                StoreWindowPos(pos, stored, swapped);
                const TWindowPos again = ReadStoredWindowPos(stored, swapped);
                if (std::memcmp(&again.hCentre, &pos.hCentre, 4) != 0 ||
                    again.visibleWidth != pos.visibleWidth ||
                    again.visibleHeight != pos.visibleHeight || again.flags != pos.flags)
                    __builtin_trap();
            }
        } catch (CException* e) {
            e->Release();
        }
    }
    return 0;
}
