/*
 * Keeps a zoom and a scroll position for each axis and maps between pane and content coordinates
 * with them. The synchronisers write the position, the view controller or a stored state writes
 * the zoom, and the mapping methods, the drawing and the wanted size read them. Sizes flow the
 * other way: a change of the content or of the pane arrives as a delta notification and makes the
 * synchronisers measure again. The links to the synchronisers are plain pointers, so the two sides
 * must part before either is destroyed.
 */
#include "ui/panes/mivo_scroller.h"

#include "components/commands/mouse_command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/threads/semaphore.h"
#include "ui/panes/component_view_controller.h"
#include "ui/rulers/ruler.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/panes/mivo_scroll_synchronizer.h"
#include "ui/panes/scroll_bits_delegate.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cmath>

namespace {

// It clips to its bounds, grows on both axes and maps its sub-view.
constexpr uint16_t kScrollerViewFlags = 0x11A;
// The delta notification of a new layout.
constexpr uint16_t kDeltaNewLayout = 0x4;
constexpr uint16_t kDeltaResizedSelf = 0x1;
constexpr int32_t kStatusFormNotSupported = static_cast<int32_t>(0x8003C098);
constexpr int32_t kStatusNoFocus = static_cast<int32_t>(0x80041018);
// The scroll-into-view message and its shape.
constexpr uint32_t kMsgRevealShape = 0xFD814;
constexpr uint32_t kElemRevealShape = 0xFD837;
constexpr uint32_t kTypeRevealShape = 0xA5850;
// The layout mode of an axis whose size the view chooses.
constexpr uint8_t kLayoutAxisFree = 0;

// Holds the semaphore of the view's window while the scroller changes; a view outside any
// window has nothing to hold.
class TScrollerWindowHold {
public:
    explicit TScrollerWindowHold(CView* view) {
        if (CView* window = view->GetWindow()) holder.SetOwner(window, 0);
    }

private:
    TOwnerSemaphoreHolder holder;
};

// A 16.16 product rounded to nearest.
Fixed Times(Fixed a, Fixed b) {
    // The product is formed in double because two 16.16 numbers multiplied in 32 bits would
    // overflow: 3.0 times 1.5 is 0x30000 * 0x18000 / 0x10000 = 0x48000, which is 4.5.
    return static_cast<Fixed>(std::llround(static_cast<double>(a) * b / 65536.0));
}

// A 16.16 quotient rounded to nearest, halves away from zero; -1 for a zoom of 0.
Fixed Over(Fixed a, Fixed zoom) {
    if (zoom == 0) return -1;
    const int64_t n = int64_t{a} * 65536;
    // Half the divisor is added before the integer division to round, and the sign is put back
    // afterwards so that both signs round alike. 1.0 over 1.5 is (4294967296 + 49152) / 98304 =
    // 43691, and -1.0 gives -43691.
    const int64_t q = (std::llabs(n) + std::llabs(int64_t{zoom}) / 2) / std::llabs(int64_t{zoom});
    return static_cast<Fixed>(((n < 0) != (zoom < 0)) ? -q : q);
}

// Whole units of a 16.16 length, half up.
int32_t Units(double fixed) {
    // Floor keeps halves going up below zero too: 2.5 becomes 3 and -2.5 becomes -2.
    return static_cast<int32_t>(std::floor(fixed / 65536.0 + 0.5));
}

int32_t RevealHandler(CMivoScroller* self, TMessage*, const TPolygon* area, uint32_t) {
    return self->RevealShape(area);
}

void RegisterScrollerMessages(TClass* cls) {
    const int32_t at = CObject::RegisterMessageMethod(cls, kMsgRevealShape, &RevealHandler);
    // The parameters are declared in the order in which RevealHandler takes them after the
    // message; the handler ignores the second one.
    CObject::AddParameter(cls, at, kElemRevealShape, kTypeRevealShape, 0, 4, 0);
    CObject::AddParameter(cls, at, 0xFD847, 0x34080, 2, 2, 0);
}

} // namespace

