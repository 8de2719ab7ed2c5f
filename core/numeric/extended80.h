// 80-bit extended reals as older documents and formula code store them: four 16-bit mantissa
// words least significant first (the top one carries the explicit integer bit), then the sign
// (bit 15) and the exponent (bias 16383). Words are in the machine's byte order.
#pragma once

#include <cstdint>

struct TExtended80 {
    uint16_t mantissa[4];
    uint16_t signExponent;
};

// The double nearest below in magnitude (the lower mantissa bits are cut off); values beyond
// the double range give infinity, those below it subnormals or zero.
double Extended80ToTNum(const TExtended80* e);
// The exact extended form of x.
void TNumToExtended80(double x, TExtended80* e);
