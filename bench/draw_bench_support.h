// What the drawing benchmarks share: a hit-testing focus that answers for a shape whose bounds
// hold the point and draws nothing, and the grid of 12-point objects they place.
#pragma once

#include "graphics/shapes/shape.h"
#include "graphics/tests/focus/draw_recorder.h"

#include <cstdint>

class TBenchHitFocus : public TDrawRecorder {
public:
    explicit TBenchHitFocus(int32_t hitCode) : hitCode(hitCode) {}
    void BeginHitTest(TPoint* where, TValue* target, int32_t counter, uint8_t keep) override {
        point = *where;
        TDrawRecorder::BeginHitTest(where, target, counter, keep);
    }
    int32_t DrawShape(RShape shape) override {
        ++drawn;
        if (!IsHitTesting()) return 0;
        TRect bounds;
        shape.LocalBounds(&bounds);
        if (bounds.Contains(point)) ReportHit(shape, hitCode, 0, 0);
        return 0;
    }
    TPoint point;
    int64_t drawn = 0;

private:
    int32_t hitCode;
};

// Object i of a grid 100 wide, 16 points apart, each 12 points square.
inline TRect BenchGridRect(int32_t i) {
    const Fixed x = (i % 100) << 20;
    const Fixed y = (i / 100) << 20;
    return TRect(x, y, x + (12 << 16), y + (12 << 16));
}
