#include "extensions/Chartwork/drawing/clip_box.h"

#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "extensions/Chartwork/drawing/chart_focus.h"

#include <cmath>

namespace {

// Out-code bits of a point below and above the x limits; those of y and z follow at shifts
// of 2 and 4.
constexpr uint8_t kOutXLow = 0x01, kOutXHigh = 0x02;
// Answer bits of an axis step: the segment lies outside; the current point is emitted, and was
// moved; the next point is emitted, and was moved.
constexpr uint8_t kStepOutside = 0x08;
constexpr uint8_t kEmitCurrent = 0x02, kCurrentMoved = 0x20;
constexpr uint8_t kEmitNext = 0x04, kNextMoved = 0x40;

double& Coordinate(TGVector& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

struct TAxis {
    int index;
    double lo, hi;

    // -1 below, 1 above, 0 inside.
    int Side(TGVector& v) const {
        const double c = Coordinate(v, index);
        return c < lo ? -1 : (c > hi ? 1 : 0);
    }
    // Moves `moving` to where the segment from a to b crosses the bound `moving` violates;
    // false when the crossing does not lie on the segment.
    bool MoveToCrossing(TGVector a, TGVector b, TGVector* moving) const {
        const double bound = Side(*moving) < 0 ? lo : hi;
        const double from = Coordinate(a, index), to = Coordinate(b, index);
        const double t = (bound - from) / (to - from);
        if (!(t >= 0 && t <= 1)) return false;
        *moving = TGVector{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
        Coordinate(*moving, index) = bound;
        return true;
    }
    // One step for the current point with the next one.
    uint8_t Step(TGVector* c, TGVector* n) const {
        const int sc = Side(*c), sn = Side(*n);
        if (sc != 0 && sc == sn) return kStepOutside;
        uint8_t bits = kEmitCurrent;
        if (sc != 0 && MoveToCrossing(*c, *n, c)) bits |= kCurrentMoved;
        if (sn != 0) bits |= MoveToCrossing(*c, *n, n) ? kEmitNext | kNextMoved : kEmitNext;
        return bits;
    }
    // The step for the last point, with the previous one.
    uint8_t LastStep(TGVector* c, TGVector p) const {
        const int sc = Side(*c), sp = Side(p);
        if (sc != 0 && sc == sp) return kStepOutside;
        if (sc == 0) return kEmitCurrent;
        if (sp != 0) return 0;
        return MoveToCrossing(p, *c, c) ? kEmitCurrent | kCurrentMoved : kEmitCurrent;
    }
};

TGVector VectorAt(CFixedList* list, int32_t i) {
    T3DLinePoint e; // large enough for either element size; the vector comes first
    list->GetAt(i, &e);
    return e.v;
}

void Emit(CFixedList* out, const TGVector& v, bool moved) {
    const T3DLinePoint e{v, moved ? kCgClipMoved : uint16_t(0)};
    out->InsertBefore(out->Count() + 1, &e, true);
}

bool Clippable(CFixedList* points) {
    if (!points) return false;
    const int32_t size = points->ElementSize();
    return size == kCgClipVectorBytes || size == kCgLinePointBytes;
}

} // namespace

TGClipBox::~TGClipBox() {
    input = result = output = nullptr;
}

void TGClipBox::Set(double x0, double x1, double y0, double y1, double z0, double z1) {
    xMin = x0, xMax = x1, yMin = y0, yMax = y1, zMin = z0, zMax = z1;
    clipZ = !std::isnan(z0);
    input = result = output = nullptr;
}

CFixedList* TGClipBox::ClipPolyline(CFixedList* points) {
    return Clip(points);
}

CFixedList* TGClipBox::ClipPolygon(CFixedList* points) {
    if (Clippable(points) && points->Count() >= 1) {
        T3DLinePoint last;
        points->GetAt(points->Count(), &last);
        points->InsertBefore(1, &last, true);
    }
    return Clip(points);
}

CFixedList* TGClipBox::Clip(CFixedList* points) {
    if (!Clippable(points) || points->Count() < 2) return nullptr;
    const TAxis axes[3] = {{0, xMin, xMax}, {1, yMin, yMax}, {2, zMin, zMax}};
    const int axisCount = clipZ ? 3 : 2;
    auto outCode = [&](TGVector v) {
        uint8_t code = 0;
        for (int a = 0; a < axisCount; ++a)
            if (const int side = axes[a].Side(v))
                code |= uint8_t((side < 0 ? kOutXLow : kOutXHigh) << (2 * a));
        return code;
    };
    const int32_t n = points->Count();
    bool anyOutside = false;
    for (int32_t i = 1; i <= n && !anyOutside; ++i)
        anyOutside = outCode(VectorAt(points, i)) != 0;
    if (!anyOutside) return nullptr;

    input = points;
    TempRef<CFixedList> built(new CFixedList(nullptr, kCgLinePointBytes, n, 0, 0, 0));
    output = built.Get();
    try {
        for (int32_t i = 1; i <= n; ++i) {
            TGVector c = VectorAt(points, i);
            const bool hasNext = i < n;
            TGVector next = hasNext ? VectorAt(points, i + 1) : TGVector{};
            const TGVector previous = i > 1 ? VectorAt(points, i - 1) : TGVector{};
            const uint8_t codes =
                outCode(c) | (hasNext ? outCode(next) : 0) | (i > 1 ? outCode(previous) : 0);
            if (codes == 0) {
                Emit(output, c, false);
                continue;
            }
            uint8_t bits = 0;
            bool outside = false;
            for (int a = 0; a < axisCount && !outside; ++a) {
                const uint8_t axisBits = uint8_t((kOutXLow | kOutXHigh) << (2 * a));
                if (!(codes & axisBits)) continue;
                const uint8_t r =
                    hasNext ? axes[a].Step(&c, &next) : axes[a].LastStep(&c, previous);
                if (r == kStepOutside)
                    outside = true;
                else
                    bits |= r;
            }
            if (outside) continue;
            const bool currentMoved = (bits & kEmitCurrent) && (bits & kCurrentMoved);
            if (bits & kEmitCurrent) Emit(output, c, currentMoved);
            if (bits & kEmitNext) Emit(output, next, (bits & kNextMoved) || currentMoved);
        }
    } catch (...) {
        input = output = nullptr;
        throw;
    }
    result = built.Forget();
    input = output = nullptr;
    return result;
}
