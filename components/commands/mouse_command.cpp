/*
 * Keeps one tool current in gMouseCommand and routes clicks and cursor questions through it. A
 * mouse-down passes CheckWindow, then HitTest finds the view under the point, and that view's
 * accepted flag decides whether this tool goes along with the dispatch. SwitchTo applies the lock
 * and fills in the default tool, then SwitchOn moves gMouseCommand between the two Activated
 * calls.
 */
#include "components/commands/mouse_command.h"

#include "components/commands/command_list.h"
#include "components/commands/command_script.h"
#include "core/kernel/temp_ref.h"
#include "host/alerts/beep.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/hooks/event_hooks.h"

TClass CMouseCommand::sClass(kCMouseCommandClassTag, kCCommandClassTag, 0,
                             &CMouseCommand::RegisterClass);

IMouseCommandViews* gMouseCommandViews = nullptr;
uint8_t CMouseCommand::sReservedMods = 0;

CMouseCommand::CMouseCommand(int16_t resourceNumber_, CObject* target_, ICommandScript* script_,
                             const TResSpec* cursor_, uint32_t followUp_, uint16_t flags)
    : CCommand(nullptr, 0, resourceNumber_, target_, script_, flags), followUp(followUp_) {
    if (cursor_) cursor = *cursor_;
}

CMouseCommand::~CMouseCommand() {
    // Without this, IsCurrent and Current would go on using a pointer to a destroyed tool.
    if (gMouseCommand == this) gMouseCommand = nullptr;
}

CMouseCommand* CMouseCommand::Current() {
    return CObject::IsA(gMouseCommand, kCMouseCommandClassTag)
               ? static_cast<CMouseCommand*>(gMouseCommand)
               : nullptr;
}

void CMouseCommand::SwitchOn(uint16_t flags) {
    if (gMouseCommand == this) return;
    CMouseCommand* previous = Current();
    // The old tool is told while gMouseCommand still points at it. An exception here leaves the
    // switch undone, so the call needs no place in the try block.
    if (previous) previous->Activated(false, this, flags);
    gMouseCommand = this;
    try {
        Activated(true, previous, flags);
    } catch (...) {
        // The switch is not completed: the tool before stays current.
        gMouseCommand = previous;
        throw;
    }
}

void CMouseCommand::SwitchTo(CMouseCommand* command, uint16_t flags) {
    // The lock asked is that of the tool being left, so callers go through the current tool;
    // SwitchOn itself checks no lock.
    if (Locked()) return;
    if (!command) {
        CCommandList* list = ApplicationCommandList();
        CCommand* fallback = list ? list->DefaultCommand() : nullptr;
        if (CObject::IsA(fallback, kCMouseCommandClassTag))
            command = static_cast<CMouseCommand*>(fallback);
    }
    if (!command) return;
    command->SwitchOn(flags);
    // The cursor is worked out again at the next mouse move.
    if (gLoom) gLoom->SetMousePosition(kNoMousePosition, kNoMousePosition);
}

void CMouseCommand::Activated(bool, CMouseCommand*, uint16_t) {
    StateChange(nullptr);
}

bool CMouseCommand::WantsSwitchBack(CView* view, uint8_t clickModifiers, const TPoint& point,
                                    uint8_t modifiers) {
    if (!(commandFlags & kToolSwitchable) || (sReservedMods & kModifierCtrl)) return false;
    // With modifiers 0x14 the ignored bit 0x04 drops out and 0x10 passes; 0x11 stays 0x11 and
    // fails.
    if ((modifiers & static_cast<uint8_t>(~kModifierIgnored)) != kModifierCtrl) return false;
    // When CheckWindow fails, the view is not asked about Ctrl and the answer is true.
    return !(CheckWindow(view) && ViewClaimsCtrl(view, point, clickModifiers));
}

bool CMouseCommand::ViewClaimsCtrl(CView* view, const TPoint& point, uint8_t modifiers) {
    TMouseHit hit;
    return HitTest(view, point, modifiers, kHitSwitchBack, kCMouseCommandClassTag, &hit) &&
           hit.answer.Type() == kTypeClaimsCtrl && (hit.answer.payload & kClaimsCtrlBit);
}

bool CMouseCommand::CheckWindow(CView* view) {
    IMouseCommandViews* views = gMouseCommandViews;
    CObject* window = views && view ? views->WindowOfView(view) : nullptr;
    // No window means nothing to check. Past this line `views` is not null, since the window came
    // from it.
    if (!window) return true;
    const bool modal = gDesktopHooks && gDesktopHooks->Modality() != 0;
    if (modal) {
        CObject* front = gDesktopTargets ? gDesktopTargets->ModalWindow() : nullptr;
        if (front && window != front) {
            HostBeep();
            return false;
        }
    }
    if (!views->IsFrontWindow(window)) {
        views->PostSelect(window);
        return false;
    }
    // Both ends count: kinds 101 and 120 are selected, 100 and 121 are not, and the click goes on
    // either way.
    const int32_t kind = views->WindowKind(window);
    if (kind >= kFirstSelectedWindowKind && kind <= kLastSelectedWindowKind) views->Select(window);
    return true;
}

