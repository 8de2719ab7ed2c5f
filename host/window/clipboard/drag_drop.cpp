/*
 * Runs drags over the program's windows and keeps the table of windows that accept drops.
 * DoDragDrop finds the mouse button that holds the drag and starts a modal loop whose messages go
 * to TDrag. That object looks up the target under the pointer, calls its enter, over, leave and
 * drop methods, and stores the last effect answered, which decides whether a release drops or
 * cancels. The table has its own lock, which is not held while a target is called, so a target may
 * register or revoke windows as it answers.
 */
#include "host/window/clipboard/drag_drop.h"

#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/input/virtual_keys.h"
#include "host/window/modal_loop.h"
#include "host/window/window_backend.h"
#include "host/window/window_calls.h"

#include <map>
#include <mutex>

namespace {

// The most windows registered at once.
constexpr size_t kMaxTargets = 65536;

std::mutex& TargetLock() {
    static std::mutex lock;
    return lock;
}

// Callers hold TargetLock for as long as they use the map or an iterator into it.
std::map<HWND, IHostDropTarget*>& Targets() {
    static std::map<HWND, IHostDropTarget*> targets;
    return targets;
}

bool Down(uint8_t virtualKey) {
    return HostKeyState(virtualKey) & kKeyStateDown;
}

// The drag that the modal loop runs.
class TDrag {
public:
    TDrag(IHostClipboardSource& data, uint32_t allowed, uint8_t button)
        : data(data), allowed(allowed), button(button) {}

    // True means the message is eaten and goes no further. After done is set the modal loop is to
    // end, and DoDragDrop reads result and effect.
    bool Take(const MSG& message) {
        const uint32_t m = message.message;
        if (m == kWMMouseMove && !(message.wParam & HeldBit())) {
            // The drag's button went up where its release did not come this way: it drops.
            Finish(message.pt);
            return true;
        }
        // A non-client move carries a hit-test code in wParam instead of button bits, so the test
        // for a lost release above covers client moves only.
        if (m == kWMMouseMove || m == kWMNCMouseMove) {
            Track(message.pt);
            return true;
        }
        if (IsRelease(m)) {
            Finish(message.pt);
            return true;
        }
        if (m == kWMKeyDown || m == kWMSysKeyDown) {
            if (message.wParam == kVKEscape) {
                Cancel();
            } else if (target) {
                // Shift, Control or Alt may change the effect while the pointer rests, so the
                // target is asked again at each key press and, below, at each release.
                Over(message.pt);
            }
            return true;
        }
        if (m == kWMKeyUp || m == kWMSysKeyUp || m == kWMChar || m == kWMSysChar) {
            // Character messages are only swallowed; the key message that made them has already
            // asked the target.
            if (target && m != kWMChar && m != kWMSysChar) Over(message.pt);
            return true;
        }
        // Other presses are eaten while the drag runs.
        return m >= kWMMouseFirst && m <= kWMMouseLast;
    }

    bool done = false;
    int32_t result = kDragDropCancelled;
    uint32_t effect = kDropEffectNone;

private:
    // The key-state bit of the drag's button in a mouse message.
    uint32_t HeldBit() const {
        return button == kVKLButton ? kMKLButton : button == kVKRButton ? kMKRButton : kMKMButton;
    }
    bool IsRelease(uint32_t m) const {
        return (button == kVKLButton && (m == kWMLButtonUp || m == kWMNCLButtonUp)) ||
               (button == kVKRButton && (m == kWMRButtonUp || m == kWMNCRButtonUp)) ||
               (button == kVKMButton && m == kWMMButtonUp);
    }

    // Moves the drag to the target under the point. The old target hears DragLeave before the new
    // one hears DragEnter, and DragOver goes only to a target that was entered.
    void Track(POINT point) {
        HWND window = nullptr;
        IHostDropTarget* under = HostDropTargetAt(point, &window);
        if (!under && !WindowFromPoint(point)) {
            // Outside our windows the display may carry the drag on to other programs.
            if (target) target->DragLeave();
            target = nullptr;
            targetWindow = nullptr;
            uint32_t taken = kDropEffectNone;
            // True means the back end carried the drag to its end outside, so the result is
            // settled here and the loop stops. On false the drag goes on with no target until the
            // pointer returns.
            if (HostWindowBackEnd().DragOutside(data, allowed, point, &taken)) {
                done = true;
                effect = taken & allowed;
                result = effect ? kDragDropDropped : kDragDropCancelled;
                return;
            }
        }
        // The window is compared too: one target object registered for two windows gets a leave
        // and an enter when the pointer crosses between them.
        if (under != target || window != targetWindow) {
            if (target) target->DragLeave();
            target = under;
            targetWindow = window;
            effect = target ? Allowed(target->DragEnter(data, HostDragKeyState(), point, allowed))
                            : kDropEffectNone;
            return;
        }
        Over(point);
    }

