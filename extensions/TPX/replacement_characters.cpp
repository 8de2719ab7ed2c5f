/*
 * Loads a map from characters to their replacements and answers lookups in it. The bytes come from
 * a span or from a module resource, which is copied first; Read then takes them apart as a row of
 * 16-bit values through TWords. After construction the map is only searched.
 */
#include "extensions/TPX/replacement_characters.h"

#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "extensions/TPX/module_services.h"

#include <cstring>
#include <vector>

namespace TPX {

namespace {

// Reads 16-bit values from the bytes, 0 past their end.
struct TWords {
    std::span<const uint8_t> bytes;
    size_t at = 0;

    // A single byte left at the end does not count as a value.
    bool More() const { return at + 2 <= bytes.size(); }
    uint16_t Next() {
        if (!More()) {
            at = bytes.size();
            return 0;
        }
        uint16_t value = 0;
        // memcpy is used because the bytes need not be aligned for 16-bit access.
        std::memcpy(&value, bytes.data() + at, 2);
        at += 2;
        return value;
    }
};

} // namespace

XReplacementCharacters::XReplacementCharacters(std::span<const uint8_t> bytes) {
    Read(bytes);
}

XReplacementCharacters::XReplacementCharacters(int16_t resourceId) {
    CDomain* domain = ModuleDomain();
    // Without a live module domain the table stays empty, and every lookup answers kNoReplacement.
    if (!domain || domain == kModuleDomainEnded) return;
    RItem item(AcquireDomainResource(domain, kResTypeReplacements, resourceId));
    if (item.IsEmpty()) return;
    THandle handle;
    item.Lock(&handle, false);
    const auto* data = reinterpret_cast<const uint8_t*>(handle.Lock());
    // The bytes are copied while the handle is locked, since the pointer is good only until
    // Unlock.
    const std::vector<uint8_t> copy(data, data + item.Size());
    item.Unlock(&handle);
    Read(copy);
}

void XReplacementCharacters::Read(std::span<const uint8_t> bytes) {
    TWords words{bytes};
    // Counts are signed: a negative one gives no groups or entries.
    const int16_t groups = static_cast<int16_t>(words.Next());
    for (int32_t g = 0; g < groups && words.More(); ++g) {
        const uint16_t first = words.Next();
        const int16_t count = static_cast<int16_t>(words.Next());
        // The values 1, 0x2018, 2, 0x27, 0x27 form one group that maps 0x2018 and 0x2019 to 0x27.
        for (int32_t k = 0; k < count && words.More(); ++k)
            table[static_cast<uint16_t>(first + k)] = words.Next();
    }
}

uint16_t XReplacementCharacters::GetReplacement(int32_t character) {
    // Tested before narrowing, or 0x12018 would find the entry of 0x2018.
    if (character < 0 || character > 0xFFFF) return kNoReplacement;
    auto found = table.find(static_cast<uint16_t>(character));
    return found == table.end() ? kNoReplacement : found->second;
}

IVLUnknown* CreateReplacementCharacters(int16_t resourceId) {
    return new XReplacementCharacters(resourceId);
}

} // namespace TPX
