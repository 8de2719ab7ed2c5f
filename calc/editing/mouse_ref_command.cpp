/*
 * Runs the mouse tool that turns presses in document windows into references for one formula
 * field. Activation starts the hook service's reference mode and remembers the tool that was
 * current; deactivation ends the mode and then tells the field that its references ended. In
 * between, a press that reaches MouseDown is matched against the views that can be referenced, and
 * the field's tracker for the component hit takes over the gesture. The tool counts the field, the
 * previous tool and the hook, and the destructor gives back all three.
 */
#include "calc/editing/mouse_ref_command.h"

#include "calc/editing/formula_edit.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/platform_wrappers.h"
#include "ui/views/view.h"

TClass CMouseRefCommand::sClass(kCMouseRefCommandClassTag, kCMouseCommandClassTag, 0,
                                &CMouseRefCommand::RegisterClass);

namespace {

// The cursor answers: set by the view, set here.
constexpr int16_t kCursorSet = 1;

} // namespace

CMouseRefCommand::CMouseRefCommand(CFormulaEdit* field_, uint16_t flags)
    : CMouseCommand(0, nullptr, nullptr, nullptr, 0, flags), events(this), field(field_) {
    if (field) field->AddRef();
    cursor.id = kMouseRefCursor;
}

CMouseRefCommand::~CMouseRefCommand() {
    Unhook();
    if (previous) previous->Release();
    previous = nullptr;
    ForgetField();
}

// The member is emptied before the service is called, so a nested Unhook finds nothing to end, and
// the TempRef gives the reference back even when the call throws.
void CMouseRefCommand::Unhook() {
    if (!hook) return;
    TempRef<Sorvex::IMouseHook> mode;
    mode.Attach(hook);
    hook = nullptr;
    try {
        mode->Unhook();
    } catch (CException* e) {
        e->Release(); // the tool ends whatever the end of the mode met
    }
}

void CMouseRefCommand::Hook() {
    TempRef<Sorvex::IMouseHookService> hooks(Sorvex::AcquireMouseHookService());
    TempRef<Sorvex::IMouseReferenceHookService> references(
        static_cast<Sorvex::IMouseReferenceHookService*>(
            hooks->AcquireInterface(Sorvex::IID_IMouseReferenceHookService)));
    if (!references) ThrowError(kStatusMissing);
    hook = static_cast<Sorvex::IMouseHook*>(references->CreateReferenceHook(
        Sorvex::kFirstDocumentWindowKind, Sorvex::kLastDocumentWindowKind, 0, &events,
        Sorvex::IID_IMouseHook));
    if (!hook) ThrowError(kStatusMissing);
}

// The member is cleared before the release, because the release can destroy the field and whatever
// runs then must find a tool without one.
void CMouseRefCommand::ForgetField() {
    CFormulaEdit* held = field;
    field = nullptr;
    if (held) held->Release();
}

IVLUnknown* CMouseRefCommand::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::IID_IMouseEvents) {
        // The events object is a member with no life of its own, so the reference is counted on
        // the tool.
        AddRef();
        return &events;
    }
    return CMouseCommand::AcquireInterface(iid);
}

void CMouseRefCommand::SwitchTo(CMouseCommand* command, uint16_t flags) {
    if (Locked()) return;
    CMouseCommand* to = command ? command : previous;
    if (!to || to == this) return;
    // The target is counted across SwitchOn: this tool may hold the last reference to the previous
    // one, and the switch can end this tool.
    TempRef<CMouseCommand> hold;
    to->AddRef();
    hold.Attach(to);
    to->SwitchOn(flags);
}

void CMouseRefCommand::Leave() {
    if (!IsCurrent()) return;
    TempRef<CMouseCommand> hold;
    AddRef();
    hold.Attach(this);
    // Cleared before Activated, so that the field's ReferencesEnded already runs with no current
    // tool.
    gMouseCommand = nullptr;
    Activated(false, nullptr, 0);
}

void CMouseRefCommand::Activated(bool on, CMouseCommand* other, uint16_t flags) {
    // Ending the references may let the field release the tool: it lives to the end here.
    TempRef<CMouseRefCommand> self;
    AddRef();
    self.Attach(this);
    // A tool that went (only its zombie is left) is no tool to go back to.
    if (other && !CObject::TestZombie(other)) other = nullptr;
    if (on) {
        // Hooked first: a tool that cannot hook stays as it was, and the one before current.
        if (!hook) Hook();
        if (other != this) {
            if (other) other->AddRef();
            if (previous) previous->Release();
            previous = other;
        }
        arrowLast = other;
    } else {
        Unhook();
        if (field) {
            TempRef<CFormulaEdit> hold;
            field->AddRef();
            hold.Attach(field);
            field->ReferencesEnded();
        }
    }
    CMouseCommand::Activated(on, other, flags);
}

int32_t CMouseRefCommand::MouseDown(CView* view, uint8_t button, int32_t, const TPoint& point,
                                    uint32_t, uint8_t modifiers) {
    if (!view) ThrowError(kStatusMissing);
    if (!field) return 0;
    TMouseHit hit;
    hit.buttons = button;
    CView* found =
        HitTest(view, point, modifiers, kHitReferenceTarget, kCMouseRefCommandClassTag, &hit);
    // Only views that can be referenced answer the query.
    if (found) {
        CObject* object = hit.answer.IsEmpty() ? nullptr : hit.answer.ObjectPayload();
        TempRef<CFormulaEdit> hold;
        field->AddRef();
        hold.Attach(field);
        RAVudoro::IReferenceTracker* tracker = field->TrackerFor(object);
        if (!tracker) {
            VHBeep();
            return 0;
        }
        ::TPoint local = point;
        // The point is in the coordinates of the view asked, while the hit may be another view, so
        // it goes through global coordinates.
        if (found != view) {
            view->LocalToGlobal(&local, nullptr, 1);
            found->GlobalToLocal(&local, nullptr, 1);
        }
        return tracker->TrackMouse(found, local, modifiers);
    }
    // A second query asks whether an ordinary press would be accepted here. If so the tool beeps
    // and answers 1, otherwise it answers 0.
    TMouseHit other;
    other.buttons = button;
    if (HitTest(view, point, modifiers, kHitMouseDown, kCMouseCommandClassTag, &other) &&
        other.accepted) {
        VHBeep();
        return 1;
    }
    return 0;
}

int16_t CMouseRefCommand::AdjustCursor(CView* view, const TPoint& point, uint8_t modifiers) {
    if (!view) ThrowError(kStatusMissing);
    TMouseHit hit;
    bool shown = false;
    CView* found = CursorHit(view, point.x, point.y, modifiers, &hit, &shown);
    // Three outcomes in order: the query showed a cursor itself, the view found names one, or the
    // tool's own cursor stands in.
    if (shown) return kCursorSet;
    if (found && hit.accepted) return ViewCursorAnswer(found, hit);
    ShowCursor();
    return kCursorSet;
}