TClass CMivoScroller::sClass(kCMivoScrollerClassTag, kCContainerClassTag, 0,
                             [] { RegisterScrollerMessages(&CMivoScroller::sClass); });

CMivoScroller::CMivoScroller(const CObject* owner, CView* superView,
                             XComponentViewController* controller_, CView* componentView)
    : CContainer(owner, nullptr, nullptr, kScrollerViewFlags) {
    // Draw paints the background and the grids only in the pass before the sub-views, so the
    // scroller has to ask for that pass.
    SetStateA(kStateDrawsBefore, true);
    CatchSubViewDelta(true);
    try {
        if (controller_) {
            controller_->AddRef();
            controller = controller_;
            rulerController = static_cast<IVLRulerController*>(
                controller->AcquireInterface(IID_IVLRulerController));
        }
        // The component view goes in first: UpdateContentSize and the window's default selection
        // look for it as sub-view 1. Entering the super-view comes last, when the controller
        // already knows the scroller.
        if (componentView) AddSubView(componentView, nullptr, 0);
        if (controller) controller->RegisterScroller(this);
        if (superView) superView->AddSubView(this, nullptr, 0);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the controller's
        // registration and both counted interfaces are given back here. The controller's own count
        // goes last, since it is still called before that.
        if (controller) controller->UnregisterScroller(this);
        if (rulerController) rulerController->Release();
        if (controller) controller->Release();
        rulerController = nullptr;
        controller = nullptr;
        throw;
    }
}

// The uncounted links to this object are cut first (synchronisers, targeteer, the controller's
// registration), so that none of them is left pointing at a destroyed scroller. Only then are the
// counted interfaces released, the controller last because unregistering still needs it.
CMivoScroller::~CMivoScroller() {
    for (int32_t axis = 0; axis < 2; ++axis)
        if (synchronizers[axis]) synchronizers[axis]->RemoveScroller(this);
    if (gScrollerTargeteer.TargetObject() == this) gScrollerTargeteer.ClearTargetPiece(false);
    if (controller) controller->UnregisterScroller(this);
    if (delegate) delegate->Release();
    if (rulerController) rulerController->Release();
    if (controller) controller->Release();
}

void CMivoScroller::SetSynchronizer(int32_t axis, XMivoScrollSynchronizer* synchronizer) {
    // No count is taken, so a synchroniser has to clear its slot with null before it is destroyed.
    synchronizers[axis ? 1 : 0] = synchronizer;
}

// The new position is stored before the pixels move, so whatever is drawn during the move already
// uses the new mapping. The position is taken as given: no range is checked here.
bool CMivoScroller::SetScrollPosition(int32_t axis, int16_t p) {
    TScrollerWindowHold hold(this);
    const int32_t a = axis ? 1 : 0;
    if (p == scroll[a]) return false;
    const int32_t old = scroll[a];
    scroll[a] = p;
    // The pixels move against the scroll: going from 10 to 30 gives 10 - 30 = -20, so the content
    // shifts 20 units left or up. With no delegate, or one that is a zombie, only the mapping
    // changes.
    if (delegate && !delegate->IsZombie()) {
        if (a == 0)
            delegate->ScrollBits(old - p, 0);
        else
            delegate->ScrollBits(0, old - p);
    }
    return true;
}

// The factor is stored first because the layout, the redraw and the synchronisers' extents all
// read it. The whole view is invalidated, as pixels drawn at another scale cannot be reused by
// moving them.
void CMivoScroller::SetZoom(Fixed next) {
    if (next == zoom) return;
    zoom = next;
    HandleDeltaNoti(kDeltaNewLayout, nullptr);
    InvalidateView(nullptr);
    UpdateSynchronizers();
    InValidateWndZoomState();
}

