/*
 * Supplies the hover hilite while a drag passes over a chart. Each view's DoAcquireInterface lets
 * its hiliterSource answer first, and the source's AcquireHitHiliter ends in CGMakeHitHiliter,
 * which picks the plain hiliter or the one that draws chart parts. Show then puts an overlay on
 * the hovered view, and DrawOverlay walks the token's elements to hilite them. Views and contents
 * are held only as zombies, so they may go while a hiliter lives, and their pointers are tested
 * before use; the service, the overlay and the token copy are counted.
 */
#include "extensions/Chartwork/views/chart_hit_hiliters.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "extensions/Chartwork/views/legend_container.h"
#include "extensions/Chartwork/views/title_container.h"
#include "graphics/focus/focus_interfaces.h"
#include "ui/hilite/hilite_service.h"
#include "ui/views/view.h"

#include <memory>

namespace {

// The token's elements as the hilite walks them: objects, their parts and lists of them.
constexpr uint16_t kHiliteTokenFlags = 0x0700;
// The chart focus of a hover hilite: scaled, rotated and clipped to the plot box.
constexpr uint16_t kHoverFocusFlags = 15;

// The chart view a chart view or one of its sections belongs to, or null.
CGContainer* ChartViewOf(CView* view) {
    // Null comes in when LiveView finds the hovered view gone, and is simply passed on.
    if (!view) return nullptr;
    if (view->IsA(kCGContainerClassTag)) return static_cast<CGContainer*>(view);
    if (view->IsA(kCGGraphContainerClassTag))
        return static_cast<CGGraphContainer*>(view)->ChartView();
    // Titles and legends are looked up one level only: the direct super view must be the chart
    // view, and any other arrangement gives null.
    if (view->IsA(kCGTitleContainerClassTag) || view->IsA(kCGLegendContainerClassTag)) {
        CView* above = view->SuperView();
        return above && above->IsA(kCGContainerClassTag) ? static_cast<CGContainer*>(above)
                                                         : nullptr;
    }
    return nullptr;
}

} // namespace

// ---- the plain hiliter ----

XGDrawHitHiliter::XGDrawHitHiliter(Sorvex::IHiliteService* service_, CView* view_)
    : service(service_), view(view_) {
    if (service) service->AddRef();
    // The hold lets TestZombie be asked about this pointer after the view has gone; ZombieFree in
    // the destructor ends it.
    if (view) view->ZombieHold();
}

XGDrawHitHiliter::~XGDrawHitHiliter() {
    if (overlay) overlay->Release();
    overlay = nullptr;
    CObject::ZombieFree(view);
    view = nullptr;
    if (service) service->Release();
}

CView* XGDrawHitHiliter::LiveView() const {
    return static_cast<CView*>(CObject::TestZombie(view));
}

void XGDrawHitHiliter::Hide() {
    Sorvex::RemoveHiliteOverlay(&overlay);
}

CView* XGDrawHitHiliter::AcquireView() {
    // Looked up anew on each call, since the view may have gone since the last one. The reference
    // added here is the caller's to release.
    CGContainer* chart = ChartViewOf(LiveView());
    if (chart) chart->AddRef();
    return chart;
}

// ---- the hiliter of chart parts ----

XGSelObjectHitHiliter::XGSelObjectHitHiliter(Sorvex::IHiliteService* service_, CView* view_,
                                             CGContents* contents_, CGContainer* chartView_,
                                             const TToken& token_)
    : XGDrawHitHiliter(service_, view_), contents(contents_), chartView(chartView_),
      token(new TToken(token_)) {
    if (contents) contents->ZombieHold();
    if (chartView) chartView->ZombieHold();
}

XGSelObjectHitHiliter::~XGSelObjectHitHiliter() {
    if (token) token->Release();
    CObject::ZombieFree(chartView);
    CObject::ZombieFree(contents);
}

void XGSelObjectHitHiliter::Show() {
    CView* live = LiveView();
    if (!live) return;
    Sorvex::IViewOverlay* made =
        Sorvex::CreateHiliteOverlay(service, live, static_cast<Sorvex::IViewOverlayEvents*>(this),
                                    kFocusEvenHidden, static_cast<const TRect*>(nullptr));
    // When no overlay can be made the earlier one stays. Otherwise the old reference is released
    // before the new one is stored, so a second Show without a Hide does not leak it.
    if (!made) return;
    if (overlay) overlay->Release();
    overlay = made;
}

