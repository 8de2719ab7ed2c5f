/*
 * Builds, arranges and scrolls the inside of one pane: a content view, a ruler for each axis where
 * there is one, and a corner view. A ruler is either owned, with an extra reference and a place
 * among the sub-views, or borrowed from another pane on a shared axis; the `owns` flags tell
 * which, and layout, scrolling and teardown depend on them. Scroll requests come in through a
 * separately counted delegate and end in ScrollBits, which moves the pixels and then tells the
 * rulers and the content. Content is made before the rulers because they need it as their client.
 */
#include "ui/panes/mivo_scrollables_container.h"

#include "core/kernel/exception.h"
#include "core/kernel/sorvex_zombie.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/point_to_pixel.h"
#include "ui/component_views/window_content.h"
#include "ui/rulers/location_adjuster.h"
#include "ui/rulers/ruler.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/rulers/sub_ruler.h"
#include "ui/panes/mivo_scroll_container.h"
#include "ui/panes/scroll_bits_delegate.h"
#include "ui/scrolling/scroll_synchronizer.h"
#include "ui/views/layout/layout_service_holder.h"
#include "ui/views/layout/layouter.h"

#include <algorithm>
#include <cmath>

TClass CMivoScrollablesContainer::sClass(kCMivoScrollablesContainerClassTag, kCContainerClassTag, 0,
                                         nullptr);

namespace {

Fixed ToFixed(float v) {
    return static_cast<Fixed>(std::lround(static_cast<double>(v) * 65536.0));
}

constexpr uint16_t kScrollablesViewFlags = 0x2118;
constexpr uint16_t kScrollablesOwnFlag = 0x80;
constexpr uint16_t kViewFlagsWithHilites = 0x2000;
// What the content view and its sub-views are told after their pixels moved.
constexpr uint16_t kDeltaContentScrolled = 0x28;
constexpr uint16_t kDeltaSubViewScrolled = 0x0A;
// How far around a sub-ruler's extent its moved copy is drawn again (two points).
constexpr Fixed kSubRulerSlack = 2 * 65536;

// A view that is not a pane gives null: the content then joins no synchroniser, and a ruler is
// given a null one.
IVLScrollSynchronizer* PaneSynchronizer(CView* scrollContainer, int32_t axis) {
    auto* pane = dynamic_cast<CMivoScrollContainer*>(scrollContainer);
    return pane ? pane->Synchronizer(axis) : nullptr;
}

} // namespace

