/*
 * Checks fixed-point matrix arithmetic against the same mapping worked out in double precision.
 * Random matrices of each complexity class go through composition, point mapping, inversion and
 * translation, and the results must match the reference within a tolerance. Other tests pin exact
 * values for rotation, scaling, fitting to corners, decomposition, the stored bytes and the
 * registered field layout. The stored class matters throughout: operations choose their arithmetic
 * by it, so a test that fills in entries by hand must also set the class or call UpdateComplexity.
 */
#include "graphics/values/matrix.h"

#include "core/kernel/class_list.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The a, b, c, d and translation entries have 16 fraction bits; u and v have 30, which leaves room
// for very small perspective terms.
constexpr double kOne = 65536.0;
constexpr double kFrc = 1073741824.0;

// The same mapping in double precision.
struct TRealMatrix {
    // Points are row vectors: x' = (x*a + y*c + tx) / w and y' = (x*b + y*d + ty) / w, with w =
    // x*u + y*v + 1. The ninth entry is not stored and is taken as 1.
    double a, b, u, c, d, v, tx, ty;

    static TRealMatrix Of(const TSMatrix& m) {
        return {m.a / kOne, m.b / kOne, m.u / kFrc,  m.c / kOne,
                m.d / kOne, m.v / kFrc, m.tx / kOne, m.ty / kOne};
    }
    // first x then: the mapping that applies `first`, then `then`.
    static TRealMatrix Product(const TRealMatrix& f, const TRealMatrix& t) {
        // The 3 by 3 product with f on the left, since a row vector meets the left factor first.
        TRealMatrix r{f.a * t.a + f.b * t.c + f.u * t.tx, f.a * t.b + f.b * t.d + f.u * t.ty,
                      f.a * t.u + f.b * t.v + f.u,        f.c * t.a + f.d * t.c + f.v * t.tx,
                      f.c * t.b + f.d * t.d + f.v * t.ty, f.c * t.u + f.d * t.v + f.v,
                      f.tx * t.a + f.ty * t.c + t.tx,     f.tx * t.b + f.ty * t.d + t.ty};
        // The product's ninth entry need not be 1, so the others are divided by it to restore that
        // form. With OfClass matrices the shifts reach 200 and the perspective terms 0.001, which
        // keeps w between 0.6 and 1.4.
        const double w = f.tx * t.u + f.ty * t.v + 1;
        for (double* e : {&r.a, &r.b, &r.u, &r.c, &r.d, &r.v, &r.tx, &r.ty})
            *e /= w;
        return r;
    }
    void Map(double x, double y, double* ox, double* oy) const {
        const double w = x * u + y * v + 1;
        *ox = (x * a + y * c + tx) / w;
        *oy = (x * b + y * d + ty) / w;
    }
};

