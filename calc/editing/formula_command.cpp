/*
 * Runs an entry line that edits either the plain text or the formula of a target. Setup reads the
 * target into text and formulaMode; Perform takes the typed text, in formula mode compiles it into
 * a temporary formula behind a CFCCalcInterface, sets the pending flag and calls Commit, which
 * hands the result to the target. Commit then posts a message so that the target is read again
 * later. The delivered flag decides whether a renewed Setup may replace what was typed, and
 * savedPlainText tells SetFormulaMode whether the text was changed. The temporary formula has a
 * cluster of its own until DropEditFormula.
 */
#include "calc/editing/formula_command.h"

#include "calc/calculator/calc_interface.h"
#include "calc/calculator/formula_edit_interface.h"
#include "calc/editing/fc_calc_interface.h"
#include "calc/editing/formula_edit.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/item_addresses/address.h"

TClass CFormulaCommand::sClass(kCFormulaCommandClassTag, kCContiPropCommandClassTag, 0,
                               &CFormulaCommand::RegisterClass);
TClass CFormulaCommandDocuHook::sClass(kCFormulaCommandDocuHookClassTag, kCDocuBehaviorClassTag, 0,
                                       &CFormulaCommandDocuHook::RegisterClass);

namespace {

// The cluster type of the edit calculation interface's own cluster.
constexpr uint32_t kEditCalcClusterType = kCFCCalcInterfaceClassTag;
// The formula flags of an edit field's formula: compiled, not scheduled for calculation.
constexpr uint32_t kEditFormulaFlags = 0x0800;
// Answers of the mode property: the mode is shown but cannot be switched.
constexpr int32_t kStatusModeFixed = 0x0003C0A8;
constexpr int32_t kStatusModeChanged = 0x0003C028;
constexpr int32_t kStatusModeRefused = static_cast<int32_t>(0x8003C078);
// RegisterUI kinds: editing started, editing cancelled.
constexpr int kUICommandEditStarted = 2;
constexpr int kUICommandEditCancelled = 4;
// The edit status the command reports to the interface.
constexpr int kEditStatusCompiled = 0;
constexpr int kEditStatusFailed = 2;
constexpr int kEditStatusEditing = 1;
constexpr int kEditStatusEnded = 3;
// The perform item of a refresh.
constexpr int16_t kItemRefresh = static_cast<int16_t>(0x8000);
// The perform item that reads the target again once the changes it posted have run.
constexpr int16_t kItemReadTargetAgain = static_cast<int16_t>(0x8001);
// The creation message's field flags, and the bit a formula line adds.
constexpr uint32_t kElemFieldFlags = 0x00194027;
constexpr uint16_t kFormulaFieldFlag = 0x40;
constexpr uint16_t kDefaultFieldFlags = 0x40;

// The message table takes plain functions. The casts in these three hold because RegisterClass
// enters them under this class.
int32_t OnSetEditText(CObject* self, TMessage* message) {
    return static_cast<CFormulaCommand*>(self)->SetEditTextMsg(message);
}
int32_t OnForwardToEditField(CObject* self, TMessage* message) {
    return static_cast<CFormulaCommand*>(self)->ForwardToEditFieldMsg(message);
}
int32_t OnInsertFunctionName(CObject* self, TMessage* message) {
    return static_cast<CFormulaCommand*>(self)->InsertFunctionNameMsg(message);
}

// The value as text; a value that has none is empty.
CStr StringOf(const TValue* value) {
    if (!value || value->IsEmpty()) return CStr();
    try {
        TempRef<CStr> s(value->AcquireStr());
        return s ? CStr(*s.Get()) : CStr();
    } catch (CException* e) {
        // A value that cannot become text reads like an empty one, so callers cannot tell the two
        // apart.
        e->Release();
        return CStr();
    }
}

} // namespace

bool CFormulaCommandDocuHook::BeforeSave(TMessage*) {
    // The drop takes the temporary formula's cluster out of its store before the save. It also
    // detaches and releases this hook, so no member is used after it.
    if (command) command->DropEditFormula();
    return false;
}

