#include "desktop/window_behaviors/win_icon_control.h"

#include "core/kernel/aggregation_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/guid.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "desktop/window_behaviors/native_controls.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "host/input/double_click_time.h"
#include "host/kernel/tick_count.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/mouse/press_tracking.h"
#include "ui/views/controls/icon_control.h"
#include "ui/views/icon_interfaces.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"

#include <cmath>
#include <cstring>
#include <string>

TClass CWinIconControl::sClass(kCWinIconControlClassTag, kCViewBehaviorClassTag, 0,
                               &CWinIconControl::RegisterClass);
TClass CWinIconWithMenuControl::sClass(kCWinIconWithMenuControlClassTag, kCWinIconControlClassTag,
                                       0, &CWinIconWithMenuControl::RegisterClass);

namespace {

// The size of a control without an icon, in points.
constexpr int32_t kIconControlEmptySide = 5;
// The hit-test and drawing needs of the control.
constexpr uint16_t kIconControlNeeds = 0x40;
// A control with the lit look has its frame drawn as a push button.
constexpr int16_t kHotLookOption = Sorvex::kButtonIconThemed;

Fixed PointsToFixed(float points) {
    return static_cast<Fixed>(std::lround(static_cast<double>(points) * 65536.0));
}

Sorvex::ISorvexIconService* AcquireIconService() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) ThrowError(kStatusMissing);
    auto* service = static_cast<Sorvex::ISorvexIconService*>(
        registry->AcquireService(Sorvex::kIconServiceId, Sorvex::IID_ISorvexIconService));
    if (!service) ThrowError(kStatusMissing);
    return service;
}

} // namespace

void CWinIconControl::RegisterClass() {
    EnterNativeControlMaker(kIconControlImplTag, &MakeNativeControlMember<CWinIconControl>);
}

void CWinIconWithMenuControl::RegisterClass() {
    EnterNativeControlMaker(kIconMenuControlImplTag,
                            &MakeNativeControlMember<CWinIconWithMenuControl>);
}

CWinIconControl::CWinIconControl(const CObject* control, IVLUnknown* outer_)
    : CJoinedViewBehavior(control, CView::kPassBefore) {
    JoinAggregate(outer_, "CWinIconControl");
}

CWinIconControl::~CWinIconControl() {
    CViewBehavior::Remove();
    if (watcher) {
        Sorvex::IMouseInRegionWatcher* w = watcher;
        watcher = nullptr;
        w->Release();
    }
    if (iconModel) iconModel->Release();
}

IVLUnknown* CWinIconControl::OwnInterface(const TGUID& iid) {
    if (iid == IID_IIconControlImpl) {
        impl.AddRef();
        return &impl;
    }
    if (iid == Sorvex::IID_IMouseInRegionWatcherEvent) {
        left.AddRef();
        return &left;
    }
    return nullptr;
}

CIconControl* CWinIconControl::Control() const {
    CView* view = View();
    return CObject::IsA(view, kCIconControlClassTag) ? static_cast<CIconControl*>(view) : nullptr;
}

void CWinIconControl::Notify(int32_t code, int16_t count) {
    if (CIconControl* control = Control()) control->WatchMouseInRegion(code, count);
}

bool CWinIconControl::Init(CView* view, uint32_t flags, const TResSpec* icon) {
    hotLook = (flags & kIconControlNoHotLook) ? 0 : 1;
    if (icon) SetIcon(icon);
    if (!view) return false;
    view->SetInvalidateMode(true, true);
    view->DeclareHINeeds(kIconControlNeeds, 0);
    if (View() != view) AddTo(view);
    return true;
}

