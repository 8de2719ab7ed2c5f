#include "extensions/Picture/readers/cp_color_map.h"

#include "core/kernel/class_list.h"

TClass CCPColorMap::sClass(kCCPColorMapClassTag, kCObjectClassTag, 0, &CCPColorMap::RegisterClass);

void CCPColorMap::RegisterClass() {
    // Never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CCPColorMap), nullptr);
}

CCPColorMap::CCPColorMap(int entries) : colors(size_t(entries > 0 ? entries : 0)) {}

void CCPColorMap::Fill(int fillKind) {
    kind = fillKind;
    const size_t n = colors.size();
    if (n < 2 || (kind != kColorMapGreyUp && kind != kColorMapGreyDown)) return;
    for (size_t i = 0; i < n; ++i) {
        const auto level = uint16_t(i * 0xFFFFu / (n - 1));
        const uint16_t grey = kind == kColorMapGreyUp ? level : uint16_t(0xFFFF - level);
        colors[i] = {grey, grey, grey};
    }
}
