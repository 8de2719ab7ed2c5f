/*
 * Runs the edit field of a formula line, from typed text and pointed-at references to the value
 * handed to the field's command. The command decides the mode and the field follows it; while
 * formula mode is on and the field's selection is the target, a locked mouse tool and a reference
 * tracker feed references into the text. They share tempStart, which marks where the reference
 * that still follows the mouse begins. StartMouseReferences and EndMouseReferences bracket that
 * state, and ReferencesEnded clears it whichever side ends it. Return can end the entry and then
 * hand the key on to the selection that is on top afterwards.
 */
#include "calc/editing/formula_edit.h"

#include "calc/calculator/calc_interface.h"
#include "calc/editing/fc_calc_interface.h"
#include "calc/editing/formula_command.h"
#include "calc/editing/function_palette.h"
#include "calc/editing/mouse_ref_command.h"
#include "calc/formula/formula_parser.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/views/windows/window.h"
#include "storage/item_addresses/address.h"

#include <algorithm>
#include <cwctype>

TClass CFormulaEdit::sClass(kCFormulaEditClassTag, kCEditTextClassTag, 0,
                            &CFormulaEdit::RegisterClass);
TClass CFormulaEditSelection::sClass(kCFormulaEditSelectionClassTag, kCEditTextSelectionClassTag, 0,
                                     &CFormulaEditSelection::RegisterClass);

namespace {

// The edit values of a formula line: longest text, text style, lines, width in characters,
// edit flags, control flags and view flags.
constexpr int16_t kFormulaMaxLength = 32000;
constexpr int16_t kFormulaLines = 1;
constexpr int16_t kFormulaWidthInChars = 25;
constexpr uint16_t kFormulaEditFlags = 96;
constexpr uint16_t kFormulaViewFlags = 24;
// Longest object name put before a reference.
constexpr int32_t kObjectNameLimit = 128;
// The document name's wrapping.
constexpr uint16_t kWrapDocumentName = 16;
// The answer bit of CreateText: the text names the object already.
constexpr int32_t kTextNamesObject = 0x01;
// The notation flag of reference texts.
constexpr uint16_t kNotationR1C1 = 0x0001;
// Control state properties: the field is read-only, the field is inert.
constexpr uint32_t kPropControlReadOnly = 0x0007105A;
constexpr uint32_t kPropControlInert = 0x0007106A;
// The address value type of a reference owner.
constexpr uint32_t kTypeAddressValue = 0x01452040;
// The query answer of OK and Cancel.
constexpr int32_t kStatusOKQuery = 0x00092818;
constexpr int32_t kStatusRefusedHere = static_cast<int32_t>(0x8003B038);
constexpr int32_t kStatusNotApplicable = static_cast<int32_t>(0x8003C078);
// RegisterUI kinds of the field: editing started, editing ended.
constexpr int kUIEditingStarted = 2;
constexpr int kUIEditingEnded = 3;
// The command's continuous perform flag.
constexpr uint16_t kPerformContinuous = 2;
constexpr uint32_t kPropFieldValue = 0x0007110A;
// Selection notices: became active, lost.
constexpr int32_t kSelectionNoticeActive = 0;
constexpr uint16_t kSelectionFlagActive = 0x02;
constexpr uint16_t kSelectionFlagLost = 0x01;

int32_t OnTransformReferences(CObject* self, TMessage* m) {
    return static_cast<CFormulaEdit*>(self)->TransformReferencesMsg(m);
}
int32_t OnInsertFunction(CObject* self, TMessage* m) {
    return static_cast<CFormulaEdit*>(self)->InsertFunctionMsg(m);
}
int32_t OnEditOK(CObject* self, TMessage* m) {
    return static_cast<CFormulaEdit*>(self)->OKOrCancelMsg(m, true);
}
int32_t OnEditCancel(CObject* self, TMessage* m) {
    return static_cast<CFormulaEdit*>(self)->OKOrCancelMsg(m, false);
}
int32_t OnHandOnKey(CObject* self, TMessage* m) {
    return static_cast<CFormulaEdit*>(self)->HandOnKeyMsg(m);
}

// Decides what counts as blank when an "=" is typed. Besides the ASCII blanks it takes the
// no-break space, the typographic spaces U+2000 to U+200A and the ideographic space, so text made
// of these alone does not stop the switch to formula mode.
bool IsWhite(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x00A0 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x3000;
}

// After these a picked reference is joined with a plus sign.
bool JoinsWithPlus(char16_t c) {
    // A pick after "A1" needs an operator and gives "A1+B2", while after "=", "(" or an operator
    // it goes in bare. Code units from 0xD800 up, surrogates among them, are not given to iswalnum
    // and so get no plus sign.
    return c == u')' || c == u']' || (c < 0xD800 && std::iswalnum(static_cast<wint_t>(c)));
}

// A property that is refused or comes back empty counts as off, so a field without such a state
// behaves as an ordinary editable one.
bool ControlState(CFormulaEdit* field, uint32_t tag) {
    TValue v;
    return field->GetProperty(tag, &v, nullptr, false) >= 0 && !v.IsEmpty() && v.GetInt32() != 0;
}

} // namespace

