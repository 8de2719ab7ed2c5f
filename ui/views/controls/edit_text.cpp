/*
 * Runs a text entry control that keeps its own bookkeeping of command, selection and unsent edits,
 * and leaves the text itself to an implementation object, impl, made on demand by
 * ForceImplementation. Edits arrive at TextChanged, which marks the control dirty and then, by the
 * edit flags, sends the value at once, starts a delayed send, or just announces the change to the
 * command. SendValue offers the value to the script first and otherwise performs the command. In
 * the other direction Setup and UpdateText write the command's value with kEditStateSettingText
 * set, so that the write does not count as an edit. The selection object passes keys, characters,
 * properties and clipboard commands on to the field or impl, and OKOrCancel ends an entry.
 */
#include "ui/views/controls/edit_text.h"

#include "components/commands/command.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/str_transfer.h"
#include "core/templates/constructor_service.h"
#include "graphics/values/style.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/generic_threads/generic_thread.h"
#include "runtime/text_errors/text_error_exception.h"
#include "ui/scripts/script.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"
#include "ui/views/windows/window_desktop.h"

#include <cstring>
#include <vector>

TClass CEditText::sClass(kCEditTextClassTag, kCControlClassTag, 0, &CEditText::RegisterClass);
TClass CEditTextSelection::sClass(kCEditTextSelectionClassTag, kCSelectionClassTag, 0,
                                  &CEditTextSelection::RegisterClass);

namespace {

// Script events of the field: a change, the value.
constexpr uint32_t kScriptEventChange = 0x1;
constexpr uint32_t kScriptEventValue = 0x100;
// Kinds of RegisterUI the field uses: a change is announced, withdrawn, the changes cancelled.
constexpr int kUIAnnounceChange = 2;
constexpr int kUIWithdrawChange = 3;
constexpr int kUICancelChanges = 4;
constexpr uint16_t kPerformFromField = 2;

// The integer element of a message, or the default.
int32_t IntElement(TMessage* message, uint32_t tag, int32_t otherwise) {
    // A missing message and a missing element both give the default, so the caller cannot tell an
    // absent element from one that holds that same number.
    if (!message) return otherwise;
    TempRef<TValue> v(message->LookupElement(tag));
    return v ? v->GetInt32() : otherwise;
}

// No reference is added for the caller, and the value the pointer was read from is dropped on
// return. The object can be used only while something else, such as the message, still holds it.
CObject* ObjectElement(TMessage* message, uint32_t tag) {
    if (!message) return nullptr;
    TempRef<TValue> v(message->LookupElement(tag));
    return v ? v->ObjectPayload() : nullptr;
}

// The given flag becomes true only for a fixed rectangle with a payload. Otherwise the result is a
// zero rectangle with given false, which lets the maker pass a null frame instead of an empty one.
TRect FrameElement(TMessage* message, bool* given) {
    TRect frame{};
    *given = false;
    if (!message) return frame;
    TempRef<TValue> v(message->LookupElement(kElemCtlFrame));
    if (v && v->Type() == kTypeFixedRect && v->payload) {
        Fixed r[4];
        std::memcpy(r, reinterpret_cast<const void*>(v->payload), sizeof r);
        frame = TRect(r[0], r[1], r[2], r[3]);
        *given = true;
    }
    return frame;
}

// A parent or script of the wrong class is replaced by null rather than refused. The integer
// elements are read as 32 bits and narrowed by the casts, so a maximum length of 70000 would reach
// the constructor as 4464.
CObject* MakeFrameEditText(uintptr_t messageArgument) {
    auto* message = reinterpret_cast<TMessage*>(messageArgument);
    bool hasFrame = false;
    const TRect frame = FrameElement(message, &hasFrame);
    CObject* parent = ObjectElement(message, kElemCtlParent);
    CObject* script = ObjectElement(message, kElemCtlScript);
    auto* edit = new CEditText(
        ObjectElement(message, kElemCtlOwner),
        CObject::IsA(parent, kCViewClassTag) ? static_cast<CView*>(parent) : nullptr,
        hasFrame ? &frame : nullptr, static_cast<uint32_t>(IntElement(message, kElemCtlViewTag, 0)),
        ObjectElement(message, kElemCtlCommand),
        static_cast<uint32_t>(IntElement(message, kElemCtlCommandTag, 0)),
        ObjectElement(message, kElemCtlCommandTarget),
        CObject::IsA(script, kCScriptClassTag) ? static_cast<CScript*>(script) : nullptr,
        static_cast<int16_t>(IntElement(message, kElemEditMaxLength, kEditTextDefaultMaxLength)),
        static_cast<int16_t>(IntElement(message, kElemCtlTextStyle, 0)),
        static_cast<int16_t>(IntElement(message, kElemCtlLines, 0)),
        static_cast<int16_t>(IntElement(message, kElemCtlWidthInChars, 0)),
        static_cast<uint16_t>(IntElement(message, kElemEditFlags, 0)),
        static_cast<uint16_t>(IntElement(message, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(IntElement(message, kElemCtlViewFlags, 0)),
        ConstructionRecord(message));
    return edit;
}

// Differs from the frame maker in more than its arguments: the command must already be a CCommand
// or it becomes null, there is no frame or script, and a missing line count means 1 here but 0
// there.
CObject* MakeCommandEditText(uintptr_t messageArgument) {
    auto* message = reinterpret_cast<TMessage*>(messageArgument);
    CObject* parent = ObjectElement(message, kElemCtlParent);
    CObject* command = ObjectElement(message, kElemCtlCommand);
    return new CEditText(
        ObjectElement(message, kElemCtlOwner),
        CObject::IsA(parent, kCViewClassTag) ? static_cast<CView*>(parent) : nullptr,
        CObject::IsA(command, kCCommandClassTag) ? static_cast<CCommand*>(command) : nullptr,
        static_cast<int16_t>(IntElement(message, kElemCtlJustification, 0)),
        static_cast<int16_t>(IntElement(message, kElemEditMaxLength, kEditTextDefaultMaxLength)),
        static_cast<int16_t>(IntElement(message, kElemCtlTextStyle, 0)),
        static_cast<int16_t>(IntElement(message, kElemCtlLines, 1)),
        static_cast<int16_t>(IntElement(message, kElemCtlWidthInChars, 0)),
        static_cast<uint16_t>(IntElement(message, kElemEditFlags, 0)),
        static_cast<uint16_t>(IntElement(message, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(IntElement(message, kElemCtlViewFlags, 0)));
}

// The cast is unchecked. It holds because these handlers are entered for CEditText's own class
// record in RegisterClass.
CEditText* EditOf(CObject* self) {
    return static_cast<CEditText*>(self);
}

// The explicit mode matters: a failure of the command is thrown on to the sender of the message
// after the field has shown it, where the automatic modes swallow it.
uintptr_t SendValueHandler(CObject* self, TMessage*) {
    EditOf(self)->SendValue(kSendExplicit);
    return 0;
}

// Serves both the accept and the cancel message; AcceptOrCancelMessage tells them apart by the
// message tag.
uintptr_t AcceptCancelHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(EditOf(self)->AcceptOrCancelMessage(message));
}

uintptr_t FieldChangedHandler(CObject* self, TMessage* message, uintptr_t notice) {
    return static_cast<uintptr_t>(
        EditOf(self)->FieldChangedNotification(message, static_cast<uint32_t>(notice)));
}

uintptr_t InsertTransferHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(EditOf(self)->InsertTransferred(message));
}

uintptr_t SelectHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(EditOf(self)->SelectMessage(message));
}

uintptr_t SelectionCommandHandler(CObject* self, TMessage* message) {
    auto* sel = static_cast<CEditTextSelection*>(self);
    CEditText* edit = sel->Edit();
    if (!edit) return 0;
    const uint32_t tag = message->MessageTag();
    TempRef<TValue> direct(message->LookupElement(kElemDirectObject));
    // Clearing the low four bits gives the base tag that SelectionCommand compares with, so a tag
    // ending in 0x43 is looked up as one ending in 0x40. The query bit is therefore taken from the
    // unmasked tag and passed separately.
    return static_cast<uintptr_t>(
        edit->SelectionCommand(tag & ~uint32_t{0xF}, (tag & kMsgQueryBit) != 0, direct.Get()));
}

// Runs the field's setup, dropping what it throws.
void QuietSetup(CControl* control) {
    try {
        control->DoSetup(0);
    } catch (CException* x) {
        // The exception is caught as a pointer with a reference that the catcher must give back.
        // Anything thrown that is not a CException still passes through.
        x->Release();
    }
}

} // namespace

// ---- the selection ----

CEditTextSelection::CEditTextSelection(CEditText* edit, CContextTarget* target)
    : CSelection(edit, target, edit) {
    SetSelFlags(kSelFlagEditText, true);
    // Read once, at construction: the selection does not follow a later change of the field's edit
    // flags.
    if (edit && (edit->EditFlags() & kEditReturnInserts)) SetSelFlags(kSelFlagMultiline, true);
}

// Gives null once the field has let go of this selection, since both the field's destructor and
// HoldCurrentSelection clear the owner while others may still hold the object. Callers have to
// test the result.
CEditText* CEditTextSelection::Edit() const {
    CObject* owner = OwnerObject();
    return CObject::IsA(owner, kCEditTextClassTag) ? static_cast<CEditText*>(owner) : nullptr;
}

void CEditTextSelection::RegisterClass() {
    for (uint32_t tag : {kMsgSelCut, kMsgSelCopy, kMsgSelPaste, kMsgSelClear, kMsgSelSelectAll})
        RegisterMessageMethod(&sClass, tag, &SelectionCommandHandler);
}

void CEditTextSelection::Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) {
    // The notice may take the selection off its stack (the focus it gives the field makes the
    // field target again): it lives until its notice is done.
    AddRef();
    // Takes over the reference added just above, so it is given back on return and also when a
    // notice throws.
    TempRef<CEditTextSelection> hold(this);
    // Before the focus moves, so that the field's taking it finds this selection current.
    if (code == kSelBecameCurrent)
        if (CEditText* edit = Edit()) edit->HoldCurrentSelection(this);
    CSelection::Notify(code, flags, kind, other);
    // The notices of a selection the field no longer holds are not the field's.
    CEditText* edit = Edit();
    // The field is looked up afresh after the base class has run, because the notice may have
    // cleared the owner or put another selection in this one's place.
    if (edit && edit->Selection() == this) edit->SelectionNotification(code, flags, kind, other);
}