// The pixel mover handed to the content's scroller: it outlives the container as a zombie.
class CMivoScrollablesContainer::TScrollBitsDelegate final : public ISorvexScrollBitsDelegate {
public:
    explicit TScrollBitsDelegate(CMivoScrollablesContainer* container_) : container(container_) {}
    // While the container lives it answers for the delegate, so both behave as one object. Once
    // orphaned, the delegate answers only for its identity and the zombie interface.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (container) return container->AcquireInterface(iid);
        if (iid == IID_IVLUnknown || iid == Sorvex::IID_ISorvexZombie) {
            AddRef();
            return this;
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override {
        if (--count > 0) return count;
        // The container's pointer to the delegate is not counted, so it has to be told before the
        // delete; DoAcquireInterface would otherwise AddRef a freed object.
        if (container) container->ForgetDelegate();
        delete this;
        return 0;
    }
    bool IsZombie() override { return container == nullptr; }
    void ScrollBits(int32_t dx, int32_t dy) override {
        if (!container) ThrowZombieException();
        container->ScrollBits(dx, dy);
    }
    void Orphan() { container = nullptr; }

private:
    CMivoScrollablesContainer* container;
    // The first reference belongs to the caller for whom DoAcquireInterface creates the delegate,
    // which is why that path does not call AddRef.
    int32_t count = 1;
};

CMivoScrollablesContainer::CMivoScrollablesContainer(CView* scrollContainer,
                                                     IVLUnknown* contentProvider)
    : CContainer(scrollContainer, nullptr, nullptr, kScrollablesViewFlags) {
    SetTag(kCMivoScrollablesContainerClassTag);
    SetStateA(kStateDoesLayout, true); // measured and laid out through its own layout part
    DeclareHINeeds(1, 0);
    SetViewFlags(kScrollablesOwnFlag, true);
    // The destructor does not run for an object whose constructor throws, so the references taken
    // so far are released here.
    try {
        Build(scrollContainer, contentProvider);
    } catch (...) {
        ReleaseParts();
        throw;
    }
}

void CMivoScrollablesContainer::Build(CView* scrollContainer, IVLUnknown* contentProvider) {
    if (!contentProvider) ThrowError(kStatusMissing);
    TempRef<IVLWindowContentViewFactory> made(contentProvider, IID_IVLWindowContentViewFactory);
    factory = made.Forget();
    rulerController =
        static_cast<IVLRulerController*>(factory->AcquireViewController(IID_IVLRulerController));
    if (!rulerController) ThrowError(kStatusMissing);
    // Must come before both MakeRuler calls, which hand `content` to each ruler as its client
    // view.
    MakeContent(scrollContainer);
    MakeRuler(scrollContainer, 0);
    MakeRuler(scrollContainer, 1);
    corner = factory->CreateRulerCorner(this);
}

CMivoScrollablesContainer::CMivoScrollablesContainer(CView* scrollContainer,
                                                     CMivoScrollablesContainer* source,
                                                     int32_t direction,
                                                     CMivoScrollablesContainer* neighbour)
    : CContainer(scrollContainer, nullptr, nullptr, source ? source->ViewFlags() : 0) {
    SetTag(kCMivoScrollablesContainerClassTag);
    SetStateA(kStateDoesLayout, true); // measured and laid out through its own layout part
    // The base initialiser allows for a null source; the error is raised here, before anything
    // else reads it and before any reference is taken.
    if (!source) ThrowError(kStatusMissing);
    if (ViewFlags() & kViewFlagsWithHilites) DeclareHINeeds(1, 0);
    factory = source->factory;
    factory->AddRef();
    rulerController = source->rulerController;
    rulerController->AddRef();
    try {
        MakeContent(scrollContainer);
    } catch (...) {
        ReleaseParts();
        throw;
    }
    // The shared axis's ruler is borrowed from the source; the other is new when the source
    // owned its own, else the neighbour's.
    const int32_t shared = direction == 0 ? 1 : 0;
    const int32_t own = 1 - shared;
    // Only the pointer is copied and ownership is not claimed, so ReleaseParts will not release
    // it. For direction 0, panes side by side, this is the vertical ruler, axis 1.
    rulers[shared] = source->rulers[shared];
    if (source->owns[own])
        MakeRuler(scrollContainer, own);
    else if (source->rulers[own] && neighbour)
        rulers[own] = neighbour->rulers[own];
}

CMivoScrollablesContainer::~CMivoScrollablesContainer() {
    ReleaseParts();
}

void CMivoScrollablesContainer::ReleaseParts() {
    for (int32_t axis = 0; axis < 2; ++axis) {
        // A borrowed ruler is only forgotten further down; its release is up to the pane that owns
        // it.
        if (!owns[axis] || !rulers[axis]) continue;
        rulers[axis]->SetClientView(nullptr);
        rulers[axis]->Release();
        owns[axis] = false;
    }
    rulers[0] = rulers[1] = nullptr;
    // A scroller may still hold the delegate. Once orphaned, its ScrollBits throws instead of
    // reaching a destroyed container.
    if (delegate) delegate->Orphan();
    delegate = nullptr;
    if (corner) corner->Release();
    if (rulerController) rulerController->Release();
    if (factory) factory->Release();
    corner = nullptr;
    rulerController = nullptr;
    factory = nullptr;
}

void CMivoScrollablesContainer::MakeContent(CView* scrollContainer) {
    TempRef<CView> view;
    // Attach takes over the factory's reference, which ends with this method; after that the
    // sub-view list keeps the content alive, and `content` is a plain pointer.
    view.Attach(factory->CreateContentView(this));
    if (!view.Get()) ThrowError(kStatusMissing);
    for (int32_t axis = 0; axis < 2; ++axis)
        if (IVLScrollSynchronizer* s = PaneSynchronizer(scrollContainer, axis))
            s->AddScroller(view.Get());
    // Sub-views are indexed from 1, so the content goes in front of whatever is there and becomes
    // the first. AddSubView relies on this when it places sub-rulers.
    CContainer::AddSubView(view.Get(), Index2SubView(1), 0);
    content = view.Get();
}

// The factory may supply no ruler, or a view of another class, which is released. Either way the
// axis stays unowned and RulerRoom reserves nothing for it.
void CMivoScrollablesContainer::MakeRuler(CView* scrollContainer, int32_t axis) {
    CView* made = factory->CreateRuler(this, axis);
    if (!made) return;
    if (!CObject::IsA(made, kCRulerClassTag)) {
        made->Release();
        return;
    }
    auto* ruler = static_cast<CRuler*>(made);
    ruler->SetClientView(content);
    ruler->SetScrollSynchronizer(PaneSynchronizer(scrollContainer, axis));
    CContainer::AddSubView(ruler, nullptr, 0);
    rulers[axis] = ruler; // the factory's reference is the owner's
    owns[axis] = true;
}

IVLUnknown* CMivoScrollablesContainer::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == Sorvex::IID_IComplexLayoutable) {
        AddRef();
        return &layoutPart;
    }
    if (iid == RAVudoro::IID_IAcquireMouseLocationAdjuster) {
        AddRef();
        return static_cast<RAVudoro::IAcquireMouseLocationAdjuster*>(this);
    }
    if (iid == IID_ISorvexScrollBitsDelegate || iid == Sorvex::IID_ISorvexZombie) {
        // The delegate counts its own references, so the container is not AddRef'd here as it is
        // for the interfaces above.
        if (ownCount) *ownCount = true;
        if (delegate)
            delegate->AddRef();
        else
            delegate = new TScrollBitsDelegate(this);
        return delegate;
    }
    return CContainer::DoAcquireInterface(iid, ownCount);
}

