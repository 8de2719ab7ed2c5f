// Feeds raw bytes as a registry store file: a store that reads must write back to text that
// reads again to the same tree, and that text must be the same when written once more.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/registry/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > HostRegistry::kMaxStoreFileBytes + 1) return 0;
    HostRegistry::TKey tree;
    std::string reason;
    if (!HostRegistry::ParseStore(std::string(reinterpret_cast<const char*>(data), size), &tree,
                                  &reason)) {
        if (reason.empty()) __builtin_trap();
        return 0;
    }
    const std::string text = HostRegistry::FormatStore(tree);
    HostRegistry::TKey again;
    if (!HostRegistry::ParseStore(text, &again, &reason) || !again.Equals(tree)) __builtin_trap();
    if (HostRegistry::FormatStore(again) != text) __builtin_trap();
    return 0;
}