// The key is offered to the field, then to impl, then to the base class, and the first nonzero
// answer ends the search. A key the field handles therefore does not reach the text.
int32_t CEditTextSelection::HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers,
                                           TEventData* event, TShortcutDesc* shortcut) {
    CEditText* edit = Edit();
    if (edit)
        if (const int32_t handled = edit->HandleFieldKey(repeat, key, modifiers, shortcut))
            return handled;
    if (edit && edit->Impl()) {
        if (const int32_t handled =
                edit->Impl()->HandleKeyEvent(repeat ? 1 : 0, key, modifiers, event, shortcut))
            return handled;
    }
    return CSelection::HandleKeyEvent(repeat, key, modifiers, event, shortcut);
}

void CEditTextSelection::ChangeHilite(uint8_t mode, IFocus* focus) {
    if (CEditText* edit = Edit())
        if (edit->Impl()) edit->Impl()->ChangeHilite(mode, focus);
}

bool CEditTextSelection::HandleChar(TCharEvents* events) {
    CEditText* edit = Edit();
    if (!edit || !edit->Impl()) return false;
    const int8_t state = edit->Impl()->Editable();
    // The native window takes the characters itself.
    if (state == kEditEditable || state == kEditStateNativeTyping) return false;
    return edit->Impl()->HandleChar(events);
}

// Without a field or a place for the answer nothing happens and out is left as it was. Otherwise
// the implementation is made if need be, and a missing selection interface is thrown, not reported
// as an empty token.
void CEditTextSelection::GetSelectionToken(TValue* out) {
    CEditText* edit = Edit();
    if (!edit || !out) return;
    edit->ForceImplementation();
    TempRef<ISorvexTextSelection> sel(edit->AcquireTextSelection());
    if (!sel) ThrowMissingInterface(IID_ISorvexTextSelection);
    TToken token;
    sel->GetSelectionToken(&token);
    out->Set(&token, true);
}

int32_t CEditTextSelection::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        bool flag) {
    if (tag == kPropDeliverableTypes) {
        if (out) out->AddToList(kTypeTag, uintptr_t{kTypeTextValue}, true);
        return 0;
    }
    const int32_t own = GetSelProperty(tag, out, parameter, flag);
    // Only a refusal moves the request on to the pushed selection. Another status, an error
    // included, is the final answer.
    if (own == kStatusRefused && Pushed()) return Pushed()->GetProperty(tag, out, parameter, flag);
    return own;
}

int32_t CEditTextSelection::SetProperty(uint32_t tag, const TValue* value,
                                        const TValue* parameter) {
    const int32_t own = SetSelProperty(tag, value, parameter);
    if (own == kStatusRefused && Pushed()) return Pushed()->SetProperty(tag, value, parameter);
    return own;
}

// Unlike GetProperty and SetProperty this has no step of its own: the pushed selection answers,
// and without one the change is refused.
int32_t CEditTextSelection::HandleChangeProp(uint32_t tag, const TValue* amount,
                                             const TValue* parameter) {
    return Pushed() ? Pushed()->HandleChangeProp(tag, amount, parameter) : kStatusRefused;
}

void CEditTextSelection::MakePropertyUndo(uint32_t tag, const TValue* parameter,
                                          CUndoBehavior* undo, uint32_t messageTag) {
    if (Pushed()) Pushed()->MakePropertyUndo(tag, parameter, undo, messageTag);
}

// ---- the field ----

CObject* CEditText::TEditTextBacklink::Target() {
    return control->Target();
}

// The way by which impl reports a moved selection. It is dropped while the field has no selection
// object.
void CEditText::TEditTextBacklink::SelectionChanged() {
    if (control->selection) control->selection->SelectionChanged();
}

// ---- the field's own interfaces ----

#define EDIT_TEXT_COMPANION_COUNTS(X)                                                              \
    IVLUnknown* CEditText::X::AcquireInterface(const TGUID& iid) {                                 \
        return control->AcquireInterface(iid);                                                     \
    }                                                                                              \
    int32_t CEditText::X::AddRef() {                                                               \
        return control->AddRef();                                                                  \
    }                                                                                              \
    int32_t CEditText::X::Release() {                                                              \
        return control->Release();                                                                 \
    }

