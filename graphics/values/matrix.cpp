#include "graphics/values/matrix.h"

#include "core/kernel/class_list.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/numeric/float_helpers.h"
#include "core/numeric/integer_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

TStruct TSMatrix::sStruct(kTSMatrixClassTag, 0, 0, &TSMatrix::RegisterClass);
TStruct TMatrix::sStruct(kTMatrixClassTag, kTSMatrixClassTag, 0, &TMatrix::RegisterClass);

namespace {

constexpr uint32_t kFieldA = 0xBF815;
constexpr uint32_t kFieldB = 0xBF825;
constexpr uint32_t kFieldU = 0xBF835;
constexpr uint32_t kFieldC = 0xBF845;
constexpr uint32_t kFieldD = 0xBF855;
constexpr uint32_t kFieldV = 0xBF865;
constexpr uint32_t kFieldTx = 0xBF875;
constexpr uint32_t kFieldTy = 0xBF885;
constexpr uint32_t kFieldComplexity = 0xBF895;

// Turns x 65536 per radian.
constexpr double kAngleUnitsPerRadian = 10430.378350470453;
constexpr int32_t kRatioLimit = 1000;
constexpr int32_t kSnapTolerance = 2;
constexpr double kFixedScale = 65536.0;
constexpr double kFrcScale = 1073741824.0;

// 16.16 x 16.16 (or 16.16 x 2.30, keeping 2.30), rounded.
int32_t Mul(int32_t x, int32_t y) {
    return static_cast<int32_t>((static_cast<int64_t>(x) * y + 0x8000) >> 16);
}

// Sums wrap in 32 bits, as the integer arithmetic they stand for: stored matrices and points are
// outside data, and their sums must not overflow.
int32_t Wrap(int64_t x) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x)));
}

// A 2.30 sine or cosine as 16.16, rounding toward zero for both signs.
Fixed FrcToFixed(Frc f) {
    return f / (1 << 14);
}

int32_t QuarterTurnOf(int32_t angle) {
    return (angle >> 14) & 3;
}

// Rotation entries (cosine, sine) in 2.30 and whether they are exact quarter turns.
void CosSin(int32_t angle, Frc* cosine, Frc* sine, bool* exact) {
    *exact = (angle & (kQuarterTurn - 1)) == 0;
    if (*exact) {
        static constexpr Frc kCos[] = {kFrcOne, 0, -kFrcOne, 0};
        static constexpr Frc kSin[] = {0, kFrcOne, 0, -kFrcOne};
        *cosine = kCos[QuarterTurnOf(angle)];
        *sine = kSin[QuarterTurnOf(angle)];
    } else {
        *cosine = FrcCos(angle);
        *sine = FrcSin(angle);
    }
}

// Whether a centre leaves an operation about the origin (none, or (0, 0)).
bool AtOrigin(const TPoint* centre) {
    return !centre || (centre->x == 0 && centre->y == 0);
}

TSMatrix Translation(Fixed x, Fixed y) {
    TSMatrix m;
    m.MoveTo(x, y);
    return m;
}

// Appends `part`, taken about the centre, after `self`: self = self x T(-c) x part x T(c).
void AppendAbout(TSMatrix* self, TSMatrix part, const TPoint* centre) {
    if (!AtOrigin(centre)) {
        TSMatrix about = Translation(centre->x, centre->y);
        about *= part;
        about *= Translation(Wrap(-int64_t{centre->x}), Wrap(-int64_t{centre->y}));
        part = about;
    }
    part *= *self;
    *self = part;
}

Fixed Snapped(Fixed x) {
    int32_t numerator = 0, denominator = 1;
    FxToRatio(x, &numerator, &denominator, kRatioLimit);
    if (numerator < INT16_MIN || numerator > INT16_MAX || denominator < INT16_MIN ||
        denominator > INT16_MAX)
        return x;
    const Fixed ratio = FxRatio(static_cast<int16_t>(numerator), static_cast<int16_t>(denominator));
    return std::abs(static_cast<int64_t>(ratio) - x) <= kSnapTolerance ? ratio : x;
}

double Real(Fixed f) {
    return f / kFixedScale;
}

