// The hit hiliters of a drawing view: while the mouse rests over what a click or a drop would
// reach, the hilite service shows in an overlay above the view the hit hilite of that object
// (drawn by its tool) or the line of that guide. The plain hiliter shows nothing. A view that
// goes meanwhile makes every operation a no-op.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/views/hit_hilite_interfaces.h"

#include <cstdint>

class CDrawView;
class CView;

// Value types of hits: an object (index in the low 24 bits, 0x02000000 its border) and guides.
constexpr uint32_t kTypeDrawObjectHit = 0x00035800;
constexpr uint32_t kDrawHitIndexMask = 0x00FFFFFF;
constexpr uint32_t kDrawHitBorder = 0x02000000;
constexpr uint32_t kTypeHorizontalGuideHit = 0x014FB000;
constexpr uint32_t kTypeVerticalGuideHit = 0x014FB800;
// How far around an object's invalidation rectangle, and across a guide, its hilite may draw.
constexpr Fixed kObjectHiliteMargin = 0x30000;
constexpr Fixed kGuideHiliteReach = 0x40000;

class XDrawHitHiliter
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<Sorvex::IViewOverlayEvents, Sorvex::IHitHiliter>> {
public:
    XDrawHitHiliter(Sorvex::IHiliteService* service, CDrawView* view);
    ~XDrawHitHiliter() override;

    // IHitHiliter: the plain hiliter shows nothing.
    void Show() override {}
    void Hide() override;
    CView* AcquireView() override;
    // IViewOverlayEvents
    void DrawOverlay(IFocus*) override {}
    IFocus* AcquireOverlayFocus() override { return nullptr; }

    CDrawView* LiveView() const;
    bool Showing() const { return overlay != nullptr; }

protected:
    // The overlay made on the view's hit-test focus clipped to the rectangle, drawn by this.
    void ShowClipped(const TRect& clip);
    Sorvex::IHiliteService* service = nullptr; // counted
    CObject* view = nullptr;                   // zombie-held
    Sorvex::IViewOverlay* overlay = nullptr;   // counted; null while hidden
};

class XDrawObjHitHiliter final : public XDrawHitHiliter {
public:
    XDrawObjHitHiliter(Sorvex::IHiliteService* service, CDrawView* view, int32_t index,
                       int16_t border);
    void Show() override;
    void DrawOverlay(IFocus* focus) override;
    int32_t Index() const { return index; }
    int16_t Border() const { return border; }

private:
    int32_t index;
    int16_t border; // 2 for the border, else 0
};

class XDrawGuideHitHiliter final : public XDrawHitHiliter {
public:
    XDrawGuideHitHiliter(Sorvex::IHiliteService* service, CDrawView* view, int32_t guide);
    void Show() override;
    void DrawOverlay(IFocus* focus) override;
    int32_t Guide() const { return guide; }

private:
    // The guide's position and direction; false when the guide list no longer holds it.
    bool Find(Fixed* position, bool* vertical) const;
    int32_t guide; // from 1
};

// The hiliter of a hit value of the drawing view (an object, a guide, anything else: plain),
// its IHitHiliter part with one reference.
Sorvex::IHitHiliter* MakeDrawHitHiliter(Sorvex::IHiliteService* service, CDrawView* view,
                                        const TValue* hit);
