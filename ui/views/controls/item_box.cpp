/*
 * Builds a titled group box and, on top of it, a box that holds a value and passes it to a
 * command. The makers read a construction message into one struct, or hand over a template record,
 * and call a constructor, which settles the command, the title and the platform's box in that
 * order. In the value box, edits enter through SetValue, are marked dirty and leave through
 * SendValue, while Setup brings the command's value in through NewValue, which does not send by
 * itself. The dirty control flag links these paths.
 */
#include "ui/views/controls/item_box.h"

#include "components/commands/command.h"
#include "components/commands/command_script.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "ui/scripts/script.h"
#include "ui/views/controls/control_impl.h"

TClass CItemBox::sClass(kCItemBoxClassTag, kCControlClassTag, 0, &CItemBox::RegisterClass);
TClass CValueBox::sClass(kCValueBoxClassTag, kCItemBoxClassTag, 0, &CValueBox::RegisterClass);

namespace {

// The hilite needs of a box without a native implementation.
constexpr uint16_t kItemBoxOwnNeeds = 64;

int16_t KindOrDefault(int16_t kind) {
    return kind ? kind : kItemBoxDefaultKind;
}

// Both empty, or equal values.
bool SameValue(const TValue& a, const TValue* b) {
    // Null counts as empty, so an empty value matches null but not a filled value such as 5; Equal
    // is reached only when both sides are filled.
    const bool bEmpty = !b || b->IsEmpty();
    if (a.IsEmpty() || bEmpty) return a.IsEmpty() && bEmpty;
    return a.Equal(*b);
}

// The parameters that the box constructors share, read from a construction message.
struct TBoxArguments {
    CObject* owner = nullptr;
    CView* parent = nullptr;
    TRect frame;
    bool hasFrame = false;
    uint32_t viewTag = 0;
    uint32_t layoutClass = 0;
    TResSpec resSpec{};
    bool hasResSpec = false;
    CObject* command = nullptr;
    uint32_t commandTag = 0;
    CObject* target = nullptr;
    CScript* script = nullptr;
    TempRef<CStr> title;
    int16_t kind = 0;
    uint16_t controlFlags = 0;
    uint16_t viewFlags = 0;
    TMessage* message = nullptr;

    // Missing elements leave null, 0 or false. The struct owns the title's reference and holds the
    // frame and the resource spec that Frame() and ResSpec() point into, so it must live until the
    // constructor it feeds has returned.
    explicit TBoxArguments(TMessage* m) {
        owner = TemplateObject(m, kElemCtlOwner);
        parent = TemplateView(m, kElemCtlParent);
        hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
        viewTag = TemplateTag(m, kElemCtlViewTag);
        layoutClass = TemplateTag(m, kElemCtlLayoutClass);
        hasResSpec = TemplateResSpec(m, kElemCtlResSpec, &resSpec);
        command = TemplateObject(m, kElemCtlCommand);
        commandTag = TemplateTag(m, kElemCtlCommandTag);
        target = TemplateObject(m, kElemCtlCommandTarget);
        script = TemplateScript(m);
        title.Attach(AcquireTemplateText(m, kElemCtlTitle));
        kind = static_cast<int16_t>(TemplateElement(m, kElemCtlTextStyle, 0));
        controlFlags = static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0));
        viewFlags = static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0));
        message = ConstructionRecord(m);
    }
    const TRect* Frame() const { return hasFrame ? &frame : nullptr; }
    const TResSpec* ResSpec() const { return hasResSpec ? &resSpec : nullptr; }
};

CObject* MakePlainItemBox(uintptr_t argument) {
    TBoxArguments a(reinterpret_cast<TMessage*>(argument));
    return new CItemBox(a.owner, a.parent, a.Frame(), a.viewTag, a.layoutClass, a.ResSpec(),
                        a.script, a.title.Get(), a.kind, a.controlFlags, a.viewFlags);
}

// A template's group box: tag, frame and title from the record; else the parameters.
CObject* MakeItemBox(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    if (TMessage* record = TemplateRecordOf(m)) {
        // The box starts empty and is filled from the record afterwards. The TempRef releases it
        // if that step throws; Forget then passes the reference to the caller.
        TempRef<CItemBox> box(
            new CItemBox(nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0));
        box->TakeTemplateValues(record);
        return box.Forget();
    }
    TBoxArguments a(m);
    return new CItemBox(a.owner, a.parent, a.Frame(), a.viewTag, a.layoutClass, a.ResSpec(),
                        a.command, a.commandTag, a.target, a.title.Get(), a.kind, a.controlFlags,
                        a.viewFlags, a.message);
}

CObject* MakeValueBox(uintptr_t argument) {
    TBoxArguments a(reinterpret_cast<TMessage*>(argument));
    return new CValueBox(a.owner, a.parent, a.Frame(), a.viewTag, a.layoutClass, a.ResSpec(),
                         a.command, a.commandTag, a.target, a.script, a.title.Get(), a.kind,
                         a.controlFlags, a.viewFlags, a.message);
}

} // namespace