Fixed RoundedFixed(double x) {
    return TruncToInt32(x * kFixedScale + 0.5);
}

// The corner defect per axis, a quarter of p1 + p3 - p0 - p2 truncated toward zero.
TPoint CornerDefect(const TPoint p[4]) {
    auto quarter = [](int64_t s) { return static_cast<Fixed>(s / 4); };
    return TPoint{quarter(int64_t{p[1].x} + p[3].x - p[0].x - p[2].x),
                  quarter(int64_t{p[1].y} + p[3].y - p[0].y - p[2].y)};
}

TPoint Shifted(const TPoint& p, const TPoint& h, int sign) {
    return TPoint{static_cast<Fixed>(p.x + sign * h.x), static_cast<Fixed>(p.y + sign * h.y)};
}

} // namespace

// ---- basics ----

void TSMatrix::UpdateComplexity() {
    if (u || v)
        complexity = kMatrixPerspective;
    else if (b || c)
        complexity = (a || d) ? kMatrixAffine : kMatrixQuarterTurn;
    else if (a != kFixedOne || d != kFixedOne)
        complexity = kMatrixScale;
    else if (tx || ty)
        complexity = kMatrixTranslation;
    else
        complexity = kMatrixIdentity;
}

TSMatrix TSMatrix::FromStored(const void* bytes) {
    const auto* in = static_cast<const uint8_t*>(bytes);
    int32_t f[8];
    std::memcpy(f, in, sizeof f);
    TSMatrix m;
    m.a = f[0];
    m.b = f[1];
    m.u = f[2];
    m.c = f[3];
    m.d = f[4];
    m.v = f[5];
    m.tx = f[6];
    m.ty = f[7];
    std::memcpy(&m.complexity, in + sizeof f, sizeof m.complexity);
    return m;
}

void TSMatrix::ToStored(void* out) const {
    auto* to = static_cast<uint8_t*>(out);
    const int32_t f[8] = {a, b, u, c, d, v, tx, ty};
    std::memcpy(to, f, sizeof f);
    std::memcpy(to + sizeof f, &complexity, sizeof complexity);
}

bool TSMatrix::operator==(const TSMatrix& m) const {
    return complexity == m.complexity && a == m.a && b == m.b && u == m.u && c == m.c && d == m.d &&
           v == m.v && tx == m.tx && ty == m.ty;
}

void TSMatrix::MoveTo(Fixed x, Fixed y) {
    tx = x;
    ty = y;
    if (complexity <= kMatrixTranslation)
        complexity = (x || y) ? kMatrixTranslation : kMatrixIdentity;
}

void TSMatrix::Move(Fixed dx, Fixed dy) {
    switch (complexity) {
    case kMatrixIdentity:
    case kMatrixTranslation:
        tx = Wrap(int64_t{tx} + dx);
        ty = Wrap(int64_t{ty} + dy);
        complexity = kMatrixTranslation;
        return;
    case kMatrixScale:
        tx = Wrap(int64_t{tx} + Mul(dx, a));
        ty = Wrap(int64_t{ty} + Mul(dy, d));
        return;
    default:
        break;
    }
    tx = Wrap(int64_t{tx} + Mul(dx, a) + Mul(dy, c));
    ty = Wrap(int64_t{ty} + Mul(dx, b) + Mul(dy, d));
    const int32_t r = Wrap(int64_t{FrcMul(dx, u)} + FrcMul(dy, v));
    if (r == 0) return;
    const Fixed w = Wrap(int64_t{kFixedOne} + r);
    for (int32_t* e : {&a, &b, &u, &c, &d, &v, &tx, &ty})
        *e = FxDiv(*e, w);
}

TSMatrix& TSMatrix::operator-=(const TPoint& p) {
    Move(Wrap(-int64_t{p.x}), Wrap(-int64_t{p.y}));
    return *this;
}