void CWinIconControl::SetIcon(const TResSpec* icon) {
    if (iconModel) {
        iconModel->Release();
        iconModel = nullptr;
    }
    if (!icon) return;
    TempRef<Sorvex::ISorvexIconService> service(AcquireIconService());
    const int16_t options = hotLook ? kHotLookOption : 0;
    // An icon that names no module is the main program's.
    TResSpec picture = *icon;
    if (!picture.file && !picture.domain) picture.domain = BaseDomain();
    const RItem description = picture.file
                                  ? RItem(kResTypeIconModelSpec, picture.id, picture.file)
                                  : RItem(kResTypeIconModelSpec, picture.id, picture.domain);
    if (!description.IsEmpty()) {
        uint8_t bytes[kIconModelSpecSize] = {};
        const int32_t got = description.Size() >= kIconModelSpecSize
                                ? description.Record()->Read(0, bytes, kIconModelSpecSize)
                                : 0;
        if (got < kIconModelSpecSize) ThrowError(kStatusStreamPastEnd);
        char text[kIconModelSpecKindSize + 1] = {};
        std::memcpy(text, bytes, kIconModelSpecKindSize);
        TGUID kind{};
        kind = text;
        TResSpec first = picture;
        TResSpec second = picture;
        first.id = static_cast<int16_t>(bytes[38] | (bytes[39] << 8));
        second.id = static_cast<int16_t>(bytes[40] | (bytes[41] << 8));
        iconModel = static_cast<Sorvex::ISorvexIconModel*>(service->CreateIconModel(
            kind, &first, second.id ? &second : nullptr, options, Sorvex::IID_ISorvexIconModel));
        return;
    }
    iconModel = static_cast<Sorvex::ISorvexIconModel*>(service->CreateIconModel(
        Sorvex::kButtonIconModel, &picture, nullptr, options, Sorvex::IID_ISorvexIconModel));
}

void CWinIconControl::SetState(int16_t next) {
    if (next == state) return;
    state = next;
    if (CView* view = View()) view->Invalidate(nullptr, nullptr, 0);
}

int32_t CWinIconControl::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropIconInsetsOutside) {
        insetsOutside = (value && !value->IsEmpty() && value->GetBoolean()) ? 1 : 0;
        return 0;
    }
    return CViewBehavior::SetProperty(tag, value, parameter);
}

bool CWinIconControl::ModelInsets(Fixed insets[4]) {
    if (!iconModel) return false;
    float size[2] = {};
    float in[4] = {};
    iconModel->GetMetrics(size, in, nullptr);
    for (int k = 0; k < 4; ++k)
        insets[k] = PointsToFixed(in[k]);
    return true;
}

bool CWinIconControl::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return true;
    if (!iconModel) {
        request->desired =
            TPoint(IntToFixed(kIconControlEmptySide), IntToFixed(kIconControlEmptySide));
        return true;
    }
    float size[2] = {};
    float insets[4] = {};
    iconModel->GetMetrics(size, insets, nullptr);
    // Insets outside the view are the layout's to leave room for; else the view holds them.
    if (!insetsOutside) {
        size[0] += insets[0] + insets[2];
        size[1] += insets[1] + insets[3];
    }
    request->desired = TPoint(PointsToFixed(size[0]), PointsToFixed(size[1]));
    return true;
}

bool CWinIconControl::SizeInfo(int16_t kind, TRect* out) {
    CView* view = View();
    Fixed insets[4] = {};
    if (!insetsOutside || !view || !out ||
        (kind != CView::kSizeExtent && kind != CView::kSizeBounds) || !ModelInsets(insets))
        return CViewBehavior::SizeInfo(kind, out);
    if (kind == CView::kSizeBounds) {
        *out = TRect(0, 0, view->Size().x, view->Size().y);
    } else {
        view->DispatchSizeInfo(CView::kSizeFrame, out, this);
    }
    *out = TRect(out->left - insets[0], out->top - insets[1], out->right + insets[2],
                 out->bottom + insets[3]);
    return true;
}

RShape CWinIconControl::GetViewShape(int16_t kind) {
    CView* view = View();
    Fixed insets[4] = {};
    if (!insetsOutside || kind != 1 || !view || !ModelInsets(insets))
        return CViewBehavior::GetViewShape(kind);
    TRect frame;
    view->DispatchSizeInfo(CView::kSizeFrame, &frame, this);
    TRect grown(frame.left - insets[0], frame.top - insets[1], frame.right + insets[2],
                frame.bottom + insets[3]);
    return RShape(kShapeRect, &grown, kShapeCopy);
}

void CWinIconControl::Draw(IFocus* focus, uint16_t pass) {
    if (!(pass & CView::kPassBefore) || !iconModel || !focus) return;
    CView* view = View();
    if (!view) return;
    const TPoint middle(view->Size().x / 2, view->Size().y / 2);
    iconModel->DrawAt(&middle, focus, state);
}