CView* TemplateView(TMessage* message, uint32_t tag) {
    CObject* object = TemplateObject(message, tag);
    return CObject::IsA(object, kCViewClassTag) ? static_cast<CView*>(object) : nullptr;
}

// Returns the record only when the message itself is the record. A message that merely leads to
// another record gives null, and MakeItemBox then reads it as parameters.
TMessage* TemplateRecordOf(TMessage* message) {
    TMessage* record = ConstructionRecord(message);
    return record == message ? record : nullptr;
}

// Elements that are not of the tag type are read as integers, so -1 comes back as 0xFFFFFFFF. A
// result of 0 can mean a missing element, an empty one or a real 0.
uint32_t TemplateTag(TMessage* message, uint32_t tag) {
    TempRef<TValue> value(message ? message->LookupElement(tag) : nullptr);
    if (!value || value->IsEmpty()) return 0;
    return value->Type() == kTypeTag ? value->GetTag() : static_cast<uint32_t>(value->GetInt32());
}

CScript* TemplateScript(TMessage* message) {
    CObject* s = TemplateObject(message, kElemCtlScript);
    return CObject::IsA(s, kCScriptClassTag) ? static_cast<CScript*>(s) : nullptr;
}

// When this returns false, out has not been touched, so the caller must test the result and not
// the spec.
bool TemplateResSpec(TMessage* message, uint32_t tag, TResSpec* out) {
    TempRef<TValue> value(message ? message->LookupElement(tag) : nullptr);
    if (!value || value->IsEmpty()) return false;
    value->GetResSpec(out);
    return true;
}

void CItemBox::RegisterClass() {
    EnterControlMaker(kItemBoxPlainConstructor, &MakePlainItemBox);
    EnterControlMaker(kCItemBoxClassTag, &MakeItemBox);
}

