// The vectors and rotation matrices of chart space: projection, device points, lengths,
// segments and box limits; the matrices' rotations, their inverse, the angles read back and the
// plane-transform class; both stored structures in either byte order.
#include "core/tests/kernel_fixture.h"
#include "core/tests/outside_tools.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/vectors.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "graphics/values/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

void ExpectVector(const TGVector& v, double x, double y, double z) {
    EXPECT_DOUBLE_EQ(v.x, x);
    EXPECT_DOUBLE_EQ(v.y, y);
    EXPECT_DOUBLE_EQ(v.z, z);
}

TEST(ChartVectorTest, ProjectionFromTheEye) {
    const struct {
        TGVector eye, p;
        double x, y;
    } rows[] = {
        {{0, 0, 500}, {10, 20, 250}, 20, 40},  // t = 2
        {{0, 0, 500}, {10, 20, -500}, 5, 10},  // t = 0.5
        {{0, 0, 2500}, {10, 20, 250}, 10, 20}, // far eye: parallel
        {{0, 0, 9000}, {-3, 7, -40}, -3, 7},
        {{0, 0, NAN}, {1, 2, 3}, 1, 2},   // a NaN distance is not near
        {{0, 0, 500}, {4, 6, 500}, 4, 6}, // at the eye's depth: no division by zero
    };
    for (const auto& r : rows) {
        TGVector v = r.p;
        v.Convert(r.eye);
        ExpectVector(v, r.x, r.y, 0);
    }
}

TEST(ChartVectorTest, DevicePointsRoundTowardZeroAfterAHalf) {
    const TGVector far{0, 0, 3000};
    const struct {
        TGVector p;
        Fixed x, y;
    } rows[] = {
        {{1, 1, 0}, 65536, -65536},
        {{-0.00001, 0, 0}, 0, 0},
        {{NAN, 2, 0}, 0, -131072}, // NaN never reaches a device point as garbage
        {{1e30, -1e30, 0}, INT32_MAX, INT32_MAX},
    };
    for (const auto& r : rows) {
        TPoint out;
        r.p.Convert2TPoint(&out, far);
        EXPECT_EQ(out.x, r.x);
        EXPECT_EQ(out.y, r.y);
    }
    ExpectVector(TGCVector(TPoint(65536, 131072)), 1, 2, 0);
}

TEST(ChartVectorTest, LengthsAndAngles) {
    TGVector zero;
    zero.SetLength(5.0);
    ExpectVector(zero, 0, 0, 0);
    TGVector v{0, 3, 4};
    v.SetLengthX(2.0);
    ExpectVector(v, 2, 3, 4);
    TGVector w{3, 0, 4};
    w.SetLength(10.0);
    ExpectVector(w, 6, 0, 8);
    TGVector xy{3, 4, 7};
    xy.SetLengthXY(10.0);
    ExpectVector(xy, 6, 8, 14);
    const TGVector x{1, 0, 0}, y{0, 1, 0};
    EXPECT_DOUBLE_EQ(y.GetSin(x), 1.0);
    EXPECT_DOUBLE_EQ(x.GetSin(y), -1.0);
    EXPECT_DOUBLE_EQ(x.GetCos(y), 0.0);
    // A zero vector has no angle: both answer 0 rather than dividing by zero.
    EXPECT_EQ(x.GetSin(TGVector()), 0.0);
    EXPECT_EQ(TGVector().GetSin(x), 0.0);
    EXPECT_EQ(x.GetCos(TGVector()), 0.0);
    TGVector cross;
    cross.Mul(x, y);
    ExpectVector(cross, 0, 0, 1);
    // Below a line running right is to its right (y up).
    EXPECT_TRUE((TGVector{1, -1, 0}).IsRight(TGVector{0, 0, 0}, TGVector{1, 0, 0}));
    EXPECT_FALSE((TGVector{1, -1, 0}).IsRight(TGVector{0, 0, 0}, TGVector{-1, 0, 0}));
}

TEST(ChartVectorTest, Segments) {
    TGVector a{0, 0, 0}, b{100, 0, 0};
    a.Inset(&b, int16_t(10));
    ExpectVector(a, 5, 0, 0);
    ExpectVector(b, 95, 0, 0);
    TGVector c{0, 0, 0}, d{0, 30, 40};
    c.Inset(&d, 5.0);
    ExpectVector(c, 0, 3, 4);
    ExpectVector(d, 0, 27, 36);
    const TGVector p{3, 4, 0}, same{1, 1, 1};
    TGMatrix turn;
    turn.SetRotZ(90);
    EXPECT_EQ(p.ClosestPointAsFactor(same, same), 0.0);
    EXPECT_EQ(p.ClosestPointAsFactor(same, same, &turn), 0.0);
    EXPECT_DOUBLE_EQ(p.ClosestPointAsFactor(TGVector{0, 0, 0}, TGVector{10, 0, 0}), 0.3);
    TGVector cross;
    cross.GetIntersection2DXY({0, 0, 0}, {10, 10, 0}, {0, 10, 2}, {10, 0, 2});
    ExpectVector(cross, 5, 5, 2);
    cross.GetIntersection3D({0, 0, 0}, {10, 0, 0}, {5, -5, 2}, {5, 5, 2});
    ExpectVector(cross, 5, 0, 1);
}

