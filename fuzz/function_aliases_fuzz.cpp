// Feeds raw bytes to the reader of function name aliases ('FuAl'), as the modules' resource
// files hand them over: the count and every string must be checked against the data. Seeds:
// compiled alias resources of the build.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calc/functions/function_aliases.h"
#include "fuzz/fuzz_kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    StartKernelOnce();
    // A copy of exactly the input's size, so that any overread is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    TFunctionAliases aliases;
    if (TFunctionAliases::Read(bytes.data(), static_cast<int32_t>(bytes.size()), &aliases)) {
        if (aliases.pairs.size() > static_cast<size_t>(TFunctionAliases::kMaxPairs))
            __builtin_trap();
        for (const auto& [alias, name] : aliases.pairs)
            if (alias.empty() || name.empty()) __builtin_trap(); // empty pairs are left out
    }
    return 0;
}
