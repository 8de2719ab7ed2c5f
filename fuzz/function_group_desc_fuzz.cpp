// Feeds raw bytes to the reader of function group descriptions ('FuGr'), as the modules'
// resource files hand them over: the header, the categories and every function record (its
// kinds, categories, names and text block); every offset, count, length and string must be
// checked against the data and the record. Seeds: compiled descriptions of the build.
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
    if (TFunctionGroupDesc::Read(bytes.data(), static_cast<int32_t>(bytes.size()), &desc))
        for (const TFunctionRecord& f : desc.functions)
            if (desc.Find(f.tag) == nullptr) __builtin_trap(); // every record is found by its tag
    return 0;
}
