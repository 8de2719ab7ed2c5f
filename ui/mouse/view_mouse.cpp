// What the mouse asks of views besides hit tests and clicks: the token of a hit, contextual
// menus, wheel zoom and watchers of the mouse entering and leaving an area.
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/service_registry.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/point_to_pixel.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/selections/selection.h"
#include "ui/views/menu_interfaces.h"
#include "ui/views/windows/update_group.h"
#include "ui/views/hit_token.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"

#include <cmath>
#include <cstring>

namespace {

// A contextual menu's point lies this far right of and below the selection's first point.
constexpr Fixed kMenuPointOffset = 5 * kFixedOne;

// Wheel zoom: the zooming view's feature, its zoom (16.16) and scroll positions (reals).
constexpr uint32_t kFeatureZooming = 0xFD842;
constexpr uint32_t kPropZoom = 0x10581A;
constexpr uint32_t kTypeZoomSetting = 0xB6000;
constexpr uint32_t kPropScrollX = 0xFD83A;
constexpr uint32_t kPropScrollY = 0xFD84A;
// A wheel notch (120) changes the zoom by a tenth.
constexpr double kWheelZoomDivisor = 1200.0;
constexpr int32_t kWheelHitDepth = 0x7FFF;
constexpr uint16_t kWheelHitFlags = kHitSkipPlatformWindows | kHitStartsHit;
// Any button: the wheel finds the views that take the mouse.
constexpr uint32_t kAnyButton = 0xFFFFFFFF;

// Leaves out untouched on failure, so a caller's default stays. A negative status and an empty
// value both count as no reading.
bool ReadReal(CView* view, uint32_t tag, double* out) {
    TValue value;
    if (view->GetProperty(tag, &value, nullptr, false) < 0 || value.IsEmpty()) return false;
    *out = value.GetDouble();
    return true;
}

// A read followed by a write: a view that cannot answer the property is skipped, not given a new
// one starting at 0.
void AddToReal(CView* view, uint32_t tag, double amount) {
    double now = 0;
    if (!ReadReal(view, tag, &now)) return;
    const double moved = now + amount;
    TValue value(kTypeDouble, &moved, static_cast<int16_t>(sizeof moved), false);
    view->SetProperty(tag, &value, nullptr);
}

// Fixed-point division: 30.0 pixels with a factor of 2.0 give 15.0. A factor of zero or below
// would make the division meaningless, so the distance then passes unchanged.
Fixed ToPoints(Fixed pixels, Fixed factor) {
    return factor > 0 ? FxDiv(pixels, factor) : pixels;
}

} // namespace

// Both parameters are pointers passed as values. Their tags and types must match the elements
// GetHitToken adds, or a handler would not find them.
void CView::RegisterHitTokenHandler(TClass* cls, THitTokenHandler handler) {
    const int32_t at = RegisterMethod(cls, kMsgHitToken, handler);
    AddParameter(cls, at, kElemHitValue, kTypeValuePtr, 0, sizeof(void*), 0);
    AddParameter(cls, at, kElemHitToken, kTypeTokenPtr, 0, sizeof(void*), 0);
}

// The message carries the addresses of hit and out rather than copies, so a handler can fill the
// caller's token directly. A negative status becomes an exception; otherwise the result is out
// itself.
TToken* CView::GetHitToken(TToken* out, const TValue& hit) {
    TMessage message(kMsgHitToken, nullptr);
    TValue hitValue(kTypeValuePtr, reinterpret_cast<uintptr_t>(&hit));
    TValue tokenValue(kTypeTokenPtr, reinterpret_cast<uintptr_t>(out));
    message.AddElement(kElemHitValue, &hitValue, true);
    message.AddElement(kElemHitToken, &tokenValue, true);
    message.SetReceiver(this);
    const int32_t status = Message(&message);
    if (status < 0) ThrowError(status);
    return out;
}

