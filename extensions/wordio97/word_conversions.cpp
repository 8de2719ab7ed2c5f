/*
 * Turns Word's numeric property values into 16.16 distances, style codes and tab settings. The
 * distance functions go through one rounding helper, and the indent and spacing functions add
 * their limits on top of it. Nothing here fails: a code without a case of its own falls back to a
 * default such as no underline or left alignment.
 */
#include "extensions/wordio97/word_conversions.h"

#include <algorithm>

namespace Word97 {

namespace {

// value × 65536 / divisor, halves rounded away from zero.
TFixed Scaled(int64_t value, int64_t divisor) {
    // The 64-bit product cannot overflow for 32-bit input. Half the divisor is added away from
    // zero before the truncating division: 1 twip is 3276.8, so 3277, and -1 gives -3277.
    const int64_t n = value * 0x10000;
    const int64_t q = (n >= 0 ? n + divisor / 2 : n - divisor / 2) / divisor;
    return TFixed(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

} // namespace

TFixed TwipsToPoints(int32_t twips) {
    return Scaled(twips, 20);
}

TFixed HalfPointsToPoints(int32_t halfPoints) {
    return Scaled(halfPoints, 2);
}

TFixed CharSizePoints(uint16_t hps) {
    return hps == 0 ? kDefaultCharPoints : HalfPointsToPoints(hps);
}

uint32_t UnderlineCode(int kul, bool* wordsOnly) {
    *wordsOnly = kul == 2;
    switch (kul) {
    case 1:
    case 2:
    case 4:
        return kCodeUnderline;
    case 3:
        return kCodeDoubleUnderline;
    default:
        return kCodeNone;
    }
}

uint32_t AlignmentCode(int jc) {
    switch (jc) {
    case 1:
        return kCodeCentred;
    case 2:
        return kCodeRight;
    case 3:
        return kCodeJustified;
    default:
        return kCodeLeft;
    }
}

TBaseline BaselineOf(int iss, int16_t hpsPos, bool fromPosition) {
    // With `fromPosition` the position alone decides and iss is ignored: hpsPos 6 is an absolute
    // shift of 3 points at full size.
    if (fromPosition) {
        if (hpsPos == 0) return {true, 0, kRaisedScale};
        return {false, HalfPointsToPoints(hpsPos), kFullScale};
    }
    if (iss == 1) return {true, kRaisedOffset, kRaisedScale};
    if (iss == 2) return {true, -kRaisedOffset, kRaisedScale};
    return {true, 0, kRaisedScale};
}

TFixed LeftIndentPoints(int32_t dxaLeft) {
    if (dxaLeft <= 0) return 0;
    // 17000 twips are exactly 850 points, so the result does not jump at the limit.
    if (dxaLeft >= kMaxIndentTwips) return kMaxIndentPoints;
    return TwipsToPoints(dxaLeft);
}

// A negative dxaLeft1 makes a hanging indent: left 36 points with -360 twips gives 18 points, and
// a deeper one stops at 0.
TFixed FirstLineIndentPoints(TFixed left, int32_t dxaLeft1) {
    const int64_t first = int64_t(left) + TwipsToPoints(dxaLeft1);
    return TFixed(std::clamp<int64_t>(first, 0, kMaxIndentPoints));
}

TLineSpacing LineSpacingOf(int16_t dyaLine, uint16_t fMultLinespace) {
    // Widened before the sign is dropped, since -32768 has no positive int16_t.
    const int32_t magnitude = dyaLine < 0 ? -int32_t(dyaLine) : dyaLine;
    // Proportional values count in 240ths of single spacing, so 360 gives 1.5. A dyaLine of 0
    // means single spacing whatever the flag says.
    if (fMultLinespace == 1 || dyaLine == 0)
        return {true, dyaLine == 0 ? kFullScale : Scaled(magnitude, 240)};
    return {false, TwipsToPoints(magnitude)};
}

int TabAlignment(uint8_t tbd) {
    switch (tbd & 7) {
    case 1:
        return 3;
    case 2:
        return 2;
    case 3:
        return 4;
    default:
        return 1;
    }
}

// The leader sits in bits 3 to 5, above the alignment bits: 0x0A is a right tab with a dot leader.
char16_t TabLeader(uint8_t tbd) {
    switch ((tbd >> 3) & 7) {
    case 1:
        return u'.';
    case 2:
        return u'-';
    case 3:
    case 4:
        return u'_';
    default:
        return 0;
    }
}

} // namespace Word97