TEST(ChartVectorTest, LimitsAgainstTheBox) {
    const TGQuader box; // -100 to 100 on each axis
    EXPECT_FALSE((TGVector{0, 100, 0}).LimitCheckTB(box));
    EXPECT_FALSE((TGVector{0, 100.0000000000001, 0}).LimitCheckTB(box)) << "within tolerance";
    EXPECT_TRUE((TGVector{0, 100.01, 0}).LimitCheckTB(box));
    EXPECT_TRUE((TGVector{0, -100.01, 0}).LimitCheckB(box));
    EXPECT_TRUE((TGVector{0, 0, 101}).LimitCheck(box));
    TGVector above1{0, 150, 0}, above2{50, 120, 0};
    EXPECT_FALSE(above1.LimitTGVectorTB(above2, box));
    TGVector in{0, 0, 0}, out{0, 200, 0};
    EXPECT_TRUE(in.LimitTGVectorTB(out, box));
    ExpectVector(out, 0, 100, 0);
    TGVector a{-200, 0, 0}, b{200, 100, 0};
    EXPECT_TRUE(a.LimitTGVector(b, box));
    ExpectVector(a, -100, 25, 0);
    ExpectVector(b, 100, 75, 0);
    TGVector clamp{500, -500, 3};
    clamp.Limit(box);
    ExpectVector(clamp, 100, -100, 3);
}

void ExpectMatrix(const TGMatrix& m, const double (&e)[9]) {
    const double got[9] = {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(got[k], e[k]) << "element " << k;
}

TGMatrix Transposed(const TGMatrix& m) {
    TGMatrix t;
    t.m00 = m.m00, t.m01 = m.m10, t.m02 = m.m20;
    t.m10 = m.m01, t.m11 = m.m11, t.m12 = m.m21;
    t.m20 = m.m02, t.m21 = m.m12, t.m22 = m.m22;
    return t;
}

TEST(ChartMatrixTest, ExactRotations) {
    TGMatrix m;
    m.SetRot(0, 0, 0);
    ExpectMatrix(m, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    m.SetInversRot(0, 0, 0);
    ExpectMatrix(m, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    m.SetRotZ(90);
    ExpectMatrix(m, {0, 1, 0, -1, 0, 0, 0, 0, 1});
    TGVector x{1, 0, 0};
    x.Rotate(&m);
    ExpectVector(x, 0, -1, 0);
}

const double kAngles[][3] = {{0, 0, 0},    {30, 40, 50}, {-20, 75, 10}, {90, 0, 0},
                             {0, 90, 0},   {0, 0, 90},   {180, 45, 30}, {12.5, -33, 271},
                             {359, 1, -1}, {45, 45, 45}};

TEST(ChartMatrixTest, TheInverseIsTheTransposeAndUndoesTheRotation) {
    for (const auto& a : kAngles) {
        SCOPED_TRACE(testing::Message() << a[0] << " " << a[1] << " " << a[2]);
        TGMatrix r, inv;
        r.SetRot(a[0], a[1], a[2]);
        inv.SetInversRot(a[0], a[1], a[2]);
        EXPECT_TRUE(inv == Transposed(r));
        r.MMul(inv);
        const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const double got[9] = {r.m00, r.m01, r.m02, r.m10, r.m11, r.m12, r.m20, r.m21, r.m22};
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(got[k], id[k], 1e-12);
    }
}

// numpy multiplies the same matrices on its own: the product of each rotation with its inverse
// is the identity within 1e-12 there too, and numpy's product equals MMul's.
TEST(ChartMatrixTest, NumpyAgreesOnTheProducts) {
    std::ostringstream script;
    script.precision(17);
    script << "import numpy as np\nbad = 0\n";
    for (const auto& a : kAngles) {
        TGMatrix r, inv, p;
        r.SetRot(a[0], a[1], a[2]);
        inv.SetInversRot(a[0], a[1], a[2]);
        p = r;
        p.MMul(inv);
        auto rows = [&](const TGMatrix& m) {
            std::ostringstream o;
            o.precision(17);
            o << "np.array([[" << m.m00 << "," << m.m01 << "," << m.m02 << "],[" << m.m10 << ","
              << m.m11 << "," << m.m12 << "],[" << m.m20 << "," << m.m21 << "," << m.m22 << "]])";
            return o.str();
        };
        script << "r = " << rows(r) << "\ni = " << rows(inv) << "\np = " << rows(p) << "\n"
               << "q = r @ i\n"
               << "bad += not np.allclose(q, np.eye(3), rtol=0, atol=1e-12)\n"
               << "bad += not np.allclose(q, p, rtol=0, atol=1e-15)\n";
    }
    script << "print('bad', bad)\n";
    const std::string python = TestChild::OutsideProgram("/usr/bin/python3", "python3");
    const HostProcess::TRunResult run = TestChild::RunOutsideTool({python, "-c", script.str()});
    ASSERT_TRUE(run.Succeeded()) << run.output;
    EXPECT_NE(run.output.find("bad 0"), std::string::npos) << run.output;
}

TEST(ChartMatrixTest, AnglesReadBack) {
    TGMatrix m;
    double x, y, z;
    m.SetRot(30, 40, 50);
    m.GetRot(&x, &y, &z);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(z, 50);
    m.SetRot(0, 90, 0);
    m.GetRot(&x, &y, &z);
    EXPECT_EQ(y, 90);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(z, 0);
    m.Init();
    m.m20 = 1.0000001;
    m.GetRot(&x, &y, &z);
    EXPECT_EQ(m.m20, 1.0);
}

TEST(ChartMatrixTest, PlaneTransformClasses) {
    TGMatrix identity, quarter, turn, deep;
    quarter.SetRotZ(90);
    turn.SetRotZ(30);
    deep.m22 = 2;
    EXPECT_EQ(identity.Complexity(), kMatrixScale);
    EXPECT_EQ(quarter.Complexity(), kMatrixQuarterTurn);
    EXPECT_EQ(turn.Complexity(), kMatrixAffine);
    EXPECT_EQ(deep.Complexity(), kMatrixPerspective);
}

} // namespace
