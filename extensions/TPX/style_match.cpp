/*
 * Keeps a running best among the font family members offered one at a time. An offer is ranked
 * against the stored values of the current best, and a losing offer leaves them untouched. The
 * answer only tells whether the bits match exactly, so a member can lose and still be reported as
 * exact.
 */
#include "extensions/TPX/style_match.h"

#include "extensions/TPX/win_type_face.h"

#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "extensions/TPX/module_services.h"

#include <algorithm>
#include <bit>

namespace TPX {

namespace {

std::u16string StyleNameOf(XWinTypeFace* face) {
    CStr text;
    if (!face || !AcquireStringAtoms()->GetString(face->TypeFaceAtom(), &text)) return {};
    return text.ToUTF16();
}

} // namespace

bool TStyleMatch::Offer(XWinTypeFace* face, int32_t bits) {
    // Wanted 1 against offered 3 gives extra 2, count 1 and common 1. A member with bits 0 beats
    // it with no extra bits, although it lacks the wanted one.
    const uint32_t extra = static_cast<uint32_t>(bits & ~wanted);
    const int32_t count = std::popcount(extra);
    const int32_t common = bits & wanted;
    if (count > extraCount) return bits == wanted;
    int32_t score = 0;
    if (reference) {
        const std::u16string name = StyleNameOf(face);
        const size_t shorter = std::min(name.size(), reference->size());
        for (size_t i = 0; i < shorter; ++i)
            if (name[i] == (*reference)[i]) ++score;
    }
    if (count == extraCount) {
        if (extra > extraBits) return bits == wanted;
        if (extra == extraBits) {
            if (!reference && commonBits >= common) return bits == wanted;
            if (reference && (common < commonBits || (common == commonBits && score <= nameScore)))
                return bits == wanted;
        }
    }
    // Every winner records its wanted bits, so that the choice does not hang on the order in
    // which equally good members are offered.
    best = face;
    extraCount = count;
    extraBits = extra;
    commonBits = common;
    nameScore = score;
    return bits == wanted;
}

bool TStyleMatch::Offer(XWinTypeFace* face) {
    return Offer(face, face ? face->GetStyleBits(nullptr) : 0);
}

} // namespace TPX
