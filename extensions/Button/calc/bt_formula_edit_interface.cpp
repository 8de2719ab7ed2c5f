#include "extensions/Button/calc/bt_formula_edit_interface.h"

#include "extensions/Button/selection/button_selection.h"

#include "calc/calculator/calc_interface.h"
#include "calc/editing/formula_palette.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list_iterator.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "extensions/Button/calc/calc_bt_interface.h"
#include "extensions/Button/contents/button_contents.h"
#include "extensions/Button/selection/button_selection.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"

#include <string>
#include <vector>

TClass CBtFormulaEditInterface::sClass(kCBtFormulaEditInterfaceClassTag,
                                       kCFormulaEditInterfaceClassTag, 0,
                                       &CBtFormulaEditInterface::RegisterClass);

namespace {

constexpr char16_t kTitleBreak = u'\r';

// One element of a formula result as text: a text itself, anything else converted with the
// document's number settings.
void AppendElementText(const TValue* element, TScanValueInfo* scan, CStr* text) {
    if (!element) return;
    if (CStr* s = element->AcquireStr()) {
        text->Concat(*s);
        s->Release();
        return;
    }
    if (TValue* converted = TArithmetic::ConvertToText(element, scan)) {
        if (CStr* s = converted->AcquireStr()) {
            text->Concat(*s);
            s->Release();
        }
        converted->Release();
    }
}

// The property that holds a part's formula text.
uint32_t PartFormulaProperty(uint32_t part) {
    return part == uint32_t(kBtPartEnabled)  ? kPropBtEnabledFormula
           : part == uint32_t(kBtPartAction) ? kPropBtActionFormula
                                             : kPropBtTitleFormula;
}

} // namespace

void CBtFormulaEditInterface::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CBtFormulaEditInterface), nullptr);
}

CBtFormulaEditInterface::CBtFormulaEditInterface(const CObject* owner, CButtonContents* button,
                                                 uint32_t part)
    : CFormulaEditInterface(owner), button(button), part(part) {
    // Held, so that an editor still open when the button goes never reaches a freed button.
    if (button) button->AddRef();
}

CBtFormulaEditInterface::~CBtFormulaEditInterface() {
    if (button) button->Release();
}

uint32_t CBtFormulaEditInterface::FormulaProperty() {
    return PartFormulaProperty(part);
}

uint32_t CBtFormulaEditInterface::TextProperty() {
    return part == uint32_t(kBtPartTitle) ? kPropBtTitleText : 0;
}

void CBtFormulaEditInterface::FormulaAddress(TAddress* out) {
    *out = TAddress(button, part);
}

CStr* CBtFormulaEditInterface::CurrentText(CStr* text) {
    TempRef<CStr> made;
    if (!text) {
        made.Attach(new CStr);
        text = made.Get();
    }
    if (part == uint32_t(kBtPartTitle) && button)
        button->UnParseTitle(text);
    else
        *text = CStr();
    made.Forget();
    return text;
}

CCalcInterface* CBtFormulaEditInterface::AcquireCalcInterface() {
    if (!button) ThrowError(kStatusNoCalcInterface);
    CCalcInterface* calc = button->CalcInterface();
    calc->AddRef();
    return calc;
}

CStr* CBtFormulaEditInterface::ValueToText(const TValue* value, CStr* text) {
    if (part != uint32_t(kBtPartTitle)) return CFormulaEditInterface::ValueToText(value, text);
    TempRef<CStr> made;
    if (!text) {
        made.Attach(new CStr);
        text = made.Get();
    }
    *text = CStr();
    if (value && !value->IsEmpty()) {
        CDocument* document = button ? button->Document() : nullptr;
        TScanValueInfo* scan = CObject::IsA(document, kCMivoDocumentClassTag)
                                   ? static_cast<CMivoDocument*>(document)->ScanControlChars()
                                   : nullptr;
        TValueListIterator each(value, false);
        TValue* element = nullptr;
        while (each.PlusPlus(&element)) {
            AppendElementText(element, scan, text);
            text->Concat(kTitleBreak);
        }
    }
    made.Forget();
    return text;
}

