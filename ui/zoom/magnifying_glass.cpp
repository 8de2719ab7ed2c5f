#include "ui/zoom/magnifying_glass.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/platform_wrappers.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "runtime/application/application.h"
#include "runtime/modification_tables/modification_table.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/view_overlay_interfaces.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

TClass CMagnifyingGlass::sClass(kCMagnifyingGlassClassTag, kCMouseCommandClassTag, 0,
                                &CMagnifyingGlass::RegisterClass);

namespace {

// The constructor's parameters: command id, script, tag, command flags.
constexpr uint32_t kParamCommandId = 0x6A08A;
constexpr uint32_t kParamScript = 0x6A06A;
constexpr uint32_t kParamTag = 0xA102A;
constexpr uint32_t kParamFlags = 0x6A017;
constexpr uint32_t kTypeInt16Param = 0x3B880;
constexpr uint32_t kTypeScriptParam = 0x197852;
constexpr uint32_t kTypeTagParam = 0x3E800;
constexpr uint32_t kTypeFlagsParam = 0x34080;
// The hit test that finds the view under the mouse.
constexpr int32_t kTargetDepth = 0x7FFF;
constexpr uint16_t kTargetOptions = 0x8001;
// The mouse hook's option.
constexpr int32_t kMagnifierHookOption = 1;
// A click zooms in by 2, a zoom-out click halves the zoom.
constexpr Fixed kStepIn = 0x20000;
constexpr Fixed kStepOut = 0x8000;
// The answers to the cursor question.
constexpr int16_t kCursorAnswerShown = 3;
constexpr int16_t kCursorAnswerLeft = 4;
// The most modifier records a key may have for the tool to read them all.
constexpr int32_t kMostModifierRecords = 32;
// The feedback rectangle: filled with diagonal stripes.
constexpr int16_t kFeedbackFill = 2;
constexpr uint8_t kFeedbackStripes[8] = {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99};

CObject* MakeMagnifyingGlass(uintptr_t id, uintptr_t script, uintptr_t tag, uintptr_t flags) {
    return new CMagnifyingGlass(static_cast<int16_t>(id), reinterpret_cast<ICommandScript*>(script),
                                static_cast<uint32_t>(tag), static_cast<uint16_t>(flags));
}

Fixed Rounded(double v) {
    return static_cast<Fixed>(std::clamp<long long>(std::llround(v), INT32_MIN, INT32_MAX));
}

// The striped rectangle drawn over the view while a zoom rectangle is dragged.
class XMagnifyingGlassFeedback final : public Sorvex::IViewOverlayEvents {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IVLUnknown || iid == Sorvex::IID_IViewOverlayEvents) {
            AddRef();
            return this;
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override {
        if (--refCount > 0) return refCount;
        delete this;
        return 0;
    }
    void DrawOverlay(IFocus* focus) override {
        if (!focus || rect.right <= rect.left || rect.bottom <= rect.top) return;
        RShape shape(kShapeRect, &rect, kShapeCopy);
        shape.SetFill(kFeedbackFill);
        shape.SetPattern(kFeedbackStripes);
        shape.SetInk(kGrayInks[11].Record());
        focus->DrawShape(shape);
    }
    IFocus* AcquireOverlayFocus() override { return nullptr; }
    TRect rect;

private:
    int32_t refCount = 1;
};

// The overlay that shows the feedback on the target view; without the service (no window on
// the screen) the drag zooms all the same, unseen.
class TFeedbackOverlay {
public:
    explicit TFeedbackOverlay(CView* view)
        : feedback(new XMagnifyingGlassFeedback),
          overlay(Sorvex::ShowViewOverlay(view, feedback, true)) {}
    ~TFeedbackOverlay() {
        Sorvex::RemoveViewOverlay(overlay);
        feedback->Release();
    }
    TFeedbackOverlay(const TFeedbackOverlay&) = delete;
    TFeedbackOverlay& operator=(const TFeedbackOverlay&) = delete;
    void Show(const TRect& r) {
        feedback->rect = r;
        if (!overlay) return;
        if (overlay->IsHidden())
            overlay->Show();
        else
            overlay->Refresh();
    }

private:
    XMagnifyingGlassFeedback* feedback;
    TempRef<Sorvex::IViewOverlay> overlay;
};

int32_t Sign(Fixed v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

} // namespace

void CMagnifyingGlass::RegisterClass() {
    if (!gConstructorList) return;
    const int32_t at = RegisterMaker(kCMagnifyingGlassClassTag, &MakeMagnifyingGlass);
    gConstructorList->AddParameter(at, kParamCommandId, kTypeInt16Param, 0, 2, 0);
    gConstructorList->AddParameter(at, kParamScript, kTypeScriptParam, 0, 4, 0);
    gConstructorList->AddParameter(at, kParamTag, kTypeTagParam, 0, 4, 0);
    gConstructorList->AddParameter(at, kParamFlags, kTypeFlagsParam, 0, 2, 0);
}

CMagnifyingGlass::CMagnifyingGlass(int16_t commandId, ICommandScript* script, uint32_t tag,
                                   uint16_t flags)
    : CMouseCommand(commandId, nullptr, script, nullptr, 0,
                    static_cast<uint16_t>(flags | kMagnifierCommandFlag)) {
    SetCommandTag(tag);
}

CMagnifyingGlass::~CMagnifyingGlass() {
    ReleaseTarget();
}

IVLUnknown* CMagnifyingGlass::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::IID_IMouseEvents) {
        AddRef();
        return &events;
    }
    return CMouseCommand::AcquireInterface(iid);
}

