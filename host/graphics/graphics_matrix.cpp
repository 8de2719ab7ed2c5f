/*
 * Arithmetic of affine maps on six floats. The translating, scaling and rotating methods each
 * build an elementary matrix and pass it to Multiply, so the choice between prepend and append is
 * made in one place. Inversion works in double and rounds to float only when the result is stored.
 */
#include "host/graphics/graphics_matrix.h"

#include <cmath>

namespace HostGraphics {

namespace {

// a * b with points as row vectors: apply a first, then b.
TMatrix Product(const float* a, const float* b) {
    return TMatrix(a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
                   a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4],
                   a[4] * b[1] + a[5] * b[3] + b[5]);
}

// The product of two floats is exact in double, so only the subtraction can round.
double Determinant(const float* m) {
    return static_cast<double>(m[0]) * m[3] - static_cast<double>(m[1]) * m[2];
}

} // namespace

bool TMatrix::IsIdentity() const {
    return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0;
}

// Only an exact zero or a non-finite determinant is refused; a nearly singular matrix passes.
bool TMatrix::IsInvertible() const {
    const double det = Determinant(m);
    return std::isfinite(det) && det != 0;
}

// Product returns a new matrix before the assignment, so a matrix can be multiplied by itself.
void TMatrix::Multiply(const TMatrix& other, TMatrixOrder order) {
    *this = order == TMatrixOrder::kPrepend ? Product(other.m, m) : Product(m, other.m);
}

void TMatrix::Translate(float dx, float dy, TMatrixOrder order) {
    Multiply(TMatrix(1, 0, 0, 1, dx, dy), order);
}

void TMatrix::Scale(float sx, float sy, TMatrixOrder order) {
    Multiply(TMatrix(sx, 0, 0, sy, 0, 0), order);
}

// Positive angles turn the x axis towards the y axis: 90 degrees takes (1, 0) to about (0, 1).
void TMatrix::Rotate(float degrees, TMatrixOrder order) {
    const double radians = degrees * M_PI / 180.0;
    const auto c = static_cast<float>(std::cos(radians));
    const auto s = static_cast<float>(std::sin(radians));
    Multiply(TMatrix(c, s, -s, c, 0, 0), order);
}

TGraphicsStatus TMatrix::Invert() {
    if (!IsInvertible()) return TGraphicsStatus::kInvalidParameter;
    const double det = Determinant(m);
    const double a = m[3] / det, b = -m[1] / det, c = -m[2] / det, d = m[0] / det;
    // The old offset goes through the inverted linear part and is negated: scale 2 with dx 6
    // inverts to scale 0.5 with dx -3.
    const double dx = -(m[4] * a + m[5] * c), dy = -(m[4] * b + m[5] * d);
    *this = TMatrix(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
                    static_cast<float>(d), static_cast<float>(dx), static_cast<float>(dy));
    return TGraphicsStatus::kOk;
}

TPointF TMatrix::Apply(TPointF p) const {
    return {p.x * m[0] + p.y * m[2] + m[4], p.x * m[1] + p.y * m[3] + m[5]};
}

TPointF TMatrix::ApplyVector(TPointF p) const {
    return {p.x * m[0] + p.y * m[2], p.x * m[1] + p.y * m[3]};
}

void TMatrix::TransformPoints(TPointF* points, int32_t count) const {
    for (int32_t i = 0; i < count; ++i)
        points[i] = Apply(points[i]);
}

void TMatrix::TransformVectors(TPointF* points, int32_t count) const {
    for (int32_t i = 0; i < count; ++i)
        points[i] = ApplyVector(points[i]);
}

bool TMatrix::operator==(const TMatrix& other) const {
    for (int i = 0; i < 6; ++i)
        if (m[i] != other.m[i]) return false;
    return true;
}

} // namespace HostGraphics