// These objects are members of the field and have no lifetime of their own. Forwarding the count
// means that a reference to one of them keeps the whole field alive, and forwarding
// AcquireInterface lets a caller get from one interface to the others.
EDIT_TEXT_COMPANION_COUNTS(XBasicAccess)
EDIT_TEXT_COMPANION_COUNTS(XRichAccess)
EDIT_TEXT_COMPANION_COUNTS(XTextSelection)
EDIT_TEXT_COMPANION_COUNTS(XTextControl)
EDIT_TEXT_COMPANION_COUNTS(XCommandUIElement)
#undef EDIT_TEXT_COMPANION_COUNTS

namespace {

// The implementation's text access, the implementation made first.
TempRef<ISorvexBasicTextAccess> ForcedAccess(CEditText* control) {
    control->ForceImplementation();
    TempRef<ISorvexBasicTextAccess> access(control->AcquireTextAccess());
    if (!access) ThrowMissingInterface(IID_ISorvexBasicTextAccess);
    return access;
}

} // namespace

void CEditText::XBasicAccess::MakeToken(int32_t start, int32_t end, TToken* token) {
    ForcedAccess(control)->MakeToken(start, end, token);
}

int32_t CEditText::XBasicAccess::ResolveToken(const TToken* token, int32_t* start, int32_t* end) {
    return ForcedAccess(control)->ResolveToken(token, start, end);
}

void CEditText::XBasicAccess::SetText(const CStr* text, const TToken* where) {
    ForcedAccess(control)->SetText(text, where);
}

void CEditText::XBasicAccess::GetText(const TToken* where, CStr* into) {
    ForcedAccess(control)->GetText(where, into);
}

void CEditText::XRichAccess::SetRichText(const TValue* value, const TToken* where) {
    control->SetRichText(value, where);
}

void CEditText::XRichAccess::GetRichText(const TToken* where, TValue* into) {
    control->GetRichText(where, into);
}

// Returns a reference that the caller must release, which is why each use below wraps the result
// in a TempRef. It throws rather than return null, so those uses need no test.
ISorvexTextSelection* CEditText::XTextSelection::Forced() {
    control->ForceImplementation();
    ISorvexTextSelection* sel = control->AcquireTextSelection();
    if (!sel) ThrowMissingInterface(IID_ISorvexTextSelection);
    return sel;
}

void CEditText::XTextSelection::GetSelectionToken(TToken* token) {
    TempRef<ISorvexTextSelection>(Forced())->GetSelectionToken(token);
}

void CEditText::XTextSelection::Select(const TToken* token) {
    TempRef<ISorvexTextSelection>(Forced())->Select(token);
}

// Goes through the field and not through Forced, because the field's version also calls
// TextChanged, which makes the replacement count as an edit.
void CEditText::XTextSelection::ReplaceSelected(const CStr* text) {
    control->ReplaceSelected(text);
}

void CEditText::XTextSelection::Cut() {
    TempRef<ISorvexTextSelection>(Forced())->Cut();
}

void CEditText::XTextSelection::Copy() {
    TempRef<ISorvexTextSelection>(Forced())->Copy();
}

void CEditText::XTextSelection::Paste() {
    TempRef<ISorvexTextSelection>(Forced())->Paste();
}

void CEditText::XTextSelection::Delete() {
    TempRef<ISorvexTextSelection>(Forced())->Delete();
}

uint16_t CEditText::XTextSelection::EditStatus() {
    return TempRef<ISorvexTextSelection>(Forced())->EditStatus();
}

IVLUnknown* CEditText::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    IVLUnknown* answer = nullptr;
    if (iid == IID_ISorvexBasicTextAccess)
        answer = &basicAccess;
    else if (iid == IID_ISorvexRichTextAccess)
        answer = &richAccess;
    else if (iid == IID_ISorvexTextSelection)
        answer = &textSelection;
    else if (iid == IID_ISorvexTextControl)
        answer = &textControl;
    else if (iid == IID_ICommandUIElement)
        answer = &commandUIElement;
    else
        return CControl::DoAcquireInterface(iid, ownCount);
    // The members share the field's count, so the reference handed out is taken on the field
    // itself and ownCount says that the answer has no separate one. The caller may pass null when
    // it does not want to know.
    if (ownCount) *ownCount = false;
    AddRef();
    return answer;
}

void CEditText::SetRichText(const TValue* value, const TToken* where) {
    // Either impl is set after this call or the call has thrown, so impl is used below without a
    // test. GetRichText, Text and the other accessors rely on the same rule.
    ForceImplementation();
    TempRef<ISorvexRichTextAccess> rich(
        static_cast<ISorvexRichTextAccess*>(impl->AcquireInterface(IID_ISorvexRichTextAccess)));
    if (!rich) ThrowMissingInterface(IID_ISorvexRichTextAccess);
    rich->SetRichText(value, where);
}

void CEditText::GetRichText(const TToken* where, TValue* into) {
    ForceImplementation();
    TempRef<ISorvexRichTextAccess> rich(
        static_cast<ISorvexRichTextAccess*>(impl->AcquireInterface(IID_ISorvexRichTextAccess)));
    if (!rich) ThrowMissingInterface(IID_ISorvexRichTextAccess);
    rich->GetRichText(where, into);
}

void CEditText::ReplaceSelected(const CStr* text) {
    ForceImplementation();
    TempRef<ISorvexTextSelection> sel(AcquireTextSelection());
    if (!sel) ThrowMissingInterface(IID_ISorvexTextSelection);
    sel->ReplaceSelected(text);
    // Called here so that a replacement made by code is treated like typing: the field turns dirty
    // and the value may be sent at once or later, unless kEditStateSettingText is set.
    TextChanged();
}

// Brings the suggestion popup into line with the current command. It is needed after the command
// has been exchanged, because ForceImplementation asks about variants just once, when impl is
// made.
void CEditText::EvaluateSuggestions() {
    if (!impl) return;
    CCommand* command = Command();
    bool offered = false;
    if (command && !(editFlags & kEditNoSuggestions)) {
        try {
            CCommand::TCommandInfo info;
            info.requestKind = kInfoValueRequest;
            command->GetInfo(this, &info);
            offered = (info.kind & kCommandHasVariants) != 0;
        } catch (CException* x) {
            // A command that cannot answer counts as one without variants, so an open list is
            // closed and the failure goes no further.
            x->Release();
        }
    }
    if (offered) {
        // The popup is fetched once and kept. When one command with variants follows another, the
        // same popup is merely given the new command.
        if (!suggestionList)
            suggestionList = static_cast<ITextEditAdvicePopupImpl*>(
                impl->AcquireInterface(IID_ITextEditAdvicePopupImpl));
        if (suggestionList) suggestionList->SetAdviceCommand(command);
    } else if (ITextEditAdvicePopupImpl* list = suggestionList) {
        // The member is cleared before the popup closes, so whatever CloseAdvice sets off finds no
        // list on the field. The local pointer still carries the reference released below.
        suggestionList = nullptr;
        list->CloseAdvice();
        list->Release();
    }
}

void CEditText::RegisterClass() {
    EnterControlMaker(kEditTextFrameConstructor, &MakeFrameEditText);
    EnterControlMaker(kEditTextCommandConstructor, &MakeCommandEditText);
    RegisterMessageMethod(&sClass, kMsgEditSendValue, &SendValueHandler);
    RegisterMessageMethod(&sClass, kMsgEditAccept, &AcceptCancelHandler);
    RegisterMessageMethod(&sClass, kMsgEditCancel, &AcceptCancelHandler);
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &FieldChangedHandler);
    // Declares the optional tag that FieldChangedHandler receives as its third argument, notice.
    // The index returned by the registration ties the parameter to that one message.
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    RegisterMessageMethod(&sClass, kMsgEditInsertTransfer, &InsertTransferHandler);
    RegisterMessageMethod(&sClass, kMsgEditSelect, &SelectHandler);
}