void XGSelObjectHitHiliter::DrawOverlay(IFocus* given) {
    CView* hovered = LiveView();
    auto* chart = static_cast<CGContainer*>(CObject::TestZombie(chartView));
    auto* owner = static_cast<CGContents*>(CObject::TestZombie(contents));
    // Drawing may be asked for after the chart has gone, so all three pointers are tested on each
    // call and one missing object is enough to draw nothing.
    if (!hovered || !chart || !owner || !token) return;
    // Owns a focus only when none was given; a given one stays the caller's. Being declared before
    // chartFocus it is destroyed after it, so the chart focus does not outlast the focus it was
    // built on.
    TempRef<IFocus> held;
    IFocus* focus = given;
    if (!focus) {
        held.Attach(hovered->Focus(kFocusEvenHidden));
        focus = held.Get();
    }
    if (!focus) return;
    // Stays null over a title or legend, and that null is what sends the loop below to the helper
    // drawing.
    std::unique_ptr<CGFocus> chartFocus;
    if (hovered->IsA(kCGGraphContainerClassTag))
        chartFocus = std::make_unique<CGFocus>(focus, owner, hovered, kCGFocusModeChart,
                                               kHoverFocusFlags, nullptr);
    TTokenIterator elements(token, kHiliteTokenFlags);
    TToken* element = nullptr;
    // For a token naming the contents and one series, the contents are skipped in either case.
    // Over the graph the series gets HitHilite with the chart focus; over the legend it gets
    // HitHiliteHelper with the plain focus.
    while (elements.PlusPlus(&element)) {
        CObject* object = element ? element->Object() : nullptr;
        if (!object || object->IsA(kCGContentsClassTag)) continue;
        auto* part = dynamic_cast<CGSelObject*>(object);
        if (!part) continue;
        if (chartFocus) {
            part->HitHilite(service, chart, element->PartCode(), chartFocus.get());
        } else if (object->IsA(kCGSeriesClassTag) || object->IsA(kCGTitleHelperClassTag) ||
                   object->IsA(kCGLegendHelperClassTag)) {
            part->HitHiliteHelper(service, chart, element->PartCode(), focus);
        }
    }
}

// ---- choosing ----

Sorvex::IHitHiliter* CGMakeHitHiliter(Sorvex::IHiliteService* service, CView* view,
                                      const TValue* hit) {
    XGDrawHitHiliter* made = nullptr;
    CGContainer* chart = ChartViewOf(view);
    // True only for a graph, title or legend whose chart view was found. With a null view both
    // this and chart are unset, and a plain hiliter that shows nothing is made.
    const bool section = view && !view->IsA(kCGContainerClassTag) && chart;
    // The type test must come before the cast to TToken, which checks nothing itself.
    if (section && hit && hit->Type() == kTypeToken && chart->Contents())
        made = new XGSelObjectHitHiliter(service, view, chart->Contents(), chart,
                                         *static_cast<const TToken*>(hit));
    else
        made = new XGDrawHitHiliter(service, view);
    auto* answer =
        static_cast<Sorvex::IHitHiliter*>(made->AcquireInterface(Sorvex::IID_IHitHiliter));
    // Drops the creation's reference only after the interface has been acquired, so the object
    // survives and the caller is left with one reference.
    made->Release();
    return answer;
}

// The source is part of its view and has no count of its own: whoever holds the source keeps the
// view alive.
int32_t XGHitHiliterSource::AddRef() {
    return view->AddRef();
}

int32_t XGHitHiliterSource::Release() {
    return view->Release();
}

// ---- the views' side ----

IVLUnknown* XGHitHiliterSource::Offer(const TGUID& iid, bool* ownCount) {
    if (iid != Sorvex::IID_IAcquireHitHiliter) return nullptr;
    if (ownCount) *ownCount = false;
    // Counted on the view because the caller's later Release on the source is forwarded there.
    view->AddRef();
    return this;
}

// A null offer means another interface was asked for, and the request goes on to the base class.
// The three sections below do the same with their own base.
IVLUnknown* CGContainer::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (IVLUnknown* source = hiliterSource.Offer(iid, ownCount)) return source;
    return CMivoView::DoAcquireInterface(iid, ownCount);
}

IVLUnknown* CGGraphContainer::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (IVLUnknown* source = hiliterSource.Offer(iid, ownCount)) return source;
    return CUserSizeableView::DoAcquireInterface(iid, ownCount);
}

IVLUnknown* CGTitleContainer::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (IVLUnknown* source = hiliterSource.Offer(iid, ownCount)) return source;
    return CUserSizeableView::DoAcquireInterface(iid, ownCount);
}

IVLUnknown* CGLegendContainer::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (IVLUnknown* source = hiliterSource.Offer(iid, ownCount)) return source;
    return CUserSizeableView::DoAcquireInterface(iid, ownCount);
}
