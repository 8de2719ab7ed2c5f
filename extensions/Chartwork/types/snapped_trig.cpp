/*
 * Rounds sines and cosines to exact 0 or 1 when the tolerant comparison finds them close enough.
 */
#include "extensions/Chartwork/types/snapped_trig.h"

#include "core/numeric/float_helpers.h"

#include <cmath>

bool CgNearlyEqual(double a, double b) {
    return (VHCompare(a, b) & 9) != 0;
}

namespace {

// The shift by 1 makes the comparison judge a tiny r against 1 instead of against zero.
double SnapZero(double r) {
    return CgNearlyEqual(r + 1.0, 1.0) ? 0.0 : r;
}
double SnapOne(double r) {
    return CgNearlyEqual(r, 1.0) ? 1.0 : r;
}

} // namespace

double GSinSnapped(const double* angle) {
    return SnapOne(SnapZero(std::sin(*angle)));
}

double GCosSnapped(const double* angle) {
    return SnapZero(SnapOne(std::cos(*angle)));
}