CEditText::CEditText(const CObject* owner) : CControl(owner) {}

CEditText::CEditText(const CObject* owner, CView* parent, const TRect* frame, uint32_t tag,
                     CObject* commandObject, uint32_t commandTag, CObject* commandTarget,
                     CScript* script, int16_t maximumLength, int16_t textStyle, int16_t lines_,
                     int16_t widthInChars_, uint16_t editFlags_, uint16_t controlFlags,
                     uint16_t viewFlags, TMessage* message)
    : CControl(owner, nullptr, frame, tag, 0, nullptr, script, textStyle, controlFlags, viewFlags) {
    InitFields(maximumLength, lines_, widthInChars_, editFlags_);
    MakeCommand(commandObject, commandTag, commandTarget, message);
    // The field joins its parent last, and the base class is given no parent for that reason:
    // entering a window can make the implementation, which reads the settings and the command
    // stored above.
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CEditText::CEditText(const CObject* owner, CView* parent, CCommand* command, int16_t justification_,
                     int16_t maximumLength, int16_t textStyle, int16_t lines_,
                     int16_t widthInChars_, uint16_t editFlags_, uint16_t controlFlags,
                     uint16_t viewFlags)
    : CControl(owner, nullptr, nullptr, 0, 0, nullptr, nullptr, textStyle, controlFlags,
               viewFlags) {
    InitFields(maximumLength, lines_, widthInChars_, editFlags_);
    justification = justification_;
    if (command) {
        SetCommand(command);
        command->RegisterUI(0, this, this, 0);
    }
    if (parent) parent->AddSubView(this, nullptr, 0);
}

// Builds a field that is edited in place. The implementation is made at once, before there is a
// parent, because style, text and position are handed straight to it.
CEditText::CEditText(const CObject* owner, CView* parent, CCommand* command,
                     const ::TPoint& basePoint, int32_t width, int16_t justification_,
                     int16_t lines_, TStyleData* style, const CStr* text, int16_t maximumLength,
                     uint16_t editFlags_, uint16_t controlFlags, uint16_t viewFlags)
    : CControl(owner, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, controlFlags, viewFlags) {
    InitFields(maximumLength, lines_, 0, editFlags_);
    justification = justification_;
    // Changes how a cancel ends: OKOrCancel then tells the command's target object about it and
    // does not load the command's value again.
    state = kEditStateInPlace;
    if (command) {
        SetCommand(command);
        command->RegisterUI(0, this, this, 0);
    }
    ForceImplementation();
    if (style) {
        placedStyle = style;
        impl->SetTextStyle(&placedStyle);
    }
    if (text) {
        // The first text must not count as an edit, or TextChanged could mark the new field dirty
        // and perform the command. The bit is cleared on the failing path as well.
        state |= kEditStateSettingText;
        try {
            SetText(text);
        } catch (...) {
            state &= static_cast<uint16_t>(~kEditStateSettingText);
            throw;
        }
        state &= static_cast<uint16_t>(~kEditStateSettingText);
    }
    impl->PlaceTextAt(basePoint, width);
    if (parent) parent->AddSubView(this, nullptr, 0);
    // The result is not used: a field that finds no target is still built, just without the
    // selection.
    MakeTarget();
}

void CEditText::InitFields(int16_t maximumLength, int16_t lines_, int16_t widthInChars_,
                           uint16_t editFlags_) {
    maxLength = maximumLength;
    lines = lines_;
    widthInChars = widthInChars_;
    editFlags = editFlags_;
    // The script's mask is read once and kept as a flag, so TextChanged need not ask the script at
    // each edit.
    if (CScript* s = Script())
        if (s->EventMask() & kScriptEventChange) scriptWatchesChanges = 1;
}

CEditText::~CEditText() {
    // Comes first because impl holds a pointer to the backlink, a member of this object. Once it
    // is detached, impl cannot call back into a field that is half taken down.
    if (impl) impl->DetachBacklink();
    if (delayedSend) {
        // The pending action carries a bare pointer to this field, which TimedSend would follow
        // after the field is gone.
        delayedSend->Kill();
        delayedSend = nullptr;
    }
    if (selection) {
        // A selection stack may still hold this object after the release. With its owner cleared,
        // Edit gives null and its methods stop reaching for the field.
        selection->SetOwnerObject(nullptr);
        selection->Release();
        selection = nullptr;
    }
    if (suggestionList) {
        suggestionList->Release();
        suggestionList = nullptr;
    }
    // Released last, after the suggestion list that was acquired from it.
    if (impl) impl->Release();
}

bool CEditText::MakeImplementation(const TSettings& settings, CCommand* listCommand) {
    // An implementation that already exists is kept, and the settings passed in are then not
    // applied.
    if (impl) return true;
    impl = static_cast<ITextEditImpl*>(AcquireImplementation(kEditTextImplTag, IID_ITextEditImpl));
    if (!impl) return false;
    TempRef<ISorvexEditTextSettings> configure(
        static_cast<ISorvexEditTextSettings*>(impl->AcquireInterface(IID_ISorvexEditTextSettings)));
    // The settings interface is optional. An implementation without it is still attached, but the
    // justification, length, width, line count and return settings are not handed over.
    if (configure) {
        configure->SetJustification(settings.justification);
        configure->SetMaxLength(settings.maxLength);
        configure->SetWidthInChars(settings.widthInChars);
        configure->SetLines(settings.lines);
        configure->SetReturnEndsEntry(settings.returnEndsEntry);
    }
    TempRef<IVLUnknown> outer(AcquireAggregation(IID_IVLUnknown));
    impl->Attach(this, outer.Get(), &backlink, listCommand, settings.creationFlags);
    impl->SetEditable(settings.editable);
    return true;
}

CEditText::TSettings CEditText::OwnSettings() const {
    TSettings s;
    s.justification = justification;
    s.maxLength = maxLength;
    s.widthInChars = widthInChars;
    s.lines = lines;
    if (lines == 1 && (editFlags & (kEditReturnInserts | kEditScrollBar))) s.lines = 0;
    s.returnEndsEntry = !(editFlags & kEditReturnInserts);
    uint16_t flags = kEditCreateAlways;
    if (editFlags & kEditFlag2) flags |= kEditCreateFlag2;
    flags |= editFlags & (kEditScrollBar | kEditPassedFlags);
    s.creationFlags = flags;
    const uint16_t cf = ControlFlags();
    // The first flag outranks the second: a field with both set is inert, not read-only.
    // SetProperty repeats this order and has to stay in step with it.
    s.editable = (cf & kControlUnavailable)    ? kEditInert
                 : (cf & kControlUnavailable2) ? kEditReadOnly
                                               : kEditEditable;
    return s;
}

// Makes impl if there is none yet, and throws if that fails. A caller that gets past it may use
// impl directly; one that must not fail, such as HierachyChange, catches the exception.
void CEditText::ForceImplementation() {
    if (impl) return;
    CCommand* suggestions = nullptr;
    CCommand* command = Command();
    if (command && !(editFlags & kEditNoSuggestions)) {
        try {
            CCommand::TCommandInfo info;
            info.requestKind = kInfoValueRequest;
            command->GetInfo(this, &info);
            if (info.kind & kCommandHasVariants) suggestions = command;
        } catch (CException* x) {
            x->Release();
        }
    }
    TGenericFunction fn = nullptr;
    // Checked before the attempt so that the two failures can be told apart: kStatusMissing when
    // no constructor is entered for the tag, a missing interface when one is entered but gives no
    // usable object.
    if (!gConstructorList || gConstructorList->FindConstructor(kEditTextImplTag, &fn) <= 0 || !fn)
        ThrowError(kStatusMissing);
    if (!MakeImplementation(OwnSettings(), suggestions)) ThrowMissingInterface(IID_ITextEditImpl);
    if (suggestions)
        suggestionList = static_cast<ITextEditAdvicePopupImpl*>(
            impl->AcquireInterface(IID_ITextEditAdvicePopupImpl));
    CView* window = GetWindow();
    // A field that is not in a window yet gets no window style here; HierachyChange applies it
    // when the field enters one.
    if (CObject::IsA(window, kCWindowClassTag)) StyleFromWindow(static_cast<CWindow*>(window));
}

TStyleData* CEditText::FieldStyle() const {
    return placedStyle.Record() ? placedStyle.Record() : TextStyle();
}

void CEditText::StyleFromWindow(CWindow* window) {
    if (!impl || !window) return;
    // A text style index of 0 counts as no choice. The index picked by the window's kind is stored
    // in the control and not just used this once, so it also counts as the field's own index
    // later.
    if (!placedStyle.Record() && TextStyleIndex() == 0)
        SetTextStyleIndex(WindowKindTakesControlStyle(window->Kind()) ? kControlTextStyleIndex
                                                                      : kEditTextWindowStyle);
    // A style given to the in-place constructor wins over the index, and then the shared control
    // style is used for its special index. Other indexes go through the control's own TextStyle.
    if (placedStyle.Record()) {
        impl->SetTextStyle(&placedStyle);
    } else if (TextStyleIndex() == kControlTextStyleIndex) {
        impl->SetTextStyle(&GetControlTextStyle());
    } else {
        const RStyle style(TextStyle());
        impl->SetTextStyle(&style);
    }
}

void CEditText::HierachyChange(THierachyInfo* info, int32_t kind) {
    if (info && kind == kHierachyAdded) {
        uint16_t cursor = 0;
        uint32_t recordTag = 0;
        CView* entry[2] = {nullptr, nullptr};
        while (info->Next(&cursor, &recordTag, entry, sizeof entry)) {
            // Records of other kinds are skipped, and the loop ends at the first window record,
            // whose first entry is the window.
            if (recordTag != kHierachyRecordWindow) continue;
            if (impl) {
                if (CObject::IsA(entry[0], kCWindowClassTag))
                    StyleFromWindow(static_cast<CWindow*>(entry[0]));
            } else {
                // A field whose implementation cannot be made yet still enters the window;
                // the first access that needs the implementation reports the failure.
                try {
                    ForceImplementation();
                } catch (CException* x) {
                    x->Release();
                }
            }
            break;
        }
    }
    CControl::HierachyChange(info, kind);
}

void CEditText::DesiredSizeSelf(TLayoutPB* request) {
    if (impl || !request) return;
    try {
        ForceImplementation();
    } catch (CException* x) {
        x->Release();
        return;
    }
    // The request is sent round again now that impl exists. If it comes back here, the test at the
    // top returns at once, so this does not loop.
    DispatchDesiredSizeSelf(request, nullptr);
}

// Returns a reference the caller must release, or null. Unlike ForcedAccess it does not make the
// implementation, so callers that need one force it first.
ISorvexBasicTextAccess* CEditText::AcquireTextAccess() {
    return impl ? static_cast<ISorvexBasicTextAccess*>(
                      impl->AcquireInterface(IID_ISorvexBasicTextAccess))
                : nullptr;
}

ISorvexTextSelection* CEditText::AcquireTextSelection() {
    return impl ? static_cast<ISorvexTextSelection*>(
                      impl->AcquireInterface(IID_ISorvexTextSelection))
                : nullptr;
}

CStr CEditText::Text() {
    CStr text;
    ForceImplementation();
    TempRef<ISorvexBasicTextAccess> access(AcquireTextAccess());
    if (!access) ThrowMissingInterface(IID_ISorvexBasicTextAccess);
    access->GetText(nullptr, &text);
    return text;
}

// A null text empties the field. Nothing here prevents the write from counting as an edit; a
// caller that wants that sets kEditStateSettingText around the call, as UpdateText does.
void CEditText::SetText(const CStr* text) {
    ForceImplementation();
    TempRef<ISorvexBasicTextAccess> access(AcquireTextAccess());
    if (!access) ThrowMissingInterface(IID_ISorvexBasicTextAccess);
    const CStr empty;
    access->SetText(text ? text : &empty, nullptr);
}

// Character positions cannot be selected directly: the text access turns them into a token, which
// the selection interface then takes. Both interfaces must therefore be there.
void CEditText::SelectRange(int32_t start, int32_t end) {
    ForceImplementation();
    TempRef<ISorvexBasicTextAccess> access(AcquireTextAccess());
    TempRef<ISorvexTextSelection> sel(AcquireTextSelection());
    if (!access || !sel) ThrowMissingInterface(IID_ISorvexTextSelection);
    TToken token;
    access->MakeToken(start, end, &token);
    sel->Select(&token);
}

CContextTarget* CEditText::Target() {
    if (selection && selection->ContextTarget()) return selection->ContextTarget();
    uint16_t flags = 0;
    return DispatchTargetObject(&flags);
}

CEditTextSelection* CEditText::CreateSelection(CContextTarget* target) {
    return new CEditTextSelection(this, target);
}

void CEditText::HoldCurrentSelection(CEditTextSelection* current) {
    // Returning for the selection already held matters for the count: going on would put the
    // current selection through the old one's release below and clear its owner.
    if (!current || current == selection) return;
    current->AddRef();
    CEditTextSelection* old = selection;
    // The new selection is in place before the old one is released, so code run by that release
    // already sees the new one.
    selection = current;
    // An older one that some stack still holds no longer speaks for the field.
    if (old) {
        old->SetOwnerObject(nullptr);
        old->Release();
    }
}

bool CEditText::MakeTarget() {
    CContextTarget* target = nullptr;
    uint16_t mode = 0;
    if (selection && selection->ContextTarget()) {
        target = selection->ContextTarget();
        // A selection that already has a target keeps its present mode, with kSelFlagMode2 passed
        // only if it carries it. When the target has to be looked up, that flag is added to
        // whatever flags the lookup gave.
        if (selection->SelFlags() & kSelFlagMode2) mode = kSelFlagMode2;
    } else {
        uint16_t flags = 0;
        target = DispatchTargetObject(&flags);
        mode = static_cast<uint16_t>(flags | kSelFlagMode2);
    }
    if (!target) return false;
    if (!selection) selection = CreateSelection(target);
    target->SetSelection(selection, mode);
    // Read again instead of assumed: installing the selection sends notices, and these can replace
    // the member or set it to null.
    return selection && selection->ContextTarget();
}

void CEditText::Announce() {
    if (announced) return;
    if (CCommand* command = Command()) {
        // Set before the command is told, so an edit made during RegisterUI does not announce a
        // second time. Without a command the flag stays clear and a later edit can still announce.
        announced = 1;
        command->RegisterUI(kUIAnnounceChange, this, this, 0);
    }
}

void CEditText::Unannounce() {
    if (!announced) return;
    announced = 0;
    if (CCommand* command = Command()) command->RegisterUI(kUIWithdrawChange, this, this, 0);
}

// Marks a change without the rest of TextChanged: no script run, no count, no immediate or delayed
// send.
void CEditText::MarkAsDirty() {
    SetControlFlags(ControlFlags() | kControlDirty);
    Announce();
}

void CEditText::TextChanged() {
    // Counts writes made by code too, since it comes before the test for kEditStateSettingText.
    ++textChanges;
    if (state & kEditStateSettingText) return;
    SetControlFlags(ControlFlags() | kControlDirty);
    if (scriptWatchesChanges) RunScript(kScriptEventChange);
    // Fetched after the script has run, because the script may have changed or removed the
    // command.
    CCommand* command = Command();
    if (!command) return;
    // Sending at every change takes precedence over the timed send, which is not scheduled in that
    // case.
    if (editFlags & (kEditSendEveryChange | kEditSendEveryChange2)) {
        SendValue(kSendEveryChange);
        return;
    }
    Announce();
    if (editFlags & kEditSendTimed) {
        // Each edit pushes the one pending send back, so the value goes out after a pause in
        // typing. With edits at ticks 0 and 10 the send is due at 10 plus the delay, and it
        // happens once.
        const uint32_t due = HostTickCount() + kEditTimedSendDelay;
        if (delayedSend)
            delayedSend->ReTime(due);
        else
            delayedSend = CTimedAction::PostTimedAction(&TimedSend,
                                                        reinterpret_cast<uintptr_t>(this), due, 0);
    }
}

void CEditText::TimedSend(CTimedAction*, uintptr_t data) {
    auto* edit = reinterpret_cast<CEditText*>(data);
    // The action has fired and must not be retimed or killed any more. With the member cleared
    // first, an edit made during the send below posts a new action.
    edit->delayedSend = nullptr;
    // Another path, such as an explicit send, may have taken the value while the action was
    // waiting.
    if (!edit->Dirty()) return;
    CCommand* command = edit->Command();
    if (command && (command->CommandFlags() & kCmdRegistered))
        edit->SendValue(kSendTimed);
    else
        edit->ResetDirty();
}

void CEditText::ShowCommandValue() {
    CCommand* command = Command();
    if (!command) return;
    TValue value;
    CCommand::TCommandInfo info;
    info.value = &value;
    command->GetInfo(this, &info);
    // Type 0 means that the command supplied no value, and the text in the field is then left
    // alone, not emptied.
    if (value.Type() == 0) return;
    TempRef<CStr> text(value.AcquireStr());
    UpdateText(text.Get());
}

void CEditText::SendValue(uint16_t mode) {
    // The mode is remembered in the state because FailedValue, which is not passed the mode,
    // decides by this bit whether to bring the field forward.
    if (mode != kSendExplicit)
        state |= kEditStateAutomaticSend;
    else
        state &= static_cast<uint16_t>(~kEditStateAutomaticSend);
    if (!Dirty()) return;
    try {
        // The script goes first. If it reports the event as handled, the value counts as sent and
        // the command is not performed.
        if (RunScript(kScriptEventValue)) {
            ResetDirty();
            Unannounce();
            return;
        }
        TempRef<CStr> text(CStr::Create(Text()));
        const TValue value(text.Get(), kCStrClassTag);
        CCommand* command = Command();
        if (command) {
            // Cleared before performing, so that a Setup set off by the command finds no unsent
            // edit and may load the new value. If the command fails, FailedValue marks the field
            // dirty again.
            ResetDirty();
            Unannounce();
            command->AddRef();
            // Performing may make the field drop or exchange its command; this reference keeps the
            // object alive until Perform has returned.
            TempRef<CCommand> hold(command);
            command->Perform(this, &value, 0, kPerformFromField);
            // Shows the value as the command now has it, which may be written differently from
            // what was typed. When sending at every change this is left out, so typing is not
            // overwritten.
            if (mode == kSendExplicit || mode == kSendTimed) ShowCommandValue();
        }
    } catch (CException* x) {
        // The field first shows the failure, then the explicit mode throws it on while the
        // automatic modes end it here.
        FailedValue(x);
        if (mode == kSendExplicit) throw;
        x->Release();
    }
}

void CEditText::FailedValue(CException* failure) {
    if (failure && failure->IsA(kCCancelExceptionClassTag)) {
        // A cancel is not an error to point at: the command's own value is loaded back and no
        // window is raised.
        QuietSetup(this);
        return;
    }
    SetControlFlags(ControlFlags() | kControlDirty);
    Announce();
    // A failure in an automatic send leaves the field dirty and announced, but does not take the
    // focus away from where the user is working.
    if (state & kEditStateAutomaticSend) return;
    CView* windowView = Window();
    auto* window =
        CObject::IsA(windowView, kCWindowClassTag) ? static_cast<CWindow*>(windowView) : nullptr;
    if (window) window->Select();
    MakeTarget();
    try {
        if (failure && failure->IsA(kCTextErrorExceptionClassTag)) {
            auto* error = static_cast<CTextErrorException*>(failure);
            // Selects the part of the text that the error names; for other failures Select with
            // null takes the whole text.
            SelectRange(error->Start(), error->End());
        } else {
            TempRef<ISorvexTextSelection> sel(AcquireTextSelection());
            if (sel) sel->Select(nullptr);
        }
    } catch (CException* x) {
        // Failing to mark the text must not stop the windows from being brought forward.
        x->Release();
    }
    // Bring the windows forward as one change of the desktop's state: the window of the
    // field's selection first when that is another window that is not the target, then the
    // field's own.
    if (gWindowDesktop) gWindowDesktop->StartStateChange();
    try {
        CObject* selectionWindow = selection && selection->ContextTarget()
                                       ? selection->ContextTarget()->GetWindow()
                                       : nullptr;
        if (selectionWindow != window && CObject::IsA(selectionWindow, kCWindowClassTag)) {
            auto* other = static_cast<CWindow*>(selectionWindow);
            if (!other->IsAppTarget()) other->Select();
        }
        if (window) window->Select();
    } catch (...) {
        if (gWindowDesktop) gWindowDesktop->EndStateChange();
        throw;
    }
    if (gWindowDesktop) gWindowDesktop->EndStateChange();
    // Counts failures that went through the whole sequence; cancels and automatic sends have
    // returned earlier.
    ++raises;
}

void CEditText::Setup(uint16_t flags) {
    CControl::Setup(flags);
    CCommand* command = Command();
    if (!command) return;
    // Keeps an unsent edit from being overwritten by the old value when this field is performing a
    // sticky command.
    if (Dirty() && command->Performer() == this && command->StickyPerform()) return;
    state |= kEditStateSettingText;
    try {
        // Availability is settled first because the value step below tests the control flag for
        // it. An unavailable field keeps the text it had.
        SetAvailable(command->Available(this));
        if (suggestionList) suggestionList->UpdateAdvice();
        if (!(ControlFlags() & kControlUnavailable)) ShowCommandValue();
    } catch (...) {
        state &= static_cast<uint16_t>(~kEditStateSettingText);
        throw;
    }
    state &= static_cast<uint16_t>(~kEditStateSettingText);
}

void CEditText::UpdateText(const CStr* text) {
    // Setup reaches this method with kEditStateSettingText already set. Restoring the former bit
    // instead of clearing it keeps Setup's guard in force until Setup itself ends, while other
    // bits changed during the write are kept.
    const uint16_t before = state;
    state |= kEditStateSettingText;
    try {
        SetText(text);
    } catch (...) {
        state = static_cast<uint16_t>(state & ~kEditStateSettingText) |
                (before & kEditStateSettingText);
        throw;
    }
    state =
        static_cast<uint16_t>(state & ~kEditStateSettingText) | (before & kEditStateSettingText);
    // The text now comes from the command, so an edit that was waiting to be sent has been
    // replaced and its mark and announcement go with it.
    if (Dirty()) {
        ResetDirty();
        Unannounce();
    }
}

void CEditText::CancelChanges() {
    CCommand* command = Command();
    if (command && announced) {
        command->RegisterUI(kUICancelChanges, this, this, 0);
        ResetDirty();
        Unannounce();
    } else {
        ResetDirty();
    }
    // Has to follow ResetDirty: Setup returns early for a dirty field that performs a sticky
    // command, and the cancelled text would stay.
    QuietSetup(this);
}

int32_t CEditText::SetValue(const TValue* value, CObject*) {
    // The top bit is masked off before the comparison, so a type of 0x80000000 also counts as no
    // value. No value and several differing values both empty the field.
    const uint32_t type = value ? (value->Type() & 0x7FFFFFFF) : 0;
    if (type == 0 || type == kTypeSeveralValues) {
        SetText(nullptr);
    } else {
        TempRef<CStr> text(value->AcquireStr());
        SetText(text.Get());
    }
    // The write above is not guarded as UpdateText's is, so it can leave the field dirty like
    // typing, and the new value is then sent. An unavailable field or one without a command shows
    // the text but sends nothing.
    if (Dirty() && !(ControlFlags() & kControlAvailabilityBits) && Command())
        SendValue(kSendExplicit);
    return 0;
}

int32_t CEditText::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropDeliverableTypes) {
        if (out) out->AddToList(kTypeTag, uintptr_t{kTypeTextValue}, true);
        return 0;
    }
    // Answered from the live text, including edits not yet sent, and this may make the
    // implementation. With a parameter the request goes to the base class.
    if (tag == kPropControlValue && !parameter) {
        TempRef<CStr> text(CStr::Create(Text()));
        if (out) out->AddToList(text.Get(), kCStrClassTag, true);
        return 0;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CEditText::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!parameter && (tag == kPropUnavailable2 || tag == kPropUnavailable)) {
        const int32_t status = CControl::SetProperty(tag, value, parameter);
        // Without impl there is nothing to pass on, since OwnSettings reads the same control flags
        // when it is made.
        if (status > 0 && impl) {
            const uint16_t cf = ControlFlags();
            impl->SetEditable((cf & kControlUnavailable)    ? kEditInert
                              : (cf & kControlUnavailable2) ? kEditReadOnly
                                                            : kEditEditable);
        }
        return status;
    }
    if (!parameter && tag == kPropControlCommand) {
        const int32_t status = CControl::SetProperty(tag, value, parameter);
        // A new command may offer variants where the former did not, or the reverse, so the popup
        // is checked whatever the status was.
        EvaluateSuggestions();
        return status;
    }
    return CControl::SetProperty(tag, value, parameter);
}

