// Feeds bytes as a stored pane-state record: it is read (refused with kStatusBadParameter or
// taken), every accessor is asked within its counts, and the record is swapped for the other
// byte order and back. Never a read past the bytes, a crash or unbounded memory.
#include "core/kernel/exception.h"
#include "fuzz/fuzz_kernel.h"
#include "ui/scrolling/scroll_pane_state.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > 0x10000) return 0;
    std::vector<uint8_t> copy(data, data + size);
    if (TScrlPaneState::SwapFields(copy.data(), copy.size()) &&
        (!TScrlPaneState::SwapFields(copy.data(), copy.size()) ||
         !std::equal(copy.begin(), copy.end(), data)))
        std::abort();
    try {
        TScrlPaneState state = TScrlPaneState::FromStored(copy.data(), copy.size());
        if (state.Bytes().size() != state.DataSize()) std::abort();
        int64_t sum = 0;
        for (int32_t axis = 0; axis < 2; ++axis) {
            for (int32_t n = 1; n < state.GetPaneCount(axis); ++n)
                if (state.SeparatorFraction(axis, n) >= 1.0) std::abort();
            for (int32_t i = 1; i <= state.GetPaneCount(axis); ++i)
                sum += state.GetScrollPosition(i, axis);
        }
        sum += state.GetZoom(1, 1);
        (void)sum;
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
