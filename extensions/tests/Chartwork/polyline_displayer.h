// A displayer of the tests, benchmarks and fuzz targets that draws its series as one polyline:
// value i lies at x = -80 + 40 (i - 1), y = the value, z = depth; a missing value breaks the
// line. It counts the records it computes.
#pragma once

#include "core/lists/fixed_list.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/vectors.h"
#include "extensions/Chartwork/model/value_list.h"

#include <cmath>
#include <vector>

class TPolylineDisplayer : public CGDisplayer {
public:
    static constexpr double kFirstX = -80.0;
    static constexpr double kStepX = 40.0;

    explicit TPolylineDisplayer(const CObject* owner, double depth = 0.0, double step = kStepX)
        : CGDisplayer(owner), depth(depth), step(step) {
        SetCacheRecordSize(static_cast<int16_t>(sizeof(TGVector)));
    }
    // One read from a cluster (by a kind that registers it with an item constructor).
    TPolylineDisplayer(const RItem& item, TClassInstanceSize size)
        : CGDisplayer(item, size, static_cast<int16_t>(sizeof(TGVector))), depth(0.0),
          step(kStepX) {}

    // Where value i lies (a NaN x for a missing value).
    TGVector PointOf(int32_t i) const {
        double v = 0;
        CGValueList* list = ValueList();
        if (!list || !list->GetDirectNumAt(i, &v, 0) || !std::isfinite(v))
            return TGVector{std::nan(""), 0, 0};
        return TGVector{kFirstX + step * (i - 1), v, depth};
    }
    void MakeCacheAt(CGFocus*, int16_t index, void* record) override {
        ++made;
        *static_cast<TGVector*>(record) = PointOf(index);
    }
    void DisplaySelf(CGFocus* focus, TValue*) override {
        const int16_t n = NumOfValues(nullptr);
        if (!focus || n <= 0) return;
        DisplayAllAtOnce(focus, 1, n);
        CFixedList* line = focus->Start3DLine(nullptr);
        for (TGVector v : points)
            focus->Add3DLinePoint(line, &v, 0);
        focus->End3DLine(line, 0);
        line->Release();
        points.clear();
    }
    void DisplayValueCaller(CGFocus* focus, int32_t index, int32_t) override {
        TGVector first;
        // A missing value goes into the line as a gap.
        GetFirstVectorAt(focus, index, &first);
        points.push_back(first);
        order.push_back(index);
    }

    int made = 0;
    std::vector<int32_t> order; // the values in the order they were drawn

private:
    double depth;
    double step;
    std::vector<TGVector> points;
};
