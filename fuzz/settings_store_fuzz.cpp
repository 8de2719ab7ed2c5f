// Feeds raw bytes as the user's settings store: a store that reads must write back to the same
// text form and read again to the same values.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/host/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > HostRegistry::kMaxStoreBytes + 1) return 0;
    std::map<std::string, std::string> values;
    if (!HostRegistry::ParseStore(std::string(reinterpret_cast<const char*>(data), size), &values))
        return 0;
    std::string text;
    for (const auto& [key, value] : values) {
        if (key.empty() || key.size() > HostRegistry::kMaxKeyBytes ||
            value.size() > HostRegistry::kMaxValueBytes)
            __builtin_trap();
        text += key + "=";
        for (char c : value)
            text += c == '\\'   ? std::string("\\\\")
                    : c == '\n' ? std::string("\\n")
                                : std::string(1, c);
        text += "\n";
    }
    std::map<std::string, std::string> again;
    if (!HostRegistry::ParseStore(text, &again) || again != values) __builtin_trap();
    return 0;
}
