// The push button, the check box and the radio button.
#include "ui/views/controls/buttons.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/edit_text.h"

#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "core/templates/constructor_service.h"
#include "runtime/application/application.h"
#include "ui/scripts/script.h"
#include "ui/views/panels/panel.h"
#include "ui/views/windows/window.h"

// Makes and runs the three clickable controls: the makers entered in the constructor list read a
// construction message and build the control either from a template window's record or through a
// full constructor. A full constructor settles command and title first, then attaches the platform
// implementation, and joins the parent view last. After that the command, when there is one, holds
// the truth: Setup pulls state and availability from it, and a click performs it and, for the
// check box and radio button, asks it for the resulting state. A script that handles the click
// event comes before the command. The state kept here is passed to the implementation on a change.
TClass CPushButton::sClass(kCPushButtonClassTag, kCControlClassTag, 0, &CPushButton::RegisterClass);
TClass CCheckBox::sClass(kCCheckBoxClassTag, kCControlClassTag, 0, &CCheckBox::RegisterClass);
TClass CRadioButton::sClass(kCRadioButtonClassTag, kCControlClassTag, 0,
                            &CRadioButton::RegisterClass);

namespace {

// Added to a command's UI kind during Setup when the control's own flags say that its title takes
// parameters.
constexpr uint16_t kUIFlagTitleParams = 0x4000;

// The class check comes before the cast because the message element may hold an object of another
// class; such an object counts as no parent.
CView* ViewOf(CObject* o) {
    return CObject::IsA(o, kCViewClassTag) ? static_cast<CView*>(o) : nullptr;
}

CScript* ScriptOf(CObject* o) {
    return CObject::IsA(o, kCScriptClassTag) ? static_cast<CScript*>(o) : nullptr;
}

// The record form of the template windows (the alerts): view tag, frame and title of their own.
bool IsTemplateRecord(TMessage* m) {
    // With no message there is no element that could speak against the template form, so it
    // passes.
    if (!m) return true;
    // One of these five elements is enough to send the maker down the ordinary path. The makers
    // test both the message and its record, so a frame in either of them rules the template form
    // out.
    for (uint32_t tag :
         {kElemCtlFrame, kElemCtlTitle, kElemCtlCommandTag, kElemCtlControlFlags, kElemCtlCommand})
        if (TempRef<TValue> v{m->LookupElement(tag)}) return false;
    return true;
}

// Tries the template form first, since its record is read by different rules, and otherwise maps
// the message's elements to constructor arguments. Missing numeric elements become 0.
CObject* MakeListPushButton(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    if (TMessage* record = ConstructionRecord(m);
        record && IsTemplateRecord(m) && IsTemplateRecord(record)) {
        // The TempRef releases the half-made button if reading the record throws; Forget hands the
        // reference on to the caller.
        TempRef<CPushButton> button(new CPushButton);
        button->TakeTemplateRecord(record);
        return button.Forget();
    }
    TRect frame;
    // Keeps a message without a frame apart from one with an empty frame: the constructor gets
    // null in the first case and the rectangle in the second.
    const bool hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
    TempRef<CStr> title(AcquireTemplateText(m, kElemCtlTitle));
    return new CPushButton(
        TemplateObject(m, kElemCtlOwner), ViewOf(TemplateObject(m, kElemCtlParent)),
        hasFrame ? &frame : nullptr, static_cast<uint32_t>(TemplateElement(m, kElemCtlViewTag, 0)),
        ScriptOf(TemplateObject(m, kElemCtlScript)),
        static_cast<uint32_t>(TemplateElement(m, kElemCtlCommandTag, 0)), title.Get(),
        static_cast<int16_t>(TemplateElement(m, kElemCtlTextStyle, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)));
}

// The maker for buttons that name a command by tag and target. It has no template form, and it
// passes the construction record on so that MakeCommand can use it.
CObject* MakeCommandPushButton(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    TRect frame;
    const bool hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
    TempRef<CStr> title(AcquireTemplateText(m, kElemCtlTitle));
    return new CPushButton(
        TemplateObject(m, kElemCtlOwner), ViewOf(TemplateObject(m, kElemCtlParent)),
        hasFrame ? &frame : nullptr, static_cast<uint32_t>(TemplateElement(m, kElemCtlViewTag, 0)),
        static_cast<uint32_t>(TemplateElement(m, kElemCtlCommandTag, 0)),
        TemplateObject(m, kElemCtlCommandTarget), ScriptOf(TemplateObject(m, kElemCtlScript)),
        title.Get(), static_cast<int16_t>(TemplateElement(m, kElemCtlTextStyle, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)), ConstructionRecord(m));
}

// Serves both check box constructors. Without a title the template form is not tried, the title
// elements are not read and the text style is fixed at 1.
CCheckBox* MakeCheckBox(TMessage* m, bool withTitle) {
    // A template window's check box: its own tag, frame, state and title.
    if (TMessage* record = ConstructionRecord(m);
        withTitle && record && IsTemplateRecord(m) && IsTemplateRecord(record)) {
        // This constructor makes no implementation; TakeTemplateRecord attaches one if the
        // platform layer offers it.
        TempRef<CCheckBox> box(new CCheckBox(nullptr));
        box->TakeTemplateRecord(record);
        return box.Forget();
    }
    TRect frame;
    const bool hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
    TempRef<CStr> title(withTitle ? AcquireTemplateText(m, kElemCtlTitle) : nullptr);
    return new CCheckBox(
        TemplateObject(m, kElemCtlOwner), ViewOf(TemplateObject(m, kElemCtlParent)),
        hasFrame ? &frame : nullptr, static_cast<uint32_t>(TemplateElement(m, kElemCtlViewTag, 0)),
        TemplateObject(m, kElemCtlCommand),
        static_cast<uint32_t>(TemplateElement(m, kElemCtlCommandTag, 0)),
        TemplateObject(m, kElemCtlCommandTarget), ScriptOf(TemplateObject(m, kElemCtlScript)),
        title.Get(),
        withTitle ? static_cast<int16_t>(TemplateElement(m, kElemCtlTextStyle, 0)) : int16_t{1},
        static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)), ConstructionRecord(m),
        withTitle);
}

