// COpenDrawView: the drawing in a window of its own. Beyond the drawing view it keeps its own
// scroll position and zoom, which it turns into the view's mapping, and it is scrolled by the
// window's drawing scroll synchronisers and zoomed by the window's drawing view controller.
#include "draw/drawings/draw_view.h"

#include "components/kernel/container_views.h"
#include "components/kernel/mivo_sel.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_scroll_synchronizer.h"
#include "draw/drawings/draw_view_controller.h"
#include "graphics/values/point_to_pixel.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "ui/panes/scroll_bits_delegate.h"
#include "ui/rulers/ruler.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/views/hierarchy_info.h"

#include <algorithm>
#include <cmath>

TClass COpenDrawView::sClass(kCOpenDrawViewClassTag, kCDrawViewClassTag, 0,
                             &COpenDrawView::RegisterClass);

namespace {

constexpr uint16_t kOpenDrawViewFlags = 0x0119;
constexpr uint16_t kOpenDrawNeeds = 6;
// The zoom property and its value type (a 16.16 factor); asked for its form it has none.
constexpr uint32_t kPropOpenDrawZoom = 0x10581A;
constexpr uint32_t kTypeZoomFactor = 0xB6000;
constexpr int32_t kStatusNoForm = static_cast<int32_t>(0x8003C098);
// The window view's bounds are the drawing's part in sight: asked for its bounds, the view
// answers that part (scroll position and zoom taken in), which hit tests and the background
// keep to.
constexpr int16_t kSizeVisibleDrawing = CView::kSizeBounds;
// The background goes this far beyond what is in sight (100 points).
constexpr Fixed kBackgroundMargin = 100 * 0x10000;

uintptr_t RevealHandler(COpenDrawView* self, TMessage* message) {
    return static_cast<uint32_t>(self->RevealInnerShape(message));
}

} // namespace

void COpenDrawView::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgScrollIntoView, &RevealHandler);
}

bool COpenDrawView::HasFeature(uint32_t feature) {
    return feature == kFeatureScroller || CDrawView::HasFeature(feature);
}

int32_t COpenDrawView::RevealInnerShape(TMessage* message) {
    CDrawContents* drawing = Contents();
    if (!message || !drawing) return 0;
    TempRef<TValue> given(message->LookupElement(kElemScrollPolygon));
    const auto* area = given && given->Type() == kTypeScrollPolygon
                           ? reinterpret_cast<const TPolygon*>(given->payload)
                           : nullptr;
    if (!area || area->count <= 0) return 0;
    TRect bounds;
    area->Bounds(&bounds);
    TPoint corners[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
    // The points become the drawing's: a container's (a frame's text out of sight, named by
    // its token) lie on the object's frame; a view's inside this one (a frame's contents) come
    // through the views between; the drawing's own selection and the drawing itself give
    // them in the drawing's already. Any other place is not this view's to show.
    TempRef<TValue> place(message->LookupElement(kElemScrollContainer));
    CObject* sender = message->Sender();
    if (place && TToken::IsToken(place.Get())) {
        const auto* container = static_cast<const TToken*>(place.Get());
        int32_t index = 0;
        TDrawObjHeader head{};
        if (**container != static_cast<CObject*>(drawing) ||
            !drawing->ResolvePartCode(container->PartCode(), &index, nullptr, nullptr) ||
            index < 1 || !drawing->ObjectHead(index, &head))
            return 0;
        const TRect frame = drawing->ContentsFrame(index, head);
        for (TPoint& p : corners)
            p = TPoint(p.x + frame.left, p.y + frame.top);
    } else if (CView* from = SelectionViewWithin(message, this)) {
        from->LocalToGlobal(corners, this, 2);
    } else {
        const bool own = sender == static_cast<CObject*>(drawing) ||
                         (CObject::IsA(sender, kCMivoSelClassTag) &&
                          static_cast<CMivoSel*>(sender)->FocusView() == this);
        if (!own) return 0;
    }
    // Then this view's, through its zoom and scroll position.
    for (int axis = 0; axis < 2; ++axis) {
        const double a = axis ? corners[0].y : corners[0].x;
        const double b = axis ? corners[1].y : corners[1].x;
        const double shift = scroll[axis] / Factor(axis) * 65536.0;
        const double low = std::min(a, b) * zoom / 65536.0 - shift;
        const double high = std::max(a, b) * zoom / 65536.0 - shift;
        const double size = axis ? Size().y : Size().x;
        if (low >= 0 && high <= size) continue;
        const double spare = std::max(0.0, std::trunc((size - (high - low)) / 3.0));
        const double move = (low - spare) / 65536.0 * Factor(axis);
        ScrollTo(axis,
                 std::max<int32_t>(0, scroll[axis] + static_cast<int32_t>(std::lround(move))));
    }
    return 0;
}

COpenDrawView::COpenDrawView(const CObject* home, CDrawContents* contents,
                             XDrawViewController* viewController, int16_t containerSlot)
    : CDrawView(home, nullptr, containerSlot, nullptr, nullptr), controller(viewController) {
    // The open-view flag is set before the drawing hears of the view, so that the drawing's
    // view iterators sort it among the open views from the start.
    drawViewFlags |= kDrawViewOpen;
    // Its own mapping, as large as its pane, clipped to it; the passes before and after the
    // drawing paint the background and the grids.
    SetViewFlags(kOpenDrawViewFlags, true);
    DeclareHINeeds(kOpenDrawNeeds, 0);
    AttachContents(contents);
    // The window shows the drawing itself: it prints it and names it.
    SetShownComponent(contents);
    if (controller) {
        controller->AddRef();
        controller->RegisterView(this);
    }
}

COpenDrawView::~COpenDrawView() {
    for (XDrawScrollSynchronizer*& s : synchronizers)
        if (s) {
            XDrawScrollSynchronizer* leaving = s;
            s = nullptr;
            leaving->RemoveView(this);
        }
    if (controller) {
        controller->UnregisterView(this);
        controller->Release();
        controller = nullptr;
    }
    if (delegate) delegate->Release();
    delegate = nullptr;
}

IVLUnknown* COpenDrawView::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_ISorvexZoomableView) {
        if (ownCount) *ownCount = false;
        AddRef();
        return static_cast<ISorvexZoomableView*>(this);
    }
    return CDrawView::DoAcquireInterface(iid, ownCount);
}

