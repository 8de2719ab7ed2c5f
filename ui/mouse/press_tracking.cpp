/*
 * Runs a button-like press as one loop over an input's change bits. TrackPressInRect holds the
 * logic and knows only the input and a show callback; TTrackerPressInput feeds it from a mouse
 * tracker. TrackPressWithLook adds a callback that switches a drawing object on or off and
 * refreshes its overlay, which lives just as long as the loop.
 */
#include "ui/mouse/press_tracking.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view.h"
#include "ui/views/view_overlay_interfaces.h"

namespace {

// The pressed look in an overlay of the view, drawn while it is shown.
class XPressLook final : public Sorvex::IViewOverlayEvents {
public:
    explicit XPressLook(const std::function<void(IFocus*)>& draw) : draw(draw) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != Sorvex::IID_IViewOverlayEvents && iid != IID_IVLUnknown) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override {
        if (--refs > 0) return refs;
        delete this;
        return 0;
    }
    void DrawOverlay(IFocus* focus) override {
        if (shown && focus && draw) draw(focus);
    }
    IFocus* AcquireOverlayFocus() override { return nullptr; }

    void Show(bool on) { shown = on; }

private:
    ~XPressLook() = default;
    int32_t refs = 1;
    std::function<void(IFocus*)> draw;
    bool shown = false;
};

// Null without a service, view or focus, or when creation throws a CException; callers must test
// for it.
Sorvex::IViewOverlay* MakePressOverlay(CView* view, XPressLook* look) {
    TempRef<Sorvex::IViewOverlayService> service(Sorvex::AcquireViewOverlayService());
    if (!service || !view) return nullptr;
    TempRef<IFocus> focus;
    focus.Attach(view->Focus(1));
    if (!focus) return nullptr;
    try {
        return static_cast<Sorvex::IViewOverlay*>(
            service->CreateOverlay(focus.Get(), look, 0, false, Sorvex::IID_IViewOverlay));
    } catch (CException* e) {
        e->Release(); // without an overlay the press goes on without its look
        return nullptr;
    }
}

} // namespace

uint16_t TTrackerPressInput::NextChange(TPoint* point) {
    const uint16_t change = tracker->WaitForChange();
    *point = tracker->CurrentPoint();
    return change;
}

// Calls `show` only when the look changes. With `hit` 0 to 20 on both axes, a press at (5, 5)
// shows it, a move to (30, 5) hides it, and a release there answers false without another call.
bool TrackPressInRect(const TRect& hit, const TPoint& start, IPressInput* input,
                      void (*show)(void* context, bool shown), void* context) {
    bool inside = hit.Contains(start);
    if (inside && show) show(context, true);
    TPoint point = start;
    for (;;) {
        const uint16_t change = input->NextChange(&point);
        if (change & kTrackCancelled) {
            if (inside && show) show(context, false);
            return false;
        }
        const bool now = hit.Contains(point);
        if (now != inside) {
            inside = now;
            if (show) show(context, inside);
        }
        // Tested after the point is taken in, so a move that arrives with the release still
        // decides.
        if (change & kTrackReleased) break;
    }
    if (inside && show) show(context, false);
    return inside;
}

bool TrackPressWithLook(CView* view, const TRect& hit, const TPoint& start, IPressInput* input,
                        const std::function<void(IFocus*)>& draw) {
    auto* look = new XPressLook(draw);
    TempRef<Sorvex::IViewOverlay> overlay;
    overlay.Attach(MakePressOverlay(view, look));
    struct TShow {
        XPressLook* look;
        Sorvex::IViewOverlay* overlay;
    } state{look, overlay.Get()};
    // Captures nothing, so it converts to the plain function pointer that TrackPressInRect takes.
    // The look is switched before the refresh, so that the redraw finds the new state.
    const auto show = [](void* context, bool on) {
        auto* s = static_cast<TShow*>(context);
        s->look->Show(on);
        if (s->overlay) s->overlay->Refresh();
    };
    bool inside = false;
    try {
        inside = TrackPressInRect(hit, start, input, show, &state);
    } catch (...) {
        if (overlay) overlay->Remove();
        look->Release();
        throw;
    }
    if (overlay) overlay->Remove();
    look->Release();
    return inside;
}