CObject* MakeTitledCheckBox(uintptr_t argument) {
    return MakeCheckBox(reinterpret_cast<TMessage*>(argument), true);
}

CObject* MakeUntitledCheckBox(uintptr_t argument) {
    return MakeCheckBox(reinterpret_cast<TMessage*>(argument), false);
}

// A radio button made this way stands for its own value, so a message without that element is
// turned down with an exception before anything is built.
CObject* MakeOwnValueRadioButton(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    TempRef<TValue> own(m ? m->LookupElement(kElemRadioOwnValue) : nullptr);
    if (!own) ThrowError(kStatusNotHandled);
    TRect frame;
    const bool hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
    TempRef<CStr> title(AcquireTemplateText(m, kElemCtlTitle));
    return new CRadioButton(TemplateObject(m, kElemCtlOwner),
                            ViewOf(TemplateObject(m, kElemCtlParent)), hasFrame ? &frame : nullptr,
                            static_cast<uint32_t>(TemplateElement(m, kElemCtlViewTag, 0)),
                            ScriptOf(TemplateObject(m, kElemCtlScript)), own.Get(), title.Get(),
                            static_cast<int16_t>(TemplateElement(m, kElemCtlTextStyle, 0)),
                            static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
                            static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)));
}

// Here the value may be missing. The button is still made, but SetValue then leaves it as it is,
// having nothing to compare with.
CObject* MakeCommandRadioButton(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    // A template window's radio button: its own tag, frame, value and title. A window asked
    // for with a record turns on the button whose value the record holds under that tag.
    if (TMessage* record = ConstructionRecord(m);
        record && IsTemplateRecord(m) && IsTemplateRecord(record)) {
        TempRef<TValue> value(record->LookupElement(kElemRadioCommandValue));
        // The value goes in through the constructor because Init copies it; the local reference
        // can then be dropped when this block ends.
        TempRef<CRadioButton> button(
            new CRadioButton(nullptr, nullptr, nullptr, 0, nullptr, value.Get(), nullptr, 0, 0, 0));
        // Init leaves the state at kButtonNoState. The button is put to a definite off before the
        // record's values are read, so that reading them starts from a known state.
        button->SetState(kButtonOff);
        button->TakeTemplateValues(record);
        return button.Forget();
    }
    TempRef<TValue> own(m ? m->LookupElement(kElemRadioCommandValue) : nullptr);
    TRect frame;
    const bool hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
    TempRef<CStr> title(AcquireTemplateText(m, kElemCtlTitle));
    return new CRadioButton(
        TemplateObject(m, kElemCtlOwner), ViewOf(TemplateObject(m, kElemCtlParent)),
        hasFrame ? &frame : nullptr, static_cast<uint32_t>(TemplateElement(m, kElemCtlViewTag, 0)),
        TemplateObject(m, kElemCtlCommand),
        static_cast<uint32_t>(TemplateElement(m, kElemCtlCommandTag, 0)),
        TemplateObject(m, kElemCtlCommandTarget), own.Get(),
        ScriptOf(TemplateObject(m, kElemCtlScript)), title.Get(),
        static_cast<int16_t>(TemplateElement(m, kElemCtlTextStyle, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)), ConstructionRecord(m));
}