void COpenDrawView::DrawingSizeChanged() {
    ++sizeChanges;
    UpdateScrollbars();
    Invalidate(nullptr, nullptr, 0);
}

double COpenDrawView::Factor(int orientation) {
    const Fixed f = orientation ? gPointToPixel.y : gPointToPixel.x;
    return f > 0 ? f / 65536.0 : 1.0;
}

// ---- scrolling ----

void COpenDrawView::ScrollTo(int orientation, int32_t position) {
    if (XDrawScrollSynchronizer* s = Synchronizer(orientation))
        s->ScrollTo(position);
    else
        DoScrollTo(orientation, position);
}

bool COpenDrawView::DoScrollTo(int orientation, int32_t position) {
    int32_t& field = scroll[orientation ? 1 : 0];
    if (field == position) return false;
    const int32_t old = field;
    field = position;
    ApplyMapping();
    // The pixels on the screen move with the drawing; what comes into sight is drawn anew. A
    // window not shown yet (its state being restored) has no pixels to move: it is drawn whole.
    CView* window = GetWindow();
    const bool shown = window && window->VisibleOnScreen() && VisibleOnScreen();
    if (shown && delegate && !delegate->IsZombie()) {
        if (orientation)
            delegate->ScrollBits(0, old - position);
        else
            delegate->ScrollBits(old - position, 0);
    } else {
        InvalidateView(nullptr);
    }
    return true;
}

void COpenDrawView::UpdateScrollbars() {
    for (XDrawScrollSynchronizer* s : synchronizers)
        if (s) s->UpdateRanges();
}

void COpenDrawView::ApplyMapping() {
    TSMatrix scale;
    if (zoom != kFixedOne) scale.Scale(zoom, zoom);
    TSMatrix move;
    move.MoveTo(static_cast<Fixed>(std::lround(-scroll[0] / Factor(0) * 65536.0)),
                static_cast<Fixed>(std::lround(-scroll[1] / Factor(1) * 65536.0)));
    TSMatrix both;
    both.SetProduct(move, scale);
    SetBaseMapping(both);
    // Foci made before draw with the old mapping.
    InvalidateFoci();
}

// ---- zoom ----

void COpenDrawView::SetZoomValue(Fixed factor) {
    if (factor <= 0 || factor == zoom) return;
    zoom = factor;
    ApplyMapping();
    InvalidateView(nullptr);
}

void COpenDrawView::ZoomWithScrollAdjust(Fixed factor, XDrawScrollSynchronizer* skipH,
                                         XDrawScrollSynchronizer* skipV) {
    if (factor <= 0 || factor == zoom) return;
    const double cx = std::lround(Size().x / 65536.0 / 2), cy = std::lround(Size().y / 65536.0 / 2);
    const double sx = scroll[0] / Factor(0), sy = scroll[1] / Factor(1);
    const double r = static_cast<double>(factor) / zoom;
    SetZoomValue(factor);
    for (XDrawScrollSynchronizer* s : synchronizers)
        if (s) s->UpdateRanges();
    if (XDrawScrollSynchronizer* h = synchronizers[0]; h && h != skipH)
        h->ShowPoint((cx + sx) * r, cx, cx);
    if (XDrawScrollSynchronizer* v = synchronizers[1]; v && v != skipV)
        v->ShowPoint((cy + sy) * r, cy, cy);
}