void CFormulaCommand::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CFormulaCommand), nullptr);
    CObject::RegisterMessageMethod(&sClass, kMsgSetFormulaEditText, &OnSetEditText);
    CObject::RegisterMessageMethod(&sClass, kMsgForwardToEditField, &OnForwardToEditField);
    CObject::RegisterMessageMethod(&sClass, kMsgInsertFunctionName, &OnInsertFunctionName);
}

CFormulaCommand::CFormulaCommand(int16_t resourceNumber, CObject* target, uint32_t propertyTag,
                                 uint16_t commandFlags)
    : CContiPropCommand(resourceNumber, target, 0, nullptr, propertyTag, 0, nullptr, 0, 0, nullptr,
                        0, nullptr, nullptr, nullptr, 0, commandFlags) {}

CFormulaCommand::~CFormulaCommand() {
    // The registration goes first so that no lookup finds a command being torn down.
    // DropEditFormula follows, as the hook holds a bare pointer to this command.
    RegisterAsActive(false);
    DropEditFormula();
    if (field) field = nullptr;
    if (editInterface) editInterface->Release();
    editInterface = nullptr;
}

void CFormulaCommand::ForgetField(CFormulaEdit* gone) {
    // A field that was replaced may go later than its successor came; it must not clear the new
    // one.
    if (field == gone) field = nullptr;
}

// ---- properties ----

int32_t CFormulaCommand::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (tag == kPropFormulaCommand && !parameter) {
        if (out) out->Set(this, kCCommandClassTag);
        return 0;
    }
    if (tag == kPropFormulaMode && !parameter) {
        if (Inactive() || !editInterface) return kStatusPropertyRefused;
        if (out) out->Set(kTypeBoolean, formulaMode ? 1u : 0u);
        // The mode is filled in either way; the status only tells whether it can be switched,
        // which takes an interface with both a formula and a text.
        return editInterface->FormulaProperty() && editInterface->TextProperty() ? 0
                                                                                 : kStatusModeFixed;
    }
    if (tag == kPropEditInterfaceInfo) {
        if (!editInterface) return kStatusPropertyRefused;
        return editInterface->GetProperty(tag, out, parameter, flag);
    }
    if (tag == kPropCommandHelp && !formulaMode) return kStatusPropertyRefused;
    return CContiPropCommand::GetProperty(tag, out, parameter, flag);
}

int32_t CFormulaCommand::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropFormulaMode || parameter)
        return CContiPropCommand::SetProperty(tag, value, parameter);
    if (Inactive() || !editInterface) return kStatusPropertyRefused;
    if (!editInterface->FormulaProperty() || !editInterface->TextProperty())
        return kStatusModeRefused;
    return SetFormulaMode(value && value->GetInt32() != 0) ? kStatusModeChanged : 0;
}

// ---- setting up from the target ----

void CFormulaCommand::TakeEditInterface(CFormulaEditInterface* edit) {
    if (edit == editInterface) return;
    // The temporary formula belongs to the old interface's target, so it goes before the switch.
    DropEditFormula();
    if (edit) edit->AddRef();
    if (editInterface) editInterface->Release();
    editInterface = edit;
}

bool CFormulaCommand::SamePlace(CFormulaEditInterface* one, CFormulaEditInterface* other) {
    TAddress a;
    TAddress b;
    one->FormulaAddress(&a);
    other->FormulaAddress(&b);
    // Two addresses without an object do not match, so interfaces that name no place are never
    // taken for the same one.
    return a.Object() && a.Object() == b.Object() && a.Part() == b.Part() &&
           one->Class() == other->Class();
}

bool CFormulaCommand::TargetFormulaText(CStr* out) {
    if (!editInterface) return false;
    TempRef<CCalcInterface> calc;
    calc.Attach(editInterface->AcquireCalcInterface());
    TAddress address;
    editInterface->FormulaAddress(&address);
    const int32_t index = calc->GetFormulaAddr(address.Part());
    // An index of 0 or less means there is no formula, and out stays as it was.
    if (index <= 0) return false;
    calc->MakeFormulaList(0);
    CFormulaList* list = calc->FormulaListField();
    if (!list || list == CCalcInterface::kFormulaListNotLookedUp) return false;
    list->RecordText(index, 0, out);
    return true;
}