// The menu comes from the top selection of this view's dispatch target. False means no target,
// selection or menu property, and DoContextualMenu then asks the super-view.
bool CView::GetContextualMenu(CView* origin, TPoint* where, TValue* menu) {
    uint16_t flags = 0;
    CContextTarget* target = DispatchTargetObject(&flags);
    if (!target) return false;
    CSelection* selection = target->TopSelection();
    if (!selection || selection->GetProperty(kPropContextMenu, menu, nullptr, false) < 0)
        return false;
    // Only an unplaced point is computed; a real mouse position stays. A shape starting at (10,
    // 20) gives (15, 25). Without a shape the point remains unplaced and the caller chooses.
    if (where && where->x == kNotPlaced) {
        if (TPolygon* shape = selection->CalcRevealShape(0)) {
            if (shape->count > 0) {
                TPoint p{shape->points[0].x + kMenuPointOffset,
                         shape->points[0].y + kMenuPointOffset};
                // The shape lies in this view's coordinates, but the caller reads the point in
                // those of origin, the view where the search began.
                if (origin && origin != this) TransformPoints(&p, origin, 1);
                *where = p;
            }
            // The shape belongs to this method once calculated, so it is freed even when it has no
            // points.
            Free(shape);
        }
    }
    return true;
}

// The caller owns the returned reference. Null means the menu service or the interface was not
// available.
Sorvex::ISorvexStandaloneMenu* AcquireContextualMenu(const TValue& menu) {
    // A list of menu resources makes one menu of them all, in the list's order.
    const bool many = menu.Type() == kTypeValueList;
    // Any other value is expected to hold a finished menu and is simply asked for its interface.
    if (menu.Type() != kTypeMenuResource && !many)
        return static_cast<Sorvex::ISorvexStandaloneMenu*>(
            menu.AcquireInterface(Sorvex::IID_ISorvexStandaloneMenu));
    TempRef<Sorvex::ISorvexMenuService> service(static_cast<Sorvex::ISorvexMenuService*>(
        AcquireSorvexMenuService(Sorvex::IID_ISorvexMenuService)));
    if (!service) return nullptr;
    TempRef<Sorvex::ISorvexMenu> made(static_cast<Sorvex::ISorvexMenu*>(
        service->CreateMenu(Sorvex::kMenuKindContextual, Sorvex::IID_ISorvexMenu)));
    if (!made) return nullptr;
    if (many) {
        const auto* list = static_cast<const TValueList*>(&menu);
        for (int32_t k = 1; k <= list->ElementCount(); ++k) {
            TempRef<TValue> element(list->NthElement(k));
            // Elements that are not menu resources are passed over, so one odd entry does not stop
            // the rest from being read.
            if (!element || element->Type() != kTypeMenuResource) continue;
            TResSpec spec;
            element->GetResSpec(&spec);
            made->ReadMenuResource(&spec);
        }
    } else {
        TResSpec spec;
        menu.GetResSpec(&spec);
        made->ReadMenuResource(&spec);
    }
    return static_cast<Sorvex::ISorvexStandaloneMenu*>(
        made->AcquireInterface(Sorvex::IID_ISorvexStandaloneMenu));
}

// Climbs from this view through its super-views and stops at the first that offers a menu. False
// means that none was found or none could be made.
bool CView::DoContextualMenu(const TPoint* where, uint8_t button) {
    TPoint point{kNotPlaced, 0};
    if (where) point = *where;
    TValue menu;
    bool found = false;
    for (CView* v = this; v && !found; v = v->SuperView())
        found = v->GetContextualMenu(this, &point, &menu);
    if (!found) return false;

    TempRef<Sorvex::ISorvexStandaloneMenu> shown;
    shown.Attach(AcquireContextualMenu(menu));
    if (!shown) return false;
    // Neither the caller nor the selection gave a place: the middle of the view serves, (100, 50)
    // in a view of 200 by 100.
    if (point.x == kNotPlaced) point = {Size().x / 2, Size().y / 2};
    shown->PopUpTemporarily(this, button, point, 0);
    return true;
}

