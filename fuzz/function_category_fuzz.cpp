// Feeds raw bytes to the reader of function categories ('FuCt'), as the program's resource files
// hand them over: the count and every title must be checked against the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calc/functions/function_category_list.h"
#include "core/kernel/exception.h"
#include "fuzz/fuzz_kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    StartKernelOnce();
    // A copy of exactly the input's size, so that any overread is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        CFunctionCategoryList::ReadCategories(bytes.data(), static_cast<int32_t>(bytes.size()));
    } catch (CException* e) {
        e->Release();
    }
    // The categories read so far go with the list, so inputs do not pile up.
    CFunctionCategoryList::Close();
    return 0;
}