void CFormulaEdit::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CFormulaEdit), nullptr);
    CObject::RegisterMessageMethod(&sClass, kMsgTransformReferences, &OnTransformReferences);
    // The plain message and its query form share one handler, which tells them apart with IsQuery
    // and answers the query without opening the palette.
    for (const uint32_t tag : {kMsgInsertFunction, kMsgInsertFunction | kMsgQueryBit})
        CObject::RegisterMessageMethod(&sClass, tag, &OnInsertFunction);
    CObject::RegisterMessageMethod(&sClass, kMsgFormulaEditOK, &OnEditOK);
    CObject::RegisterMessageMethod(&sClass, kMsgFormulaEditCancel, &OnEditCancel);
    CObject::RegisterMessageMethod(&sClass, kMsgFormulaEditHandOnKey, &OnHandOnKey);
}

CFormulaEdit::CFormulaEdit(const CObject* owner, CView* parent, CCommand* command)
    : CEditText(owner, parent, command, 0, kFormulaMaxLength, 0, kFormulaLines,
                kFormulaWidthInChars, kFormulaEditFlags, 0, kFormulaViewFlags) {
    // This is only the starting notation: StartMouseReferences reads it again, so a change of the
    // setting reaches the next round of references.
    if (CCalculator* service = CCalculator::Service()) r1c1 = service->RCNotation();
}

CFormulaEdit::~CFormulaEdit() {
    if (handOnContext) handOnContext->Release();
    handOnContext = nullptr;
    if (spentCommand) spentCommand->Release();
    spentCommand = nullptr;
    // The local pointer takes over the field's counted reference. With mouseCommand already null,
    // a ReferencesEnded that comes in while the tool switches away finds nothing to move to
    // spentCommand, and the Release below stays the only one.
    if (CMouseRefCommand* command = mouseCommand) {
        // The tool forgets the field first: its deactivation must not reach a field that goes.
        mouseCommand = nullptr;
        command->ForgetField();
        command->SetLocked(false);
        command->SwitchTo(nullptr, 0);
        command->Leave();
        command->Release();
    }
    // The filter is cut off from the field before it is taken out of the text implementation. Impl
    // is used here rather than ForceImplementation, so no implementation is made for a field that
    // is going.
    if (sniffer) {
        sniffer->Detach();
        if (ITextEditImpl* implementation = Impl()) {
            TempRef<ISorvexEditTextSettings> settings(static_cast<ISorvexEditTextSettings*>(
                implementation->AcquireInterface(IID_ISorvexEditTextSettings)));
            if (settings) settings->SetTextFilter(nullptr);
        }
        sniffer->Release();
        sniffer = nullptr;
    }
    ReleaseTracker();
    DropFormulaOwner();
    // The command's pointer to its field is not counted, so it has to be cleared here or it would
    // dangle.
    if (CFormulaCommand* command = FormulaCommand()) command->ForgetField(this);
}

// Gives null when the field has no command or one of another class, so each caller has to handle a
// field without a formula command.
CFormulaCommand* CFormulaEdit::FormulaCommand() const {
    CCommand* command = Command();
    return CObject::IsA(command, kCFormulaCommandClassTag) ? static_cast<CFormulaCommand*>(command)
                                                           : nullptr;
}

// The owner is held only by a zombie hold, which does not stop it from dying, so it is tested on
// each call. Use this rather than the member, and expect null even when an owner was set.
CObject* CFormulaEdit::FormulaOwner() const {
    return formulaOwner ? CObject::TestZombie(formulaOwner) : nullptr;
}

// The members are cleared before the hold is given back, so code that runs during ZombieFree
// already sees a field without an owner.
void CFormulaEdit::DropFormulaOwner() {
    if (!formulaOwner) return;
    CObject* owner = formulaOwner;
    formulaOwner = nullptr;
    ownerPart = 0;
    CObject::ZombieFree(owner);
}

