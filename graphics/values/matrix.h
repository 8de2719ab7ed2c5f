// TSMatrix: the 3x3 fixed-point mapping of the drawing layer. Points are row vectors; the entries
// are a, b, u / c, d, v / tx, ty, 1 (u and v in 2.30, the rest in 16.16), and a complexity class
// lets the common cases (identity, translation, scale) take short paths. Classes only ever grow
// when matrices combine, so every class is an upper bound of what the entries need.
// TMatrix is the same matrix as a registered persistent structure.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class TStream;
class TStruct;

// Complexity classes.
constexpr int16_t kMatrixIdentity = 0;
constexpr int16_t kMatrixTranslation = 1;
constexpr int16_t kMatrixScale = 2;
constexpr int16_t kMatrixQuarterTurn = 3; // a rotation by quarter turns, or a swap
constexpr int16_t kMatrixAffine = 4;
constexpr int16_t kMatrixPerspective = 5;

constexpr uint32_t kTSMatrixClassTag = 0xBF840;
constexpr uint32_t kTMatrixClassTag = 0x9F840;
constexpr uint32_t kTypeFraction = 0x58000; // a 2.30 value
constexpr int16_t kMatrixStoredBytes = 34;

class TSMatrix {
public:
    Fixed a = kFixedOne;
    Fixed b = 0;
    Frc u = 0;
    Fixed c = 0;
    Fixed d = kFixedOne;
    Frc v = 0;
    Fixed tx = 0;
    Fixed ty = 0;
    int16_t complexity = kMatrixIdentity;

    void SetIdentity() { *this = TSMatrix(); }
    void UpdateComplexity();
    bool operator==(const TSMatrix& m) const;
    // The stored form (kMatrixStoredBytes): a, b, u, c, d, v, tx, ty as 32-bit values, then the
    // complexity class as 16 bits, in the machine's order.
    static TSMatrix FromStored(const void* bytes);
    void ToStored(void* out) const;
    bool operator!=(const TSMatrix& m) const { return !(*this == m); }

    void MoveTo(Fixed x, Fixed y);
    // First translates by (dx, dy), then applies the old mapping.
    void Move(Fixed dx, Fixed dy);
    TSMatrix& operator+=(const TPoint& p) {
        Move(p.x, p.y);
        return *this;
    }
    TSMatrix& operator-=(const TPoint& p);
    // this = m x this: the new mapping applies m first, then the old one.
    TSMatrix& operator*=(const TSMatrix& m);
    // The mapping that applies m2 first and then m1.
    void SetProduct(const TSMatrix& m1, const TSMatrix& m2);
    // Append a rotation (angle: 0x10000 a full turn), scale or skew about the centre (null:
    // the origin) after the current mapping.
    void Rotate(int32_t angle, const TPoint* centre = nullptr);
    void Scale(Fixed sx, Fixed sy, const TPoint* centre = nullptr);
    void Skew(Fixed kx, Fixed ky, const TPoint* centre = nullptr);

    // The inverse; a singular matrix gives the identity.
    TSMatrix Invert() const;
    // Maps the points in place, choosing the path once for all of them; points of class 0 and
    // of a class above 5 stay as they are.
    void TransformPoints(int32_t count, TPoint* points) const;
    // A distance vector mapped (no translation), and mapped back by the inverse 2x2 part. A
    // singular 2x2 part has no inverse: IDTransform then answers the zero vector.
    TPoint DTransform(Fixed dx, Fixed dy) const;
    TPoint IDTransform(Fixed dx, Fixed dy) const;
    // The lengths of the images of (x, 0) and (0, y) without the translation.
    TPoint ScaleOnly(const TPoint& p) const;
    // a, b, -c, -d.
    void Get2x2(int32_t out[4]) const;
    // Splits the 2x2 part into a rotation, a scale and a skew; with `remove` the matrix keeps its
    // translation and only the parts whose output is null.
    void ExtractTransform(int32_t* angle, TPoint* scale, Fixed* skew, bool remove);
    // A mapping of the rectangle onto four corners (top-left, top-right, bottom-right,
    // bottom-left): the best-fitting parallelogram (class 2 to 4), or the projective mapping of
    // the corrected corners (class 5).
    void ComputeSimpleMatrix(const TRect& rect, const TPoint corners[4]);
    void ComputeMatrix(const TRect& rect, const TPoint corners[4]);

    // The 34-byte stored form in the stream's byte order; a stored class is kept as it is.
    TSMatrix& Read(TStream& stream);
    void Write(TStream& stream) const;

    static TStruct sStruct;
    static void RegisterClass();

protected:
    friend class TMatrixTestAccess;
    Fixed Det() const;
};

TPoint operator*(const TPoint& p, const TSMatrix& m);
// The point mapped back: IDTransform of (x - tx, y - ty).
TPoint operator/(const TPoint& p, const TSMatrix& m);

class TMatrix : public TSMatrix {
public:
    TMatrix() = default;
    TMatrix(const TSMatrix& m) : TSMatrix(m) {}

    static TStruct sStruct;
    static void RegisterClass();
};
