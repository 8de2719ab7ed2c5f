/*
 * Lets a tool receive mouse events through the hook service while it is switched on. Activated
 * registers `events`, which hands mouse-downs and cursor questions back to MouseDown and
 * SetCursor. Both use HitTest to find the view under the point and to learn whether the tool
 * accepts it. A cookie of 0 means that no hook is registered.
 */
#include "ui/mouse/generic_mouse_command.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"

TClass CGenericMouseCommand::sClass(kCGenericMouseCommandClassTag, kCMouseCommandClassTag, 0,
                                    &CGenericMouseCommand::RegisterClass);

Sorvex::IMouseHookService* Sorvex::AcquireMouseHookService() {
    // The registry's reference is dropped on return, while the service's passes to the caller. A
    // missing registry and a missing service end in the same error.
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    Sorvex::IMouseHookService* service = nullptr;
    if (registry)
        service = static_cast<Sorvex::IMouseHookService*>(registry->AcquireService(
            Sorvex::kMouseHookServiceId, Sorvex::IID_IMouseHookService));
    if (!service) ThrowError(kStatusMissing);
    return service;
}

CGenericMouseCommand::CGenericMouseCommand(int16_t resourceNumber_, ICommandScript* script_,
                                           const TResSpec* cursor_, uint32_t followUp_,
                                           uint16_t flags)
    : CMouseCommand(resourceNumber_, nullptr, script_, cursor_, followUp_, flags), events(this) {}

IVLUnknown* CGenericMouseCommand::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::IID_IMouseEvents) {
        // `events` forwards its counting to the command, so this reference keeps the whole command
        // alive and a Release through either side balances it.
        AddRef();
        return &events;
    }
    return CMouseCommand::AcquireInterface(iid);
}

void CGenericMouseCommand::Activated(bool on, CMouseCommand* other, uint16_t flags) {
    // The service is fetched before anything changes, so without it neither the cookie nor the
    // base class's state is touched.
    TempRef<Sorvex::IMouseHookService> hooks(Sorvex::AcquireMouseHookService());
    if (on) {
        // Switching on twice keeps the first hook, as a second id would overwrite the one needed
        // for removal.
        if (!cookie)
            cookie = hooks->AddMouseHook(Sorvex::kFirstDocumentWindowKind,
                                         Sorvex::kLastDocumentWindowKind, 0, &events);
    } else if (cookie) {
        hooks->RemoveMouseHook(cookie);
        cookie = 0;
    }
    CMouseCommand::Activated(on, other, flags);
}

int32_t CGenericMouseCommand::MouseDown(CView* view, uint8_t modifiers, int32_t clicks,
                                        const TPoint& point, uint32_t when, uint8_t buttons) {
    if (!view) ThrowError(kStatusMissing);
    // The answer 1 equals kMouseHandled, so the mouse-down counts as taken; a point without an
    // accepting view answers 0 instead.
    if (!CheckWindow(view)) return 1;
    TMouseHit hit;
    hit.buttons = buttons;
    CView* found = HitTest(view, point, modifiers, kHitMouseDown, CommandTag(), &hit);
    if (!found || !hit.accepted) return 0;
    // A switchable tool becomes current before the click is dispatched, through the current
    // command's SwitchTo when there is one.
    if (!IsCurrent() && (commandFlags & kToolSwitchable)) {
        if (CMouseCommand* current = Current())
            current->SwitchTo(this, 0);
        else
            SwitchOn(0);
    }
    ShowCursor();
    // The click goes to the found view in its own coordinates, as the search left them.
    return gMouseCommandViews->DispatchMouseDown(found, buttons, hit.point, when, modifiers, clicks,
                                                 CommandTag(), this, nullptr);
}

int16_t CGenericMouseCommand::SetCursor(CView* view, const TPoint& point, uint8_t modifiers) {
    if (!view) ThrowError(kStatusMissing);
    IMouseCommandViews* views = gMouseCommandViews;
    if (!views) return 0;
    CObject* window = views->WindowOfView(view);
    // A window that is not in front gets 0. A view without a window goes on to the hit test.
    if (window && !views->IsFrontWindow(window)) return 0;
    TMouseHit hit;
    CView* found = HitTest(view, point, modifiers, kHitCursor, CommandTag(), &hit);
    if (!found) return 0;
    // Without a cursor of its own, or when the hit is not accepted, the tool passes on the found
    // view's answer.
    if (hit.accepted && cursor.id) {
        ShowCursor();
        return kToolCursorShown;
    }
    return static_cast<int16_t>(ViewCursorAnswer(found, hit));
}