// The members are cleared before EndTracking, so a call back into the field from there finds no
// tracker and cannot end it twice.
void CFormulaEdit::ReleaseTracker() {
    if (!tracker) return;
    RAVudoro::IReferenceTracker* held = tracker;
    tracker = nullptr;
    trackedObject = nullptr;
    held->EndTracking();
    held->Release();
}

// ---- text and selection ----

bool CFormulaEdit::TextAndSelection(std::u16string* text, int32_t* start, int32_t* end) {
    // The selection comes as a token that only the text access can turn into character positions,
    // so both interfaces are needed. If either is missing, the result is false and the caller's
    // variables stay untouched. Each output pointer may be null.
    TempRef<ISorvexBasicTextAccess> access(AcquireTextAccess());
    TempRef<ISorvexTextSelection> selection(AcquireTextSelection());
    if (!access || !selection) return false;
    CStr all;
    access->GetText(nullptr, &all);
    if (text) *text = all.ToUTF16();
    TToken token;
    selection->GetSelectionToken(&token);
    int32_t s = 0;
    int32_t e = 0;
    access->ResolveToken(&token, &s, &e);
    const auto length = static_cast<int32_t>(all.ToUTF16().size());
    // The range is forced into the text and into order, so callers can index with it directly.
    // With a length of 5, a resolved 7 to 9 becomes 5 to 5, and 3 to 1 becomes 3 to 3.
    s = std::min(std::max(s, 0), length);
    e = std::min(std::max(e, s), length);
    if (start) *start = s;
    if (end) *end = e;
    return true;
}

void CFormulaEdit::Select(int32_t start, int32_t end) {
    SelectRange(start, end);
}

// ---- formula mode ----

bool CFormulaEdit::SelectionIsTarget() const {
    // Having a selection is not enough: it must be the top one of its context target. A field
    // whose selection lies under another one is not the target.
    CEditTextSelection* own = Selection();
    CContextTarget* target = own ? own->ContextTarget() : nullptr;
    return target && target->TopSelection() == own;
}

// Changes the field's side only; the command's mode goes through SetProperty. Turned on while the
// field is not the target, it starts no tool, and SelectionNotification does so once the selection
// becomes active.
void CFormulaEdit::SetFormulaMode(bool on) {
    if (on == formulaMode) return;
    formulaMode = on;
    if (on) {
        if (SelectionIsTarget()) StartMouseReferences();
    } else {
        EndMouseReferences();
    }
    Changed(0, true);
}

int32_t CFormulaEdit::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // Only the mode without a parameter is handled here; everything else is the base class's.
    if (tag != kPropFormulaMode || parameter) return CEditText::SetProperty(tag, value, parameter);
    CFormulaCommand* command = FormulaCommand();
    if (!command) return kStatusPropertyRefused;
    const int32_t status = command->SetProperty(tag, value, parameter);
    // The command is asked first, and the field follows only on a positive status. On zero or a
    // failure the field's mode and text stay as they are, so the two do not drift apart.
    if (status > 0) {
        SetFormulaMode(value && value->GetInt32() != 0);
        const CStr shown = command->Text();
        UpdateText(&shown);
    }
    return status;
}

void CFormulaEdit::Setup(uint16_t flags) {
    // What the user is typing stays when the command is set up again (as it is after an "="
    // typed switched the mode, just before the "=" goes in); Cancel and a sent value clear the
    // field's changes first.
    std::u16string typed;
    int32_t typedStart = 0;
    int32_t typedEnd = 0;
    // Text and selection are taken before the base Setup, which may replace the text and clear the
    // dirty mark. Only if the mark is gone afterwards are they put back.
    const bool typing = Dirty() && TextAndSelection(&typed, &typedStart, &typedEnd);
    CEditText::Setup(flags);
    if (typing && !Dirty()) {
        const CStr kept(typed.c_str());
        SetText(&kept);
        MarkAsDirty();
        SelectRange(typedStart, typedEnd);
    }
    CFormulaCommand* command = FormulaCommand();
    if (!command) return;
    TValue mode;
    const int32_t status = command->GetProperty(kPropFormulaMode, &mode, nullptr, false);
    if (status >= 0) {
        SetFormulaMode(mode.GetInt32() != 0);
        // With this one status the mode is still read and shown, but InsertFunctionMsg then
        // refuses to take the field from text mode into formula mode.
        switchable = status != 0x0003C0A8;
    }
    // A dirty field keeps what was typed, including the text just put back above; only an
    // untouched one takes the command's text.
    if (!Dirty()) {
        const CStr shown = command->Text();
        UpdateText(&shown);
    }
}

