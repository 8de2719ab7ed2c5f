// A 2-D affine matrix in floats, laid out as the drawing interfaces pass it: m11 m12 m21 m22 dx
// dy, points as row vectors (x' = x*m11 + y*m21 + dx). Products are taken before (prepend) or
// after (append) the matrix itself.
#pragma once

#include "host/graphics/graphics_status.h"

namespace HostGraphics {

enum class TMatrixOrder : int32_t { kPrepend = 0, kAppend = 1 };

struct TPointF {
    float x = 0;
    float y = 0;
};

struct TRectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

class TMatrix {
public:
    TMatrix() = default;
    TMatrix(float m11, float m12, float m21, float m22, float dx, float dy)
        : m{m11, m12, m21, m22, dx, dy} {}

    const float* Elements() const { return m; }
    bool IsIdentity() const;
    bool IsInvertible() const;

    // this = other * this (prepend) or this * other (append).
    void Multiply(const TMatrix& other, TMatrixOrder order = TMatrixOrder::kPrepend);
    void Translate(float dx, float dy, TMatrixOrder order = TMatrixOrder::kPrepend);
    void Scale(float sx, float sy, TMatrixOrder order = TMatrixOrder::kPrepend);
    void Rotate(float degrees, TMatrixOrder order = TMatrixOrder::kPrepend);
    // kInvalidParameter (and no change) for a singular matrix.
    TGraphicsStatus Invert();

    TPointF Apply(TPointF point) const;
    TPointF ApplyVector(TPointF vector) const; // without the translation
    void TransformPoints(TPointF* points, int32_t count) const;
    void TransformVectors(TPointF* points, int32_t count) const;

    bool operator==(const TMatrix& other) const;

private:
    float m[6] = {1, 0, 0, 1, 0, 0};
};

} // namespace HostGraphics