void CMagnifyingGlass::Activated(bool on, CMouseCommand* other, uint16_t flags) {
    TempRef<Sorvex::IMouseHookService> hooks(Sorvex::AcquireMouseHookService());
    if (on) {
        if (!registration)
            registration =
                hooks->AddMouseHook(Sorvex::kFirstDocumentWindowKind,
                                    Sorvex::kLastDocumentWindowKind, kMagnifierHookOption, &events);
    } else {
        if (registration) hooks->RemoveMouseHook(registration);
        registration = 0;
        ReleaseTarget();
    }
    CMouseCommand::Activated(on, other, flags);
}

void CMagnifyingGlass::ReleaseTarget() {
    if (targetInterface) targetInterface->Release();
    targetInterface = nullptr;
    if (targetView) targetView->Release();
    targetView = nullptr;
}

bool CMagnifyingGlass::FindTarget(CView* view, const TPoint& point) {
    ReleaseTarget();
    TViewHitTest test;
    test.point = point;
    test.message = kHitTestEveryView;
    CView* hit = view->FindViewAt(&test, kTargetDepth, kTargetOptions);
    if (!hit) hit = view;
    CView* window = hit->GetWindow();
    if (!window) ThrowError(kStatusMissing);
    for (CView* v = hit; v && v != window; v = v->SuperView()) {
        auto* zoomable =
            static_cast<ISorvexZoomableView*>(v->AcquireInterface(IID_ISorvexZoomableView));
        if (!zoomable) continue;
        v->AddRef();
        targetView = v;
        targetInterface = zoomable;
        return true;
    }
    return false;
}

bool CMagnifyingGlass::ZoomsOut(uint8_t modifiers) {
    if (!gApplication || !gApplication->Modifications()) return false;
    const int32_t records = gApplication->Modifications()->CountRecords(kMagnifierModification);
    if (records <= 0 || records > kMostModifierRecords) return false;
    uint32_t values[kMostModifierRecords] = {};
    const int32_t found =
        gApplication->LookupModifications(kMagnifierModification, modifiers, 1, values);
    for (int32_t i = 0; i < found && i < records; ++i)
        if (values[i] == kMagnifierZoomOut) return true;
    return false;
}

int16_t CMagnifyingGlass::Cursor(CView* view, const TPoint& point, uint8_t modifiers) {
    if (!view) ThrowError(kStatusMissing);
    CView* window = view->GetWindow();
    if (!CObject::IsA(window, kCWindowClassTag) || !static_cast<CWindow*>(window)->InFront())
        return kCursorAnswerLeft;
    const uint32_t cursorId = ZoomCursor(view, point, modifiers);
    if (!cursorId) return kCursorAnswerLeft;
    return targetView->LookupCursor(cursorId) ? kCursorAnswerShown : kCursorAnswerLeft;
}