IVLUnknown* CMivoScrollablesContainer::AcquireRulerControllerInterface(const TGUID& iid) {
    return rulerController ? rulerController->AcquireInterface(iid) : nullptr;
}

int32_t CMivoScrollablesContainer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                               bool flag) {
    // The content is asked first, and only its refusal passes the question on to CContainer; any
    // other status, errors included, is final. A question with a parameter goes straight to
    // CContainer.
    if (!parameter && content) {
        if (tag == kPropScrollablesOwnOnly) return kStatusPropertyRefused;
        const int32_t answer = content->HandleGetProp(tag, out, nullptr, flag);
        if (answer != kStatusPropertyRefused) return answer;
    }
    return CContainer::GetProperty(tag, out, parameter, flag);
}

int32_t CMivoScrollablesContainer::SetProperty(uint32_t tag, const TValue* value,
                                               const TValue* parameter) {
    // Same order as in GetProperty: unless the content refuses the tag, its status ends the call
    // and the container's own property is left alone.
    if (!parameter && content) {
        const int32_t answer = content->HandleSetProp(tag, value, nullptr);
        if (answer != kStatusPropertyRefused) return answer;
    }
    return CContainer::SetProperty(tag, value, parameter);
}

void CMivoScrollablesContainer::AddSubView(CView* view, CView* before, uint16_t flags) {
    // Overrides the caller's choice so that a sub-ruler comes directly after the content, which is
    // sub-view 1. The calls in this class that place content, rulers and corner use CContainer's
    // method and bypass this.
    if (CObject::IsA(view, kCSubRulerClassTag)) before = Index2SubView(2);
    CContainer::AddSubView(view, before, flags);
}

void CMivoScrollablesContainer::AbsorbRulers(int32_t direction, CMivoScrollablesContainer* other) {
    if (!other || other == this) return;
    // Panes side by side (direction 0) share the vertical axis, so the ruler to take over is
    // number 1; for direction 1 it is number 0.
    const int32_t c = direction == 0 ? 1 : 0;
    if (other->owns[c] && other->rulers[c]) {
        CRuler* moved = other->rulers[c];
        other->owns[c] = false;
        // Leaving the list drops only the list's hold; the owner's extra reference keeps the ruler
        // alive until it is added here.
        other->RemoveSubView(moved, 0);
        // After a split the new pane borrows the source's ruler, so when it absorbs the source
        // `rulers[c]` is already `moved` and must not be released. Only a different ruler that
        // this pane owns is let go.
        if (rulers[c] && rulers[c] != moved && owns[c]) {
            rulers[c]->SetClientView(nullptr);
            rulers[c]->Release();
        }
        rulers[c] = moved; // the extra reference passes with the ownership
        moved->SetClientView(content);
        CContainer::AddSubView(moved, nullptr, 0);
        owns[c] = true;
    }
    if (other->corner) {
        CView* taken = other->corner;
        if (corner) corner->Release();
        corner = taken; // the other's reference comes along
        other->corner = nullptr;
        // The corner's reference has already changed hands, so taking it out of the other's list
        // cannot destroy it.
        if (taken->SuperView() == other) other->RemoveSubView(taken, 0);
        CContainer::AddSubView(taken, nullptr, 0);
    }
}