::testing::AssertionResult Near(const char* what, double got, double want, double tolerance) {
    // The allowance is absolute near zero and relative for large values: at 2e-4, a wanted 0 may
    // be off by 0.0002 and a wanted 200 by about 0.04.
    if (std::fabs(got - want) <= tolerance * (1 + std::fabs(want)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": " << got << " vs " << want;
}

void ExpectNear(const TSMatrix& m, const TRealMatrix& r, double tolerance = 2e-4) {
    const TRealMatrix g = TRealMatrix::Of(m);
    EXPECT_TRUE(Near("a", g.a, r.a, tolerance));
    EXPECT_TRUE(Near("b", g.b, r.b, tolerance));
    EXPECT_TRUE(Near("c", g.c, r.c, tolerance));
    EXPECT_TRUE(Near("d", g.d, r.d, tolerance));
    EXPECT_TRUE(Near("tx", g.tx, r.tx, tolerance));
    EXPECT_TRUE(Near("ty", g.ty, r.ty, tolerance));
    // Perspective terms are around 0.001, so unscaled the fixed part of the allowance would hide
    // an error of a fifth of their size. Multiplying by 100 cuts the allowed error to about 2e-6.
    EXPECT_TRUE(Near("u", g.u * 100, r.u * 100, tolerance));
    EXPECT_TRUE(Near("v", g.v * 100, r.v * 100, tolerance));
}

// Rounds to the nearest 1/65536, so whole numbers and halves convert exactly. The argument must
// stay below 32768 in size to fit.
Fixed F(double x) {
    return static_cast<Fixed>(std::lround(x * kOne));
}

// A matrix of each class with entries drawn from the generator.
TSMatrix OfClass(int16_t cls, std::mt19937& random) {
    // Scales stay at 0.25 or more in size, so the scale and quarter-turn classes can always be
    // inverted. The general range includes zero, so affine and perspective matrices may come out
    // nearly singular.
    std::uniform_real_distribution<double> scale(0.25, 4.0), any(-3.0, 3.0), shift(-200, 200),
        persp(-0.001, 0.001);
    TSMatrix m;
    // Classes are ordered, so every class from translation upwards gets a shift as well. The comma
    // operators fix the order of the draws, which keeps a seed repeatable.
    if (cls >= kMatrixTranslation) m.tx = F(shift(random)), m.ty = F(shift(random));
    if (cls == kMatrixScale) m.a = F(scale(random)), m.d = F(-scale(random));
    if (cls == kMatrixQuarterTurn) m.a = m.d = 0, m.b = F(scale(random)), m.c = F(-scale(random));
    if (cls >= kMatrixAffine)
        m.a = F(any(random)), m.b = F(any(random)), m.c = F(any(random)), m.d = F(any(random));
    if (cls == kMatrixPerspective)
        m.u = static_cast<Frc>(persp(random) * kFrc), m.v = static_cast<Frc>(persp(random) * kFrc);
    // Set by hand rather than computed, so the matrix takes the requested path even if the drawn
    // entries would fit a simpler class.
    m.complexity = cls;
    return m;
}

TEST(MatrixTest, ComplexityClassesFollowTheEntries) {
    // The comparisons are exact: one raw unit in a, 1/65536, turns a quarter turn into an affine
    // matrix, and one raw unit in u is enough for perspective.
    struct {
        Fixed a, b, c, d, tx;
        Frc u;
        int16_t cls;
    } cases[] = {
        {kFixedOne, 0, 0, kFixedOne, 0, 0, kMatrixIdentity},
        {kFixedOne, 0, 0, kFixedOne, 5, 0, kMatrixTranslation},
        {kFixedOne, 0, 0, 2 * kFixedOne, 5, 0, kMatrixScale},
        {0, kFixedOne, -kFixedOne, 0, 0, 0, kMatrixQuarterTurn},
        {1, kFixedOne, -kFixedOne, 0, 0, 0, kMatrixAffine},
        {kFixedOne, 0, 0, kFixedOne, 0, 1, kMatrixPerspective},
    };
    for (const auto& c : cases) {
        TSMatrix m;
        m.a = c.a, m.b = c.b, m.c = c.c, m.d = c.d, m.tx = c.tx, m.u = c.u;
        // A stale value no class has, so the check passes only if UpdateComplexity overwrites it.
        m.complexity = 99;
        m.UpdateComplexity();
        EXPECT_EQ(m.complexity, c.cls);
    }
}

TEST(MatrixTest, CompositionMatchesTheRealProductForEveryPairOfClasses) {
    // Fixed seeds make each run draw the same sequence, so a failure can be repeated.
    std::mt19937 random(29);
    for (int16_t self = 0; self <= kMatrixPerspective; ++self)
        for (int16_t other = 0; other <= kMatrixPerspective; ++other)
            for (int round = 0; round < 20; ++round) {
                SCOPED_TRACE(testing::Message() << "classes " << self << " and " << other);
                const TSMatrix t = OfClass(self, random);
                const TSMatrix m = OfClass(other, random);
                TSMatrix product = t;
                product *= m;
                // The right operand applies first: t *= m maps a point through m and then through
                // t, hence Of(m) as the first factor.
                ExpectNear(product, TRealMatrix::Product(TRealMatrix::Of(m), TRealMatrix::Of(t)),
                           self == kMatrixPerspective || other == kMatrixPerspective ? 1e-3 : 2e-4);
                // The result takes the higher of the two classes even when its entries would fit a
                // lower one.
                EXPECT_EQ(product.complexity, other == 0 ? self : std::max(self, other));
                TSMatrix set;
                set.SetProduct(t, m);
                // Both forms must agree to the last bit, not just within the tolerance.
                EXPECT_EQ(set, product);
            }
}

TEST(MatrixTest, PointsMapAsTheRealMatrixPerClassAndTransformPointsAgrees) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    for (int16_t cls = 0; cls <= kMatrixPerspective; ++cls) {
        const TSMatrix m = OfClass(cls, random);
        const TRealMatrix r = TRealMatrix::Of(m);
        std::vector<TPoint> points;
        for (int i = 0; i < 16; ++i)
            points.push_back(TPoint{F(coordinate(random)), F(coordinate(random))});
        // TransformPoints works in place, so the originals are kept for the reference mapping and
        // for the way back.
        std::vector<TPoint> mapped = points;
        m.TransformPoints(static_cast<int32_t>(mapped.size()), mapped.data());
        for (size_t i = 0; i < points.size(); ++i) {
            double x, y;
            r.Map(points[i].x / kOne, points[i].y / kOne, &x, &y);
            const TPoint p = points[i] * m;
            EXPECT_TRUE(Near("x", p.x / kOne, x, 1e-4)) << "class " << cls;
            EXPECT_TRUE(Near("y", p.y / kOne, y, 1e-4)) << "class " << cls;
            // The array form must give exactly what the operator gives for one point.
            EXPECT_EQ(mapped[i], p);
            // The division undoes the mapping; the check stops short of the perspective class.
            if (cls < kMatrixPerspective) {
                const TPoint back = p / m;
                EXPECT_TRUE(Near("back x", back.x / kOne, points[i].x / kOne, 1e-3));
                EXPECT_TRUE(Near("back y", back.y / kOne, points[i].y / kOne, 1e-3));
            }
            // DTransform maps a distance, so the translation must not enter. The reference clears
            // tx and ty but keeps u and v, so in the perspective class the divide still applies.
            const TPoint delta = m.DTransform(points[i].x, points[i].y);
            TRealMatrix linear = r;
            linear.tx = linear.ty = 0;
            linear.Map(points[i].x / kOne, points[i].y / kOne, &x, &y);
            EXPECT_TRUE(Near("dx", delta.x / kOne, x, 1e-4)) << "class " << cls;
            EXPECT_TRUE(Near("dy", delta.y / kOne, y, 1e-4)) << "class " << cls;
        }
    }
}

TEST(MatrixTest, InvertAndDetAgainstTheRealInverse) {
    std::mt19937 random(11);
    for (int16_t cls = 0; cls <= kMatrixPerspective; ++cls)
        for (int round = 0; round < 20; ++round) {
            const TSMatrix m = OfClass(cls, random);
            const TRealMatrix r = TRealMatrix::Of(m);
            const double det = r.a * r.d - r.b * r.c;
            if (std::fabs(det) < 0.5) continue; // well-conditioned: the round trip stays close
            // The inverse keeps the class of its source. It is judged by carrying points there and
            // back, not by comparing entries.
            const TSMatrix inverse = m.Invert();
            EXPECT_EQ(inverse.complexity, cls);
            // The product with the inverse maps points back to themselves.
            for (TPoint p : {TPoint{F(10), F(-20)}, TPoint{F(-50), F(60)}}) {
                const TPoint back = (p * m) * inverse;
                EXPECT_TRUE(Near("x", back.x / kOne, p.x / kOne, 2e-3)) << "class " << cls;
                EXPECT_TRUE(Near("y", back.y / kOne, p.y / kOne, 2e-3)) << "class " << cls;
            }
        }
    // With a, b, c and d all zero the determinant is 0, and Invert returns the identity. The shift
    // of 3 makes that visible, since a returned copy would differ.
    TSMatrix singular;
    singular.a = singular.d = 0;
    singular.tx = F(3);
    singular.complexity = kMatrixAffine;
    EXPECT_EQ(singular.Invert(), TSMatrix());
    TSMatrix unknown;
    unknown.complexity = 6;
    EXPECT_EQ(unknown.Invert(), TSMatrix());
}

TEST(MatrixTest, MoveTranslatesBeforeTheMapping) {
    TSMatrix identity;
    // Even a move by nothing raises the identity to the translation class, because the entries are
    // not looked at again.
    identity.Move(0, 0);
    EXPECT_EQ(identity.complexity, kMatrixTranslation);
    EXPECT_EQ(identity.tx, 0);

    std::mt19937 random(3);
    for (int16_t cls = kMatrixScale; cls <= kMatrixPerspective; ++cls) {
        TSMatrix m = OfClass(cls, random);
        const TRealMatrix r = TRealMatrix::Of(m);
        m.Move(F(5), F(-7));
        // The shift is the first factor, so it passes through the mapping: under a scale of 2,
        // moving by 5 adds 10 to tx. Higher classes keep their class.
        const TRealMatrix t{1, 0, 0, 0, 1, 0, 5, -7};
        ExpectNear(m, TRealMatrix::Product(t, r), 1e-3);
        EXPECT_EQ(m.complexity, cls);
    }
}

TEST(MatrixTest, RotationsByQuarterTurnsAreExact) {
    TSMatrix m;
    // A full turn is 0x10000, so 0x4000 is 90 degrees. Multiples of it must give exact zeros and
    // ones, which is why no tolerance is used.
    m.Rotate(0x4000);
    EXPECT_EQ(m.complexity, kMatrixQuarterTurn);
    EXPECT_EQ(m.a, 0);
    EXPECT_EQ(m.d, 0);
    EXPECT_EQ(m.b, kFixedOne);
    EXPECT_EQ(m.c, -kFixedOne);
    m.Rotate(0x4000);
    // After half a turn only a and d are nonzero, yet the class stays quarter turn, since
    // composition keeps the higher class.
    EXPECT_EQ(m.complexity, kMatrixQuarterTurn);
    EXPECT_EQ(m.a, -kFixedOne);
    EXPECT_EQ(m.d, -kFixedOne);
    EXPECT_EQ(m.b, 0);

    TSMatrix eighth;
    eighth.Rotate(0x2000);
    EXPECT_EQ(eighth.complexity, kMatrixAffine);
    EXPECT_NEAR(eighth.a / kOne, std::sqrt(0.5), 1e-4);
    EXPECT_EQ(eighth.a, eighth.b);
    EXPECT_EQ(eighth.c, -eighth.b);

    // About a centre: the centre stays where it is.
    const TPoint centre{F(30), F(40)};
    TSMatrix about;
    about.Rotate(0x2000, &centre);
    const TPoint fixed = centre * about;
    EXPECT_NEAR(fixed.x / kOne, 30, 2e-3);
    EXPECT_NEAR(fixed.y / kOne, 40, 2e-3);
    // Ten units to the right of the centre, turned by 45 degrees, lands 7.07 units away in both x
    // and y, at about (37.07, 47.07).
    const TPoint moved = TPoint{F(40), F(40)} * about;
    EXPECT_NEAR(moved.x / kOne, 30 + 10 * std::sqrt(0.5), 2e-3);
    EXPECT_NEAR(moved.y / kOne, 40 + 10 * std::sqrt(0.5), 2e-3);
}

TEST(MatrixTest, ScaleAndSkewAboutACentreAndTheirNeutralValues) {
    const TPoint centre{F(10), F(10)};
    TSMatrix m;
    m.MoveTo(F(1), F(2));
    const TSMatrix before = m;
    // A scale of 1 and a skew of 0 must leave every entry as it was, even with a centre given, so
    // no rounding creeps in.
    m.Scale(kFixedOne, kFixedOne, &centre);
    m.Skew(0, 0, &centre);
    EXPECT_EQ(m, before);

    // Unlike Move, Scale acts after the existing mapping: x is 10 + (1 - 10) * 2 = -8 and y is 10
    // + (2 - 10) * 3 = -14.
    m.Scale(2 * kFixedOne, 3 * kFixedOne, &centre);
    // (0, 0) goes to (1, 2), then about (10, 10) to (-8, -14).
    TPoint p = TPoint{0, 0} * m;
    EXPECT_EQ(p.x, F(-8));
    EXPECT_EQ(p.y, F(-14));
    EXPECT_EQ(m.complexity, kMatrixScale);

    TSMatrix s;
    s.Scale(kFixedOne / 2, 2 * kFixedOne);
    EXPECT_EQ(s.complexity, kMatrixScale);
    EXPECT_EQ(s.a, kFixedOne / 2);

    TSMatrix k;
    // A horizontal skew of 1 adds y to x, so (0, 5) moves to x = 5. With a centre it adds y - 10
    // instead, which is 0 on the centre's row.
    k.Skew(kFixedOne, 0);
    EXPECT_EQ(k.complexity, kMatrixAffine);
    p = TPoint{F(0), F(5)} * k;
    EXPECT_EQ(p.x, F(5));
    TSMatrix ka;
    ka.Skew(kFixedOne, 0, &centre);
    p = TPoint{F(3), F(10)} * ka; // on the centre's row: unchanged
    EXPECT_EQ(p.x, F(3));
    EXPECT_EQ(p.y, F(10));
}

TEST(MatrixTest, SingularDistancesMapBackToZeroAndOddStoredClassesMapNothing) {
    TSMatrix flat;
    // Both rows are equal, so the determinant is 1*1 - 1*1 = 0 and no distance can be mapped back;
    // the answer is zero.
    flat.a = kFixedOne, flat.b = kFixedOne, flat.c = kFixedOne, flat.d = kFixedOne;
    flat.complexity = kMatrixAffine;
    EXPECT_EQ(flat.IDTransform(F(3), F(4)), (TPoint{0, 0}));

    TSMatrix odd;
    odd.tx = F(5);
    // For a class outside 0..5 the two forms differ: TransformPoints leaves the array untouched,
    // while the operator returns (0, 0). Neither applies the shift.
    odd.complexity = 7;
    TPoint points[2] = {{F(1), F(2)}, {F(3), F(4)}};
    odd.TransformPoints(2, points);
    EXPECT_EQ(points[0], (TPoint{F(1), F(2)}));
    EXPECT_EQ((TPoint{F(1), F(2)} * odd), (TPoint{0, 0}));
}

TEST(MatrixTest, ExtremeEntriesWrapWithoutFaults) {
    // Stored matrices and points are outside data: every operation must stay defined.
    const Fixed extremes[] = {INT32_MAX, INT32_MIN, -1, 0x7FFF0000};
    for (int16_t cls = 0; cls <= 7; ++cls)
        for (Fixed e : extremes) {
            // Each operation works on what the previous ones left in m, so the order decides which
            // values are reached. Results are not compared; the cases aim at signed overflow,
            // division by zero and negating INT32_MIN, which C++ leaves undefined in plain integer
            // arithmetic.
            TSMatrix m;
            m.a = m.b = m.c = m.d = m.tx = m.ty = e;
            m.u = m.v = e;
            m.complexity = cls;
            TPoint points[2] = {{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}};
            m.TransformPoints(2, points);
            (void)(points[0] * m);
            (void)(points[1] / m);
            (void)m.DTransform(INT32_MIN, INT32_MAX);
            (void)m.IDTransform(INT32_MAX, INT32_MIN);
            (void)m.ScaleOnly(TPoint{INT32_MAX, INT32_MIN});
            TSMatrix inverse = m.Invert();
            inverse *= m;
            m *= inverse;
            m.Move(INT32_MIN, INT32_MAX);
            m -= TPoint{INT32_MIN, INT32_MIN};
            const TPoint centre{INT32_MIN, INT32_MAX};
            m.Rotate(0x1234, &centre);
            m.Scale(e, e, &centre);
            m.Skew(e, e, &centre);
            int32_t angle;
            TPoint scale;
            Fixed skew;
            m.ExtractTransform(&angle, &scale, &skew, true);
            // All three outputs may be null, even when removal is asked for.
            m.ExtractTransform(nullptr, nullptr, nullptr, true);
        }
    SUCCEED();
}

TEST(MatrixTest, SimpleMatrixOfARectangleOntoItsCorners) {
    TSMatrix m;
    const TRect rect{F(10), F(20), F(110), F(70)};
    // The corners go around the rectangle from its left top: right top, right bottom, left bottom.
    // Both shapes are 100 by 50, so only a shift of (-10, -20) remains.
    const TPoint corners[4] = {{0, 0}, {F(100), 0}, {F(100), F(50)}, {0, F(50)}};
    m.ComputeSimpleMatrix(rect, corners);
    EXPECT_EQ(m.a, kFixedOne);
    EXPECT_EQ(m.d, kFixedOne);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.c, 0);
    // An exact -10 would be -655360, so the result is one raw unit short, and ty is likewise one
    // short of -1310720.
    EXPECT_EQ(m.tx, -655359); // -10 units up to the truncation
    EXPECT_EQ(m.ty, -1310719);
    EXPECT_EQ(m.complexity, kMatrixScale);

    TSMatrix projective;
    projective.ComputeMatrix(rect, corners);
    // The projective fit is labelled perspective although u and v come out zero.
    EXPECT_EQ(projective.complexity, kMatrixPerspective);
    EXPECT_EQ(projective.u, 0);
    EXPECT_EQ(projective.v, 0);
    const TPoint p = TPoint{F(110), F(70)} * projective;
    EXPECT_NEAR(p.x / kOne, 100, 1e-3);
    EXPECT_NEAR(p.y / kOne, 50, 1e-3);

    // The top edge now runs along y and the left edge towards negative x, which is a turn by 90
    // degrees with no change of size.
    const TPoint turned[4] = {{0, 0}, {0, F(100)}, {F(-50), F(100)}, {F(-50), 0}};
    m.ComputeSimpleMatrix(TRect{0, 0, F(100), F(50)}, turned);
    EXPECT_EQ(m.complexity, kMatrixQuarterTurn);
}