bool CFormulaCommand::Setup(CObject* context, uint16_t flags) {
    const bool result = CContiPropCommand::Setup(context, flags);
    // With bit 0 set the target is not read here, and text and mode stay as they are.
    if (flags & 1) return result;
    TValue value;
    // A failed read is treated as an empty value, which ends in the plain branch with an empty
    // line.
    if (target.GetProperty(PropertyTag(), &value) < 0) value.Dispose();
    CObject* object = value.IsEmpty() ? nullptr : value.ObjectPayload();
    if (CObject::IsA(object, kCFormulaEditInterfaceClassTag)) {
        auto* edit = static_cast<CFormulaEditInterface*>(object);
        // A new interface for the place already edited (a palette asks its selection anew)
        // keeps what the user is typing there and the mode chosen for it.
        if (editInterface && edit != editInterface && !delivered &&
            SamePlace(editInterface, edit)) {
            // Swapped by hand, because TakeEditInterface would drop the temporary formula of the
            // place still being edited.
            edit->AddRef();
            editInterface->Release();
            editInterface = edit;
            return result;
        }
        TakeEditInterface(edit);
        delivered = false;
        CStr formula;
        bool hasFormula = false;
        try {
            hasFormula = TargetFormulaText(&formula);
        } catch (CException* e) {
            e->Release();
        }
        if (hasFormula) {
            text = formula;
            formulaMode = true;
            savedPlainText.reset();
        } else if (editInterface->TextProperty()) {
            TempRef<CStr> shown(editInterface->CurrentText(nullptr));
            text = shown ? CStr(*shown.Get()) : CStr();
            formulaMode = false;
            // This copy is the baseline against which SetFormulaMode finds out whether the user
            // typed anything.
            savedPlainText = std::make_unique<CStr>(text);
        } else {
            text = CStr();
            formulaMode = true;
        }
    } else {
        TakeEditInterface(nullptr);
        formulaMode = true;
        savedPlainText.reset();
        // A plain value (a cell's formula text) is shown as it is.
        text = StringOf(&value);
    }
    return result;
}

// ---- the mode ----

CStr CFormulaCommand::EditFormulaText() {
    CStr out;
    if (!editCalc || editCalc->FormulaIndex() == 0) return out;
    editCalc->MakeFormulaList(0);
    CFormulaList* list = editCalc->FormulaListField();
    if (list && list != CCalcInterface::kFormulaListNotLookedUp)
        list->RecordText(editCalc->FormulaIndex(), 0, &out);
    return out;
}

void CFormulaCommand::CompileText(const CStr& source) {
    TempRef<CFCCalcInterface> calc;
    calc.Attach(AcquireEditCalcInterface());
    if (!calc) ThrowError(kStatusFormulaCommandUnavailable);
    // The receiver is part 0 of the edit interface, so the new index arrives there and
    // EditFormulaText can read the formula back.
    editInterface->TextToFormula(source, TAddress(calc.Get(), 0));
}