TRect CWinIconControl::Area() {
    CView* view = View();
    if (!view) return TRect();
    TRect area;
    view->DispatchSizeInfo(CView::kSizeBounds, &area);
    return area;
}

void CWinIconControl::StopWatcher() {
    if (!watcher) return;
    TempRef<Sorvex::IMouseInRegionWatcher> w(watcher);
    watcher = nullptr;
    // Stopping tells MouseLeft; the watcher is already let go here.
    w->Stop();
}

bool CWinIconControl::DoHitTest(TViewHitTest* hit, bool* isHit, bool* goOn, bool* handled) {
    (void)goOn;
    if (!hit || hit->message != kHitTestEveryView) return false;
    CView* view = View();
    if (!view) return false;
    TRect area = Area();
    if (!area.Contains(hit->point)) {
        if (isHit) *isHit = false;
        return true;
    }
    if (handled) *handled = true;
    if (isHit) *isHit = true;
    if (hit->rect) *hit->rect = area;
    if (watcher) return true; // the mouse is already known to be inside
    try {
        TempRef<IVLUnknown> made(view->CreateWatcher(RShape(kShapeRect, &area, kShapeCopy), 0));
        auto* next = made ? static_cast<Sorvex::IMouseInRegionWatcher*>(
                                made->AcquireInterface(Sorvex::IID_IMouseInRegionWatcher))
                          : nullptr;
        if (next) {
            watcher = next;
            next->Start(&left);
            if (watcher) Notify(kIconMouseEntered, 1);
        }
    } catch (CException* e) {
        // Without a watcher the control just does not light up.
        e->Release();
    }
    return true;
}

void CWinIconControl::MouseLeft() {
    Notify(kIconMouseLeft, 1);
    if (watcher) {
        Sorvex::IMouseInRegionWatcher* w = watcher;
        watcher = nullptr;
        w->Release();
    }
}

int32_t CWinIconControl::TrackPress(IPressInput* input, int16_t clickCount) {
    StopWatcher();
    Notify(kIconMousePressed, 1);
    const TRect area = Area();
    bool inside = true;
    int32_t final = 0;
    while (input && final == 0) {
        TPoint point;
        const uint16_t change = input->NextChange(&point);
        if (change == kTrackCancelled) {
            final = kIconMouseCancelled;
            break;
        }
        if (change & kTrackMoved) {
            const bool now = area.Contains(point);
            if (now != inside) {
                inside = now;
                Notify(inside ? kIconMouseBackInside : kIconMouseWentOutside, 1);
            }
        }
        if (change & kTrackReleased) break;
        if (MenuDue(HostTickCount())) {
            final = kIconMouseCancelled;
            break;
        }
    }
    if (final == 0) final = inside ? kIconMouseReleasedInside : kIconMouseReleasedOutside;
    Notify(final, clickCount);
    return final;
}

int32_t CWinIconControl::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                         uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                                         TEventData* event) {
    CView* view = View();
    if (!view) return 0;
    pressStart = HostTickCount();
    TempRef<CMouseTracker> tracker(new CMouseTracker(view, static_cast<uint8_t>(button), where,
                                                     static_cast<uint8_t>(modifiers), 0, event));
    // A control with a menu keeps looking at the clock while the button is held.
    if (IsA(kCWinIconWithMenuControlClassTag)) tracker->NoWait();
    TTrackerPressInput input(tracker.Get());
    TrackPress(&input, clicks);
    return 1;
}

// ---- with a menu ----

uint32_t CWinIconWithMenuControl::MenuDeadline() const {
    return pressStart + HostDoubleClickMilliseconds() / 2;
}

bool CWinIconWithMenuControl::MenuDue(uint32_t now) {
    if (static_cast<int32_t>(now - MenuDeadline()) < 0) return false;
    return OpenMenu();
}

bool CWinIconWithMenuControl::OpenMenu() {
    CView* view = View();
    if (!view) return false;
    TValue menuValue;
    if (view->HandleGetProp(kPropIconControlMenu, &menuValue, nullptr, false) < 0) return false;
    TempRef<Sorvex::ISorvexStandaloneMenu> menu(AcquireContextualMenu(menuValue));
    if (!menu) return false;
    ++menusOpened;
    const ::TPoint below(0, view->Size().y + IntToFixed(kIconMenuGap));
    menu->PopUp(view, 0, below);
    return true;
}
