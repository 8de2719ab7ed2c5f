// The drawing selection's keys that walk and move: Tab steps to the next object of the drawing
// (or, while a curve's points are edited, to its next point), the arrow keys nudge the selected
// objects by a pixel of the view (ten with Shift), snapped to the view's grid where it has one.
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/list32.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_obj_iterator.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/draw_view.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "ui/views/view.h"

#include <cstdint>
#include <vector>

namespace {

// The arrow keys: left, up, right, down.
constexpr uint16_t kWalkKeyLeft = 37;
constexpr uint16_t kWalkKeyUp = 38;
constexpr uint16_t kWalkKeyRight = 39;
constexpr uint16_t kWalkKeyDown = 40;
// The modifiers that make an arrow key another command (Alt, Ctrl), and the bit lookups ignore.
constexpr uint8_t kNudgeOtherCommand = 0x01 | 0x10;
constexpr uint8_t kWalkKeyIgnoredModifier = 0x04;
// The modification key of a nudge by the arrow keys and its meaning of a step of ten pixels.
constexpr uint32_t kModKeyNudge = 0x014F68A4;
constexpr uint32_t kModMeaningNudgeFar = 0x014F68F7;
constexpr Fixed kNudgeNear = 0x10000;
constexpr Fixed kNudgeFar = 0xA0000;
// Without a view a nudge has no pixel to move by.
constexpr int32_t kStatusNoView = static_cast<int32_t>(0x8003C068);

bool WalkKeyHasMeaning(uint32_t key, uint8_t modifiers, uint32_t meaning) {
    if (!gApplication) return false;
    uint32_t found[8] = {};
    const int32_t n = gApplication->LookupModifications(key, modifiers, 1, found);
    for (int32_t i = 0; i < n && i < 8; ++i)
        if (found[i] == meaning) return true;
    return false;
}

// The fixed-point product rounded to nearest.
Fixed NudgeTimes(Fixed a, Fixed b) {
    return static_cast<Fixed>((static_cast<int64_t>(a) * b + 0x8000) >> 16);
}

bool TabSelectable(CDrawContents* drawing, int32_t index) {
    TDrawObjHeader head{};
    return drawing->ObjectHead(index, &head) && head.parentRef == 0 &&
           !(head.flags & kDrawObjHidden);
}

} // namespace

bool CDrawSelection::TabToNextObject(bool backwards) {
    CDrawContents* drawing = Contents();
    const std::vector<int32_t> selected = Selected();
    if (!drawing || selected.size() != 1) return false;
    const int32_t n = drawing->Count();
    const int32_t from = selected.front();
    if (n <= 1 || from < 1 || from > n) return true;
    int32_t at = from;
    for (;;) {
        at = backwards ? (at == 1 ? n : at - 1) : (at == n ? 1 : at + 1);
        if (at == from) return true;
        if (TabSelectable(drawing, at)) break;
    }
    TDrawSelectBatch batch(this);
    RemoveFromSelection(from);
    AddToSelection(at);
    return true;
}

bool CDrawSelection::TabToNextHandle(bool backwards) {
    CDrawContents* drawing = Contents();
    const std::vector<int32_t> selected = Selected();
    if (!drawing || selected.size() != 1) return false;
    const int32_t index = selected.front();
    CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
    if (!tool) return false;
    bool closed = false;
    const int32_t elements = tool->CountElements(drawing, index, &closed);
    const bool bezier = CObject::IsA(tool, kCBezierDToolClassTag);
    const int32_t count = bezier ? 3 * elements - 2 : elements;
    const int32_t step = bezier ? 3 : 1;
    const int32_t first = closed ? step + 1 : 1;
    if (count <= 0) return true;
    TempRef<CList32> handles(GetSelectedHandles(index));
    const int32_t chosen = handles ? handles->Count() : 0;
    TDrawSelectBatch batch(this);
    auto selectWithTwin = [&](int32_t h) {
        AddHandleToSelection(index, static_cast<int16_t>(h));
        // On a closed curve the first and the last handle are the same point.
        if (closed && h == 1) AddHandleToSelection(index, static_cast<int16_t>(count));
        if (closed && h == count) AddHandleToSelection(index, 1);
    };
    if (chosen == 0) {
        selectWithTwin(1);
    } else if (chosen == 1 && first < count) {
        const int32_t h = handles->At(1);
        int32_t next = backwards ? h - step : h + step;
        if (next < 1) next = count;
        if (next > count) next = 1;
        RemoveHandleFromSelection(index, static_cast<int16_t>(h));
        selectWithTwin(next);
    } else if (chosen == 2 && closed && first < count && handles->At(1) == 1 &&
               handles->At(2) == count) {
        RemoveHandleFromSelection(index, 1);
        RemoveHandleFromSelection(index, static_cast<int16_t>(count));
        AddHandleToSelection(index, static_cast<int16_t>(backwards ? count - step : step + 1));
    }
    return true;
}