// Zooms the nearest zooming view around the point under the mouse. True means such a view with a
// readable zoom was found, even if setting it then raised an exception.
bool CView::WheelZoom(int32_t delta, const TPoint& where) {
    TViewHitTest test;
    test.point = where;
    test.message = kHitTestMouseDown;
    test.buttons = kAnyButton;
    CView* hit = FindViewAt(&test, kWheelHitDepth, kWheelHitFlags);
    CView* zooming = hit ? hit->SuperViewWithFeature(kFeatureZooming) : nullptr;
    if (!zooming) return false;
    TValue zoomValue;
    if (zooming->GetProperty(kPropZoom, &zoomValue, nullptr, false) < 0 || zoomValue.IsEmpty())
        return false;
    const Fixed zoom = zoomValue.GetFixed();
    // The hit test has turned the point into hit's own coordinates. It is kept to find the same
    // spot again after the zoom.
    const TPoint inHit = test.point;

    TUpdateGroup group(this, kUpdateGroupLock);
    // Each TempRef takes over the reference added before it, keeping both views alive while
    // property changes run.
    hit->AddRef();
    TempRef<CView> holdHit(hit);
    zooming->AddRef();
    TempRef<CView> holdZooming(zooming);
    try {
        // With delta 120 a zoom of 65536 (1.0) becomes 58982, about 0.9; with -120 it becomes
        // 72090, about 1.1.
        const auto newZoom = static_cast<Fixed>(
            std::lround((1.0 - delta / kWheelZoomDivisor) * static_cast<double>(zoom)));
        TPoint anchor = inHit;
        hit->TransformPoints(&anchor, zooming, 1);
        TValue setting(kTypeZoomSetting, static_cast<uintptr_t>(static_cast<uint32_t>(newZoom)));
        TValue at(kTypePoint, &anchor, static_cast<int16_t>(sizeof anchor), false);
        zooming->SetProperty(kPropZoom, &setting, &at);
        // The point under the mouse moved with the zoom: the scroll positions bring it back.
        if (hit == this || ContainsView(hit)) {
            // The spot is compared with where in this view's coordinates, which needs hit to be
            // still this view or inside it.
            TPoint now = inHit;
            hit->TransformPoints(&now, this, 1);
            // If the spot went from 100 to 130, dx is 30 and the scroll position grows by 30 to
            // bring it back.
            Fixed dx = now.x - where.x;
            Fixed dy = now.y - where.y;
            // The shift was measured in this view's unit, while the scroll positions use the
            // zooming view's, so differing units need a conversion.
            if (CoordUnit() != zooming->CoordUnit()) {
                dx = ToPoints(dx, gPointToPixel.x);
                dy = ToPoints(dy, gPointToPixel.y);
            }
            AddToReal(zooming, kPropScrollX, dx / static_cast<double>(kFixedOne));
            AddToReal(zooming, kPropScrollY, dy / static_cast<double>(kFixedOne));
            uint16_t flags = 0;
            CView* window = Window();
            if (CContextTarget* target = window ? window->DispatchTargetObject(&flags) : nullptr)
                target->Changed(kNoticeContextSelection, false);
        }
    } catch (CException* e) {
        e->Release(); // a failed zoom leaves the view as it was
    }
    return true;
}

// The nearest view, from this one upwards, that supplies the watcher interface makes the watcher,
// but for this view. If none does, the call throws instead of returning null.
IVLUnknown* CView::CreateWatcher(const RShape& region, uint16_t flags) {
    for (CView* v = this; v; v = v->SuperView()) {
        TempRef<Sorvex::IWatchMouseInRegionImpl> watchers(
            static_cast<Sorvex::IWatchMouseInRegionImpl*>(
                v->AcquireInterface(Sorvex::IID_IWatchMouseInRegionImpl)));
        if (!watchers) continue;
        if (region.Record() && region.Type() != kShapeEmpty)
            return watchers->CreateWatcher(this, region, flags);
        // A missing or empty region stands for the whole view, from (0, 0) to its size.
        TRect rect(0, 0, Size().x, Size().y);
        return watchers->CreateWatcher(this, RShape(kShapeRect, &rect, kShapeCopy), flags);
    }
    ThrowNotSupportedException();
}