CItemBox::CItemBox(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                   uint32_t layoutClass, const TResSpec* resSpec, CScript* script,
                   const CStr* title, int16_t kind, uint16_t controlFlags, uint16_t viewFlags)
    : CControl(owner, nullptr, frame, viewTag, layoutClass, resSpec, script, KindOrDefault(kind),
               controlFlags, viewFlags) {
    Init(title);
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CItemBox::CItemBox(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                   uint32_t layoutClass, const TResSpec* resSpec, CObject* command,
                   uint32_t commandTag, CObject* target, const CStr* title, int16_t kind,
                   uint16_t controlFlags, uint16_t viewFlags, TMessage* message)
    : CControl(owner, nullptr, frame, viewTag, layoutClass, resSpec, nullptr, KindOrDefault(kind),
               static_cast<uint16_t>(controlFlags | kControlItemBoxCommand), viewFlags) {
    // The command has to exist before Init, which may take the box's title from it.
    MakeCommand(command, commandTag, target, message);
    Init(title);
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CItemBox::~CItemBox() {
    ReleaseImplementation(impl);
}

// A non-empty title passed in wins over the command's; kControlNoTitle rules out both. The
// implementation stays null when the flags refuse a native box or no constructor is registered for
// it, so code that uses impl must allow for null. Only the flag's path declares the box's own
// hilite needs.
void CItemBox::Init(const CStr* title) {
    SetNeverIgnoredByHitTest(true);
    if (!(ControlFlags() & kControlNoTitle)) {
        if (title && title->ByteLength() > 0) {
            SetTitle(title, 0);
        } else if (Command()) {
            TStrSpec name;
            if (TitleFromCommand(0, nullptr, &name)) {
                CStr text;
                name.AsString(&text);
                if (text.ByteLength() > 0) SetTitle(&text, 0);
            }
        }
    }
    if (ControlFlags() & kControlNoNativeBox) {
        DeclareHINeeds(kItemBoxOwnNeeds, 0);
        return;
    }
    // The platform's box where the window layer makes one; a posed window draws a box of its
    // own.
    if (!gConstructorList || gConstructorList->FindConstructor(kItemBoxImplTag) <= 0) return;
    impl = static_cast<IItemBoxImpl*>(RequireImplementation(kItemBoxImplTag, IID_IItemBoxImpl));
    impl->Attach(this, ControlFlags());
}

int32_t CItemBox::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropItemBoxFlag) {
        if (out)
            out->AddToList(kTypeBoolean,
                           uintptr_t{(ControlFlags() & kControlItemBoxFlag) ? 1u : 0u}, true);
        return 0;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CItemBox::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // The flag can be read as a property but not changed through one; it comes from the control
    // flags.
    if (tag == kPropItemBoxFlag) return kStatusValueFixed;
    return CControl::SetProperty(tag, value, parameter);
}

bool CItemBox::HasFeature(uint32_t feature) {
    if (feature == kFeatureItemBox1 || feature == kFeatureItemBox2) return true;
    return CControl::HasFeature(feature);
}

// Without a command, availability is left as it was. Changed is called only when the command is
// available.
void CItemBox::Setup(uint16_t flags) {
    // The set-up script; its errors are dropped.
    CControl::Setup(flags);
    CCommand* c = Command();
    if (!c) return;
    if (!c->Available(this)) {
        SetAvailable(0);
        return;
    }
    SetAvailable(1);
    Changed(0, true);
}

// ---- the value box ----

void CValueBox::RegisterClass() {
    EnterControlMaker(kCValueBoxClassTag, &MakeValueBox);
}

// The base constructor is given no command, script or parent, because this body supplies them. Its
// Init therefore finds no command to take a title from, and that step is repeated here once the
// command exists, only if the title is still empty. The parent comes last and so receives a
// finished box.
CValueBox::CValueBox(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                     uint32_t layoutClass, const TResSpec* resSpec, CObject* command,
                     uint32_t commandTag, CObject* target, CScript* script, const CStr* title,
                     int16_t kind, uint16_t controlFlags, uint16_t viewFlags, TMessage* message)
    : CItemBox(owner, nullptr, frame, viewTag, layoutClass, resSpec, nullptr, 0, nullptr, title,
               kind, controlFlags, viewFlags, nullptr) {
    SetScript(script);
    MakeCommand(command, commandTag, target, message);
    // A title from the command made only now.
    if (!(ControlFlags() & kControlNoTitle) && Title().ByteLength() == 0 && Command()) {
        TStrSpec name;
        if (TitleFromCommand(0, nullptr, &name)) {
            CStr text;
            name.AsString(&text);
            if (text.ByteLength() > 0) SetTitle(&text, 0);
        }
    }
    if (parent) parent->AddSubView(this, nullptr, 0);
}

void CValueBox::SetDirty(bool on) {
    const uint16_t flags = ControlFlags();
    SetControlFlags(static_cast<uint16_t>(on ? (flags | kControlDirty) : (flags & ~kControlDirty)));
}

// Setting an equal value does nothing: no dirty mark, no script, no send. Otherwise the value is
// stored and marked dirty before the script runs, so the script already sees the new value. A
// script that returns true from the event stops the automatic send.
int32_t CValueBox::SetValue(const TValue* v, CObject*) {
    if (SameValue(value, v)) return 0;
    if (v)
        value = *v;
    else
        value.Dispose();
    SetDirty(true);
    if (!RunScript(kScriptEventValueChange) && (Command() || SendImmediate())) SendValue();
    return 0;
}

// Takes a value from the command's side, so it must not count as an edit. The flag is cleared
// before the script, so that a SendValue from there finds nothing to send, and again after it, in
// case the script marked the box dirty.
void CValueBox::NewValue(const TValue* v) {
    if (SameValue(value, v)) return;
    if (v && !v->IsEmpty())
        value = *v;
    else
        value.Dispose();
    SetDirty(false);
    RunScript(kScriptEventValueChange);
    SetDirty(false);
    Changed(kPropControlValue, true);
}

// Sends a value once per edit: an empty or clean box returns at once. A before-send script that
// returns true takes the place of the perform.
void CValueBox::SendValue() {
    if (value.IsEmpty() || !(ControlFlags() & kControlDirty)) return;
    if (!RunScript(kScriptEventBeforeSend)) {
        if (CCommand* c = Command()) {
            // The value travels as a copy: a perform may set the box's value again.
            const TValue sent(value);
            // Cleared before the perform, so a SendValue reached from inside it returns at once
            // unless the value has been changed again.
            SetDirty(false);
            c->Perform(this, &sent, 0, 0);
        }
    }
    // Needed for the paths without a perform too: after a script took the event, or with no
    // command, the edit no longer counts as pending.
    SetDirty(false);
}

// The base's Setup runs only without a command. With one, the box takes over the command's current
// value, or is emptied while the command is unavailable. Going through NewValue rather than
// SetValue keeps the value just read from being performed back on the command.
void CValueBox::Setup(uint16_t flags) {
    CCommand* c = Command();
    if (!c) {
        CItemBox::Setup(flags);
        return;
    }
    if (c->Available(this)) {
        TValue described;
        CCommand::TCommandInfo info;
        info.value = &described;
        c->GetInfo(this, &info);
        NewValue(&described);
        SetAvailable(1);
    } else {
        NewValue(nullptr);
        SetAvailable(0);
    }
}

int32_t CValueBox::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropControlValue) {
        // An empty value adds nothing to the list, yet the call still answers 0, so a caller must
        // check out itself.
        if (out && !value.IsEmpty()) out->AddToList(&value, true, true);
        return 0;
    }
    return CItemBox::GetProperty(tag, out, parameter, flag);
}