bool CFormulaCommand::SetFormulaMode(bool on) {
    if (on == formulaMode) return false;
    // Not yet delivered: a new interface for the same place then leaves the chosen mode alone in
    // Setup.
    delivered = false;
    if (on) {
        // Unedited text gives way to the temporary formula, or else to the target's: a shown "12"
        // with no formula behind it becomes an empty line. Edited text is compiled and read back
        // from the formula list, and becomes empty if it does not compile. Edited text that is
        // already empty stays so.
        const bool unedited = savedPlainText && savedPlainText->ToUTF16() == text.ToUTF16();
        if (unedited) {
            CStr shown;
            if (editCalc && editCalc->FormulaIndex())
                shown = EditFormulaText();
            else
                try {
                    TargetFormulaText(&shown);
                } catch (CException* e) {
                    e->Release();
                }
            text = shown;
        } else if (!text.IsEmpty() && editInterface) {
            try {
                CompileText(text);
                text = EditFormulaText();
            } catch (CException* e) {
                e->Release();
                text = CStr();
            }
        }
        savedPlainText.reset();
    } else {
        CStr shown;
        try {
            // With a compiled formula the line shows the value that the target gives for part 0,
            // turned into text by the edit interface; otherwise it shows the target's current
            // text. If a CException comes up on the way, the line is empty.
            if (editCalc && editCalc->FormulaIndex()) {
                TValue result;
                editCalc->Target()->GetCalcValue(0, &result, nullptr, 0);
                TempRef<CStr> s(editInterface->ValueToText(&result, nullptr));
                if (s) shown = *s.Get();
            } else if (editInterface) {
                TempRef<CStr> s(editInterface->CurrentText(nullptr));
                if (s) shown = *s.Get();
            }
        } catch (CException* e) {
            e->Release();
        }
        text = shown;
        // The result is the new baseline, so switching back without typing brings a temporary
        // formula's text again.
        savedPlainText = std::make_unique<CStr>(text);
    }
    formulaMode = on;
    MarkStateDirty(true);
    return true;
}

// ---- the temporary formula ----

CFCCalcInterface* CFormulaCommand::AcquireEditCalcInterface() {
    // An existing interface is shared; each caller gets a reference of its own to release.
    if (editCalc) {
        editCalc->AddRef();
        return editCalc;
    }
    if (!editInterface) return nullptr;
    TempRef<CCalcInterface> targetCalc;
    targetCalc.Attach(editInterface->AcquireCalcInterface());
    TAddress address;
    editInterface->FormulaAddress(&address);
    CObject* object = address.Object();
    // The cluster of the object being edited leads to its store, so the temporary formula is kept
    // in that same store.
    Sorvex::IItemRecord* own = object ? object->ClusterItem() : nullptr;
    if (!own) ThrowError(kStatusMissing);
    own->AddRef();
    RClusterItem home{RItem(own)};
    IClusterStore* store = home.Container();
    if (!store) ThrowError(kStatusMissing);
    if (CDocument* document = object->Document()) {
        hook = new CFormulaCommandDocuHook(document, this);
        document->AttachBehavior(hook);
        hookDocument = document;
    }
    CObject* placeholder = nullptr;
    editCluster.New(store, &placeholder, kEditCalcClusterType, 1);
    CFCCalcInterface* made = nullptr;
    // The cluster exists before the interface that is to head it, because the placeholder serves
    // as the owner. If the interface cannot be built, the cluster is removed again and the handle
    // emptied.
    try {
        made = new CFCCalcInterface(placeholder, targetCalc.Get());
    } catch (...) {
        if (placeholder) placeholder->Release();
        editCluster.DeleteCluster();
        editCluster = RClusterItem();
        throw;
    }
    editCluster.SetClusterHead(made, &placeholder);
    editCalc = made; // the command's reference
    // This second reference is the caller's; DropEditFormula releases the first.
    editCalc->AddRef();
    return editCalc;
}

void CFormulaCommand::DropEditFormula() {
    // In formula mode the pending change is the temporary formula itself, so it lapses with it.
    // Pending plain text does not need the formula and stays.
    if (formulaMode) state &= static_cast<uint16_t>(~kFormulaCmdPending);
    if (hook) {
        // Told to forget the command first, the hook does not call back while it is being
        // detached.
        hook->Forget();
        if (hookDocument) hookDocument->DetachBehavior(hook);
        hook->Release();
        hook = nullptr;
        hookDocument = nullptr;
    }
    if (editCalc) {
        // The destructor comes through here too, and an exception leaving it would end the
        // program. With the CException swallowed, the interface and its cluster are cleaned up
        // even if the record could not be removed.
        try {
            editCalc->DeleteOwnFormula();
        } catch (CException* e) {
            e->Release();
        }
        // The calculator lets go of the interface before the command's reference ends, and the
        // cluster is deleted last.
        CCalculator::ForgetInterface(editCalc);
        editCalc->Release();
        editCalc = nullptr;
        editCluster.DeleteCluster();
        editCluster = RClusterItem();
    }
}