void CDrawSelection::Nudge(uint16_t key, uint8_t modifiers) {
    CDrawContents* drawing = Contents();
    if (!drawing) ThrowError(kStatusNoView);
    const int32_t want = drawing->WantChange(0, 0, nullptr);
    if (want < 0) ThrowError(want);
    if (const int32_t refusal = MasterRefusal(this, true)) ThrowError(refusal);
    const Fixed step =
        WalkKeyHasMeaning(kModKeyNudge, modifiers, kModMeaningNudgeFar) ? kNudgeFar : kNudgeNear;
    CView* view = GetView();
    if (!view) {
        RevealSelection(0);
        view = GetView();
    }
    if (!view) ThrowError(kStatusNoView);
    TPoint pixel(kNudgeNear, kNudgeNear);
    view->GetDevicePointSize(&pixel);
    TPoint offset(0, 0);
    switch (key) {
    case kWalkKeyLeft:
        offset.x = -NudgeTimes(step, pixel.x);
        break;
    case kWalkKeyRight:
        offset.x = NudgeTimes(step, pixel.x);
        break;
    case kWalkKeyUp:
        offset.y = -NudgeTimes(step, pixel.y);
        break;
    default:
        offset.y = NudgeTimes(step, pixel.y);
        break;
    }
    if (CObject::IsA(view, kCDrawViewClassTag)) {
        TPoint topLeft(0, 0);
        CalcObjectsExtent(this, &topLeft, nullptr, 0);
        const TPoint moved(topLeft.x + offset.x, topLeft.y + offset.y);
        const TPoint snap = static_cast<CDrawView*>(view)->MapToGrid(1, &moved, false);
        // Snapping never cancels a nudge nor moves it along the other axis.
        if (offset.x != 0 && offset.x + snap.x != 0) offset.x += snap.x;
        if (offset.y != 0 && offset.y + snap.y != 0) offset.y += snap.y;
    }
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) ThrowError(kStatusNoView);
    TempRef<TMessage> change(new TMessage(kMsgSelChangeData, nullptr));
    TToken position(this, kPropObjectPosition, nullptr);
    change->AddElement(kElemTarget, &position, true);
    TValue by;
    by.Set(kTypePoint, &offset, sizeof offset, false);
    change->AddElement(kElemSelChangeAmount, &by, true);
    dispatcher->PostMessage(change.Get(), this, nullptr, kPostRecord);
    RevealSelection(0);
}

int32_t CDrawSelection::HandleWalkKey(uint16_t key, uint8_t modifiers) {
    if (key == kSelKeyTab) {
        if ((modifiers & ~kSelTabModifiers) != 0) return kKeyNotHandled;
        const bool backwards = WalkKeyHasMeaning(
            kModKeyObjectClick, modifiers & ~kWalkKeyIgnoredModifier, kModMeaningExtend);
        const bool handled =
            EditsHandles() ? TabToNextHandle(backwards) : TabToNextObject(backwards);
        if (!handled) return kKeyNotHandled;
        RevealSelection(0);
        return kKeyHandled;
    }
    if (key >= kWalkKeyLeft && key <= kWalkKeyDown) {
        if (objects.Count() == 0 || (modifiers & kNudgeOtherCommand) != 0) return kKeyNotHandled;
        Nudge(key, modifiers);
        return kKeyHandled;
    }
    return kKeyNotHandled;
}