TEST(MatrixTest, ExtractTransformSplitsAndSnaps) {
    TSMatrix half;
    half.Scale(kFixedOne / 2, kFixedOne / 2);
    // Started at -1, so the zeros expected below must have been written by the call.
    int32_t angle = -1;
    TPoint scale;
    Fixed skew = -1;
    half.ExtractTransform(&angle, &scale, &skew, false);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(scale, (TPoint{kFixedOne / 2, kFixedOne / 2}));
    EXPECT_EQ(skew, 0);

    TSMatrix third;
    // One third of 65536 is 21845.33, or 0x5555 when truncated. The entry one unit above it is
    // snapped to that value, while 2 comes back unchanged.
    third.Scale(0x5556, kFixedOne * 2);
    third.ExtractTransform(nullptr, &scale, nullptr, false);
    EXPECT_EQ(scale.x, 0x5555);
    EXPECT_EQ(scale.y, 2 * kFixedOne);

    TSMatrix turned;
    turned.Scale(2 * kFixedOne, 2 * kFixedOne);
    // 0x1000 is a sixteenth of a turn, 22.5 degrees. The angle may be off by one unit, but the
    // scale must snap back to exactly 2.
    turned.Rotate(0x1000);
    turned.MoveTo(F(7), F(8));
    turned.ExtractTransform(&angle, &scale, &skew, false);
    EXPECT_NEAR(angle, 0x1000, 1);
    EXPECT_EQ(scale, (TPoint{2 * kFixedOne, 2 * kFixedOne}));
    EXPECT_EQ(skew, 0);

    // Removing the rotation alone keeps the scale and leaves the translation where it was.
    turned.ExtractTransform(&angle, nullptr, nullptr, true);
    EXPECT_EQ(turned.a, 2 * kFixedOne);
    EXPECT_EQ(turned.d, 2 * kFixedOne);
    EXPECT_EQ(turned.b, 0);
    EXPECT_EQ(turned.c, 0);
    EXPECT_EQ(turned.tx, F(7));
    EXPECT_EQ(turned.ty, F(8));
    EXPECT_EQ(turned.complexity, kMatrixScale);
    // Whatever is removed, a point at the origin still lands on the translation.
    for (int keep = 0; keep < 8; ++keep) {
        SCOPED_TRACE(keep);
        TSMatrix m;
        m.Skew(kFixedOne / 4, 0);
        m.Scale(3 * kFixedOne, kFixedOne / 2);
        m.Rotate(0x0800);
        m.MoveTo(F(-5), F(9));
        int32_t a0;
        TPoint s0;
        Fixed k0;
        m.ExtractTransform(keep & 1 ? &a0 : nullptr, keep & 2 ? &s0 : nullptr,
                           keep & 4 ? &k0 : nullptr, true);
        EXPECT_EQ(m.tx, F(-5));
        EXPECT_EQ(m.ty, F(9));
        EXPECT_EQ(TPoint{} * m, (TPoint{F(-5), F(9)}));
    }
}

