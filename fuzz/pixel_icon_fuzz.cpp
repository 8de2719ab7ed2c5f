// Feeds raw bytes to the readers of the pixel-image icons, as a damaged resource file would hand
// them over: the first byte picks the reader (the rules of an 'Icon' resource for a state, the
// header of a 'cicn' image, a 'CoCo' colour table converting a few colours), the rest is the
// resource.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/kernel/exception.h"
#include "ui/icons/icon_colors.h"
#include "ui/icons/icon_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 0x100000) return 0;
    const uint8_t pick = data[0];
    const uint8_t state = data[1];
    const std::span<const uint8_t> resource(data + 2, size - 2);
    try {
        if (pick % 3 == 0) {
            TIconRules rule;
            if (FindIconRule(resource, state, &rule) && rule.count > kIconRuleMostEntries)
                __builtin_trap();
        } else if (pick % 3 == 1) {
            TIconImageHeader header;
            ReadIconImageHeader(resource, &header);
            // A header that is taken names only colours and rows the resource holds.
            if (header.pixelsAt + size_t(header.rows) * size_t(header.rowBytes) > resource.size())
                __builtin_trap();
        } else {
            std::vector<uint8_t> table(resource.begin(), resource.end());
            TIconSystemColors colors;
            TIconColor list[4] = {{0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}, {state, state, state}};
            colors.MapThrough(table, list, 4, static_cast<int16_t>(state << 8 | pick), state & 1);
            if (table.size() != resource.size()) __builtin_trap();
        }
    } catch (CException* e) {
        e->Release(); // damaged data is refused with the system's error
    }
    return 0;
}
