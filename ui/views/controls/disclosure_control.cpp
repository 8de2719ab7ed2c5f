/*
 * Keeps an open or closed state and mirrors it in a platform implementation, which is made only
 * once the control has a command. A state set before that is remembered and handed over when
 * MakeImpl runs. Setup reads the state from the command. Click lets a script go first, then
 * performs the command and asks it for the resulting state, or flips the state itself when there
 * is no command; either way the result goes through SetState.
 */
#include "ui/views/controls/disclosure_control.h"
#include "ui/views/controls/buttons.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/edit_text.h"

#include "components/commands/command.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/templates/constructor_service.h"
#include "ui/scripts/script.h"

TClass CDisclosureControl::sClass(kCDisclosureControlClassTag, kCControlClassTag, 0,
                                  &CDisclosureControl::RegisterClass);

namespace {

CObject* MakeCommandDisclosure(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    CObject* parent = TemplateObject(m, kElemCtlParent);
    CObject* command = TemplateObject(m, kElemCtlCommand);
    // The TempRef keeps the title for the length of this call, which is enough because TakeTitle
    // makes its own copy.
    TempRef<CObject> title(AcquireTemplateText(m, kElemCtlTitle));
    // A parent or command that is not of the expected class is passed as null instead of being
    // cast, and the control is built without it.
    return new CDisclosureControl(
        TemplateObject(m, kElemCtlOwner),
        CObject::IsA(parent, kCViewClassTag) ? static_cast<CView*>(parent) : nullptr,
        CObject::IsA(command, kCCommandClassTag) ? static_cast<CCommand*>(command) : nullptr,
        title.Get(), static_cast<int16_t>(TemplateElement(m, kElemCtlTextStyle, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)));
}

CObject* MakeFrameDisclosure(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    TRect frame;
    // When the template has no frame, the constructor gets a null pointer, not the address of the
    // unfilled rectangle.
    const bool hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
    CObject* parent = TemplateObject(m, kElemCtlParent);
    CObject* script = TemplateObject(m, kElemCtlScript);
    TempRef<CObject> title(AcquireTemplateText(m, kElemCtlTitle));
    return new CDisclosureControl(
        TemplateObject(m, kElemCtlOwner),
        CObject::IsA(parent, kCViewClassTag) ? static_cast<CView*>(parent) : nullptr,
        hasFrame ? &frame : nullptr, static_cast<uint32_t>(TemplateElement(m, kElemCtlViewTag, 0)),
        TemplateObject(m, kElemCtlCommand),
        static_cast<uint32_t>(TemplateElement(m, kElemCtlCommandTag, 0)),
        TemplateObject(m, kElemCtlCommandTarget),
        CObject::IsA(script, kCScriptClassTag) ? static_cast<CScript*>(script) : nullptr,
        title.Get(), static_cast<int16_t>(TemplateElement(m, kElemCtlTextStyle, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)), ConstructionRecord(m),
        TemplateElement(m, kElemDisclosureExtra, 0));
}

} // namespace

void CDisclosureControl::RegisterClass() {
    EnterControlMaker(kDisclosureCommandConstructor, &MakeCommandDisclosure);
    EnterControlMaker(kDisclosureFrameConstructor, &MakeFrameDisclosure);
}