void CMivoScroller::UpdateSynchronizers() {
    for (XMivoScrollSynchronizer* s : synchronizers)
        if (s) s->UpdateExtent();
}

// The size is kept in the content's own units, before the zoom, and an unchanged size ends the
// method, so repeated notifications do not make the synchronisers measure again. Without a
// component view the last size stays.
void CMivoScroller::UpdateContentSize() {
    TScrollerWindowHold hold(this);
    CView* content = Index2SubView(1);
    if (!content) return;
    TRect r;
    content->DispatchSizeInfo(kSizeOuterFrame, &r);
    const TPoint size(r.right - r.left, r.bottom - r.top);
    if (size == contentSize) return;
    contentSize = size;
    UpdateSynchronizers();
    InValidateWndZoomState();
}

int32_t CMivoScroller::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropScrollerZoom) return CContainer::GetProperty(tag, out, parameter, flag);
    if (flag) return kStatusFormNotSupported;
    // The cast through uint32_t keeps a sign extension out of the upper half of a 64-bit
    // uintptr_t. A null `out` still answers success, so a caller can ask whether the property is
    // supported.
    if (out)
        out->AddToList(kTypeZoomFactor, static_cast<uintptr_t>(static_cast<uint32_t>(zoom)), false);
    return 0;
}

bool CMivoScroller::HasFeature(uint32_t feature) {
    return feature == kFeatureScrollIntoView || feature == kPropScrollerZoom ||
           CContainer::HasFeature(feature);
}

void CMivoScroller::FlattenExtra(int16_t phase, void* flattenPB) {
    CContainer::FlattenExtra(phase, flattenPB);
    // The parameter block is cast only after the phase is known, since its type is tied to these
    // two phases.
    if (phase != kFlattenSavePersState && phase != kFlattenRestorePersState) return;
    auto* pb = static_cast<TPersStatePB*>(flattenPB);
    if (!pb || !pb->access) return;
    if (phase == kFlattenSavePersState) {
        pb->access->SetTypedData(kPropScrollerZoom, kTypeFixed, &zoom, sizeof zoom);
        return;
    }
    Fixed stored = 0;
    // A stored zoom of 0 would leave nothing to divide by: it changes nothing.
    if (pb->access->GetTypedData(kPropScrollerZoom, kTypeFixed, &stored, sizeof stored) >= 1 &&
        stored != zoom && stored > 0) {
        // The window's zoom: every scroller of the window takes it through the controller.
        if (controller) {
            controller->SetZoom(stored);
            // If the controller's call has come back through SetZoom, the layout and the redraw
            // are done already. If this scroller still has the old zoom, it takes the stored one
            // directly below.
            if (zoom == stored) return;
        }
        zoom = stored;
        HandleDeltaNoti(kDeltaNewLayout, nullptr);
    }
}

void CMivoScroller::DesiredSizeSelf(TLayoutPB* pb) {
    if (!pb) return;
    // A pane scrolls what it cannot show: asked for its least size it needs none, else its
    // window could never be made smaller than the content (a drag would leave it as large as
    // the content, its scroll bars out of sight).
    const bool least = pb->minimumOnly != 0;
    // Content 200 units wide at a zoom of 0x18000 wants 200 * 1.5 = 300. An axis whose size the
    // layout has fixed keeps the value already in the request.
    if (pb->kindX == kLayoutAxisFree) pb->desired.x = least ? 0 : Times(contentSize.x, zoom);
    if (pb->kindY == kLayoutAxisFree) pb->desired.y = least ? 0 : Times(contentSize.y, zoom);
}

// The content is scaled first and shifted afterwards, so the scroll position counts in zoomed pane
// units. This, TransformForSubViews and TransformViewAndSubViews express the same mapping and have
// to change together, or drawing and mouse locations drift apart.
void CMivoScroller::CatenateMappingForSubViews(TSMatrix* m) {
    if (!m) return;
    if (zoom != kScrollerFullZoom) {
        TSMatrix scale;
        scale.Scale(zoom, zoom);
        *m *= scale;
    }
    m->Move(IntToFixed(-scroll[0]), IntToFixed(-scroll[1]));
}