TSMatrix& TSMatrix::operator*=(const TSMatrix& m) {
    if (m.complexity <= kMatrixIdentity) return *this;
    const int16_t cls = std::max(complexity, m.complexity);
    switch (complexity) {
    case kMatrixIdentity:
        *this = m;
        return *this;
    case kMatrixTranslation:
        a = Wrap(int64_t{0} + m.a + FrcMul(tx, m.u));
        b = Wrap(int64_t{0} + m.b + FrcMul(ty, m.u));
        c = Wrap(int64_t{0} + m.c + FrcMul(tx, m.v));
        d = Wrap(int64_t{0} + m.d + FrcMul(ty, m.v));
        tx = Wrap(int64_t{tx} + m.tx);
        ty = Wrap(int64_t{ty} + m.ty);
        u = m.u;
        v = m.v;
        break;
    case kMatrixScale: {
        const Fixed sa = a, sd = d;
        a = Wrap(int64_t{0} + Mul(m.a, sa) + FrcMul(tx, m.u));
        b = Wrap(int64_t{0} + Mul(m.b, sd) + FrcMul(ty, m.u));
        c = Wrap(int64_t{0} + Mul(m.c, sa) + FrcMul(tx, m.v));
        d = Wrap(int64_t{0} + Mul(m.d, sd) + FrcMul(ty, m.v));
        tx = Wrap(int64_t{tx} + Mul(m.tx, sa));
        ty = Wrap(int64_t{ty} + Mul(m.ty, sd));
        u = m.u;
        v = m.v;
        break;
    }
    default: {
        const TSMatrix t = *this;
        a = Wrap(int64_t{0} + Mul(m.a, t.a) + Mul(m.b, t.c) + FrcMul(t.tx, m.u));
        b = Wrap(int64_t{0} + Mul(m.a, t.b) + Mul(m.b, t.d) + FrcMul(t.ty, m.u));
        c = Wrap(int64_t{0} + Mul(m.c, t.a) + Mul(m.d, t.c) + FrcMul(t.tx, m.v));
        d = Wrap(int64_t{0} + Mul(m.c, t.b) + Mul(m.d, t.d) + FrcMul(t.ty, m.v));
        tx = Wrap(int64_t{0} + Mul(m.tx, t.a) + Mul(m.ty, t.c) + t.tx);
        ty = Wrap(int64_t{0} + Mul(m.tx, t.b) + Mul(m.ty, t.d) + t.ty);
        const Fixed w = Wrap(int64_t{kFixedOne} + FrcMul(m.ty, t.v) + FrcMul(m.tx, t.u));
        if (w != kFixedOne) {
            for (int32_t* e : {&a, &b, &c, &d, &tx, &ty})
                *e = FxDiv(*e, w);
            u = Wrap(int64_t{0} + MulDivRound(t.v, m.b, w) + MulDivRound(t.u, m.a, w) +
                     FxDiv(m.u, w));
            v = Wrap(int64_t{0} + MulDivRound(t.v, m.d, w) + MulDivRound(t.u, m.c, w) +
                     FxDiv(m.v, w));
        } else {
            u = Wrap(int64_t{0} + Mul(m.a, t.u) + Mul(m.b, t.v) + m.u);
            v = Wrap(int64_t{0} + Mul(m.c, t.u) + Mul(m.d, t.v) + m.v);
        }
        break;
    }
    }
    complexity = cls;
    return *this;
}

void TSMatrix::SetProduct(const TSMatrix& m1, const TSMatrix& m2) {
    TSMatrix product = m1;
    product *= m2;
    *this = product;
}

void TSMatrix::Rotate(int32_t angle, const TPoint* centre) {
    if (angle == 0) return;
    Frc cosine, sine;
    bool exact;
    CosSin(angle, &cosine, &sine, &exact);
    TSMatrix r;
    r.a = FrcToFixed(cosine);
    r.b = FrcToFixed(sine);
    r.c = -r.b;
    r.d = r.a;
    r.complexity = exact ? kMatrixQuarterTurn : kMatrixAffine;
    const bool atOrigin = AtOrigin(centre);
    if (complexity == kMatrixIdentity && atOrigin) {
        *this = r;
        return;
    }
    if (!atOrigin) {
        r.tx = Wrap(int64_t{0} + centre->x + FrcMul(centre->y, sine) - FrcMul(centre->x, cosine));
        r.ty = Wrap(int64_t{0} + centre->y - FrcMul(centre->x, sine) - FrcMul(centre->y, cosine));
    }
    r *= *this;
    *this = r;
}