// Passes no frame to CControl and adds kViewFlagsFlexible to whatever view flags the caller gives.
// A textStyle of 0 becomes 1; other values are kept.
CDisclosureControl::CDisclosureControl(const CObject* owner, CView* parent, CCommand* command,
                                       CObject* title, int16_t textStyle, uint16_t controlFlags,
                                       uint16_t viewFlags)
    : CControl(owner, nullptr, nullptr, 0, 0, nullptr, nullptr, textStyle ? textStyle : 1,
               controlFlags, static_cast<uint16_t>(viewFlags | kViewFlagsFlexible)) {
    TakeTitle(title);
    if (command) {
        SetCommand(command);
        MakeImpl();
    }
    // Joining the parent comes last, so the parent receives a control whose title, command and
    // implementation are already set up.
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CDisclosureControl::CDisclosureControl(const CObject* owner, CView* parent, const TRect* frame,
                                       uint32_t tag, CObject* command, uint32_t commandTag,
                                       CObject* commandTarget, CScript* script, CObject* title,
                                       int16_t textStyle, uint16_t controlFlags, uint16_t viewFlags,
                                       TMessage* message, int32_t)
    : CControl(owner, nullptr, frame, tag, 0, nullptr, script, textStyle ? textStyle : 1,
               controlFlags, viewFlags) {
    TakeTitle(title);
    MakeCommand(command, commandTag, commandTarget, message);
    // The command is asked for again because MakeCommand decides from its arguments whether there
    // is one; without it, no implementation is made yet.
    if (Command()) MakeImpl();
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CDisclosureControl::~CDisclosureControl() {
    ReleaseImplementation(impl);
}

void CDisclosureControl::TakeTitle(CObject* title) {
    // Anything but a non-empty string leaves the title untouched.
    if (!CObject::IsA(title, kCStrClassTag)) return;
    auto* text = static_cast<CStr*>(title);
    if (text->IsEmpty()) return;
    TempRef<CStr> copy(CStr::Create(*text));
    SetTitle(copy.Get(), 0);
}

void CDisclosureControl::MakeImpl() {
    IDisclosureControlImpl* made = static_cast<IDisclosureControlImpl*>(
        RequireImplementation(kDisclosureImplTag, IID_IDisclosureControlImpl));
    // The new implementation is obtained before the old one is given up, so if
    // RequireImplementation throws, impl still holds the old one.
    ReleaseImplementation(impl);
    impl = made;
    impl->Init(this, ControlFlags());
    // A new implementation knows nothing of earlier SetState calls, so the remembered state is
    // handed to it here.
    impl->SetState(state);
}

void CDisclosureControl::SetState(int8_t open) {
    // An equal state stops here, so the implementation is not told again. No command is performed
    // from this method, which lets Setup use it freely.
    if (open == state) return;
    state = open;
    if (impl) impl->SetState(state);
}

void CDisclosureControl::Click() {
    // A script that handles the click replaces the rest: no command is performed and the state
    // stays.
    if (RunScript(kScriptEventButtonClick)) return;
    int8_t next;
    if (CCommand* c = Command()) {
        // The command acts first and is then asked for its state, so the control shows what the
        // command made of the click, not a guess.
        c->Perform(this, nullptr, 0, 0);
        uint16_t result = 0;
        CCommand::TCommandInfo info;
        info.requestKind = kInfoStateRequest;
        info.state = &result;
        c->GetInfo(this, &info);
        // Only a result of exactly 1 means open; 0, 2 or a result the command never filled in
        // means closed.
        next = (result & 0xFFFF) == 1 ? 1 : 0;
    } else {
        next = state ? 0 : 1;
    }
    SetState(next);
}

void CDisclosureControl::Setup(uint16_t flags) {
    CCommand* c = Command();
    // Without a command there is nothing to read the state from, so it stays and only the base
    // class does its work.
    if (!c) {
        CControl::Setup(flags);
        return;
    }
    uint16_t result = 0;
    CCommand::TCommandInfo info;
    info.state = &result;
    c->GetInfo(this, &info);
    // The lowest bit decides: 1 and 3 open the control, 0 and 2 close it.
    SetState(static_cast<int8_t>(result & 1));
    // The state has just come from the command, so there is no change of the user's left to
    // record.
    ResetDirty();
    SetAvailable(c->Available(this));
}

int32_t CDisclosureControl::SetProperty(uint32_t tag, const TValue* value,
                                        const TValue* parameter) {
    // The base class goes first, so that Command below already gives the new command.
    const int32_t status = CControl::SetProperty(tag, value, parameter);
    // A positive status with a command present makes a fresh implementation, which is also how a
    // control built without a command gets its first one.
    if (tag == kPropControlCommand && status > 0 && Command()) MakeImpl();
    return status;
}