// The low byte of a state request's answer.
int8_t AskState(CCommand* command, CObject* context, uint16_t requestKind, const TValue* parameter,
                int16_t item) {
    // Starts at 0, so a command that writes no answer yields state 0. The info block points at
    // this local, which is valid just for the length of the GetInfo call.
    uint16_t result = 0;
    CCommand::TCommandInfo info;
    info.requestKind = requestKind;
    info.parameter = parameter;
    info.item = item;
    info.state = &result;
    command->GetInfo(context, &info);
    // The byte is read as signed: an answer of 0x0102 gives 2, while 0x01FF gives -1.
    return static_cast<int8_t>(result & 0xFF);
}

// Asks in the same way as AskState but keeps the whole word, because the radio button's Setup also
// tests it for kRadioResultUnavailable.
uint16_t AskResult(CCommand* command, CObject* context, uint16_t requestKind,
                   const TValue* parameter, int16_t item) {
    uint16_t result = 0;
    CCommand::TCommandInfo info;
    info.requestKind = requestKind;
    info.parameter = parameter;
    info.item = item;
    info.state = &result;
    command->GetInfo(context, &info);
    return result;
}

// The cast needs no class check as the handler is registered on the push button's class. The
// status is widened to the handler's return type, so a negative one arrives sign-extended.
uintptr_t PressHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(static_cast<CPushButton*>(self)->PressMessage(message));
}

uintptr_t FeedbackHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(static_cast<CPushButton*>(self)->FeedbackMessage(message));
}

// Whether the window layer makes implementations of this tag: without one (a program without
// its platform layer) a template's control keeps what its record gives and nothing shows it.
bool PlatformMakes(uint32_t implTag) {
    // A result of 0 or less counts as not found, and so does a constructor list that does not
    // exist yet. TakeTemplateRecord asks here first instead of going straight to
    // RequireImplementation.
    return gConstructorList && gConstructorList->FindConstructor(implTag) > 0;
}

// A title's copy, or null for none or an empty one.
CStr* CopyTitle(const CStr* title) {
    return title && !title->IsEmpty() ? CStr::Create(*title) : nullptr;
}

} // namespace

// ---- push button ----

void CPushButton::RegisterClass() {
    // The two tags lead to the two full constructors: the class tag to the one that looks a
    // command up, the other to the one that calls MakeCommand. The message methods let a press or
    // its feedback be asked for by message.
    EnterControlMaker(kCPushButtonClassTag, &MakeListPushButton);
    EnterControlMaker(kPushButtonCommandConstructor, &MakeCommandPushButton);
    RegisterMessageMethod(&sClass, kMsgPressButton, &PressHandler);
    RegisterMessageMethod(&sClass, kMsgShowFeedback, &FeedbackHandler);
}