TEST(MatrixTest, TheStoredFormReadsBackInEitherByteOrder) {
    TSMatrix m;
    // Negative entries and the largest positive one check that the sign and all four bytes survive
    // the trip.
    m.a = 0x12345, m.b = -2, m.u = 0x1000, m.c = 3, m.d = -0x20000, m.v = -7, m.tx = 0x7FFFFFFF;
    m.ty = -0x10000, m.complexity = 9; // a stored class outside 0..5 is kept
    for (bool highFirst : {false, true}) {
        uint8_t bytes[40] = {};
        TPtrStream out(bytes, sizeof bytes, true);
        out.SetSex(highFirst);
        m.Write(out);
        EXPECT_EQ(out.GetPos(), kMatrixStoredBytes);
        // The first entry is 0x00012345, so its first byte is 0x00 with the high byte first and
        // 0x45 with the low byte first.
        EXPECT_EQ(bytes[0], highFirst ? 0x00 : 0x45);
        // The reading stream holds exactly the stored size, so the matrix must be rebuilt from
        // those bytes alone.
        TPtrStream in(bytes, kMatrixStoredBytes);
        in.SetSex(highFirst);
        TSMatrix back;
        back.Read(in);
        EXPECT_EQ(back, m);
    }
}

class MatrixRegistrationTest : public KernelTest {};

