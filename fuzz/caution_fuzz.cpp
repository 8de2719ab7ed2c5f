// Feeds raw bytes to the reader of caution resources ('Caut'), as a module's resource files hand
// them over: every entry size and text length must be checked against the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "fuzz/fuzz_kernel.h"
#include "runtime/alerts/caution.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    StartKernelOnce();
    // A copy of exactly the input's size, so that any overread is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    for (int32_t n = 0; n <= 4; ++n) {
        try {
            TCaution caution;
            if (!caution.Read(bytes.data(), static_cast<int32_t>(bytes.size()), n)) continue;
            const int32_t read = caution.Text().ByteLength() + caution.FirstButton().ByteLength() +
                                 caution.SecondButton().ByteLength();
            if (read > static_cast<int32_t>(size)) __builtin_trap();
        } catch (CException* e) {
            e->Release();
        }
    }
    return 0;
}
