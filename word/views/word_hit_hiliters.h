// The hit hiliters of a word view: while something is dragged over the view they show where a
// drop would land. A caret line at an insertion point, the column guides of the text and its
// footnote separator are drawn in a view overlay of the hilite service; a range is inverted
// directly on the display and registered with the view, so that a redraw of the view paints it
// again. A view that died meanwhile makes every operation a no-op.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/shapes/shape.h"
#include "ui/views/hit_hilite_interfaces.h"

class CTextBlockList;
class CWordView;
class IFocus;
class TValue;

class XWordHitHiliter
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<Sorvex::IViewOverlayEvents, Sorvex::IHitHiliter>> {
public:
    XWordHitHiliter(Sorvex::IHiliteService* service, CWordView* view);
    ~XWordHitHiliter() override;

    // IHitHiliter: the overlay is made on Show (by the kinds that draw in one) and removed
    // on Hide.
    void Show() override;
    void Hide() override;
    CView* AcquireView() override;
    // IViewOverlayEvents
    void DrawOverlay(IFocus*) override {}
    IFocus* AcquireOverlayFocus() override { return nullptr; }

    CWordView* LiveView() const;
    bool Showing() const { return overlay != nullptr; }

protected:
    Sorvex::IHiliteService* service = nullptr; // counted
    CObject* view = nullptr;                   // zombie-held
    Sorvex::IViewOverlay* overlay = nullptr;   // counted; null while hidden
};

// A hiliter of a range of the text: copies of its two text pointers.
class XWordTextHitHiliter : public XWordHitHiliter {
public:
    XWordTextHitHiliter(Sorvex::IHiliteService* service, CWordView* view, CTextBlockList* blocks,
                        int32_t start, int32_t end);
    ~XWordTextHitHiliter() override;

protected:
    CTextBlockList* blocks = nullptr; // counted
    int32_t start = 0;                // own text pointers
    int32_t end = 0;
};

class XWordCaretHitHiliter final : public XWordTextHitHiliter {
public:
    using XWordTextHitHiliter::XWordTextHitHiliter;
    // A line 1 pixel wide through the middle of the caret shape.
    void DrawOverlay(IFocus* focus) override;
};

class XWordSelHitHiliter final : public XWordTextHitHiliter {
public:
    using XWordTextHitHiliter::XWordTextHitHiliter;
    ~XWordSelHitHiliter() override;
    // Inverts the range and registers with the view; Hide inverts it back.
    void Show() override;
    void Hide() override;
    const RShape& Shape() const { return shape; }

private:
    RShape shape;
};

class XWordColumnGuidesHitHiliter final : public XWordHitHiliter {
public:
    using XWordHitHiliter::XWordHitHiliter;
    // The guides between the columns of each reflow of the chain, in the line style's width.
    void DrawOverlay(IFocus* focus) override;
};

class XWordFootnoteSepHitHiliter final : public XWordHitHiliter {
public:
    using XWordHitHiliter::XWordHitHiliter;
    void DrawOverlay(IFocus* focus) override;
};