// ---- the element ----

void CFormulaCommand::RegisterAsActive(bool visible) {
    if (!(commandFlags & kFormulaCmdRegisterActive) || !gApplication) return;
    if (visible && !registeredActive) {
        gApplication->RegisterObject(kCFormulaCommandClassTag, this);
        registeredActive = true;
    } else if (!visible && registeredActive) {
        // Asked without opening the formula palette, which a lookup of the product would.
        if (gApplication->CApplication::LookupTargeteer(kCFormulaCommandClassTag) == this)
            gApplication->UnRegisterObject(kCFormulaCommandClassTag);
        // The flag falls even if another command has taken the place; that command's registration
        // was left alone.
        registeredActive = false;
    }
}

int32_t CFormulaCommand::RegisterUI(int operation, CObject* element, CObject* other,
                                    uint16_t flags) {
    const int32_t result = CContiPropCommand::RegisterUI(operation, element, other, flags);
    if (editInterface) {
        if (operation == kUICommandEditStarted) editInterface->SetEditStatus(kEditStatusEditing);
        if (operation == kUICommandEditCancelled) editInterface->SetEditStatus(kEditStatusEnded);
    }
    return result;
}

void CFormulaCommand::GetInfo(CObject* context, TCommandInfo* info) {
    if (!info) return;
    // The base gets a null in place of the value, so that the line's own text can be put in
    // afterwards. The pointer is put back on an exception too, as info belongs to the caller.
    TValue* shown = info->value;
    info->value = nullptr;
    try {
        CContiPropCommand::GetInfo(context, info);
    } catch (...) {
        info->value = shown;
        throw;
    }
    info->value = shown;
    if (shown) {
        TempRef<CStr> string(new CStr(text));
        shown->Set(string.Get(), kCStrClassTag);
    }
}

void CFormulaCommand::AugmentUICreation(TMessage* creation) {
    if (!creation) return;
    if (creation->MessageTag() == 0) creation->SetMessageTag(kCFormulaEditClassTag);
    TempRef<TValue> flagsValue(creation->LookupElement(kElemFieldFlags));
    const uint16_t flags =
        static_cast<uint16_t>(flagsValue ? flagsValue->GetInt32() : kDefaultFieldFlags);
    // Flags already in the message are kept: 0x03 becomes 0x43, and a message without any ends
    // with 0x40.
    const TValue updated(kTypeUInt16, static_cast<uint16_t>(flags | kFormulaFieldFlag));
    creation->SetElement(kElemFieldFlags, const_cast<TValue*>(&updated), true);
}

CObject* CFormulaCommand::CreateStdUI(CObject* parent) {
    auto* view = CObject::IsA(parent, kCViewClassTag) ? static_cast<CView*>(parent) : nullptr;
    CFormulaEdit* made = MakeField(view);
    // The command adds no reference; ForgetField clears the pointer when the field goes.
    field = made;
    return made;
}

CFormulaEdit* CFormulaCommand::MakeField(CView* parent) {
    return new CFormulaEdit(this, parent, this);
}

// ---- messages ----

int32_t CFormulaCommand::SetEditTextMsg(TMessage* message) {
    if (Inactive()) return kStatusFormulaCommandUnavailable;
    if (!field) return kStatusNoEditSelection;
    if (message && message->IsQuery()) return 0;
    TempRef<TValue> value(message ? message->LookupElement(kElemSetDataValue) : nullptr);
    const CStr shown = StringOf(value.Get());
    field->SetText(&shown);
    field->MarkAsDirty();
    field->MakeTarget();
    field->SelectRange(kTextEnd, kTextEnd);
    // Text typed from outside starting with '=' is a formula.
    if (!formulaMode && shown.ToUTF16().rfind(u"=", 0) == 0 && editInterface) SetFormulaMode(true);
    return 0;
}