void CMivoScroller::TransformForSubViews(IFocus* focus) {
    if (!focus) ThrowError(kStatusNoFocus);
    TempRef<Sorvex::IDisplayFocus> display(focus, Sorvex::kIID_IDisplayFocus);
    // The shift precedes the scale here, the reverse of the matrix above, because the focus is set
    // up from the pane inwards; the scroll position thus stays outside the zoom.
    focus->Translate(IntToFixed(-scroll[0]), IntToFixed(-scroll[1]));
    if (zoom != kScrollerFullZoom) {
        TMatrix scale;
        scale.Scale(zoom, zoom);
        focus->ConcatMatrix(scale);
    }
}

// Converts in place. With a scroll of 30 and a zoom of 2.0, content point 50 becomes 50 * 2 - 30 =
// 70 in the pane, and 70 goes back as (70 + 30) / 2 = 50. Each direction undoes the other's steps
// in reverse order; at fractional zooms rounding can keep a round trip from being exact.
void CMivoScroller::TransformViewAndSubViews(TPoint* points, bool toSubViews, int32_t count) {
    if (!points) return;
    const Fixed dx = IntToFixed(scroll[0]), dy = IntToFixed(scroll[1]);
    for (int32_t i = 0; i < count; ++i) {
        TPoint& p = points[i];
        if (toSubViews) {
            p.x += dx;
            p.y += dy;
            if (zoom != kScrollerFullZoom) {
                p.x = Over(p.x, zoom);
                p.y = Over(p.y, zoom);
            }
        } else {
            if (zoom != kScrollerFullZoom) {
                p.x = Times(p.x, zoom);
                p.y = Times(p.y, zoom);
            }
            p.x -= dx;
            p.y -= dy;
        }
    }
}

bool CMivoScroller::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    const TPoint& at = test->point;
    // The right and bottom edges count as inside. A mouse press makes this scroller the target
    // piece before its sub-views are tested, whichever of them takes the press.
    if (at.x >= 0 && at.y >= 0 && at.x <= Size().x && at.y <= Size().y) {
        TRect bounds(0, 0, Size().x, Size().y);
        if (test->rect) *test->rect = bounds;
        if (test->message == kHitTestMouseDown) gScrollerTargeteer.SetTargetPiece(this, nullptr);
        // A mouse command is accepted by the scroller itself and the search stops, so the
        // component view is not asked. Other tools go on to the container's test.
        if ((test->message == kHitTestMouseDown || test->message == kHitTestEveryView) &&
            test->tool && test->tool->identity == kCMouseCommandClassTag) {
            test->tool->accepted = true;
            *hit = true;
            *goOn = false;
            if (test->rect) *test->rect = bounds;
            return true;
        }
    }
    return CContainer::DoHitTest(test, hit, goOn);
}

void CMivoScroller::Draw(IFocus* focus, uint16_t pass) {
    CContainer::Draw(focus, pass);
    if (!focus || !(pass & kPassBefore)) return;
    TRect all(0, 0, Size().x, Size().y);
    RShape background(kShapeRect, &all, kShapeCopy);
    background.SetFill(kFillPaint);
    background.SetInk(kWhiteInk.Record());
    focus->DrawShape(background);
    if (!rulerController) return;
    for (int32_t axis = 0; axis < 2; ++axis) {
        XMivoScrollSynchronizer* s = synchronizers[axis];
        if (rulerController->IsGridVisible(axis) && s && s->Ruler())
            s->Ruler()->DrawGrid(focus, zoom / 65536.0);
    }
}