void CEditText::OKOrCancel(bool ok) {
    ++endings;
    lastEndingOK = ok;
    OKOrCancel(selection, ok);
}

void CEditText::OKOrCancel(CSelection* sel, bool accept) {
    CCommand* command = Command();
    if (!accept) {
        // The in-place cancel message is sent before the dirty mark is dropped, and just when the
        // command names a target object to receive it.
        if ((state & kEditStateInPlace) && command && command->Target().object) {
            TToken token(command->Target().object, command->CommandTag(), nullptr);
            TMessage message(kMsgInPlaceCancelled, this);
            message.AddElement(kElemDirectObject, &token, true);
            command->Target().object->Message(&message);
        }
        if (announced && command) {
            // Other users of the command are told of the cancel only if this field had announced a
            // change; otherwise dropping its own dirty mark is enough.
            command->RegisterUI(kUICancelChanges, this, this, 0);
            ResetDirty();
            Unannounce();
        } else {
            ResetDirty();
        }
    }
    // A pushed selection is popped and nothing is sent from here. The steps below are for a field
    // whose selection stays in place.
    if (sel && sel->Pushed()) {
        sel->Pop(0);
    } else {
        if (accept && Dirty() && command && !(ControlFlags() & kControlAvailabilityBits)) {
            // An unregistered command is not performed; the edit just loses its dirty mark.
            // TimedSend and SelectionNotification follow the same rule.
            if (command->CommandFlags() & kCmdRegistered)
                SendValue(kSendExplicit);
            else
                ResetDirty();
        }
        if (impl)
            if (TempRef<ISorvexTextSelection> s{AcquireTextSelection()}) s->Select(nullptr);
    }
    // Loads the command's value back over the cancelled text. An in-place field skips this.
    if (!accept && !(state & kEditStateInPlace)) QuietSetup(this);
}

