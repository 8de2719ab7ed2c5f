// The hit hiliters of the chart views: while the mouse rests over a chart during a drag, the
// hilite service asks the view under it for a hiliter. The chart view's own, and a section's
// over empty space, draws nothing but tells which chart view the mouse is over; over a part of
// the chart (a token), a section's hiliter draws the hover hilite of the parts the token names
// into an overlay. Views that go meanwhile make every operation a no-op.
#pragma once

#include "core/kernel/interface_impl.h"
#include "ui/views/hit_hilite_interfaces.h"

#include <cstdint>

class CGContainer;
class CGContents;
class CObject;
class CView;
class TToken;

class XGDrawHitHiliter
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<Sorvex::IViewOverlayEvents, Sorvex::IHitHiliter>> {
public:
    XGDrawHitHiliter(Sorvex::IHiliteService* service, CView* view);
    ~XGDrawHitHiliter() override;

    // IHitHiliter: the plain hiliter shows nothing; Hide closes the overlay.
    void Show() override {}
    void Hide() override;
    // The chart view the hovered view belongs to (with a reference), or null.
    CView* AcquireView() override;
    // IViewOverlayEvents
    void DrawOverlay(IFocus*) override {}
    IFocus* AcquireOverlayFocus() override { return nullptr; }

    CView* LiveView() const;
    bool Showing() const { return overlay != nullptr; }

protected:
    Sorvex::IHiliteService* service = nullptr; // counted
    Sorvex::IViewOverlay* overlay = nullptr;   // counted; null while hidden
    CObject* view = nullptr;                   // zombie-held
};

class XGSelObjectHitHiliter final : public XGDrawHitHiliter {
public:
    XGSelObjectHitHiliter(Sorvex::IHiliteService* service, CView* view, CGContents* contents,
                          CGContainer* chartView, const TToken& token);
    ~XGSelObjectHitHiliter() override;

    // An overlay on the hovered view, drawn by this.
    void Show() override;
    // The hover hilite of every chart object the token names (the chart itself aside): in a
    // graph through a chart focus, in a title or legend only of series, titles and legends.
    void DrawOverlay(IFocus* focus) override;

private:
    CObject* contents = nullptr;  // zombie-held
    CObject* chartView = nullptr; // zombie-held
    TToken* token = nullptr;      // a copy, counted
};

// The hiliter of a chart view or section for the hit value, its IHitHiliter part with one
// reference: the chart view always the plain one, a section the token's over a token.
Sorvex::IHitHiliter* CGMakeHitHiliter(Sorvex::IHiliteService* service, CView* view,
                                      const TValue* hit);

// The part of a chart view or section through which the hilite service asks for its hiliter;
// counted as the view.
class XGHitHiliterSource final : public Sorvex::IAcquireHitHiliter {
public:
    explicit XGHitHiliterSource(CView* view) : view(view) {}
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override;
    int32_t Release() override;
    Sorvex::IHitHiliter* AcquireHitHiliter(Sorvex::IHiliteService* service,
                                           const TValue* hit) override {
        return CGMakeHitHiliter(service, view, hit);
    }
    // The view's answer to an interface request: this source (the view counted) for the hover
    // hiliter's interface, else null.
    IVLUnknown* Offer(const TGUID& iid, bool* ownCount);

private:
    CView* view;
};
