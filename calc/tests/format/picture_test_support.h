// Test support: compiled pictures that free themselves, compiled from neutral picture text,
// and what they show and hold.
#pragma once

#include "calc/format/complete_picture.h"
#include "core/kernel/memory.h"
#include "core/strings/str.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace picture_test {

struct TFreePicture {
    void operator()(TCompletePicture* p) const { Free(p); }
};
using TPicturePtr = std::unique_ptr<TCompletePicture, TFreePicture>;

// The picture of a text in the neutral notation.
inline TPicturePtr Compile(const char16_t* text) {
    CStr str(text);
    return TPicturePtr(TCompletePicture::CompilePictFormat(&str, 1, nullptr));
}

// The text the picture shows for a number.
inline std::u16string Text(const TCompletePicture* picture, double number) {
    CStr out(u"");
    TCompletePicture::ValueToText(picture, nullptr, number, &out);
    return out.ToUTF16();
}

inline std::vector<uint8_t> PictureBytes(const TCompletePicture* picture) {
    const auto* p = reinterpret_cast<const uint8_t*>(picture);
    return std::vector<uint8_t>(p, p + picture->ByteSize());
}

} // namespace picture_test