CView* CMouseCommand::HitTest(CView* view, const TPoint& point, uint8_t modifiers, uint32_t query,
                              uint32_t identity, TMouseHit* hit) {
    if (!gMouseCommandViews || !view) return nullptr;
    hit->point = point;
    hit->modifiers = modifiers;
    hit->query = query;
    hit->identity = identity;
    return gMouseCommandViews->FindViewAt(view, hit);
}

void CMouseCommand::ShowCursor() {
    if (gMouseCommandViews && cursor.id) gMouseCommandViews->SetCursor(cursor.id, cursor.domain);
}

int32_t CMouseCommand::HandleMouseDown(CView* view, uint8_t buttons, TPoint* point, uint32_t time,
                                       uint8_t modifiers, int32_t clicks, TEventData* event) {
    // A refused click is reported as handled; the caller gets 0 only when no view is found.
    if (!CheckWindow(view)) return 1;
    const TPoint at = point ? *point : TPoint();
    TMouseHit hit;
    hit.buttons = buttons;
    CView* found = HitTest(view, at, modifiers, kHitMouseDown, kCMouseCommandClassTag, &hit);
    if (!found) return 0;
    uint32_t tag = 0;
    CCommand* tool = nullptr;
    if (hit.accepted) {
        // Going through the current tool lets its lock stop the switch. Even then this tool and
        // its tag are passed to the view that accepted it.
        if (!IsCurrent() && (commandFlags & kToolSwitchable)) {
            if (CMouseCommand* current = Current())
                current->SwitchTo(this, 0);
            else
                SwitchOn(0);
        }
        tag = CommandTag();
        tool = this;
    }
    // Uses hit.point, not `at`, because the hit test leaves the point in the found view's
    // coordinates.
    return gMouseCommandViews->DispatchMouseDown(found, buttons, hit.point, time, modifiers, clicks,
                                                 tag, tool, event);
}

int32_t CMouseCommand::ViewCursorAnswer(CView* view, const TMouseHit& hit) {
    int32_t answer = 0;
    if (hit.answer.Type() == kTypeCursorTag) {
        const auto tag = static_cast<uint32_t>(hit.answer.payload);
        // The arrow's tag needs no lookup. With modifiersMatter set it gives 1 | 2 = 3, and a tag
        // the view cannot look up gives 4 | 2 = 6; an answer of another type stays 0.
        answer = tag == kArrowCursorTag || gMouseCommandViews->LookupCursor(view, tag)
                     ? kToolCursorShown
                     : kToolCursorLeftToView;
    }
    if (answer && hit.modifiersMatter) answer |= kToolCursorModifiers;
    return answer;
}

CView* CMouseCommand::CursorHit(CView* view, Fixed x, Fixed y, uint8_t modifiers, TMouseHit* hit,
                                bool* shown) {
    *shown = false;
    IMouseCommandViews* views = gMouseCommandViews;
    if (!views) return nullptr;
    CObject* window = view ? views->WindowOfView(view) : nullptr;
    if (window && !views->IsFrontWindow(window)) {
        views->SetStdCursor();
        *shown = true;
        return nullptr;
    }
    return HitTest(view, TPoint(x, y), modifiers, kHitCursor, kCMouseCommandClassTag, hit);
}

int32_t CMouseCommand::HandleCursor(CView* view, Fixed x, Fixed y, uint8_t modifiers, TRect*) {
    TMouseHit hit;
    bool shown = false;
    CView* found = CursorHit(view, x, y, modifiers, &hit, &shown);
    // Tested before `found`, which is null both here and when no view was hit.
    if (shown) return kToolCursorShown;
    if (!found) return 0;
    if (hit.accepted) {
        ShowCursor();
        return kToolCursorShown;
    }
    return ViewCursorAnswer(found, hit);
}

void CMouseCommand::GetInfo(CObject* context, TCommandInfo* info) {
    CCommand::GetInfo(context, info);
    if (info->item == 0 && info->state && IsCurrent()) *info->state |= 1;
}

int32_t CMouseCommand::Perform(CObject* context, const TValue* parameter, int16_t item,
                               uint16_t flags) {
    DoSetup(context, 0);
    if (!(stateFlags & kStateEnabled)) return 0;
    if (flags & kPerformFeedback) ShowFeedback();
    if (script && (script->EventMask() & kScriptEventRun) &&
        CallRunHandler(context, parameter, item)) {
        SetPerformer(context);
        return 0;
    }
    // The click count is the second byte: payload 0x0201 gives 2, a double click, and 0x0101 gives
    // 1.
    const bool doubleClick = parameter && parameter->Type() == kTypeClickParameter &&
                             ((parameter->payload >> 8) & 0xFF) > 1;
    CMouseCommand* current = Current();
    // A double click on the current tool must not toggle it off; it falls to the next branch,
    // where SwitchOn returns at once.
    if (IsCurrent() && !doubleClick) {
        SwitchTo(nullptr, 0);
    } else if (current) {
        current->SwitchTo(this, 0);
    } else {
        SwitchOn(0);
    }
    if (doubleClick && followUp) {
        if (CCommandList* list = ApplicationCommandList()) {
            TSafeObjPtr next(list->LookupCommandObject(followUp));
            // The null parameter keeps a follow-up that is itself a tool from seeing a double
            // click and running its own follow-up.
            if (next.Get()) static_cast<CCommand*>(next.Get())->Perform(context, nullptr, 0, 0);
        }
    }
    SetPerformer(context);
    return 0;
}