TEST_F(MatrixRegistrationTest, BothMatricesAreRegistered) {
    const int32_t s = gClassList->IndexOf(kTSMatrixClassTag);
    const int32_t t = gClassList->IndexOf(kTMatrixClassTag);
    // IndexOf answers 0 for a tag that is not registered, and the lookups below need a real index.
    ASSERT_NE(s, 0);
    ASSERT_NE(t, 0);
    // Eight 4-byte entries and a 2-byte class make 34. This is the sum of the fields, not
    // necessarily sizeof, which alignment may round up.
    EXPECT_EQ(gClassList->InstanceSize(s), 34);
    EXPECT_EQ(gClassList->InstanceSize(t), 34);
    const TClassRecord* r = gClassList->Record(s);
    ASSERT_EQ(r->fields.size(), 9u);
    // Offsets follow the order a, b, u, c, d, v, tx, ty and the class. The entries at 8 and 20 are
    // u and v, whose type differs because they carry 30 fraction bits.
    const struct {
        uint32_t tag, type;
        int16_t offset;
    } expected[] = {
        {0xBF815, kTypeFixed, 0},  {0xBF825, kTypeFixed, 4},  {0xBF835, 0x58000, 8},
        {0xBF845, kTypeFixed, 12}, {0xBF855, kTypeFixed, 16}, {0xBF865, 0x58000, 20},
        {0xBF875, kTypeFixed, 24}, {0xBF885, kTypeFixed, 28}, {0xBF895, kTypeInt16, 32}};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(r->fields[i].fieldTag, expected[i].tag);
        EXPECT_EQ(r->fields[i].typeId, expected[i].type);
        EXPECT_EQ(r->fields[i].offset, expected[i].offset);
    }
    // TMatrix registers no fields of its own and reaches those of TSMatrix through the base link,
    // yet reports the same size.
    EXPECT_TRUE(gClassList->Record(t)->fields.empty());
    EXPECT_EQ(TMatrix::sStruct.base, &TSMatrix::sStruct);
}

} // namespace