uint32_t CMagnifyingGlass::ZoomCursor(CView* view, const TPoint& point, uint8_t modifiers) {
    if (!view) ThrowError(kStatusMissing);
    if (!FindTarget(view, point)) return 0;
    const int32_t zoom = targetInterface->GetZoom();
    int32_t minimum = 0, maximum = 0;
    targetInterface->GetZoomLimits(&minimum, &maximum);
    if (ZoomsOut(modifiers)) return zoom > minimum ? kCursorZoomOut : kCursorZoomLimit;
    return zoom < maximum ? kCursorZoomIn : kCursorZoomLimit;
}

int32_t CMagnifyingGlass::MouseDown(CView* view, uint8_t buttons, const TPoint& point,
                                    uint8_t modifiers) {
    if (!view) ThrowError(kStatusMissing);
    if (!CheckWindow(view)) return 1;
    return Zoom(view, buttons, point, modifiers, ZoomsOut(modifiers));
}

int32_t CMagnifyingGlass::Zoom(CView* view, uint8_t buttons, const TPoint& point, uint8_t modifiers,
                               bool out) {
    if (!view) ThrowError(kStatusMissing);
    if (!FindTarget(view, point)) return 0;
    TempRef<CMagnifyingGlass> hold(this);
    AddRef();
    if (!IsCurrent())
        if (CMouseCommand* current = Current()) current->SwitchTo(this, 0);
    CView* target = targetView;
    target->AddRef();
    TempRef<CView> heldTarget(target);
    TempRef<ISorvexZoomableView> zoomable(targetInterface);
    targetInterface->AddRef();
    const int32_t zoom = zoomable->GetZoom();
    int32_t minimum = 0, maximum = 0;
    zoomable->GetZoomLimits(&minimum, &maximum);
    Fixed step = out ? kStepOut : kStepIn;
    const auto handBack = [this] {
        if (IsCurrent()) SwitchTo(nullptr, 0);
    };
    if ((!out && zoom >= maximum) || (out && minimum >= zoom)) {
        VHBeep();
        handBack();
        return 1;
    }
    TPoint start = point;
    target->GlobalToLocal(&start, view, 1);
    TRect rect(start.x, start.y, start.x, start.y);
    {
        TempRef<CMouseTracker> tracker(
            new CMouseTracker(target, buttons ? buttons : static_cast<uint8_t>(kTrackLeftButton),
                              start, modifiers, 0, nullptr));
        tracker->NoAutoScrolling();
        std::unique_ptr<TFeedbackOverlay> overlay;
        if (!out) overlay = std::make_unique<TFeedbackOverlay>(target);
        const double width = target->Size().x, height = target->Size().y;
        const double aspect = height > 0 ? width / height : 1.0;
        bool released = false;
        for (;;) {
            const uint16_t changes = tracker->WaitForChange();
            if (!out && (changes & kTrackMoved)) {
                const TPoint& m = tracker->CurrentPoint();
                const double dx = static_cast<double>(m.x) - start.x;
                const double dy = static_cast<double>(m.y) - start.y;
                TPoint corner;
                if (m.y != start.y && std::fabs((dx / dy) / aspect) < 1.0) {
                    corner = TPoint(Rounded(start.x - Sign(start.x - m.x) * std::fabs(dy) * aspect),
                                    m.y);
                } else {
                    corner = TPoint(
                        m.x, Rounded(start.y - Sign(start.y - m.y) * std::fabs(dx) / aspect));
                }
                rect = TRect(std::min(start.x, corner.x), std::min(start.y, corner.y),
                             std::max(start.x, corner.x), std::max(start.y, corner.y));
                if (overlay) overlay->Show(rect);
            }
            if (changes & (kTrackReleased | kTrackReleasedForever)) {
                released = true;
                break;
            }
            if (changes & kTrackCancelled) break;
        }
        // A rectangle dragged out fills the view; a click, or a drag cancelled with Escape,
        // keeps the step.
        if (!out && released && rect.right > rect.left)
            step = Rounded(width * 65536.0 / (static_cast<double>(rect.right) - rect.left));
    }
    const double next = static_cast<double>(zoom) * step / 65536.0;
    const Fixed clamped = std::clamp(Rounded(next), minimum, maximum);
    zoomable->SetZoom(clamped, &rect);
    handBack();
    return 1;
}