void TSMatrix::Scale(Fixed sx, Fixed sy, const TPoint* centre) {
    if (sx == kFixedOne && sy == kFixedOne) return;
    const bool atOrigin = AtOrigin(centre);
    if (complexity == kMatrixIdentity && atOrigin) {
        a = Mul(a, sx);
        d = Mul(d, sy);
        complexity = kMatrixScale;
        return;
    }
    TSMatrix s;
    s.a = sx;
    s.d = sy;
    s.complexity = kMatrixScale;
    AppendAbout(this, s, centre);
}

void TSMatrix::Skew(Fixed kx, Fixed ky, const TPoint* centre) {
    if (kx == 0 && ky == 0) return;
    const bool atOrigin = AtOrigin(centre);
    if (complexity == kMatrixIdentity && atOrigin) {
        b = Wrap(int64_t{b} + ky);
        c = Wrap(int64_t{c} + kx);
        complexity = kMatrixAffine;
        return;
    }
    TSMatrix k;
    k.b = ky;
    k.c = kx;
    k.complexity = kMatrixAffine;
    AppendAbout(this, k, centre);
    UpdateComplexity();
}

Fixed TSMatrix::Det() const {
    switch (complexity) {
    case kMatrixIdentity:
    case kMatrixTranslation:
        return kFixedOne;
    case kMatrixScale:
        return Mul(a, d);
    case kMatrixQuarterTurn:
    case kMatrixAffine:
        return Wrap(int64_t{Mul(a, d)} - Mul(b, c));
    case kMatrixPerspective:
        return Wrap(int64_t{Mul(a, d)} + Mul(ty, FrcMul(c, u)) + Mul(tx, FrcMul(b, v)) -
                    Mul(tx, FrcMul(d, u)) - Mul(a, FrcMul(ty, v)) - Mul(c, b));
    default:
        return 0;
    }
}

TSMatrix TSMatrix::Invert() const {
    const Fixed det = Det();
    TSMatrix r;
    if (det == 0) return r;
    r.complexity = complexity;
    switch (complexity) {
    case kMatrixIdentity:
        break;
    case kMatrixTranslation:
        r.tx = Wrap(-int64_t{tx});
        r.ty = Wrap(-int64_t{ty});
        break;
    case kMatrixScale:
        r.a = FxDiv(d, det);
        r.d = FxDiv(a, det);
        r.tx = MulDivRound(Wrap(-int64_t{tx}), d, det);
        r.ty = MulDivRound(Wrap(-int64_t{ty}), a, det);
        break;
    case kMatrixQuarterTurn:
    case kMatrixAffine:
        r.a = FxDiv(d, det);
        r.b = FxDiv(Wrap(-int64_t{b}), det);
        r.c = FxDiv(Wrap(-int64_t{c}), det);
        r.d = FxDiv(a, det);
        r.tx = Wrap(int64_t{0} + MulDivRound(c, ty, det) - MulDivRound(tx, d, det));
        r.ty = Wrap(int64_t{0} + MulDivRound(b, tx, det) - MulDivRound(a, ty, det));
        break;
    case kMatrixPerspective: {
        // The adjugate over D has (a d - b c) / D in its corner; dividing by a d - b c instead
        // keeps that corner 1, so the inverse maps points back exactly.
        const Fixed det = Wrap(int64_t{Mul(a, d)} - Mul(b, c));
        if (det == 0) return TSMatrix();
        r.a = FxDiv(Wrap(int64_t{d} - FrcMul(ty, v)), det);
        r.b = FxDiv(Wrap(int64_t{FrcMul(ty, u)} - b), det);
        r.c = FxDiv(Wrap(int64_t{FrcMul(tx, v)} - c), det);
        r.d = FxDiv(Wrap(int64_t{a} - FrcMul(tx, u)), det);
        r.tx = Wrap(int64_t{0} + MulDivRound(c, ty, det) - MulDivRound(tx, d, det));
        r.ty = Wrap(int64_t{0} + MulDivRound(b, tx, det) - MulDivRound(a, ty, det));
        r.u = Wrap(int64_t{0} + MulDivRound(b, v, det) - MulDivRound(d, u, det));
        r.v = Wrap(int64_t{0} + MulDivRound(c, u, det) - MulDivRound(a, v, det));
        break;
    }
    default:
        return TSMatrix();
    }
    return r;
}