int32_t CEditText::AcceptOrCancelMessage(TMessage* message) {
    if (!selection || !selection->ContextTarget()) return kStatusNoEditSelection;
    const uint32_t tag = message ? message->MessageTag() : 0;
    if (tag & kMsgQueryBit) return kStatusQueryAvailable;
    // Only the exact accept tag accepts. Another tag, or the 0 that stands for a missing message,
    // ends the entry as a cancel.
    OKOrCancel(selection, tag == kMsgEditAcceptExact);
    return 0;
}

int32_t CEditText::FieldChangedNotification(TMessage* message, uint32_t notice) {
    if (!message) return 0;
    if (notice == kNoticeMessageFailed) {
        TempRef<TValue> failure(message->LookupElement(kElemNoticeException));
        CObject* exception = failure ? failure->ObjectPayload() : nullptr;
        // A field that cannot be seen does not report the failure, and leaves the exception in the
        // message for another receiver.
        if (CObject::IsA(exception, kCExceptionClassTag) && VisibleOnScreen()) {
            CObject* sender = nullptr;
            bool named = false;
            if (TempRef<TValue> failed{message->LookupElement(kElemNoticeMessage)}) {
                if (failed->Type() == kTypeMessagePtr && failed->payload) {
                    auto* failedMessage = reinterpret_cast<TMessage*>(failed->payload);
                    if (TempRef<TValue> s{failedMessage->LookupElement(kElemFailedSender)}) {
                        named = true;
                        sender = s->ObjectPayload();
                    }
                }
            }
            // The failure is this field's own if the failed message names it as sender, or if no
            // sender is given. With another sender the code goes on to reload the value.
            if (!named || sender == this) {
                // Taking the exception out of the message tells later receivers that it has been
                // dealt with.
                message->DeleteElement(kElemNoticeException);
                auto* x = static_cast<CException*>(exception);
                x->AddRef();
                FailedValue(x);
                x->Release();
                return 0;
            }
        }
    } else if (notice == kNoticeChangesCancelled) {
        // The mark has to go before the reload below, since Setup may leave a dirty field as it
        // is.
        ResetDirty();
        Unannounce();
    }
    if (VisibleOnScreen()) QuietSetup(this);
    return 0;
}