// The base gets a null parent on purpose: the button joins the parent in the last line, when its
// title and implementation exist, so the parent does not receive a half-built view. A text style
// of 0 becomes 1.
CPushButton::CPushButton(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                         CScript* script, uint32_t commandTag, const CStr* title, int16_t textStyle,
                         uint16_t controlFlags, uint16_t viewFlags)
    : CControl(owner, nullptr, frame, viewTag, 0, nullptr, script, textStyle ? textStyle : 1,
               controlFlags, viewFlags) {
    // Uses a command object that the application's list already holds and makes none. If the list
    // or the tag is missing, the button simply has no command.
    if (commandTag)
        if (CCommandList* list = ApplicationCommandList())
            if (CCommand* found = list->LookupCommandObject(commandTag)) SetCommand(found);
    TakeTitle(title);
    MakeImpl();
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CPushButton::CPushButton(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                         uint32_t commandTag, CObject* commandTarget, CScript* script,
                         const CStr* title, int16_t textStyle, uint16_t controlFlags,
                         uint16_t viewFlags, TMessage* message)
    : CControl(owner, nullptr, frame, viewTag, 0, nullptr, script, textStyle ? textStyle : 1,
               controlFlags, viewFlags) {
    // Unlike the other constructor, this one leaves finding or making the command to MakeCommand,
    // which gets tag, target and record.
    MakeCommand(nullptr, commandTag, commandTarget, message);
    // A view tag given by the caller stays. Without one, an OK or cancel button gets the
    // well-known tag for its role; with both flags set, OK wins.
    if (Tag() == 0) {
        if (controlFlags & kControlOKButton)
            SetTag(kOKButtonViewTag);
        else if (controlFlags & kControlCancelButton)
            SetTag(kCancelButtonViewTag);
    }
    TakeTitle(title);
    MakeImpl();
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CPushButton::~CPushButton() {
    // The implementation was obtained separately from the base class, so it is released here.
    ReleaseImplementation(impl);
}

void CPushButton::TakeTitle(const CStr* title) {
    // The button gets a copy, so later changes to the caller's string do not reach it. For a null
    // or empty title SetTitle is not called at all.
    if (TempRef<CStr> copy{CopyTitle(title)}) SetTitle(copy.Get(), 0);
}

void CPushButton::MakeImpl() {
    // Must run after the flags and the default mark are settled, because Attach receives them as
    // they stand at this moment.
    impl = static_cast<IPushButtonImpl*>(
        RequireImplementation(kPushButtonImplTag, IID_IPushButtonImpl));
    impl->Attach(this, ControlFlags() | (isDefault ? kAttachDefaultButton : 0));
}

// The default mark is read before MakeImpl so that Attach can report it. A missing answer becomes
// 0, which Click takes as having no answer to end the window with.
void CPushButton::TakeTemplateRecord(TMessage* record) {
    SetAnswer(TemplateElement(record, kElemButtonAnswer, 0));
    SetDefault(TemplateElement(record, kElemButtonDefault, 0) != 0);
    // The platform's button is made before the button enters its window, as the constructors do.
    if (!impl && PlatformMakes(kPushButtonImplTag)) MakeImpl();
    TakeTemplateValues(record);
}

int32_t CPushButton::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropDefaultButton) {
        out->AddToList(kTypeBoolean, uintptr_t{IsDefault() ? 1u : 0u}, true);
        return 0;
    }
    // Refused here and not passed to the base class, so a push button gives no tool tip text
    // through this property.
    if (tag == kPropControlToolTipText) return kStatusNotAvailable;
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CPushButton::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropDefaultButton) {
        if (!value) return kStatusBadParameter;
        isDefault = value->GetBoolean();
        return 0;
    }
    if (tag == kPropControlTitle) {
        if (!value) return kStatusBadParameter;
        // A value that cannot be read as text clears the title, whereas a null value is an error.
        // The caller gets kStatusChanged when SetTitle reports a change and 0 otherwise.
        TempRef<CStr> text(value->AcquireStr());
        const CStr empty;
        return SetTitle(text ? text.Get() : &empty, ControlFlags() & kControlTitleParams ? 1 : 0)
                   ? kStatusChanged
                   : 0;
    }
    return CControl::SetProperty(tag, value, parameter);
}

void CPushButton::Press(bool) {
    Click(false);
}

// Runs the button's whole action: script, command, then the effect on window or panel. With
// panelOnly the script, the command and the template answer are skipped, but closing the window
// and the panel's perform or cancel still happen.
void CPushButton::Click(bool panelOnly) {
    // The script, the command or the closing window may drop the last other reference to this
    // button. AddRef comes first because the TempRef takes over a reference and releases it at the
    // end.
    AddRef();
    TempRef<CPushButton> hold(this);
    if (!panelOnly) {
        // A script that handles the event replaces everything below, including closing the window.
        if (RunScript(kScriptEventRun)) return;
        if (CCommand* c = Command()) {
            // Held for the same reason: performing may replace the button's command, and it is
            // still asked for its name afterwards.
            c->AddRef();
            TempRef<CCommand> keep(c);
            c->Perform(this, nullptr, 0, 0);
            // Performing may change a computed name, such as one that flips between two wordings.
            // The first request learns whether the name is computed; the second supplies a place
            // for it. If no string results, the old title stays.
            CCommand::TCommandInfo info;
            c->GetInfo(this, &info);
            if (info.kind & kInfoKindComputedName) {
                TStrSpec name;
                CCommand::TCommandInfo named;
                named.name = &name;
                c->GetInfo(this, &named);
                if (TempRef<CStr> title{name.AsString(nullptr)}) SetTitle(title.Get(), 0);
            }
        }
    }
    // Read after the script and the command have run, so flags they changed count. The branches
    // exclude each other: closing the window goes before the panel's OK or cancel, and both go
    // before the template answer.
    const uint16_t flags = ControlFlags();
    if (flags & kControlClosesWindow) {
        CView* w = Window();
        // The argument says whether the close is a cancel: a closing button without the OK flag
        // cancels, one with it confirms.
        if (CObject::IsA(w, kCWindowClassTag))
            static_cast<CWindow*>(w)->RequestClose(!(flags & kControlOKButton));
    } else if (flags & (kControlOKButton | kControlCancelButton)) {
        if (CPanel* panel = Panel()) {
            if (flags & kControlOKButton)
                panel->Perform(0);
            else
                panel->Cancel(0);
        }
    } else if (answer != 0 && !panelOnly) {
        // A template's button ends its window with its answer: a posed window takes the answer
        // from its own host buttons, a modeless one closes (cancelled by the cancel answer).
        CView* w = Window();
        if (CObject::IsA(w, kCWindowClassTag) && !static_cast<CWindow*>(w)->IsModal())
            static_cast<CWindow*>(w)->RequestClose(answer == kCancelAnswer);
    }
}

