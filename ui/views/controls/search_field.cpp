/*
 * Builds the search control and joins it to its platform implementation, which also supplies the
 * access to the typed text. Construction, started by the maker from a template record or a message
 * of elements, sets title and command first, then implementation and text access, and enters the
 * parent last. Reading the text, answering the value and clearing go through that text access,
 * while setup takes availability from the command. The destructor lets go of the text access
 * before the implementation it came from.
 */
#include "ui/views/controls/search_field.h"

#include "components/commands/command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "ui/scripts/script.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/edit_text_interfaces.h"

TClass CSearchField::sClass(kCSearchFieldClassTag, kCControlClassTag, 0,
                            &CSearchField::RegisterClass);

namespace {

// The tag element of a construction message, or 0 when it has none.
uint32_t TemplateTag(TMessage* message, uint32_t tag) {
    // A null message, a missing element and an empty value all give 0, so the caller needs no test
    // of its own.
    TempRef<TValue> value(message ? message->LookupElement(tag) : nullptr);
    return value && !value->IsEmpty() ? value->GetTag() : 0;
}

// From a template record (the message's record: tag, frame, command tag, optional control
// flags, width in characters and cue text) or from a message of the elements themselves.
CObject* MakeSearchField(uintptr_t argument) {
    auto* message = reinterpret_cast<TMessage*>(argument);
    if (TMessage* record = ConstructionRecord(message)) {
        // The holder releases the half-finished field if taking the record's values throws; Forget
        // then hands its one reference to the caller.
        TempRef<CSearchField> field(new CSearchField(
            nullptr, nullptr, nullptr, 0, nullptr, TemplateTag(record, kElemCtlCommandTag), nullptr,
            nullptr, nullptr, kSearchFieldDefaultMaxLength, 0,
            static_cast<int16_t>(TemplateElement(record, kElemSearchWidthInChars, 0)),
            static_cast<uint16_t>(TemplateElement(record, kElemCtlControlFlags, 0)), 0, record));
        field->TakeTemplateValues(record);
        return field.Forget();
    }
    TRect frame;
    const bool hasFrame = TemplateRect(message, kElemCtlFrame, &frame);
    CObject* parent = TemplateObject(message, kElemCtlParent);
    CObject* script = TemplateObject(message, kElemCtlScript);
    TempRef<CStr> title(AcquireTemplateText(message, kElemCtlTitle));
    // Parent and script are cast only after a class test; an element of another class counts as
    // absent. The title may be released on return because the constructor copies it.
    return new CSearchField(
        TemplateObject(message, kElemCtlOwner),
        CObject::IsA(parent, kCViewClassTag) ? static_cast<CView*>(parent) : nullptr,
        hasFrame ? &frame : nullptr,
        static_cast<uint32_t>(TemplateElement(message, kElemCtlViewTag, 0)),
        TemplateObject(message, kElemCtlCommand),
        static_cast<uint32_t>(TemplateElement(message, kElemCtlCommandTag, 0)),
        TemplateObject(message, kElemCtlCommandTarget),
        CObject::IsA(script, kCScriptClassTag) ? static_cast<CScript*>(script) : nullptr,
        title.Get(),
        static_cast<int16_t>(
            TemplateElement(message, kElemSearchMaxLength, kSearchFieldDefaultMaxLength)),
        static_cast<int16_t>(TemplateElement(message, kElemCtlTextStyle, 0)),
        static_cast<int16_t>(TemplateElement(message, kElemSearchWidthInChars, 0)),
        static_cast<uint16_t>(TemplateElement(message, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(TemplateElement(message, kElemCtlViewFlags, 0)), message);
}

} // namespace

void CSearchField::RegisterClass() {
    EnterControlMaker(kCSearchFieldClassTag, &MakeSearchField);
}

CSearchField::CSearchField(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
                           CObject* commandSource, uint32_t commandTag, CObject* target,
                           CScript* script, const CStr* title, int16_t maxLength, int16_t textStyle,
                           int16_t widthInChars, uint16_t controlFlags, uint16_t viewFlags,
                           TMessage* message)
    : CControl(owner, nullptr, frame, tag, 0, nullptr, script, textStyle, controlFlags, viewFlags) {
    if (title) {
        // The field's own copy: the template's string may change under it.
        TempRef<CStr> copy(new CStr(*title));
        SetTitle(copy.Get(), 0);
    }
    MakeCommand(commandSource, commandTag, target, message);
    impl = static_cast<ISearchFieldImpl*>(
        RequireImplementation(kSearchFieldImplTag, IID_ISearchFieldImpl));
    // The text access comes from the same implementation, through the control's aggregate: a
    // count it puts on the control is dropped as the implementation's is.
    const int32_t holders = HolderCount();
    textAccess =
        static_cast<ISorvexBasicTextAccess*>(impl->AcquireInterface(IID_ISorvexBasicTextAccess));
    // A constructor that throws never reaches its own destructor, so the implementation is
    // released here before the exception leaves.
    if (!textAccess) {
        ReleaseImplementation(impl);
        impl = nullptr;
        ThrowMissingInterface(IID_ISorvexBasicTextAccess);
    }
    // With 2 holders before the call and 3 after, the text access has put its count on the field
    // itself; it is dropped at once, or the field would keep itself alive. With 2 still, the count
    // lies elsewhere and the destructor releases it.
    textAccessCounted = HolderCount() == holders;
    if (!textAccessCounted) textAccess->Release();
    impl->Attach(this, maxLength, widthInChars, controlFlags);
    // The base gets a null parent and the field is added here, so the parent never receives it
    // without its implementation and text access.
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CSearchField::~CSearchField() {
    // Only a count that was kept is released; one dropped in the constructor must not be released
    // twice.
    if (textAccess && textAccessCounted) textAccess->Release();
    textAccess = nullptr;
    ReleaseImplementation(impl);
    impl = nullptr;
}

CStr CSearchField::Text() {
    CStr text;
    if (textAccess) textAccess->GetText(nullptr, &text);
    return text;
}

void CSearchField::Clear() {
    if (textAccess) textAccess->SetText(nullptr, nullptr);
    if (CCommand* c = Command()) {
        // The command is performed even when the text was already empty, so a repeated clear
        // reaches it again.
        TValue empty;
        c->Perform(this, &empty, 0, 0);
    }
}

void CSearchField::Setup(uint16_t flags) {
    CControl::Setup(flags);
    // Without a command the availability set elsewhere stays as it is.
    if (CCommand* c = Command()) SetAvailable(c->Available(this));
}

int32_t CSearchField::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // A request with a parameter goes to the base. Without an output the answer is still 0, and
    // the text is not fetched.
    if (tag == kPropControlValue && !parameter) {
        if (out) {
            TempRef<CStr> text(new CStr(Text()));
            out->AddToList(text.Get(), kCStrClassTag, true);
        }
        return 0;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CSearchField::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    return CControl::SetProperty(tag, value, parameter);
}
