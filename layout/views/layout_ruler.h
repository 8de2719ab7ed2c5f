// CLayoutRuler: the horizontal or the vertical ruler of a layout window. It measures in the
// coordinates of the pages rather than of the view: every page has its own zero point at its
// top-left corner, so the ruler shows the visible pages as bands with ticks counted from each
// page's origin, and its zero point follows the page under the mouse. Without a layout view
// to follow it is a plain ruler.
#pragma once

#include "ui/rulers/ruler.h"

#include <cstdint>
#include <vector>

class CLayoutView;

constexpr uint32_t kCLayoutRulerClassTag = 0x014BC842;

// A page's stretch of the ruler, in the ruler's coordinates along it (16.16): where the page
// begins (its origin) and ends.
struct TRulerPageBand {
    Fixed start = 0;
    Fixed end = 0;
};

class CLayoutRuler : public CRuler {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CLayoutRuler(const CObject* owner, IVLUnknown* controller, int orientation);

    // The layout view the ruler follows (its client view), or null.
    CLayoutView* LayoutClient() const;

    // The bands of the pages in sight: the rows' pages for the vertical ruler, the pages of
    // the central row for the horizontal one.
    std::vector<TRulerPageBand> PageBands() const;
    // The origin that counts for a point along the ruler: the last band that starts at or
    // before it, else the first (a point in the gap of a spread takes the left page's).
    static Fixed OriginAt(const std::vector<TRulerPageBand>& bands, Fixed along);

    CObject* Clone(TClonePB* pb) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    Fixed RulerStartOffset(const TPoint& where) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Scrolled(IFocus* focus, int orientation, int32_t delta) override;

private:
    // A position along the ruler's direction in the view into the ruler's coordinates.
    Fixed ToRuler(CView* from, Fixed along) const;
};
