// CButtonView: a view that shows a button in one of its containers. It keeps one item rectangle
// per title (a radio group one per radio item, every other kind one), laid out by the button's
// item sizes, and lets its button know when it goes. The button is not counted: a button that
// goes first clears the view's owner and the view lives on as an orphan until its window drops
// it.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "ui/component_views/mivo_view.h"

#include <cstdint>
#include <vector>

class CButtonContents;

constexpr uint32_t kCButtonViewClassTag = 0x1D4E042;

class CButtonView : public CMivoView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A view of the frame for the button's container `containerNumber`; `layouterId` is the
    // arrangement of radio items (0 for the other kinds). The items are measured at once.
    CButtonView(CObject* home, CButtonContents* button, int16_t containerNumber, const TRect& frame,
                int16_t layouterId);
    // Leaves its button's views.
    ~CButtonView() override;

    CButtonContents* Button() const;
    int16_t LayouterId() const { return layouterId; }
    void SetLayouterId(int16_t id) { layouterId = id; }
    // The item rectangles in the view's coordinates, item 1 first.
    const std::vector<TRect>& Items() const { return items; }
    // Measures every item by the button's item size and places them one below the other from
    // the view's origin; `measured`, when given, receives the rectangle that holds them all.
    void RecalcButtons(TRect* measured = nullptr);

private:
    std::vector<TRect> items;
    int16_t layouterId;
};
