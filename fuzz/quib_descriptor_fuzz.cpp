// Feeds raw bytes to the reader of module descriptors, as a module's resource files hand them
// over: every length must be checked against the data, and the dependencies read back must lie
// inside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "runtime/extensions/quib_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // A copy of exactly the input's size, so that any overread is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        const TQuibDescriptor d = ReadQuibDescriptor(bytes.data(), bytes.size());
        size_t names = d.name.size();
        for (const TQuibPartDependency& dependency : d.dependencies) {
            names += dependency.name.size();
            (void)dependency.Check(d.version, d.oldestCompatible);
        }
        if (names > size) __builtin_trap();
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