int32_t CFormulaCommand::ForwardToEditFieldMsg(TMessage* message) {
    if (Inactive()) return kStatusFormulaCommandUnavailable;
    if (message && message->IsQuery()) return 0;
    if (!field) return kStatusNoEditSelection;
    return field->Message(message);
}

int32_t CFormulaCommand::InsertFunctionNameMsg(TMessage* message) {
    if (Inactive() || (editInterface && !editInterface->FormulaProperty()))
        return kStatusFormulaCommandUnavailable;
    if (message && message->IsQuery()) return 0;
    if (!field) return kStatusNoEditSelection;
    if (!formulaMode) SetFormulaMode(true);
    CCalculator* service = CCalculator::Service();
    if (!service) return kStatusMissing;
    TempRef<TValue> tokenValue(message ? message->LookupElement(kElemFunctionToken) : nullptr);
    TempRef<TValue> indexValue(message ? message->LookupElement(kElemFunctionForm) : nullptr);
    // The type is checked before the cast; anything else is passed to the calculator as a null
    // token, and a missing form as index 0.
    TToken* token = tokenValue && TToken::IsToken(tokenValue.Get())
                        ? static_cast<TToken*>(static_cast<TSimpleValue*>(tokenValue.Get()))
                        : nullptr;
    CStr name;
    int32_t first = 0;
    int32_t last = 0;
    const int32_t status = service->ResolveToFunctionName(
        token, indexValue ? indexValue->GetIndex() : 0, &name, &first, &last);
    if (status < 0) return status;
    // A line whose text is the value itself (a sheet's entry line) holds a formula behind an
    // equal sign: a call put into an empty line starts the formula, as typing "=" there would.
    if (!editInterface) {
        std::u16string shown;
        // An empty line or one of spaces and tabs passes; it is selected whole so that the call
        // replaces the blanks.
        if (field->TextAndSelection(&shown, nullptr, nullptr) &&
            shown.find_first_not_of(u" \t") == std::u16string::npos) {
            field->MakeTarget();
            field->Select(0, static_cast<int32_t>(shown.size()));
            CStr formula("=");
            formula.Concat(name);
            // Both positions move by one for the equal sign: with the name SUM() and positions 4
            // and 4, the line gets =SUM() and 5 and 5.
            return field->InsertFunctionText(formula, first + 1, last + 1);
        }
    }
    return field->InsertFunctionText(name, first, last);
}

// ---- performing ----

void CFormulaCommand::Commit(CObject* performer) {
    if (!(state & kFormulaCmdPending)) return;
    busy = true;
    // The target may tell of its change at once, and a command asked again reads it anew.
    const bool before = delivered;
    delivered = true;
    try {
        if (editInterface) {
            // Formula mode with a compiled formula sets that formula, and with an empty text it
            // empties the target's text. Text left without a compiled formula sends nothing. Plain
            // mode sends the text as it stands, even when empty.
            if (formulaMode && editCalc && editCalc->FormulaIndex())
                editInterface->SetFormula(TAddress(editCalc, 0), false);
            else if (formulaMode && text.IsEmpty())
                editInterface->SetText(text, false);
            else if (!formulaMode)
                editInterface->SetText(text, false);
            // The temporary formula has done its work.
            if (editCalc) editCalc->DeleteOwnFormula();
        } else {
            TempRef<CStr> string(new CStr(text));
            const TValue value(string.Get(), kCStrClassTag);
            SendValue(performer, &value, true, false);
        }
    } catch (...) {
        // On failure the delivered flag returns to what it was, so typed text is not counted as
        // handed over, and the pending flag falls, so nothing is sent until the next Perform.
        busy = false;
        delivered = before;
        state &= static_cast<uint16_t>(~kFormulaCmdPending);
        throw;
    }
    busy = false;
    state &= static_cast<uint16_t>(~kFormulaCmdPending);
    // The field shows what the target holds now, and again once the changes that the target
    // posted (to make them steps of undo) have run.
    MarkStateDirty(true);
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (editInterface && dispatcher) {
        TempRef<TMessage> refresh(new TMessage(kMsgPerform, nullptr));
        // The item is negative as an int16_t, and going through uint16_t keeps it 0x8001 instead
        // of filling the upper bits with ones.
        TValue item(kTypeIndex,
                    static_cast<uintptr_t>(static_cast<uint16_t>(kItemReadTargetAgain)));
        refresh->AddElement(kElemPerformItem, &item, true);
        dispatcher->PostMessage(refresh.Get(), this, nullptr, 0);
    }
}