void COpenDrawView::SetZoom(int32_t factor, const TRect* keep) {
    double kx = 0, ky = 0, halfX = 0, halfY = 0;
    if (keep) {
        // The rectangle's centre in the window, kept where it stands.
        kx = (keep->left / 65536.0 + keep->right / 65536.0) / 2 * zoom / 65536.0 -
             scroll[0] / Factor(0);
        ky = (keep->top / 65536.0 + keep->bottom / 65536.0) / 2 * zoom / 65536.0 -
             scroll[1] / Factor(1);
        halfX = (keep->right - keep->left) / 65536.0 / 2;
        halfY = (keep->bottom - keep->top) / 65536.0 / 2;
    }
    const Fixed before = zoom;
    if (controller)
        controller->SetZoom(factor, true, synchronizers[0], synchronizers[1]);
    else
        SetZoomValue(factor);
    if (!keep || zoom == before) return;
    const double cx = (keep->left / 65536.0 + keep->right / 65536.0) / 2 * zoom / 65536.0;
    const double cy = (keep->top / 65536.0 + keep->bottom / 65536.0) / 2 * zoom / 65536.0;
    if (synchronizers[0]) synchronizers[0]->ShowPoint(cx, halfX * zoom / 65536.0, kx);
    if (synchronizers[1]) synchronizers[1]->ShowPoint(cy, halfY * zoom / 65536.0, ky);
}

void COpenDrawView::GetZoomLimits(int32_t* minimum, int32_t* maximum) {
    if (minimum) *minimum = kDrawMinZoom;
    if (maximum) *maximum = DrawWindowMaxZoom(Contents());
}

// ---- properties, sizes, the view tree ----

int32_t COpenDrawView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropOpenDrawZoom) {
        if (flag) return kStatusNoForm;
        if (out) out->Set(kTypeZoomFactor, static_cast<uintptr_t>(static_cast<uint32_t>(zoom)));
        return 0;
    }
    return CDrawView::GetProperty(tag, out, parameter, flag);
}

void COpenDrawView::SizeInfo(int16_t kind, TRect* out) {
    // Taken through the mapping, the extent would follow the scroll position and the zoom, and
    // a window's redraw would pass over the part of the pane that came into sight.
    if (kind == kSizeExtent && out) {
        CDrawView::SizeInfo(kSizeFrame, out);
        return;
    }
    if (kind != kSizeVisibleDrawing || !out) {
        CDrawView::SizeInfo(kind, out);
        return;
    }
    const double z = zoom / 65536.0;
    const double left = scroll[0] / Factor(0), top = scroll[1] / Factor(1);
    const auto fixed = [z](double points) {
        return static_cast<Fixed>(std::lround(points / z * 65536.0));
    };
    *out = TRect(fixed(left), fixed(top), fixed(left + Size().x / 65536.0),
                 fixed(top + Size().y / 65536.0));
}

void COpenDrawView::HierachyChange(THierachyInfo* info, int32_t kind) {
    if (info && kind == kHierachyAdded) {
        uint16_t cursor = 0;
        uint32_t recordTag = 0;
        CView* entry[2] = {nullptr, nullptr};
        while (info->Next(&cursor, &recordTag, entry, sizeof entry))
            if (recordTag == kHierachyRecordSuperView && SuperView()) {
                auto* next = static_cast<ISorvexScrollBitsDelegate*>(
                    SuperView()->AcquireInterface(IID_ISorvexScrollBitsDelegate));
                if (delegate) delegate->Release();
                delegate = next;
            }
    }
    CDrawView::HierachyChange(info, kind);
}

uint16_t COpenDrawView::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    if ((changed == this && (delta & kDeltaResized)) || (delta & kDeltaAncestorResized))
        UpdateScrollbars();
    return CDrawView::DeltaNotification(changed, delta, layouter);
}

void COpenDrawView::Display(IFocus* given, uint16_t flags) {
    IFocus* focus = given ? given : Focus(0);
    if (!focus || IsHidden()) return;
    if (!focus->IsPrinting()) {
        TRect shown;
        SizeInfo(kSizeVisibleDrawing, &shown);
        shown.Inset(-kBackgroundMargin, -kBackgroundMargin);
        RShape background(kShapeRect, &shown, kShapeCopy);
        background.SetFill(kFillPaint);
        background.SetInk(kWhiteInk.Record());
        focus->DrawShape(background);
    }
    CDrawView::Display(focus, flags);
    if (focus->IsPrinting() || !controller) return;
    TempRef<IVLRulerController> rulers(
        static_cast<IVLRulerController*>(controller->AcquireInterface(IID_IVLRulerController)));
    if (!rulers) return;
    for (int orientation = 0; orientation < 2; ++orientation) {
        XDrawScrollSynchronizer* s = synchronizers[orientation];
        if (!s || !rulers->IsGridVisible(orientation)) continue;
        if (CObject::IsA(s->Ruler(), kCRulerClassTag))
            static_cast<CRuler*>(s->Ruler())->DrawGrid(focus, 1.0);
    }
}
