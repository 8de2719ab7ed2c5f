// Test support: a compiled picture whose number sections name fill styles (colours), made from
// the compiled form of a text, as pictures with colour names are stored.
#pragma once

#include "calc/format/complete_picture.h"
#include "core/kernel/memory.h"
#include "core/strings/str.h"

#include <cstdint>
#include <vector>

// The bytes of the compiled `text` with section k naming fill style fills[k] (0: none); a
// section that already names a condition keeps it after the fill style.
inline std::vector<uint8_t> PictureWithFillStyles(const char16_t* text,
                                                  const std::vector<int16_t>& fills) {
    CStr str(text);
    TCompletePicture* compiled = TCompletePicture::CompilePictFormat(&str, 1, nullptr);
    const auto* bytes = reinterpret_cast<const uint8_t*>(compiled);
    std::vector<uint8_t> out(bytes, bytes + kPictHeaderBytes);
    int32_t at = kPictHeaderBytes;
    for (int k = 0; k < bytes[0]; ++k) {
        const uint8_t* section = bytes + at;
        int32_t head = kSectionHeaderBytes + section[6];
        if (section[5] & kSectionTextStyle) head += 2;
        int32_t rest = 0;
        if (section[5] & kSectionFillStyle) rest += 2;
        if (section[5] & kSectionOperatorMask)
            rest += (section[5] & kSectionFixedCondition) ? 4 : 8;
        const size_t start = out.size();
        out.insert(out.end(), section, section + head);
        const int16_t fill = k < static_cast<int>(fills.size()) ? fills[size_t(k)] : 0;
        if (fill != 0 && !(section[5] & kSectionFillStyle)) {
            out[start + 5] |= kSectionFillStyle;
            const auto* f = reinterpret_cast<const uint8_t*>(&fill);
            out.insert(out.end(), f, f + 2);
        }
        out.insert(out.end(), section + head, section + head + rest);
        at += head + rest;
    }
    Free(compiled);
    return out;
}