    void Over(POINT point) {
        if (target) effect = Allowed(target->DragOver(HostDragKeyState(), point, allowed));
    }

    // Cuts an answer down to what the source allows, letting the scroll flag through. With only
    // copy (1) allowed, an answer of copy and move (3) becomes 1, and move alone (2) becomes none.
    uint32_t Allowed(uint32_t answer) const { return (answer & (allowed | kDropEffectScroll)); }

    // The effect of the last enter or over decides. The scroll flag alone is no effect, so a
    // target that only scrolls gets DragLeave and the drag is cancelled.
    void Finish(POINT point) {
        done = true;
        if (target && (effect & ~kDropEffectScroll)) {
            // Drop gives the final effect, which replaces the hovering one. It may be none, and
            // the result still says dropped.
            effect = Allowed(target->Drop(data, HostDragKeyState(), point, allowed)) &
                     ~kDropEffectScroll;
            result = kDragDropDropped;
        } else {
            Cancel();
        }
        // The target got either Drop or DragLeave, never both, and is let go here.
        target = nullptr;
    }

    void Cancel() {
        done = true;
        if (target) target->DragLeave();
        target = nullptr;
        effect = kDropEffectNone;
        result = kDragDropCancelled;
    }

    IHostClipboardSource& data;
    uint32_t allowed;
    uint8_t button;
    // The target that was entered and has not yet been left; null between targets.
    IHostDropTarget* target = nullptr;
    HWND targetWindow = nullptr;
};

} // namespace

int32_t RegisterDragDrop(HWND window, IHostDropTarget* target) {
    if (!target) return kDragDropInvalidArgument;
    if (!IsWindow(window)) return kDragDropInvalidWindow;
    std::lock_guard<std::mutex> hold(TargetLock());
    auto& targets = Targets();
    const auto at = targets.find(window);
    if (at != targets.end()) {
        // A window that went and whose handle came back is registered anew.
        if (IsWindow(window)) return kDragDropAlreadyRegistered;
    }
    if (targets.size() >= kMaxTargets) return kDragDropInvalidArgument;
    targets[window] = target;
    return kDragDropOk;
}

int32_t RevokeDragDrop(HWND window) {
    std::lock_guard<std::mutex> hold(TargetLock());
    return Targets().erase(window) ? kDragDropOk : kDragDropNotRegistered;
}

// Climbs from the innermost window to its parents, so a child without a target uses its parent's.
// The lock is taken anew for each lookup and is free during the window calls.
IHostDropTarget* HostDropTargetAt(POINT point, HWND* found) {
    for (HWND window = WindowFromPoint(point); window; window = GetParent(window)) {
        std::lock_guard<std::mutex> hold(TargetLock());
        const auto at = Targets().find(window);
        if (at != Targets().end()) {
            if (found) *found = window;
            return at->second;
        }
    }
    if (found) *found = nullptr;
    return nullptr;
}

uint32_t HostDragKeyState() {
    uint32_t keys = 0;
    if (Down(kVKLButton)) keys |= kMKLButton;
    if (Down(kVKRButton)) keys |= kMKRButton;
    if (Down(kVKMButton)) keys |= kMKMButton;
    if (Down(kVKShift)) keys |= kMKShift;
    if (Down(kVKControl)) keys |= kMKControl;
    if (Down(kVKMenu)) keys |= kMKAlt;
    return keys;
}

int32_t DoDragDrop(IHostClipboardSource& data, uint32_t allowed, uint32_t* effect) {
    if (!effect) return kDragDropInvalidArgument;
    *effect = kDropEffectNone;
    // The button that holds the drag: down as of the messages taken (the press that began
    // it; its release may wait in the queue already), or down now.
    uint8_t button = 0;
    // Left is tried before right and middle; if several are held, the first one found is the
    // button whose release drops.
    for (uint8_t each : {kVKLButton, kVKRButton, kVKMButton})
        if ((HostKeyState(each) | HostAsyncKeyState(each)) & kKeyStateDown) {
            button = each;
            break;
        }
    if (!button) return kDragDropCancelled;
    TDrag drag(data, allowed, button);
    THostModalLoop loop;
    loop.take = [&drag](const MSG& message) { return drag.Take(message); };
    loop.ended = [&drag] { return drag.done; };
    RunHostModalLoop(loop);
    *effect = drag.effect;
    return drag.result;
}