// ---- mapping ----

namespace {

TPoint MapPerspective(const TSMatrix& m, Fixed x, Fixed y, bool translate) {
    const Fixed w = Wrap(int64_t{kFixedOne} + FrcMul(y, m.v) + FrcMul(x, m.u));
    int64_t px = int64_t{MulDivRound(m.c, y, w)} + MulDivRound(m.a, x, w);
    int64_t py = int64_t{MulDivRound(m.d, y, w)} + MulDivRound(m.b, x, w);
    if (translate) {
        px += FxDiv(m.tx, w);
        py += FxDiv(m.ty, w);
    }
    return TPoint{Wrap(px), Wrap(py)};
}

} // namespace

TPoint operator*(const TPoint& p, const TSMatrix& m) {
    switch (m.complexity) {
    case kMatrixIdentity:
        return p;
    case kMatrixTranslation:
        return TPoint{Wrap(int64_t{p.x} + m.tx), Wrap(int64_t{p.y} + m.ty)};
    case kMatrixScale:
        return TPoint{Wrap(int64_t{Mul(p.x, m.a)} + m.tx), Wrap(int64_t{Mul(p.y, m.d)} + m.ty)};
    case kMatrixQuarterTurn:
    case kMatrixAffine:
        return TPoint{Wrap(int64_t{m.tx} + Mul(p.x, m.a) + Mul(p.y, m.c)),
                      Wrap(int64_t{m.ty} + Mul(p.x, m.b) + Mul(p.y, m.d))};
    case kMatrixPerspective:
        return MapPerspective(m, p.x, p.y, true);
    default:
        return TPoint{};
    }
}

TPoint operator/(const TPoint& p, const TSMatrix& m) {
    return m.IDTransform(Wrap(int64_t{p.x} - m.tx), Wrap(int64_t{p.y} - m.ty));
}

void TSMatrix::TransformPoints(int32_t count, TPoint* points) const {
    // One path for all the points: the class decides it once.
    switch (complexity) {
    case kMatrixTranslation:
        for (int32_t i = count - 1; i >= 0; --i) {
            points[i].x = Wrap(int64_t{points[i].x} + tx);
            points[i].y = Wrap(int64_t{points[i].y} + ty);
        }
        break;
    case kMatrixScale:
        for (int32_t i = count - 1; i >= 0; --i) {
            points[i].x = Wrap(int64_t{0} + Mul(points[i].x, a) + tx);
            points[i].y = Wrap(int64_t{0} + Mul(points[i].y, d) + ty);
        }
        break;
    case kMatrixQuarterTurn:
    case kMatrixAffine:
        for (int32_t i = count - 1; i >= 0; --i) {
            const TPoint p = points[i];
            points[i] = TPoint{Wrap(int64_t{tx} + Mul(p.x, a) + Mul(p.y, c)),
                               Wrap(int64_t{ty} + Mul(p.x, b) + Mul(p.y, d))};
        }
        break;
    case kMatrixPerspective:
        for (int32_t i = count - 1; i >= 0; --i)
            points[i] = MapPerspective(*this, points[i].x, points[i].y, true);
        break;
    default:
        break; // the identity, and classes that name no mapping
    }
}

TPoint TSMatrix::DTransform(Fixed dx, Fixed dy) const {
    switch (complexity) {
    case kMatrixIdentity:
    case kMatrixTranslation:
        return TPoint{dx, dy};
    case kMatrixScale:
        return TPoint{Mul(dx, a), Mul(dy, d)};
    case kMatrixQuarterTurn:
    case kMatrixAffine:
        return TPoint{Wrap(int64_t{Mul(dx, a)} + Mul(dy, c)),
                      Wrap(int64_t{Mul(dx, b)} + Mul(dy, d))};
    case kMatrixPerspective:
        return MapPerspective(*this, dx, dy, false);
    default:
        return TPoint{};
    }
}