void CFormulaCommand::ReadTargetAgain() {
    // If another change is pending by the time the posted message arrives, the typed text has not
    // been handed over and delivered is left as it is.
    if (!(state & kFormulaCmdPending)) delivered = true;
    MarkStateDirty(true);
}

int32_t CFormulaCommand::Perform(CObject* context, const TValue* parameter, int16_t item,
                                 uint16_t flags) {
    try {
        // The two refresh items are handled before the Inactive test, so an inactive command takes
        // them too.
        if (item == kItemRefresh) {
            MarkStateDirty(true);
            return 0;
        }
        if (item == kItemReadTargetAgain) {
            ReadTargetAgain();
            return 0;
        }
        if (Inactive()) return kStatusFormulaCommandUnavailable;
        // A run handler that takes the call ends it here: nothing is compiled, stored or marked
        // pending.
        if (CallRunHandler(context, parameter, item)) return 0;
        const CStr source = StringOf(parameter);
        if (editInterface && formulaMode) {
            // The text is compiled first: a formula that does not compile leaves the target
            // as it was and marks the field.
            TempRef<CFCCalcInterface> calc;
            calc.Attach(AcquireEditCalcInterface());
            if (!calc) ThrowError(kStatusFormulaCommandUnavailable);
            TempRef<CStr> string(new CStr(source));
            const TValue direct(string.Get(), kCStrClassTag);
            TValue receiver;
            TAddress(calc.Get(), 0).ToValue(&receiver);
            TMessage create(kMsgCreateFormula, nullptr);
            create.AppendMessage(1, kElemDirectObject, kEncodeCopy, &direct);
            create.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
            create.AppendMessage(1, kElemFormulaFlags, kEncode32, kTypeFormulaFlags,
                                 kEditFormulaFlags);
            editInterface->AugmentCreateFormulaMessage(&create);
            CMivoService* service = CMivoService::LookupService(kServiceCalculator);
            if (!service) ThrowError(kStatusMissing);
            int32_t status = 0;
            try {
                // Failure can come as an exception or as a negative status. Both set the failed
                // status and leave before text changes or anything becomes pending.
                status = service->Message(&create);
            } catch (...) {
                editInterface->SetEditStatus(kEditStatusFailed);
                throw;
            }
            if (status < 0) {
                editInterface->SetEditStatus(kEditStatusFailed);
                ThrowError(status);
            }
            // The line then shows the formula as the list writes it, which may differ from what
            // was typed.
            text = EditFormulaText();
            editInterface->SetEditStatus(kEditStatusCompiled);
        } else {
            text = source;
        }
        MarkStateUpToDate(true);
        SetPerformer(context);
        NotifyPerform(context);
        // Set after NotifyPerform, so if that throws, this call leaves nothing pending.
        state |= kFormulaCmdPending;
        Commit(context);
        (void)flags;
        return 0;
    } catch (CException* e) {
        // The same exception goes on with the command as its context, so it is not released here.
        e->SetContext(this);
        throw;
    }
}

bool CFormulaCommand::Follows(const CObject* selection) const {
    CObject* object = Target().object;
    if (!CObject::IsA(object, kCTargeteerClassTag)) return true;
    const CTargeteer* targeteer = static_cast<CTargeteer*>(object);
    // A given selection is compared by identity with the targeteer's object; the context counts
    // only when none is given.
    if (selection) return targeteer->TargetObject() == selection;
    // The selection in front is in the active window's context (its top may be the line's own
    // field while the user types in it); a target in no context follows whatever is in front.
    const CContextTarget* context = targeteer->ContextTarget();
    return !context || context->Active();
}