// Tells beforehand how a click would close the window, following the branches at the end of Click
// in the same order; change the two together. Buttons that act on the panel give false, even a
// cancel button, because they do not close the window themselves.
bool CPushButton::ClosesWindowCancelled() const {
    const uint16_t flags = ControlFlags();
    if (flags & kControlClosesWindow) return !(flags & kControlOKButton);
    if (flags & (kControlOKButton | kControlCancelButton)) return false;
    return answer == kCancelAnswer;
}

// Any availability bit that is set makes the button refuse. A query gets the answer the press
// would get, without pressing.
int32_t CPushButton::PressMessage(TMessage* message) {
    const bool refused = (ControlFlags() & kControlAvailabilityBits) != 0;
    if (message && (message->MessageTag() & kMsgQueryBit)) return refused ? kStatusNotAvailable : 0;
    if (refused) return kStatusNotAvailable;
    // The implementation is told before the action runs, since the action may close the window. It
    // can be null for a template button without a platform layer.
    if (impl) impl->WillPress();
    Click(false);
    return 0;
}

// Shows the press and carries out just the window or panel part. It does not look at availability
// and reports success in any case.
int32_t CPushButton::FeedbackMessage(TMessage*) {
    if (impl) impl->WillPress();
    Click(true);
    return 0;
}

bool CPushButton::HasFeature(uint32_t feature) {
    if (feature == kFeatureDefaultButton) return IsDefault();
    return CControl::HasFeature(feature);
}

// Picks one source for the set-up: the command if there is one, else a script that listens for the
// event, else the base class. Title parameters are filled before that, so they are handled in all
// three cases.
void CPushButton::Setup(uint16_t flags) {
    if (ControlFlags() & kControlTitleParams) UpdateControlTitle(1);
    if (CCommand* c = Command()) {
        SetAvailable(c->Available(this));
        CCommand::TCommandInfo info;
        c->GetInfo(this, &info);
        // Asks in the same two steps as Click, so that a computed name is right before the button
        // is first used.
        if (info.kind & kInfoKindComputedName) {
            TStrSpec name;
            CCommand::TCommandInfo named;
            named.name = &name;
            c->GetInfo(this, &named);
            if (TempRef<CStr> title{name.AsString(nullptr)}) SetTitle(title.Get(), 0);
        }
        // Or-ed in, so the other bits of the command's UI kind are kept.
        if (ControlFlags() & kControlTitleParams)
            c->SetUIKind(static_cast<uint16_t>(c->UIKind() | kUIFlagTitleParams));
        return;
    }
    // The event mask decides, not the script's result: a script that listens for set-up replaces
    // the base class's set-up even if it handles nothing.
    if (CScript* s = Script(); s && (s->EventMask() & kScriptEventSetup)) {
        RunScript(kScriptEventSetup);
        return;
    }
    CControl::Setup(flags);
}

// ---- check box ----

void CCheckBox::RegisterClass() {
    EnterControlMaker(kCCheckBoxClassTag, &MakeTitledCheckBox);
    EnterControlMaker(kCheckBoxNoTitleConstructor, &MakeUntitledCheckBox);
}

CCheckBox::CCheckBox(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                     CObject* command, uint32_t commandTag, CObject* commandTarget, CScript* script,
                     const CStr* title, int16_t textStyle, uint16_t controlFlags,
                     uint16_t viewFlags, TMessage* message, bool withTitle)
    : CControl(owner, nullptr, frame, viewTag, 0, nullptr, script, textStyle ? textStyle : 1,
               controlFlags, viewFlags) {
    // The command may come as an object or as a tag with a target, and must be in place before the
    // control enters the parent.
    MakeCommand(command, commandTag, commandTarget, message);
    if (TempRef<CStr> copy{CopyTitle(title)}) SetTitle(copy.Get(), 0);
    // The untitled form asks for the implementation under a different tag and sets the last
    // argument to match; the two choices belong together.
    impl = static_cast<ICheckBoxImpl*>(RequireImplementation(
        withTitle ? kCheckBoxImplTag : kCheckBoxImplSwappedTag, IID_ICheckBoxImpl, !withTitle));
    impl->Attach(this, ControlFlags());
    if (parent) parent->AddSubView(this, nullptr, 0);
}