IVLUnknown* CMivoScrollablesContainer::AcquireMouseLocationAdjuster(CView* view, bool inContainer,
                                                                    CView* reference,
                                                                    const TGUID& iid) {
    // The rulers are passed whether owned or borrowed, so a pane that shows no ruler of its own
    // still adjusts by the shared one.
    auto* adjuster = new XMouseLocationAdjuster(view, inContainer, rulerController, rulers[0],
                                                rulers[1], reference ? reference : content);
    // The creating reference is dropped once the interface has been asked for, leaving the
    // caller's; if `iid` is refused, that release ends the adjuster.
    IVLUnknown* answer = adjuster->AcquireInterface(iid);
    adjuster->Release();
    return answer;
}

float CMivoScrollablesContainer::RulerRoom(Sorvex::ILayoutSession* session, int32_t axis,
                                           bool hiddenCounts) const {
    CRuler* r = rulers[axis];
    if (!owns[axis] || !r) return 0;
    // PaneCalcDesires counts a hidden ruler and PaneLayout does not, so hiding one gives its strip
    // to the content without changing the measured size.
    if (!hiddenCounts && (r->ViewFlags() & kViewHidden)) return 0;
    // The vertical ruler's preferred width, the horizontal one's preferred height.
    TempRef<Sorvex::ILayoutInfo> item(AcquirePaneItem(session, r));
    const Sorvex::TLayoutPoint size = PaneItemSize(item.Get(), false);
    return axis ? size.x : size.y;
}

void CMivoScrollablesContainer::PaneCalcDesires(int8_t kindH, float sizeH, int8_t kindV,
                                                float sizeV, uint32_t flags,
                                                Sorvex::IAxisConstraints*, bool minimum,
                                                Sorvex::ILayoutSession* session,
                                                Sorvex::ILayoutResults* results) {
    if (!content) return;
    const float v = RulerRoom(session, 1, true), h = RulerRoom(session, 0, true);
    TempRef<Sorvex::ILayoutInfo> item(AcquirePaneItem(session, content));
    // The content is measured in what the rulers leave, and their room is added back. With a
    // vertical ruler 20 wide and 500 available, it is asked under 480; an answer of 300 makes 320.
    const Sorvex::TLayoutPoint got =
        PaneItemSize(item.Get(), kindH, sizeH - v, kindV, sizeV - h, flags, minimum);
    const Sorvex::TLayoutPoint answer{got.x + v, got.y + h};
    if (minimum)
        results->SetMinimalSize(answer);
    else
        results->SetMaximalSize(answer);
}

void CMivoScrollablesContainer::PaneLayout(const Sorvex::TLayoutPoint& size, uint32_t,
                                           Sorvex::IAxisConstraints*,
                                           Sorvex::ILayoutSession* session) {
    const float v = RulerRoom(session, 1, false), h = RulerRoom(session, 0, false);
    auto place = [&](CView* view, float l, float t, float r, float b) {
        TempRef<Sorvex::ILayoutInfo> item(AcquirePaneItem(session, view));
        // Keeps a frame from turning inside out when the pane is smaller than its rulers: with a
        // width of 10 and a ruler of 20, the content runs from 20 to 20.
        item->SetNewFrame(Sorvex::TLayoutFrame{l, t, std::max(r, l), std::max(b, t)});
    };
    // With v 20 and h 15 in a pane of 500 by 400, the content gets (20, 15, 500, 400), the
    // vertical ruler (0, 15, 20, 400), the horizontal one (20, 0, 500, 15) and the corner (0, 0,
    // 20, 15).
    if (content) place(content, v, h, size.x, size.y);
    if (owns[1] && rulers[1]) place(rulers[1], 0, h, v, size.y);
    if (owns[0] && rulers[0]) place(rulers[0], v, 0, size.x, h);
    if (corner) place(corner, 0, 0, v, h);
}

TPoint CMivoScrollablesContainer::MeasureDesires(const TPoint& available, bool minimum) {
    const Sorvex::TLayoutPoint size = GetLayoutService()->CalcSize(
        &layoutPart, Sorvex::kLayoutFree, LayoutFixedToFloat(available.x), Sorvex::kLayoutFree,
        LayoutFixedToFloat(available.y), 0, nullptr, !minimum);
    return TPoint(ToFixed(size.x), ToFixed(size.y));
}

void CMivoScrollablesContainer::LayoutViews(const TPoint& size) {
    // The layout runs even at an unchanged size, since showing or hiding a ruler changes the
    // division inside it.
    if (!(Size() == size)) SetSizeDirect(size);
    GetLayoutService()->Relayout(&layoutPart);
}