void CFormulaEdit::EqualSignTyped() {
    if (formulaMode) return;
    std::u16string text;
    int32_t start = 0;
    int32_t end = 0;
    if (!TextAndSelection(&text, &start, &end)) return;
    // The "=" starts a formula only if it would stand alone. With "12" fully selected nothing else
    // remains and the mode switches; with the caret behind "12" the "1" lies outside the
    // selection, and the "=" stays plain text.
    for (int32_t i = 0; i < static_cast<int32_t>(text.size()); ++i)
        if ((i < start || i >= end) && !IsWhite(text[static_cast<size_t>(i)])) return;
    const CStr empty;
    SetText(&empty);
    // The switch goes through SetProperty so that the command changes its mode too and can refuse.
    const TValue on(kTypeBoolean, 1u);
    SetProperty(kPropFormulaMode, &on, nullptr);
}

// ---- references ----

TReferencePlacement CFormulaEdit::PlaceReference(const TReferencePlacement& before,
                                                 const std::u16string& reference, bool startNew,
                                                 bool select) {
    // Works on a copy and touches no field state, so the whole placement can be followed from its
    // arguments. Picking B2 with the caret at 3 in "=A1" gives "=A1+B2", tempStart 3 and, with
    // select, the selection 3 to 6. Moving on to B3 erases 3 to 6 and gives "=A1+B3".
    TReferencePlacement after = before;
    const auto length = static_cast<int32_t>(after.text.size());
    after.selStart = std::min(std::max(after.selStart, 0), length);
    after.selEnd = std::min(std::max(after.selEnd, after.selStart), length);
    if (startNew) {
        // A new reference replaces whatever is selected. tempStart is set before the plus sign is
        // added, so a later replacement takes the plus sign away too and decides on it afresh.
        after.tempStart = after.selStart;
    } else {
        // The reference that follows the mouse replaces the one before it.
        after.tempStart = std::min(std::max(after.tempStart, 0), after.selStart);
        // tempStart was limited to the selection's start above, so the count cannot be negative.
        // The erased range runs to the selection's end, which covers the old reference whether it
        // was left selected or with the caret behind it.
        after.text.erase(static_cast<size_t>(after.tempStart),
                         static_cast<size_t>(after.selEnd - after.tempStart));
        after.selStart = after.selEnd = after.tempStart;
    }
    std::u16string inserted = reference;
    if (after.selStart > 0 && JoinsWithPlus(after.text[static_cast<size_t>(after.selStart - 1)]))
        inserted.insert(inserted.begin(), u'+');
    after.text.replace(static_cast<size_t>(after.selStart),
                       static_cast<size_t>(after.selEnd - after.selStart), inserted);
    const int32_t insertedEnd = after.selStart + static_cast<int32_t>(inserted.size());
    if (select) {
        after.selEnd = insertedEnd;
    } else {
        after.selStart = after.selEnd = insertedEnd;
    }
    return after;
}

// Turns a picked part of an object into text and puts it at the selection. The text is built from
// the inside out: the reference, then the object's name in front, then the document's name in
// front of that.
void CFormulaEdit::InsertReference(CObject* object, uintptr_t part, bool startNew, bool select) {
    CCalcInterface* calc = CCalculator::CalcInterface(object);
    if (!calc || !part) return;
    CObject* owner = FormulaOwner();
    TAddress ownerAddress;
    if (owner) ownerAddress = TAddress(owner, ownerPart);
    CStr text;
    const uint16_t notation = r1c1 ? kNotationR1C1 : 0;
    const int32_t answer = calc->CreateText(
        owner ? &ownerAddress : nullptr, reinterpret_cast<TReferenceDesc*>(part), notation, &text);
    std::u16string reference = text.ToUTF16();
    // Without a text for the part, the field is neither changed nor marked dirty.
    if (reference.empty()) return;
    // The object's name is left out for references within the formula's own object, and when
    // CreateText reports that its text names the object already.
    if (object != owner && !(answer & kTextNamesObject)) {
        CStr name;
        if (CFormulaParser::ObjNameToText(object, 0, &name, kObjectNameLimit) && !name.IsEmpty())
            reference = name.ToUTF16() + reference;
    }
    // Without an owner the field cannot tell whether the object is in the formula's document, so
    // the document name is put in as well. An empty name adds nothing.
    if (!owner || (object && owner->Document() != object->Document())) {
        if (CDocument* document = object ? object->Document() : nullptr) {
            CStr name(document->Name().c_str());
            if (!name.IsEmpty()) {
                CFormulaParser::WrapObjectName(&name, kWrapDocumentName);
                reference = name.ToUTF16() + reference;
            }
        }
    }
    TReferencePlacement before;
    if (!TextAndSelection(&before.text, &before.selStart, &before.selEnd)) return;
    // A field without an edit interface is always in formula mode, but it may show a plain
    // value (a sheet's line shows a number cell's text): pointing at cells then leaves the value
    // as it is, rather than turning "5" into "5+B2".
    const CFormulaCommand* command = FormulaCommand();
    if (command && !command->EditInterface()) {
        const size_t first = before.text.find_first_not_of(u" \t");
        // Blank text and text whose first character after blanks is "=" go on to take the
        // reference.
        if (first != std::u16string::npos && before.text[first] != u'=') return;
    }
    before.tempStart = tempStart;
    const TReferencePlacement after = PlaceReference(before, reference, startNew, select);
    const CStr all(after.text.c_str());
    SetText(&all);
    MarkAsDirty();
    tempStart = after.tempStart;
    SelectRange(after.selStart, after.selEnd);
}

