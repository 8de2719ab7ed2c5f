// CGSpecialLegendView: a view a series asks the chart's legend to show below its table of
// entries, such as the size axis of a bubble chart. The legend container makes it through the
// series, keeps it while a series still wants it and lays it out; the kinds draw it.
#pragma once

#include "ui/mouse/user_sizeable_view.h"

#include <cstdint>

class CGContents;
class CGFocus;
struct TGVector;

constexpr uint32_t kCGSpecialLegendViewClassTag = 0x16D4842;

class CGSpecialLegendView : public CUserSizeableView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A view of the kind for the chart, added to the legend container.
    CGSpecialLegendView(const CObject* owner, CGContents* contents, CView* legend,
                        const TRect& frame, int16_t kind);

    CGContents* Contents() const { return contents; }
    CView* LegendContainer() const { return legend; }
    int16_t Kind() const { return kind; }
    // Whether a series of the chart still wants the view (the legend's update marks it).
    bool Kept() const { return keep != 0; }
    void SetKept(bool on) { keep = on ? 1 : 0; }

    // The size at the origin: the view's own size at (0, 0).
    void SizeInfo(int16_t kind, TRect* out) override;
    // Where an axis drawn in the view runs (nothing here: each kind places its own).
    virtual void GetScalerPosition(CGFocus*, TGVector*, TGVector*, uint16_t) {}

private:
    CGContents* contents; // not held: the legend lives no longer than its chart's views
    CView* legend;        // not held: the view is its sub-view
    int16_t kind;
    uint8_t keep = 1;
};
