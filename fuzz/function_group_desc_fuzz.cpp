// Feeds raw bytes to the reader of function group descriptions ('FuGr'), as the modules'
// resource files hand them over: every offset, count and string must be checked against the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calc/functions/function_group_desc.h"
#include "fuzz/fuzz_kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    StartKernelOnce();
    // A copy of exactly the input's size, so that any overread is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    TFunctionGroupDesc identity;
    TFunctionGroupDesc::ReadIdentity(bytes.data(), static_cast<int32_t>(bytes.size()), &identity);
    TFunctionGroupDesc desc;
    TFunctionGroupDesc::Read(bytes.data(), static_cast<int32_t>(bytes.size()), &desc);
    return 0;
}