// Makes the current reference final. With the caret and tempStart both at its end, a following
// reference that replaces its predecessor finds an empty range and cannot erase the finished one.
void CFormulaEdit::CommitReference() {
    int32_t end = 0;
    if (!TextAndSelection(nullptr, nullptr, &end)) return;
    SelectRange(end, end);
    tempStart = end;
}

// Kind 0 starts a new reference and leaves the caret behind it, 1 starts one and keeps it
// selected, 2 replaces the one following the mouse and keeps it selected, and 3 and up make it
// final.
void CFormulaEdit::ReferenceCallback(int32_t kind, CObject* object, uintptr_t part) {
    if (kind >= 3) {
        CommitReference();
        return;
    }
    InsertReference(object, part, kind != 2, kind != 0);
}

// Does nothing while a tool is held, so both the mode switch and the selection notice may call it.
void CFormulaEdit::StartMouseReferences() {
    if (mouseCommand) return;
    // A former tool may still be the current one while a switch is under way, so it is released
    // only once it no longer is.
    if (spentCommand && !spentCommand->IsCurrent()) {
        spentCommand->Release();
        spentCommand = nullptr;
    }
    DropFormulaOwner();
    if (CCalculator* service = CCalculator::Service()) r1c1 = service->RCNotation();
    TempRef<CMouseRefCommand> command(new CMouseRefCommand(this, 0));
    // A current tool hands over to the new one; without one, the new tool is switched on directly.
    // It then stays locked until EndMouseReferences or the destructor unlocks it.
    if (CMouseCommand* current = CMouseCommand::Current())
        current->SwitchTo(command.Get(), 0);
    else
        command->SwitchOn(0);
    command->SetLocked(true);
    mouseCommand = command.Get();
    // The field needs a reference of its own, because the temporary one ends with this method.
    mouseCommand->AddRef();
    if (CCommand* own = Command()) {
        TValue owner;
        // The command's target says where the formula lives, either as an address with object and
        // part or as a plain object, for which the part stays 0. If it gives nothing, references
        // are written as for a field without an owner.
        if (own->GetTargetProp(kPropReferenceOwner, &owner) >= 0 && !owner.IsEmpty()) {
            CObject* object = nullptr;
            uint32_t part = 0;
            if (owner.Type() == kTypeAddressValue) {
                if (const TAddress* address = TAddress::FromValue(owner)) {
                    object = address->Object();
                    part = address->Part();
                }
            } else {
                object = owner.ObjectPayload();
            }
            if (object) {
                // Pairs with ZombieFree in DropFormulaOwner.
                object->ZombieHold();
                formulaOwner = object;
                ownerPart = part;
            }
        }
    }
    Changed(0, true);
}

void CFormulaEdit::EndMouseReferences() {
    if (!mouseCommand) return;
    CMouseRefCommand* command = mouseCommand;
    // The tool was locked when it was started, so the lock comes off before the switch. The local
    // pointer stays valid without a count of its own, because ReferencesEnded moves the field's
    // reference to spentCommand instead of releasing it.
    command->SetLocked(false);
    command->SwitchTo(nullptr, 0);
    // Without a tool to go back to the reference tool leaves none current.
    command->Leave();
    // Switching away ends the references; a tool that was never current ends them here.
    if (mouseCommand == command) ReferencesEnded();
}

