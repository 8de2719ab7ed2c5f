#include "components/commands/mouse_command.h"

namespace {

// The identity the arrow's click asks with: none.
constexpr uint32_t kArrowHitIdentity = 0;

} // namespace

TClass CArrowCommand::sClass(kCArrowCommandClassTag, kCMouseCommandClassTag, 0,
                             &CArrowCommand::RegisterClass);

CArrowCommand::CArrowCommand(int16_t resourceNumber_, uint16_t flags)
    : CMouseCommand(resourceNumber_, nullptr, nullptr, nullptr, 0, flags) {}

CArrowCommand::~CArrowCommand() {
    CObject::ZombieFree(lastMouseCmd);
}

CMouseCommand* CArrowCommand::LastMouseCmd() const {
    return static_cast<CMouseCommand*>(CObject::TestZombie(lastMouseCmd));
}

void CArrowCommand::SetLastMouseCmd(CMouseCommand* command) {
    if (command == lastMouseCmd) return;
    if (command) command->ZombieHold();
    CObject* old = lastMouseCmd;
    lastMouseCmd = command;
    CObject::ZombieFree(old);
}

void CArrowCommand::Activated(bool on, CMouseCommand* other, uint16_t flags) {
    if (on && other && other != this && (other->CommandFlags() & kToolSwitchable))
        SetLastMouseCmd(other);
    CMouseCommand::Activated(on, other, flags);
}

int32_t CArrowCommand::HandleMouseDown(CView* view, uint8_t buttons, TPoint* point, uint32_t time,
                                       uint8_t modifiers, int32_t clicks, TEventData* event) {
    const TPoint at = point ? *point : TPoint();
    if (CMouseCommand* last = LastMouseCmd())
        if (last->WantsSwitchBack(view, modifiers, at, modifiers))
            return last->HandleMouseDown(view, buttons, point, time, modifiers, clicks, event);
    if (!CheckWindow(view)) return 1;
    TMouseHit hit;
    hit.buttons = buttons;
    // The arrow is taken by no view as a tool, so it asks as no tool: a view that takes the
    // tools (the pane's scroller) would otherwise end the search above the view under the mouse.
    CView* found = HitTest(view, at, modifiers, kHitMouseDown, kArrowHitIdentity, &hit);
    if (!found) return 0;
    return gMouseCommandViews->DispatchMouseDown(found, buttons, hit.point, time, modifiers, clicks,
                                                 0, nullptr, event);
}

int32_t CArrowCommand::HandleCursor(CView* view, Fixed x, Fixed y, uint8_t modifiers, TRect*) {
    // The arrow shows no cursor of its own: a view that takes it answers as any other.
    TMouseHit hit;
    bool shown = false;
    CView* found = CursorHit(view, x, y, modifiers, &hit, &shown);
    if (shown) return kToolCursorShown;
    return found ? ViewCursorAnswer(found, hit) : 0;
}