// Returns a string with a reference for the caller. A transfer of a string shares its source
// object; others are asked twice, first for the size and then for the bytes.
CStr* AcquireTransferredText(CTransfer* transfer, uint32_t dataType) {
    if (!transfer) ThrowError(kStatusBadParameter);
    if (transfer->IsA(kCStrTransferClassTag)) {
        CObject* source = transfer->Source();
        if (CObject::IsA(source, kCStrClassTag)) {
            source->AddRef();
            return static_cast<CStr*>(source);
        }
    }
    TXferRequest size;
    size.kind = kXferSize;
    size.type = dataType;
    const int32_t sizeStatus = transfer->Request(&size);
    if (sizeStatus < 0) ThrowError(sizeStatus);
    // The size comes from the other side and is limited before it is used to allocate. The extra
    // byte gives the buffer real storage even when the size is 0.
    if (size.size < 0 || size.size > kEditTransferLargest) ThrowError(kStatusBadParameter);
    std::vector<uint8_t> bytes(static_cast<size_t>(size.size) + 1);
    TXferRequest copy;
    copy.kind = kXferCopy;
    copy.type = dataType;
    copy.destination = THandle(bytes.data());
    copy.room = size.size;
    const int32_t copyStatus = transfer->Request(&copy);
    if (copyStatus < 0) ThrowError(copyStatus);
    // The copy may be shorter than announced, but a larger figure is refused because it would read
    // past the room offered.
    if (copy.size < 0 || copy.size > size.size) ThrowError(kStatusBadParameter);
    const int16_t encoding = copy.encoding ? copy.encoding : kStrEncoding8Bit;
    // Takes the count from the copy, not from the size request. In two-byte text an odd count
    // loses its last byte: 7 bytes become 6, which is 3 units.
    int32_t length = copy.size;
    // Two-byte text holds whole units only.
    if ((encoding & kEncodingTwoByteBit) && (length & 1)) --length;
    return CStr::Create(bytes.data(), length, encoding);
}