// Can be reached from the tool while it switches away or directly from EndMouseReferences. A
// second call finds the members null and does nothing more.
void CFormulaEdit::ReferencesEnded() {
    ReleaseTracker();
    DropFormulaOwner();
    if (CMouseRefCommand* command = mouseCommand) {
        mouseCommand = nullptr;
        command->ForgetField();
        // The tool that takes over is told of this one after it ended: it is let go later.
        if (spentCommand) spentCommand->Release();
        // The counted reference moves from mouseCommand to spentCommand, so no AddRef is needed.
        // At most one former tool is kept; the one before it was released just above.
        spentCommand = command;
    }
}

// Keeps one tracker at a time: asking again for the same object returns the one at hand, another
// object ends it first. Without a hit, the formula's owner is tracked. The returned pointer
// belongs to the field and is good only until ReleaseTracker; null means there is no object or it
// offers no tracker.
RAVudoro::IReferenceTracker* CFormulaEdit::TrackerFor(CObject* hit) {
    CObject* object = hit ? hit : FormulaOwner();
    if (!object) return nullptr;
    if (tracker && trackedObject == object) return tracker;
    ReleaseTracker();
    TempRef<RAVudoro::IReferenceTrackerFactory> factory(
        static_cast<RAVudoro::IReferenceTrackerFactory*>(
            object->AcquireInterface(RAVudoro::IID_IReferenceTrackerFactory)));
    if (!factory) return nullptr;
    tracker = factory->AcquireReferenceTracker(&sink);
    // If no tracker was made, no object is remembered either, so the next call asks again.
    trackedObject = tracker ? object : nullptr;
    return tracker;
}

// ---- functions and references' forms ----

int32_t CFormulaEdit::InsertFunctionText(const CStr& text, int32_t selectStart, int32_t selectEnd) {
    // The selection arguments count from the start of the inserted text, not of the field. Putting
    // "SUM()" at 3 in "=1+" with 4 and 4 sets the caret to 7, between the parentheses.
    if (!formulaMode) {
        const TValue on(kTypeBoolean, 1u);
        SetProperty(kPropFormulaMode, &on, nullptr);
    }
    MakeTarget();
    int32_t start = 0;
    // The start is read after the mode switch, which may change the text, and before
    // ReplaceSelected, which moves the selection.
    if (!TextAndSelection(nullptr, &start, nullptr)) return kStatusNoEditSelection;
    ReplaceSelected(&text);
    SelectRange(start + selectStart, start + selectEnd);
    return 0;
}

int32_t CFormulaEdit::InsertFunctionMsg(TMessage* message) {
    // The test comes before the query check, so a query gets the same refusal as the real message.
    // A field in text mode is accepted only if its command lets the mode be switched.
    if (ControlState(this, kPropControlReadOnly) || (!formulaMode && !switchable))
        return kStatusRefusedHere;
    if (message && message->IsQuery()) return 0;
    if (!formulaMode) {
        const TValue on(kTypeBoolean, 1u);
        SetProperty(kPropFormulaMode, &on, nullptr);
    }
    MakeTarget();
    OpenFunctionPalette(this);
    return 0;
}

int32_t CFormulaEdit::TransformReferencesMsg(TMessage* message) {
    CObject* owner = FormulaOwner();
    if (ControlState(this, kPropControlInert) || !owner) return kStatusNoEditSelection;
    CCalcInterface* calc = CCalculator::CalcInterface(owner);
    if (!calc) return kStatusNoEditSelection;
    // A query passes no text and no outputs, so it only asks whether the owner's interface can
    // transform references and changes nothing.
    if (message && message->IsQuery())
        return calc->TransformReferences(ownerPart, nullptr, 0, 0, nullptr, nullptr, nullptr)
                   ? 0
                   : kStatusNoEditSelection;
    if (ControlState(this, kPropControlReadOnly)) return kStatusNotApplicable;
    MakeTarget();
    std::u16string text;
    int32_t start = 0;
    int32_t end = 0;
    if (!TextAndSelection(&text, &start, &end)) return kStatusNoEditSelection;
    CStr all(text.c_str());
    CStr changed;
    int32_t newStart = start;
    int32_t newEnd = end;
    // False means there was nothing to transform; the message still counts as handled and the text
    // is left alone.
    if (!calc->TransformReferences(ownerPart, &all, start, end, &changed, &newStart, &newEnd))
        return 0;
    SelectRange(start, end);
    ReplaceSelected(&changed);
    if (start == end)
        SelectRange(start + changed.Len(), start + changed.Len());
    else
        SelectRange(start, start + changed.Len());
    return 0;
}