void CMivoScrollablesContainer::RedrawSubRulers(IFocus* focus, int32_t dx, int32_t dy) {
    // A sub-ruler (a text frame's ruler) stands over the content and does not scroll with it:
    // the moved pixels took a copy of it into the content, drawn again with it in place.
    const double perX = gPointToPixel.x > 0 ? gPointToPixel.x / 65536.0 : 1.0;
    const double perY = gPointToPixel.y > 0 ? gPointToPixel.y / 65536.0 : 1.0;
    // Turns pixels into 16.16 points: at two pixels to the point, a dx of -32 becomes -16 points.
    // A scale that is not positive counts as 1, which avoids a division by zero.
    const auto moveX = static_cast<Fixed>(std::lround(dx / perX * 65536.0));
    const auto moveY = static_cast<Fixed>(std::lround(dy / perY * 65536.0));
    for (int32_t i = 1; CView* sub = Index2SubView(i); ++i) {
        if (!CObject::IsA(sub, kCSubRulerClassTag) || sub->IsHidden()) continue;
        TRect band;
        sub->DispatchSizeInfo(kSizeExtent, &band);
        // Its edge lines and the rounding to pixels reach a little beyond its frame.
        band = TRect(band.left - kSubRulerSlack, band.top - kSubRulerSlack,
                     band.right + kSubRulerSlack, band.bottom + kSubRulerSlack);
        const TRect moved(band.left + moveX, band.top + moveY, band.right + moveX,
                          band.bottom + moveY);
        // Both places need drawing: the ruler's own, where shifted content has come in, and the
        // one where its copy landed.
        const TRect both[2] = {band, moved};
        Invalidate(focus, both, 2);
    }
}

void CMivoScrollablesContainer::ScrollBits(int32_t dx, int32_t dy) {
    if (!content) return;
    // Without a focus nothing is moved and no one is notified. The reference that comes with it
    // passes to `focusHold`, which releases it on leaving.
    IFocus* focus = Focus(0);
    if (!focus) return;
    TempRef<IFocus> focusHold;
    focusHold.Attach(focus);
    TempRef<Sorvex::IDisplayFocus> display(focus, Sorvex::kIID_IDisplayFocus);
    TRect r;
    content->DispatchSizeInfo(kSizeOuterFrame, &r);
    // With a ruler of its own the pane scrolls one axis at a time, because the horizontal ruler
    // moves only with dx and the vertical one only with dy. Without one, a single diagonal move is
    // enough.
    if (owns[0] || owns[1]) {
        if (dx != 0) {
            const Fixed top = r.top;
            if (owns[0] && rulers[0]) {
                TRect band;
                rulers[0]->DispatchSizeInfo(kSizeOuterFrame, &band);
                // Stretches the rectangle up over the horizontal ruler so that its pixels travel
                // with the content.
                r.top = band.top;
            }
            display->ScrollRect(r, dx, 0);
            // Both rulers standing in this container hear of the move, whichever axis it is on; a
            // borrowed one has another super-view and is skipped.
            for (CRuler* ruler : rulers)
                if (ruler && ruler->SuperView() == this) ruler->Scrolled(focus, 0, dx);
            // Put back before the vertical pass, which would otherwise drag the horizontal ruler's
            // pixels up or down with the content.
            r.top = top;
        }
        if (dy != 0) {
            if (owns[1] && rulers[1]) {
                TRect band;
                rulers[1]->DispatchSizeInfo(kSizeOuterFrame, &band);
                r.left = band.left;
            }
            display->ScrollRect(r, 0, dy);
            for (CRuler* ruler : rulers)
                if (ruler && ruler->SuperView() == this) ruler->Scrolled(focus, 1, dy);
        }
    } else {
        display->ScrollRect(r, dx, dy);
    }
    // Has to follow the pixel moves, since it marks the places where they left copies of the
    // sub-rulers.
    RedrawSubRulers(focus, dx, dy);
    content->HandleDeltaNoti(kDeltaContentScrolled, nullptr);
    // Only the content's direct sub-views are told from here, and only when the content is a
    // container.
    if (auto* box = dynamic_cast<CContainer*>(content))
        for (int32_t i = 1; CView* sub = box->Index2SubView(i); ++i)
            sub->HandleDeltaNoti(kDeltaSubViewScrolled, nullptr);
    // The content has moved under a pointer that may have stayed still, so what was known about
    // the mouse position no longer holds.
    content->InvalidateMousePos(true);
}
