/*
 * Builds rotation matrices from degrees, multiplies them, reads the angles back and sorts a matrix
 * into a class of plane transform. The set methods overwrite all nine elements, so turns are
 * chained with MMul. GetRot inverts the products SetRot writes and depends on their layout and
 * signs, so those two and SetInversRot must change together.
 */
#include "extensions/Chartwork/drawing/matrix.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/numeric/float_helpers.h"
#include "extensions/Chartwork/types/snapped_trig.h"
#include "graphics/values/matrix.h"

#include <cmath>
#include <cstddef>

namespace {

constexpr int kMatrixVersion = 1;
constexpr uint16_t kStructFlags = 1;
constexpr double kRightAngle = 90.0 * kCgDegToRad;

struct TTrig {
    double c, s;
};

TTrig Trig(double degrees, double toRadians = kCgDegToRad) {
    const double r = degrees * toRadians;
    return {GCosSnapped(&r), GSinSnapped(&r)};
}

// Rounding can leave a sine just beyond 1, for which std::asin returns NaN.
double Clamp1(double v) {
    return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v);
}

double Degrees(double radians) {
    return VHNearest(radians * kCgRadToDeg * 100.0) / 100.0;
}

} // namespace

TStruct TGMatrix::sStruct(kTypeGMatrix, 0, kMatrixVersion, &TGMatrix::RegisterClass);

void TGMatrix::RegisterClass() {
    if (!gClassList) return;
    const int32_t c = gClassList->RegisterClass(&sStruct, kStructFlags, sizeof(TGMatrix), nullptr);
    const uint32_t tags[9] = {kCgFieldM00, kCgFieldM01, kCgFieldM02, kCgFieldM10, kCgFieldM11,
                              kCgFieldM12, kCgFieldM20, kCgFieldM21, kCgFieldM22};
    // Offsets step by one double from m00, so the nine elements must stay adjacent and in tag
    // order.
    for (int k = 0; k < 9; ++k)
        gClassList->AddField(c, tags[k], kTypeDouble, 0,
                             static_cast<int16_t>(offsetof(TGMatrix, m00) + k * sizeof(double)));
}

void TGMatrix::Init() {
    *this = TGMatrix();
}

void TGMatrix::SetRotX(const double& a) {
    const TTrig t = Trig(a);
    *this = {};
    m11 = t.c, m12 = t.s;
    m21 = -t.s, m22 = t.c;
}

void TGMatrix::SetRotY(const double& a) {
    const TTrig t = Trig(a);
    *this = {};
    m00 = t.c, m02 = -t.s;
    m20 = t.s, m22 = t.c;
}

void TGMatrix::SetRotZ(const double& a) {
    const TTrig t = Trig(a);
    *this = {};
    m00 = t.c, m01 = t.s;
    m10 = -t.s, m11 = t.c;
}

void TGMatrix::SetRot(const double& x, const double& y, const double& z) {
    const auto [cx, sx] = Trig(x);
    const auto [cy, sy] = Trig(y);
    const auto [cz, sz] = Trig(z);
    m00 = cz * cy;
    m01 = sy * sx * cz + sz * cx;
    m02 = sx * sz - sy * cz * cx;
    m10 = -cy * sz;
    m11 = cz * cx - sz * sy * sx;
    m12 = sz * sy * cx + sx * cz;
    m20 = sy;
    m21 = -sx * cy;
    m22 = cy * cx;
}

void TGMatrix::SetInversRot(const double& x, const double& y, const double& z) {
    // From the negated angles; the snapped functions keep the signs symmetric.
    auto [cx, sx] = Trig(x, -kCgDegToRad);
    auto [cy, sy] = Trig(y, -kCgDegToRad);
    auto [cz, sz] = Trig(z, -kCgDegToRad);
    // Restores the sines of the given angles; each entry below is then SetRot's with row and
    // column exchanged.
    sx = -sx, sy = -sy, sz = -sz;
    m00 = cz * cy;
    m01 = -sz * cy;
    m02 = sy;
    m10 = sy * sx * cz + sz * cx;
    m11 = cz * cx - sz * sy * sx;
    m12 = -sx * cy;
    m20 = sx * sz - sy * cz * cx;
    m21 = sz * sy * cx + sx * cz;
    m22 = cy * cx;
}

void TGMatrix::GetRot(double* x, double* y, double* z) {
    m20 = Clamp1(m20);
    double ry = std::asin(m20);
    // The arcsine covers only -90 to 90 degrees, so a negative m00 is read as a y beyond that.
    // After SetRot(0, 0, 180), m00 is -1 and m22 is 1, and the answer is 180, 180, 0: the same
    // rotation in other angles.
    if (m00 < 0) ry = 180.0 * kCgDegToRad - ry;
    const double c = GCosSnapped(&ry);
    double rx, rz;
    // Here x and z turn about one line: at y = 90, m12 is sin(x + z), so z becomes 0 and x takes
    // the whole turn.
    if (std::fabs(ry) == kRightAngle) {
        rz = 0;
        m12 = Clamp1(m12);
        rx = std::asin(m12);
    } else {
        const double t = 1.0 / c;
        rz = std::asin(-Clamp1(t * m10));
        rx = std::asin(-Clamp1(t * m21));
    }
    // m22 is cos y times cos x and cos y now has the sign of m00, so differing signs put x beyond
    // 90 degrees.
    if ((m00 < 0) != (m22 < 0)) rx = 180.0 * kCgDegToRad - rx;
    *x = Degrees(rx);
    *y = Degrees(ry);
    *z = Degrees(rz);
}

void TGMatrix::MMul(const TGMatrix& b) {
    // Both operands are copied before any element is written, so b may be this matrix itself.
    const double a[3][3] = {{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}};
    const double o[3][3] = {{b.m00, b.m01, b.m02}, {b.m10, b.m11, b.m12}, {b.m20, b.m21, b.m22}};
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * o[0][j] + a[i][1] * o[1][j] + a[i][2] * o[2][j];
    m00 = r[0][0], m01 = r[0][1], m02 = r[0][2];
    m10 = r[1][0], m11 = r[1][1], m12 = r[1][2];
    m20 = r[2][0], m21 = r[2][1], m22 = r[2][2];
}

int16_t TGMatrix::Complexity() const {
    // A turn out of the plane ends here: SetRotX(30) makes m12 0.5. SetRotZ(90) is a quarter turn,
    // SetRotZ(30) affine.
    if (!CgNearlyEqual(m02, 0) || !CgNearlyEqual(m12, 0) || !CgNearlyEqual(m22, 1))
        return kMatrixPerspective;
    if (CgNearlyEqual(m01, 0) && CgNearlyEqual(m10, 0)) return kMatrixScale;
    if (CgNearlyEqual(m00, 0) && CgNearlyEqual(m11, 0)) return kMatrixQuarterTurn;
    return kMatrixAffine;
}