int32_t CEditText::InsertTransferred(TMessage* message) {
    if (!message) return kStatusBadParameter;
    TempRef<TValue> selectValue(message->LookupElement(kElemTransferSelect));
    const bool select = selectValue && selectValue->GetBoolean();
    const int32_t origin = IntElement(message, kElemTransferOrigin, 0);
    // Done before the transfer is checked, so the field becomes target even if the message is then
    // turned down with a bad parameter.
    if (select || origin == kTransferOriginSelect) MakeTarget();
    CObject* transfer = ObjectElement(message, kElemTransfer);
    if (!CObject::IsA(transfer, kCTransferClassTag)) return kStatusBadParameter;
    TempRef<TValue> typeValue(message->LookupElement(kElemTransferDataType));
    if (!typeValue) return kStatusBadParameter;
    const uint32_t dataType = typeValue->GetTag();
    TempRef<CStr> text(AcquireTransferredText(static_cast<CTransfer*>(transfer), dataType));
    ForceImplementation();
    TempRef<ISorvexBasicTextAccess> access(AcquireTextAccess());
    if (!access) ThrowMissingInterface(IID_ISorvexBasicTextAccess);
    TempRef<TValue> where(message->LookupElement(kElemDirectObject));
    // Without a token in the direct object the place is null, and the inserted text is written
    // with no place given.
    const TToken* token =
        where && where->Type() == kTypeToken ? static_cast<TToken*>(where.Get()) : nullptr;
    access->SetText(text.Get(), token);
    // Asks the select element alone: an origin of kTransferOriginSelect makes the field target but
    // does not select the text.
    if (select)
        if (TempRef<ISorvexTextSelection> s{AcquireTextSelection()}) s->Select(token);
    return 0;
}

// Makes the field target first, then selects the place named by a token, or the whole text when
// the direct object is missing or is not a token.
int32_t CEditText::SelectMessage(TMessage* message) {
    MakeTarget();
    TempRef<TValue> where(message ? message->LookupElement(kElemDirectObject) : nullptr);
    const TToken* token =
        where && where->Type() == kTypeToken ? static_cast<TToken*>(where.Get()) : nullptr;
    ForceImplementation();
    if (TempRef<ISorvexTextSelection> s{AcquireTextSelection()}) s->Select(token);
    return 0;
}

int32_t CEditText::SelectionCommand(uint32_t tag, bool query, const TValue* directObject) {
    if (tag == kMsgSelSelectAll) {
        // Answered before the implementation is forced, so a query for select all does not create
        // one.
        if (query) return kStatusQueryAvailable;
        ForceImplementation();
        if (TempRef<ISorvexTextSelection> s{AcquireTextSelection()}) s->Select(nullptr);
        return 0;
    }
    ForceImplementation();
    TempRef<ISorvexTextSelection> sel(AcquireTextSelection());
    if (!sel) ThrowMissingInterface(IID_ISorvexTextSelection);
    if (tag == kMsgSelClear && directObject && directObject->Type() == kTypeToken) {
        // Comes before the split between asking and doing, so a clear aimed at a part is refused
        // in both cases.
        if (static_cast<const TToken*>(directObject)->PartCode()) return kStatusEditTokenIsPart;
    }
    if (!query) {
        switch (tag) {
        case kMsgSelCut:
            sel->Cut();
            break;
        case kMsgSelCopy:
            sel->Copy();
            break;
        case kMsgSelPaste:
            sel->Paste();
            break;
        case kMsgSelClear:
            sel->Delete();
            break;
        default:
            return kStatusNotHandled;
        }
        return 0;
    }
    const uint16_t status = sel->EditStatus();
    const int8_t editState = impl->Editable();
    switch (tag) {
    case kMsgSelCut:
    case kMsgSelClear:
        // Cut and clear share the branch and differ just in the status bit they need. When it is
        // missing, the editable state picks the reason: above 0 the command cannot apply now,
        // otherwise the field is read-only.
        if (status & (tag == kMsgSelCut ? kEditCanCut : kEditCanDelete))
            return kStatusQueryAvailable;
        return editState > 0 ? kStatusEditCannot : kStatusEditReadOnly;
    case kMsgSelCopy:
        if (status & kEditCanCopy) return kStatusQueryAvailable;
        return editState != 0 ? kStatusEditCannot : kStatusEditCopyInert;
    case kMsgSelPaste:
        if (status & kEditCanPaste) return kStatusQueryAvailable;
        return kStatusEditReadOnly;
    default:
        return kStatusNotHandled;
    }
}

// CEditTextSelection::Notify passes its code as kind and its kind as phase. A nonzero phase
// changes just the highlight here; the changes to selection and value happen in phase 0 and need
// bit 0x1 of the flags.
void CEditText::SelectionNotification(int32_t kind, uint16_t flags, int32_t phase,
                                      CSelection* other) {
    if (impl) impl->SelectionNotification(kind, flags, phase != 0, nullptr);
    (void)other;
    switch (kind) {
    case 0:
        if (phase != 0 && (flags & 0x2) && selection) selection->ChangeHilite(8, nullptr);
        if (phase == 0 && (flags & 0x1)) Changed(0, true);
        break;
    case 1:
        // Sends an unsent edit, and in explicit mode, so a failing command brings the field
        // forward and its exception passes out of the notice.
        if (phase == 0 && (flags & 0x1) && Dirty() && Command() &&
            !(ControlFlags() & kControlAvailabilityBits)) {
            if (Command()->CommandFlags() & kCmdRegistered)
                SendValue(kSendExplicit);
            else
                ResetDirty();
        }
        break;
    case 2:
        if (phase != 0) {
            if (selection) selection->ChangeHilite(4, nullptr);
        } else if (flags & 0x1) {
            if (CEditTextSelection* s = selection) {
                // The member is cleared before the release, so nothing reaches the object through
                // the field from then on. The object itself lives on until Notify returns, by the
                // reference held there.
                selection = nullptr;
                s->Release();
            }
            // With the selection gone, an edit still unsent is given up, not sent.
            if (Dirty()) {
                ResetDirty();
                Unannounce();
            }
            Changed(0, true);
        }
        break;
    default:
        break;
    }
}
