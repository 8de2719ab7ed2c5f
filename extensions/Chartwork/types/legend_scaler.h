// CGLegendScaler: an axis drawn in a special legend view instead of the chart area, such as the
// bubble-size axis of a bubble chart. It is an ordinary axis whose length is a fixed 100 units
// and which names the class of the legend view that shows it.
#pragma once

#include "extensions/Chartwork/types/scaler.h"

constexpr uint32_t kCGLegendScalerClassTag = 0x16D6042;
// The length of a legend axis in chart units.
constexpr double kCgLegendScalerLength = 100.0;

class CGLegendScaler : public CGScaler {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // An axis of the values of the list kind under the key; no legend view yet.
    CGLegendScaler(const CObject* owner, CGContents* contents, uint32_t axisKind, uint32_t axisKey);
    CGLegendScaler(const RItem& item, TClassInstanceSize size);

    uint32_t LegendViewKey() const { return legendViewKey; }
    void SetLegendViewKey(uint32_t key) { legendViewKey = key; }

    // A legend axis has no object name.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    CObject* Clone(TClonePB* pb) override;
    double GetScalerLen(TGViewCache* cache, uint32_t key) override;
    // Its selection marks belong in its legend view, never on the chart's own axes.
    void DrawSelHilite(TGShowHilitePB* pb) override;
    void InvalidateSelHilite(TGShowHilitePB* pb) override;
    // Drawn into a legend view of its own, the axis runs where that view places it.
    void GetScalerPosition(CGFocus* focus, TGVector* start, TGVector* end, uint16_t position,
                           TGVector* side1, TGVector* side2) override;

private:
    uint32_t legendViewKey = 0;
};