// The bare form for template windows: off, without an implementation, and with true and false as
// its on and off values, which SetValue and GetProperty translate to and from states.
CCheckBox::CCheckBox(const CObject* owner) : CControl(owner), state(kButtonOff) {
    onValue.Set(kTypeBoolean, uintptr_t{1});
    offValue.Set(kTypeBoolean, uintptr_t{0});
}

void CCheckBox::TakeTemplateRecord(TMessage* record) {
    // Any state in the record other than 0 means on; a missing one means off. A template's check
    // box therefore does not start out mixed.
    SetState(TemplateElement(record, kElemCheckBoxState, 0) != 0 ? kButtonOn : kButtonOff);
    // Without a platform layer impl stays null and the check box just keeps its values, which is
    // why SetState tests the pointer.
    if (!impl && PlatformMakes(kCheckBoxImplTag)) {
        impl = static_cast<ICheckBoxImpl*>(
            RequireImplementation(kCheckBoxImplTag, IID_ICheckBoxImpl, false));
        impl->Attach(this, ControlFlags());
    }
    TakeTemplateValues(record);
}

CCheckBox::~CCheckBox() {
    ReleaseImplementation(impl);
}

void CCheckBox::SetState(int8_t s) {
    // Stops here when nothing changes, so the implementation is not told the same value again.
    if (s == state) return;
    state = s;
    if (impl) impl->SetValue(s);
}

// A script may take the click over entirely. Otherwise the next state comes from the command or,
// without one, from the present state.
void CCheckBox::Click() {
    if (RunScript(kScriptEventButtonClick)) return;
    int8_t next;
    if (CCommand* c = Command()) {
        // The state is asked for after performing and not simply flipped, so a command that
        // declines or fails to change anything leaves the box showing the truth.
        c->Perform(this, nullptr, 0, 0);
        next = AskState(c, this, kInfoStateRequest, nullptr, 0);
    } else if (cyclesThroughMixed) {
        // Goes from off to on to mixed and back to off. The plain form below has two steps, and a
        // mixed box turns on there.
        next = state == kButtonOff ? kButtonOn : state == kButtonOn ? kButtonMixed : kButtonOff;
    } else {
        next = state == kButtonOn ? kButtonOff : kButtonOn;
    }
    SetState(next);
}

void CCheckBox::Setup(uint16_t flags) {
    if (ControlFlags() & kControlTitleParams) UpdateControlTitle(1);
    CCommand* c = Command();
    if (!c) {
        CControl::Setup(flags);
        return;
    }
    // Uses request kind 0, whereas a click asks with kInfoStateRequest.
    SetState(AskState(c, this, 0, nullptr, 0));
    // The box now shows the command's state, so a dirty mark left by an earlier SetValue no longer
    // applies.
    ResetDirty();
    SetAvailable(c->Available(this));
    if (ControlFlags() & kControlTitleParams)
        c->SetUIKind(static_cast<uint16_t>(c->UIKind() | kUIFlagTitleParams));
}

// Translates a value into a state by comparing it with the on value first and then the off value;
// if the two are equal, on wins. A null value is compared as an empty one.
int32_t CCheckBox::SetValue(const TValue* value, CObject*) {
    const TValue empty;
    const TValue& v = value ? *value : empty;
    int8_t next;
    if (v.Equal(onValue)) {
        next = kButtonOn;
    } else if (v.Equal(offValue)) {
        next = kButtonOff;
    } else {
        // With values 1 for on and 0 for off, a value of 2 makes the box mixed. It also lets later
        // clicks pass through mixed, so the user can get back to that state.
        next = kButtonMixed;
        cyclesThroughMixed = 1;
    }
    // The dirty mark and the script event follow a real change only. The state is set before the
    // script runs, so the script sees the new one.
    if (next != state) {
        SetState(next);
        SetControlFlags(ControlFlags() | kControlDirty);
        RunScript(kScriptEventValueSet);
    }
    return 0;
}

int32_t CCheckBox::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // A mixed box, or one whose value for the present state is empty, has no value of its own to
    // give and leaves the answer to the base class.
    if (tag == kPropControlValue && out && (state == kButtonOn || state == kButtonOff)) {
        TValue& value = state == kButtonOn ? onValue : offValue;
        if (!value.IsEmpty()) {
            out->Set(&value, true);
            return 0;
        }
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CCheckBox::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropControlTitle) {
        if (!value) return kStatusBadParameter;
        TempRef<CStr> text(value->AcquireStr());
        const CStr empty;
        // Noted before the title may be refilled below, so the status tells about this SetTitle
        // call and not about the text taken from the command.
        const bool changed =
            SetTitle(text ? text.Get() : &empty, ControlFlags() & kControlTitleParams ? 1 : 0);
        // Clearing the title falls back to the command's name. If the command supplies one, the
        // control's title is updated again, with parameters if the flags ask for them.
        if (Title().IsEmpty()) {
            UpdateTitleFromCommand(0, nullptr);
            if (!Title().IsEmpty())
                UpdateControlTitle(ControlFlags() & kControlTitleParams ? 1 : 0);
        }
        return changed ? kStatusChanged : 0;
    }
    return CControl::SetProperty(tag, value, parameter);
}