TPoint TSMatrix::IDTransform(Fixed dx, Fixed dy) const {
    const int32_t p = Mul(a, d);
    const int32_t q = Mul(b, c);
    if (p == q) return TPoint{}; // a singular 2x2 part has no inverse
    const int32_t det = Wrap(int64_t{p} - q);
    if (det == 0) return TPoint{};
    return TPoint{Wrap(int64_t{MulDivRound(d, dx, det)} - MulDivRound(c, dy, det)),
                  Wrap(int64_t{MulDivRound(a, dy, det)} - MulDivRound(b, dx, det))};
}

TPoint TSMatrix::ScaleOnly(const TPoint& p) const {
    TSMatrix linear = *this;
    linear.tx = linear.ty = 0;
    const TPoint h = TPoint{p.x, 0} * linear;
    const TPoint w = TPoint{0, p.y} * linear;
    return TPoint{FxLen(h.x, h.y), FxLen(w.x, w.y)};
}

void TSMatrix::Get2x2(int32_t out[4]) const {
    out[0] = a;
    out[1] = b;
    out[2] = Wrap(-int64_t{c});
    out[3] = Wrap(-int64_t{d});
}

void TSMatrix::ExtractTransform(int32_t* angleOut, TPoint* scaleOut, Fixed* skewOut, bool remove) {
    int32_t angle = 0;
    if (complexity >= kMatrixQuarterTurn) {
        if (a == 0)
            angle = b > 0 ? kQuarterTurn : -kQuarterTurn;
        else
            angle = TruncToInt32(std::atan2(double(b), double(a)) * kAngleUnitsPerRadian + 0.5);
    }
    TSMatrix upright = *this;
    if (angle != 0) {
        TSMatrix r;
        if ((angle & (kQuarterTurn - 1)) == 0) {
            Frc cosine, sine;
            bool exact;
            CosSin(-angle, &cosine, &sine, &exact);
            r.a = FrcToFixed(cosine);
            r.b = FrcToFixed(sine);
            r.complexity = kMatrixQuarterTurn;
        } else {
            const double radians = -angle / kAngleUnitsPerRadian;
            r.a = RoundedFixed(std::cos(radians));
            r.b = RoundedFixed(std::sin(radians));
            r.complexity = kMatrixAffine;
        }
        r.c = Wrap(-int64_t{r.b});
        r.d = r.a;
        r *= *this;
        upright = r;
    }
    const Fixed sx = Snapped(upright.a);
    const Fixed sy = Snapped(upright.d);
    const Fixed skew = Snapped(upright.d ? FxDiv(upright.c, upright.d) : 0);
    if (angleOut) *angleOut = angle;
    if (scaleOut) *scaleOut = TPoint{sx, sy};
    if (skewOut) *skewOut = skew;
    if (!remove) return;
    // The parts kept are put back about (0, 0) on the bare 2x2 part, so that the translation
    // stays where it was instead of being scaled, skewed or turned with them.
    const Fixed keptX = tx, keptY = ty;
    a = d = kFixedOne;
    b = c = 0;
    tx = ty = 0;
    UpdateComplexity();
    if (!skewOut) Skew(skew, 0);
    if (!scaleOut) Scale(sx, sy);
    if (!angleOut) Rotate(angle);
    tx = keptX;
    ty = keptY;
    UpdateComplexity();
}

void TSMatrix::ComputeSimpleMatrix(const TRect& rect, const TPoint corners[4]) {
    const TPoint h = CornerDefect(corners);
    const TPoint p0 = Shifted(corners[0], h, 1);
    const TPoint p1 = Shifted(corners[1], h, -1);
    const TPoint p3 = Shifted(corners[3], h, -1);
    const double width = Real(rect.right) - Real(rect.left);
    const double height = Real(rect.bottom) - Real(rect.top);
    const double ra = (Real(p1.x) - Real(p0.x)) / width;
    const double rb = (Real(p1.y) - Real(p0.y)) / width;
    const double rc = (Real(p3.x) - Real(p0.x)) / height;
    const double rd = (Real(p3.y) - Real(p0.y)) / height;
    a = RoundedFixed(ra);
    b = RoundedFixed(rb);
    c = RoundedFixed(rc);
    d = RoundedFixed(rd);
    tx = RoundedFixed(Real(p0.x) - Real(rect.left) * ra - Real(rect.top) * rc);
    ty = RoundedFixed(Real(p0.y) - Real(rect.left) * rb - Real(rect.top) * rd);
    u = v = 0;
    if (b || c)
        complexity = (a || d) ? kMatrixAffine : kMatrixQuarterTurn;
    else
        complexity = kMatrixScale;
}