// ---- OK and Cancel ----

int32_t CFormulaEdit::OKOrCancelMsg(TMessage* message, bool ok) {
    // The message needs a selection and formula mode. A query is answered before anything is sent
    // or reset.
    if (!Selection()) return kStatusNoEditSelection;
    if (!formulaMode) return kStatusRefusedHere;
    if (message && message->IsQuery()) return kStatusOKQuery;
    OKOrCancel(ok);
    return 0;
}

void CFormulaEdit::OKOrCancel(bool ok) {
    CEditTextSelection* own = Selection();
    // For a pushed selection the base class does the whole job; the reference tool and the changes
    // are not touched here.
    if (own && own->Pushed()) {
        CEditText::OKOrCancel(ok);
        return;
    }
    CFormulaCommand* command = FormulaCommand();
    TempRef<CObject> hold;
    // Sending the value and removing the selection can release the field, so it holds itself until
    // this method returns. Attach takes over the count added here.
    AddRef();
    hold.Attach(this);
    if (!ok) {
        // The end of editing is told only if its start was announced, which keeps the two notices
        // paired.
        if (ChangesAnnounced() && command) command->RegisterUI(kUIEditingEnded, this, this, 0);
        ResetDirty();
        tempStart = 0;
    } else if (Dirty()) {
        constexpr uint16_t kStateBitsBlockingSend = 0x10 | 0x20;
        // The text is sent only if neither blocking bit is set and the command is registered.
        // Otherwise the changes are just marked as done, and nothing reaches the target.
        if (!(ControlFlags() & kStateBitsBlockingSend) && command &&
            (command->CommandFlags() & kCmdRegistered))
            SendValue(kSendExplicit);
        else
            ResetDirty();
    }
    // This comes after the send. If SendValue throws, the lines from here on do not run, so the
    // tool and the selection stay and the user can go on with the entry.
    EndMouseReferences();
    if (own && own->ContextTarget()) own->ContextTarget()->RemoveSelection(this, 0);
    if (!ok && command) {
        try {
            // The command is set up first so that the field's Setup can show its text. That works
            // because ResetDirty has run; a dirty field would keep the cancelled text.
            command->Setup(this, 0);
            Setup(0);
        } catch (CException* e) {
            // A failing set-up does not turn Cancel into an error. The exception is counted and
            // has to be released by whoever catches it.
            e->Release();
        }
    }
}

int32_t CFormulaEdit::HandleFieldKey(bool repeat, uint16_t key, uint8_t modifiers,
                                     TShortcutDesc* shortcut) {
    constexpr uint16_t kKeyReturn = 13;
    constexpr uint8_t kReturnModifiers = 0x02 | 0x04; // Shift (backwards), and the lookups' bit
    // Only a plain Return, or one with the two allowed modifier bits, is taken, and only in a
    // field told to hand it on.
    if (!returnHandsOn || key != kKeyReturn || shortcut || (modifiers & ~kReturnModifiers))
        return kKeyNotHandled;
    CEditTextSelection* own = Selection();
    CContextTarget* context = own ? own->ContextTarget() : nullptr;
    if (!context || context->TopSelection() != own) return kKeyNotHandled;
    // A held-down Return is swallowed, so it enters the value once and does not run on through the
    // following selections.
    if (repeat) return kKeyHandled;
    TempRef<CObject> hold;
    AddRef();
    hold.Attach(this);
    // OKOrCancel takes the field's selection out of this context, so the context needs its own
    // count until the key has been handed on. A context left from an earlier key is released
    // first.
    context->AddRef();
    if (handOnContext) handOnContext->Release();
    handOnContext = context;
    handOnKey = key;
    handOnModifiers = modifiers;
    try {
        OKOrCancel(true);
    } catch (...) {
        // An entry that did not go in keeps the field; nothing moves on.
        handOnContext = nullptr;
        context->Release();
        throw;
    }
    // The entry's value may be posted to its target: the key follows it the same way.
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    // Without a running dispatcher there is no queue to wait in, so the key is handed on at once.
    if (dispatcher && dispatcher->Started()) {
        TempRef<TMessage> message(new TMessage(kMsgFormulaEditHandOnKey, this));
        dispatcher->PostMessage(message.Get(), this, nullptr, 0);
    } else {
        HandOnKeyMsg(nullptr);
    }
    return kKeyHandled;
}