// ---- radio button ----

void CRadioButton::RegisterClass() {
    EnterControlMaker(kRadioButtonOwnValueConstructor, &MakeOwnValueRadioButton);
    EnterControlMaker(kCRadioButtonClassTag, &MakeCommandRadioButton);
}

CRadioButton::CRadioButton(const CObject* owner, CView* parent, const TRect* frame,
                           uint32_t viewTag, CScript* script, const TValue* value,
                           const CStr* title, int16_t textStyle, uint16_t controlFlags,
                           uint16_t viewFlags)
    : CControl(owner, nullptr, frame, viewTag, 0, nullptr, script, textStyle ? textStyle : 1,
               controlFlags, viewFlags) {
    // Init attaches the implementation and stores the value, so it has to come before the button
    // joins its parent.
    Init(value, title);
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CRadioButton::CRadioButton(const CObject* owner, CView* parent, const TRect* frame,
                           uint32_t viewTag, CObject* command, uint32_t commandTag,
                           CObject* commandTarget, const TValue* value, CScript* script,
                           const CStr* title, int16_t textStyle, uint16_t controlFlags,
                           uint16_t viewFlags, TMessage* message)
    : CControl(owner, nullptr, frame, viewTag, 0, nullptr, script, textStyle ? textStyle : 1,
               controlFlags, viewFlags) {
    // The command is made before Init, as Init attaches the implementation and the button should
    // be complete by then.
    MakeCommand(command, commandTag, commandTarget, message);
    Init(value, title);
    if (parent) parent->AddSubView(this, nullptr, 0);
}

// For one choice among several of a shared command: the index goes along with each perform and
// state request, so the command can tell which button is asking. There is no title or frame yet.
CRadioButton::CRadioButton(const CObject* owner, CView* parent, CCommand* command,
                           const TValue* value, int16_t index, int16_t textStyle,
                           uint16_t controlFlags, uint16_t viewFlags)
    : CControl(owner, nullptr, nullptr, 0, 0, nullptr, nullptr, textStyle ? textStyle : 1,
               controlFlags, viewFlags),
      choiceIndex(index) {
    if (command) MakeCommand(command, 0, nullptr, nullptr);
    Init(value, nullptr);
    if (parent) parent->AddSubView(this, nullptr, 0);
}

// The common end of the three constructors. The value is copied and owned by the button, so the
// caller may free its own at once.
void CRadioButton::Init(const TValue* value, const CStr* title) {
    delete ownValue;
    ownValue = value ? new TValue(*value) : nullptr;
    // A state that stands for none, so the first real state given to SetState differs from it and
    // reaches the implementation.
    state = kButtonNoState;
    mixedMode = 0;
    if (TempRef<CStr> copy{CopyTitle(title)}) SetTitle(copy.Get(), 0);
    impl = static_cast<IRadioButtonImpl*>(
        RequireImplementation(kRadioButtonImplTag, IID_IRadioButtonImpl));
    impl->Attach(this, ControlFlags());
}

CRadioButton::~CRadioButton() {
    ReleaseImplementation(impl);
    delete ownValue;
}

void CRadioButton::SetState(int8_t s) {
    if (s == state) return;
    state = s;
    // The implementation knows just on and not on. Going from off to mixed changes the state kept
    // here but sends false again.
    if (impl) impl->SetValue(s == kButtonOn);
}

// Turns the button on at once, before the script or command runs, and then corrects it from the
// result. If either throws, the former state comes back and the exception goes on.
void CRadioButton::Click() {
    const int8_t before = state;
    SetState(kButtonOn);
    try {
        // When the script handles the click the button stays on.
        if (RunScript(kScriptEventButtonClick)) return;
        int8_t next;
        if (CCommand* c = Command()) {
            // Performs with the button's value and index so that one command can serve a whole
            // group, then asks it with the same two what this button should show.
            c->Perform(this, ownValue, choiceIndex, kPerformRadio);
            next = AskState(c, this, kInfoRadioClicked, ownValue, choiceIndex);
        } else {
            // Without a command, a button in mixed mode ends up mixed after a click, not on.
            next = mixedMode ? kButtonMixed : kButtonOn;
        }
        SetState(next);
    } catch (...) {
        SetState(before);
        throw;
    }
}

void CRadioButton::Setup(uint16_t flags) {
    if (ControlFlags() & kControlTitleParams) UpdateControlTitle(1);
    CCommand* c = Command();
    if (!c) {
        CControl::Setup(flags);
        return;
    }
    // One request brings both the state, in the low byte, and the unavailable mark.
    const uint16_t result = AskResult(c, this, kInfoRadioState, ownValue, choiceIndex);
    SetState(static_cast<int8_t>(result & 0xFF));
    ResetDirty();
    // The mark overrules the command: a choice can be unavailable while the command as a whole is
    // available, which is not asked in that case.
    SetAvailable((result & kRadioResultUnavailable) ? 0 : c->Available(this));
    if (ControlFlags() & kControlTitleParams)
        c->SetUIKind(static_cast<uint16_t>(c->UIKind() | kUIFlagTitleParams));
}

// Compares the value with the button's own. For an own value of 2: the value 2 or the list {2}
// turns it on, {1, 2} makes it mixed with mixedMode 2, and {1, 3} turns it off with mixedMode 1.
int32_t CRadioButton::SetValue(const TValue* value, CObject*) {
    if (!ownValue) return 0;
    const TValue empty;
    const TValue& v = value ? *value : empty;
    int8_t next;
    if (v.Equal(*ownValue)) {
        next = kButtonOn;
    } else if (v.Type() == kTypeValueList) {
        const auto& list = static_cast<const TValueList&>(v);
        // An empty list is not single either: it sets mixedMode to 1 and, holding no match, turns
        // the button off.
        const bool single = list.ElementCount() == 1;
        if (!single) mixedMode = 1;
        // Positions found are above 0; 0 or less means the value is not in the list.
        if (list.FindElement(*ownValue) > 0) {
            if (single) {
                next = kButtonOn;
            } else {
                next = kButtonMixed;
                mixedMode = 2;
            }
        } else {
            next = kButtonOff;
        }
    } else {
        // A value with no type, leaving its top bit aside, keeps the button mixed if an earlier
        // list had made it so. Any other value that does not match turns it off.
        next = ((v.Type() & 0x7FFFFFFF) == 0 && mixedMode == 2) ? kButtonMixed : kButtonOff;
    }
    if (next != state) {
        SetState(next);
        SetControlFlags(ControlFlags() | kControlDirty);
        RunScript(kScriptEventValueSet);
    }
    return 0;
}

int32_t CRadioButton::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    switch (tag) {
    case kPropControlToolTipText:
        return kStatusNotAvailable;
    case kPropMixedMode:
        // Modes 1 and 2 both read as true; the difference matters only inside SetValue.
        if (out) out->AddToList(kTypeBoolean, uintptr_t{mixedMode > 0 ? 1u : 0u}, true);
        return 0;
    case kPropOwnValue:
        if (out && ownValue) out->AddToList(ownValue, true, true);
        return 0;
    case kPropControlValue:
        // With a command, the value of the whole choice is the command's to give, not this
        // button's.
        if (CCommand* c = Command()) return c->HandleGetProp(tag, out, parameter, flag);
        // A button that is not on adds nothing but still reports success, so asking each button of
        // a group in turn gathers just the chosen value.
        if (out && ownValue && state == kButtonOn) out->AddToList(ownValue, true, true);
        return 0;
    case kPropFourFifthsPoint:
        if (out) {
            // The right edge at half height: a size of 80 by 20 gives the point (80, 10).
            const ::TPoint p(Size().x, Size().y / 2);
            out->AddToList(kTypeFixedPointValue, &p, static_cast<int16_t>(sizeof p), false, true);
        }
        return 0;
    default:
        break;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CRadioButton::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropMixedMode) {
        // A null value counts as false. This sets 0 or 1; mode 2 comes from SetValue, and setting
        // true on it takes it back to 1 and reports a change.
        const int8_t m = value && value->GetBoolean() ? 1 : 0;
        if (m == mixedMode) return 0;
        mixedMode = m;
        return kStatusChanged;
    }
    if (tag == kPropControlTitle) {
        if (!value) return kStatusBadParameter;
        TempRef<CStr> text(value->AcquireStr());
        const CStr empty;
        // Unlike the check box, an emptied title stays empty here and is not refilled from the
        // command.
        return SetTitle(text ? text.Get() : &empty, ControlFlags() & kControlTitleParams ? 1 : 0)
                   ? kStatusChanged
                   : 0;
    }
    return CControl::SetProperty(tag, value, parameter);
}