void TSMatrix::ComputeMatrix(const TRect& rect, const TPoint corners[4]) {
    const TPoint h = CornerDefect(corners);
    const TPoint q[4] = {Shifted(corners[0], h, 1), Shifted(corners[1], h, -1),
                         Shifted(corners[2], h, 1), Shifted(corners[3], h, -1)};
    double x[4], y[4];
    for (int i = 0; i < 4; ++i)
        x[i] = Real(q[i].x), y[i] = Real(q[i].y);
    // The unit square onto the corners: entries ea, eb, eg / ec, ed, eh / ee, ef, 1.
    const double sx = x[0] - x[1] + x[2] - x[3];
    const double sy = y[0] - y[1] + y[2] - y[3];
    double eg = 0, eh = 0;
    if (sx != 0 || sy != 0) {
        const double dx1 = x[1] - x[2], dx2 = x[3] - x[2];
        const double dy1 = y[1] - y[2], dy2 = y[3] - y[2];
        const double den = dx1 * dy2 - dx2 * dy1;
        if (den != 0) {
            eg = (sx * dy2 - dx2 * sy) / den;
            eh = (dx1 * sy - sx * dy1) / den;
        }
    }
    const double ea = x[1] - x[0] + eg * x[1], eb = y[1] - y[0] + eg * y[1];
    const double ec = x[3] - x[0] + eh * x[3], ed = y[3] - y[0] + eh * y[3];
    const double ee = x[0], ef = y[0];
    // The rectangle onto the unit square first.
    const double w = Real(rect.right) - Real(rect.left), hgt = Real(rect.bottom) - Real(rect.top);
    const double ox = Real(rect.left) / w, oy = Real(rect.top) / hgt;
    const double corner = 1 - ox * eg - oy * eh;
    auto fixed = [&](double e) { return RoundedFixed(e / corner); };
    a = fixed(ea / w);
    b = fixed(eb / w);
    u = TruncToInt32(eg / w / corner * kFrcScale + 0.5);
    c = fixed(ec / hgt);
    d = fixed(ed / hgt);
    v = TruncToInt32(eh / hgt / corner * kFrcScale + 0.5);
    tx = fixed(ee - ox * ea - oy * ec);
    ty = fixed(ef - ox * eb - oy * ed);
    complexity = kMatrixPerspective;
}

// ---- stored form ----

TSMatrix& TSMatrix::Read(TStream& stream) {
    stream >> a >> b >> u >> c >> d >> v >> tx >> ty >> complexity;
    return *this;
}

void TSMatrix::Write(TStream& stream) const {
    stream << a << b << u << c << d << v << tx << ty << complexity;
}

void TSMatrix::RegisterClass() {
    const int32_t k = gClassList->RegisterClass(&sStruct, 0, kMatrixStoredBytes, nullptr);
    struct {
        uint32_t tag;
        uint32_t type;
        size_t offset;
    } const fields[] = {
        {kFieldA, kTypeFixed, offsetof(TSMatrix, a)},
        {kFieldB, kTypeFixed, offsetof(TSMatrix, b)},
        {kFieldU, kTypeFraction, offsetof(TSMatrix, u)},
        {kFieldC, kTypeFixed, offsetof(TSMatrix, c)},
        {kFieldD, kTypeFixed, offsetof(TSMatrix, d)},
        {kFieldV, kTypeFraction, offsetof(TSMatrix, v)},
        {kFieldTx, kTypeFixed, offsetof(TSMatrix, tx)},
        {kFieldTy, kTypeFixed, offsetof(TSMatrix, ty)},
        {kFieldComplexity, kTypeInt16, offsetof(TSMatrix, complexity)},
    };
    for (const auto& f : fields)
        gClassList->AddField(k, f.tag, f.type, 0, static_cast<int16_t>(f.offset));
}

void TMatrix::RegisterClass() {
    gClassList->RegisterClass(&sStruct, 0, kMatrixStoredBytes, nullptr);
}