void CBtFormulaEditInterface::TextToFormula(const CStr& text, const TAddress& address) {
    if (part != uint32_t(kBtPartTitle)) {
        CFormulaEditInterface::TextToFormula(text, address);
        return;
    }
    CObject* service = ServiceObject();
    std::vector<std::u16string> lines = SplitButtonTitles(text.ToUTF16());
    if (lines.empty()) lines.emplace_back();
    TValue list;
    for (const std::u16string& line : lines) {
        TempRef<CStr> s;
        s.Attach(new CStr);
        s->Set(line.data(), int32_t(line.size() * sizeof(char16_t)), kStrEncodingUTF16);
        list.AddToList(s.Get(), kCStrClassTag, true);
    }
    TValue receiver;
    address.ToValue(&receiver);
    TMessage m(kMsgCreateTValueFormula, nullptr);
    m.AppendMessage(1, kElemDirectObject, kEncodeCopy, &list);
    m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
    m.AppendMessage(1, kElemFormulaFlags, kEncode32, kTypeFormulaFlags,
                    uint32_t(kFormulaNoSchedule));
    const int32_t status = service->Message(&m);
    if (status < 0) ThrowError(status);
}

void CBtFormulaEditInterface::SetText(const CStr& text, bool) {
    if (!button) ThrowError(kStatusNoCalcInterface);
    const bool title = part == uint32_t(kBtPartTitle);
    // The action field over a button without an action formula has nothing to remove: setting
    // an empty one would drop the button's named command with it.
    if (part == uint32_t(kBtPartAction) && button->ActionFormula() == 0) return;
    // Only the title holds a plain text: another part's formula just goes. Either is one step
    // of Edit > Undo, as the button's other changes are.
    TempRef<CStr> copy;
    copy.Attach(title ? new CStr(text) : new CStr());
    TValue value(copy.Get(), kCStrClassTag);
    TUndoGroup group;
    button->PostRecordedChange(title ? kPropBtTitleText : PartFormulaProperty(part), value);
}

void CBtFormulaEditInterface::SetFormula(const TAddress& source, bool record) {
    // Where nothing records undo, the compiled formula itself moves to the title.
    if (part == uint32_t(kBtPartTitle) && !CButtonContents::ChangesAreRecorded()) {
        CFormulaEditInterface::SetFormula(source, record);
        return;
    }
    if (!button) ThrowError(kStatusNoCalcInterface);
    CCalcInterface* from = CCalculator::CalcInterface(source.Object());
    const int32_t index = from ? from->GetFormulaAddr(source.Part()) : 0;
    // A formula that did not arrive is a failure the caller hears of, never a silent no-op.
    if (index <= 0) ThrowError(kStatusFormulaTransferFailed);
    from->MakeFormulaList(0);
    CFormulaList* list = from->FormulaListField();
    if (!list || list == CCalcInterface::kFormulaListNotLookedUp)
        ThrowError(kStatusFormulaTransferFailed);
    TempRef<CStr> formula;
    formula.Attach(new CStr());
    list->RecordText(index, 0, formula.Get());
    TValue value(formula.Get(), kCStrClassTag);
    // The button compiles the formula's text again, as one step of Edit > Undo. A title formula
    // gives the titles as they stand first, so that undo brings them back with the formula's
    // removal: what a formula computes is not itself a step of undo.
    TUndoGroup group;
    if (part == uint32_t(kBtPartTitle)) {
        TempRef<CStr> titles;
        titles.Attach(new CStr());
        button->UnParseTitle(titles.Get());
        const TValue shown(titles.Get(), kCStrClassTag);
        button->PostRecordedChange(kPropBtTitleText, shown);
    }
    button->PostRecordedChange(PartFormulaProperty(part), value);
}

CFormulaEditInterface* CBtFormulaEditInterface::MakeForSelection(CObject* selection,
                                                                 int32_t place) {
    if (!CObject::IsA(selection, kCButtonSelectionClassTag)) return nullptr;
    CButtonContents* button = static_cast<CButtonSelection*>(selection)->Button();
    if (!button) return nullptr;
    if (place == kFormulaPlaceEnabled || place == kFormulaPlaceAction) {
        CDocument* document = button->Document();
        const CObject* home = CObject::IsA(document, kCMivoDocumentClassTag)
                                  ? static_cast<CMivoDocument*>(document)->RuntimeOnlyHome()
                                  : nullptr;
        return new CBtFormulaEditInterface(
            home, button, uint32_t(place == kFormulaPlaceEnabled ? kBtPartEnabled : kBtPartAction));
    }
    if (place != kFormulaPlaceMain) return nullptr;
    TValue editor;
    if (button->GetProperty(kPropBtTitleEditor, &editor, nullptr, false) < 0) return nullptr;
    CObject* made = editor.IsEmpty() ? nullptr : editor.ObjectPayload();
    if (!CObject::IsA(made, kCFormulaEditInterfaceClassTag)) return nullptr;
    made->AddRef();
    return static_cast<CFormulaEditInterface*>(made);
}
