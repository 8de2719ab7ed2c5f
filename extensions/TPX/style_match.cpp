#include "extensions/TPX/style_match.h"

#include "extensions/TPX/win_type_face.h"

#include <bit>

namespace TPX {

bool TStyleMatch::Offer(XWinTypeFace* face, int32_t bits) {
    const uint32_t extra = static_cast<uint32_t>(bits & ~wanted);
    const int32_t count = std::popcount(extra);
    const int32_t common = bits & wanted;
    if (count > extraCount) return bits == wanted;
    if (count == extraCount) {
        if (extra > extraBits) return bits == wanted;
        if (extra == extraBits && commonBits >= common) return bits == wanted;
    }
    // Every winner records its wanted bits, so that the choice does not hang on the order in
    // which equally good members are offered.
    best = face;
    extraCount = count;
    extraBits = extra;
    commonBits = common;
    return bits == wanted;
}

bool TStyleMatch::Offer(XWinTypeFace* face) {
    return Offer(face, face ? face->GetStyleBits(nullptr) : 0);
}

} // namespace TPX
