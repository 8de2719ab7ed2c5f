// TGMatrix: the 3x3 rotation matrix of chart geometry, row by row. It turns points and
// directions of chart space (the view's rotation, circles, pie parts, texts and axis label
// planes) and, read as a plane transform, tells its kind. A plain value, stored as a field of
// the classes that keep one.
#pragma once

#include <cstdint>

class TStruct;

constexpr uint32_t kTypeGMatrix = 0x16CA840;
constexpr uint32_t kCgFieldM00 = 0x16CA815;
constexpr uint32_t kCgFieldM01 = 0x16CA825;
constexpr uint32_t kCgFieldM02 = 0x16CA835;
constexpr uint32_t kCgFieldM10 = 0x16CA855;
constexpr uint32_t kCgFieldM11 = 0x16CA865;
constexpr uint32_t kCgFieldM12 = 0x16CA875;
constexpr uint32_t kCgFieldM20 = 0x16CA895;
constexpr uint32_t kCgFieldM21 = 0x16CA8A5;
constexpr uint32_t kCgFieldM22 = 0x16CA8B5;

// Degrees to radians and back.
constexpr double kCgDegToRad = 0.017453292519943295;
constexpr double kCgRadToDeg = 57.29577951308232;

struct TGMatrix {
    static TStruct sStruct;
    static void RegisterClass();

    double m00 = 1, m01 = 0, m02 = 0;
    double m10 = 0, m11 = 1, m12 = 0;
    double m20 = 0, m21 = 0, m22 = 1;

    // The identity.
    void Init();
    // Rotations by degrees about one axis: a positive z turns x towards -y, a positive x turns
    // y towards -z, a positive y turns x towards +z.
    void SetRotX(const double& a);
    void SetRotY(const double& a);
    void SetRotZ(const double& a);
    // Rz(z) * Ry(y) * Rx(x): x is applied first.
    void SetRot(const double& x, const double& y, const double& z);
    // The inverse (transpose) of SetRot of the same angles.
    void SetInversRot(const double& x, const double& y, const double& z);
    // The angles of a matrix SetRot built, in degrees rounded to hundredths; m20 (and in a
    // quarter turn about y, m12) is clamped into [-1, 1] in the matrix itself.
    void GetRot(double* x, double* y, double* z);
    // this = this * b.
    void MMul(const TGMatrix& b);
    void MMul(const TGMatrix* b) { MMul(*b); }
    // The plane transform's complexity class (kMatrixScale ... kMatrixPerspective of the
    // graphics matrix); never the identity's or a translation's class.
    int16_t Complexity() const;

    bool operator==(const TGMatrix&) const = default;
};