// The new delegate is acquired before the old one is released, so when both are the same object
// its count does not touch zero in between. A null super-view just drops the old one.
void CMivoScroller::TakeDelegate(CView* superView) {
    ISorvexScrollBitsDelegate* next = nullptr;
    if (superView)
        next = static_cast<ISorvexScrollBitsDelegate*>(
            superView->AcquireInterface(IID_ISorvexScrollBitsDelegate));
    if (delegate) delegate->Release();
    delegate = next;
}

void CMivoScroller::HierachyChange(THierachyInfo* info, int32_t kind) {
    if (info) {
        uint16_t cursor = 0;
        uint32_t recordTag = 0;
        CView* entry[2] = {nullptr, nullptr};
        bool newSuper = false, windowChange = false;
        // The records are all read before anything is done, as one change can name both a
        // super-view and a window. The delegate is then taken first, so that it is in place if
        // measuring the content makes a synchroniser scroll.
        while (info->Next(&cursor, &recordTag, entry, sizeof entry)) {
            if (recordTag == kHierachyRecordSuperView && kind == kHierachyAdded) newSuper = true;
            if (recordTag == kHierachyRecordWindow) windowChange = true;
        }
        if (newSuper) TakeDelegate(SuperView());
        if (windowChange) {
            if (kind == kHierachyAdded)
                UpdateContentSize();
            else if (gScrollerTargeteer.TargetObject() == this)
                gScrollerTargeteer.ClearTargetPiece(false);
        }
    }
    CContainer::HierachyChange(info, kind);
}

uint16_t CMivoScroller::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    {
        // The inner block ends this hold on the window before the base class handles the
        // notification. A change of the scroller itself only alters what is visible, while one of
        // its direct sub-view may alter the content size.
        TScrollerWindowHold hold(this);
        if (changed == this) {
            if (delta & kDeltaResizedSelf) UpdateSynchronizers();
        } else if (changed && changed->SuperView() == this) {
            UpdateContentSize();
        } else if (delta & kDeltaAncestorResized) {
            // The pane's layout places the scroller without a change of its own (its frame
            // comes from its container's layout): an ancestor's resize measures it again.
            UpdateSynchronizers();
        }
    }
    return CContainer::DeltaNotification(changed, delta, layouter);
}

int32_t CMivoScroller::RevealShape(const TPolygon* area) {
    TScrollerWindowHold hold(this);
    if (!area || area->count <= 0) return 0;
    // The bounds start from the first point, not from zero, so a shape away from the origin does
    // not stretch back to it; a single point gives empty bounds at its place.
    TRect b(area->points[0].x, area->points[0].y, area->points[0].x, area->points[0].y);
    for (int32_t i = 1; i < area->count; ++i) {
        b.left = std::min(b.left, area->points[i].x);
        b.top = std::min(b.top, area->points[i].y);
        b.right = std::max(b.right, area->points[i].x);
        b.bottom = std::max(b.bottom, area->points[i].y);
    }
    const double from[2] = {static_cast<double>(b.left), static_cast<double>(b.top)};
    const double to[2] = {static_cast<double>(b.right), static_cast<double>(b.bottom)};
    const double size[2] = {static_cast<double>(Size().x), static_cast<double>(Size().y)};
    for (int32_t axis = 0; axis < 2; ++axis) {
        const double start = IntToFixed(scroll[axis]);
        // The bounds are compared with the scroll position without applying the zoom, so the
        // points are taken as already zoomed. An axis on which the shape is fully seen is left
        // alone.
        if (!(from[axis] < start || start + size[axis] < to[axis])) continue;
        if (!synchronizers[axis]) continue;
        // In a pane 300 wide scrolled to 0, a shape from 400 to 460 leaves (300 - 60) / 3 = 80, so
        // the position becomes 320 and the shape starts 80 into the pane. For a shape wider than
        // the pane the spare room is negative and the position lands past the shape's start.
        const double spare = std::trunc((size[axis] - (to[axis] - from[axis])) / 3.0);
        synchronizers[axis]->SetPosition(Units(from[axis] - spare));
    }
    return 0;
}