int32_t CFormulaEdit::HandOnKeyMsg(TMessage*) {
    CContextTarget* context = handOnContext;
    if (!context) return 0;
    // The count taken in HandleFieldKey passes to the local holder, and the clear member makes a
    // second message do nothing.
    handOnContext = nullptr;
    TempRef<CObject> hold;
    hold.Attach(context);
    // The entry is in; the selection now on top takes the key as its own.
    CSelection* next = context->TopSelection();
    // If the field's own selection is still on top, the key is dropped; giving it back would start
    // the same Return again.
    if (next && next != Selection())
        next->HandleKeyEvent(false, handOnKey, handOnModifiers, nullptr, nullptr);
    return 0;
}

void CFormulaEdit::SendText(int16_t how) {
    if (how != kSendEveryChange) {
        SendValue(static_cast<uint16_t>(how));
        return;
    }
    if (!Dirty()) return;
    CCommand* command = Command();
    if (!command) return;
    // Editing is announced with the first change only; later changes find it announced and just
    // perform.
    if (!ChangesAnnounced()) command->RegisterUI(kUIEditingStarted, this, this, 0);
    TValue value;
    GetProperty(kPropFieldValue, &value, nullptr, false);
    command->Perform(this, &value, 0, kPerformContinuous);
}

// ---- the selection ----

CEditTextSelection* CFormulaEdit::CreateSelection(CContextTarget* target) {
    // One filter serves all selections of the field and is made with the first. The implementation
    // is forced first, because there must be one to take the filter.
    if (!sniffer) {
        sniffer = new XEqualSniffer(this);
        ForceImplementation();
        if (ITextEditImpl* implementation = Impl()) {
            TempRef<ISorvexEditTextSettings> settings(static_cast<ISorvexEditTextSettings*>(
                implementation->AcquireInterface(IID_ISorvexEditTextSettings)));
            if (settings) settings->SetTextFilter(sniffer);
        }
    }
    return new CFormulaEditSelection(this, target);
}

void CFormulaEdit::SelectionNotification(int32_t kind, uint16_t flags, int32_t phase,
                                         CSelection* other) {
    CEditText::SelectionNotification(kind, flags, phase, other);
    // A field in text mode gets no tool here; SetFormulaMode starts it if the mode changes while
    // the field is the target.
    if (kind == kSelectionNoticeActive && (flags & kSelectionFlagActive) && formulaMode)
        StartMouseReferences();
    if ((kind == 1 || kind == 2) && (flags & kSelectionFlagLost)) EndMouseReferences();
}

bool CFormulaEdit::IsTemporarySelection(CObject* window) const {
    // The window class is checked before the cast, so any other kind of object simply gives false.
    return CObject::IsA(window, kCWindowClassTag) &&
           static_cast<CWindow*>(window)->Tag() == kFunctionPaletteKind;
}

IVLUnknown* CFormulaEdit::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == RAVudoro::IID_IReferenceSink) {
        if (ownCount) *ownCount = true;
        // The sink is a member of the field without a count of its own, so the reference handed
        // out is counted on the field.
        AddRef();
        return &sink;
    }
    return CEditText::DoAcquireInterface(iid, ownCount);
}

IVLUnknown* CFormulaEdit::XSink::AcquireInterface(const TGUID& iid) {
    // The sink answers for these two interfaces only and does not lead back to the field's other
    // ones.
    if (iid != IID_IVLUnknown && iid != RAVudoro::IID_IReferenceSink) return nullptr;
    AddRef();
    return this;
}

int32_t CFormulaEdit::XSink::AddRef() {
    // Whoever holds the sink keeps the whole field alive, so a tracker that counts its sink has to
    // be let go through ReleaseTracker before the field can go.
    return field->AddRef();
}

int32_t CFormulaEdit::XSink::Release() {
    return field->Release();
}

// ---- the field's selection ----

CFormulaEditSelection::CFormulaEditSelection(CFormulaEdit* edit, CContextTarget* target)
    : CEditTextSelection(edit, target) {}

int32_t CFormulaEditSelection::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                           bool flag) {
    // The selection has no such value itself and passes the question to the field's formula
    // command, so a caller that knows only the selection can reach it. Without such a command the
    // property is refused rather than left to the base class.
    if (tag == kPropEditInterfaceInfo && !parameter) {
        auto* field = static_cast<CFormulaEdit*>(Edit());
        CFormulaCommand* command = field ? field->FormulaCommand() : nullptr;
        if (!command) return kStatusPropertyRefused;
        return command->GetProperty(tag, out, parameter, flag);
    }
    return CEditTextSelection::GetProperty(tag, out, parameter, flag);
}
