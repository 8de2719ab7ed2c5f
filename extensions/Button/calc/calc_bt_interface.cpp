/*
 * Answers the calculation engine for one button and keeps no state of its own: formula numbers and
 * the dependency index are read from and written to the button contents. The low 16 bits of a part
 * number choose the title, enabled, action or value part. A formula's number arrives through
 * SetFormulaAddr, its result later through SetFormulaValue, and references to the button are read
 * through GetCalcValue. Stored changes mark the button's cluster dirty, and a result that changed
 * something also rebuilds the views.
 */
#include "extensions/Button/calc/calc_bt_interface.h"

#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list_iterator.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "runtime/application/threads/semaphore.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"

#include <cstdlib>
#include "extensions/Button/contents/button_contents.h"

TClass CCalcBtInterface::sClass(kCCalcBtInterfaceClassTag, kCCalcInterfaceClassTag, 0,
                                &CCalcBtInterface::RegisterClass);

namespace {

// The owner-flag bits the engine asks for.
constexpr uint32_t kOwnerFlagAction = 0x1;
constexpr uint32_t kOwnerFlagComponent = 0x2;
// The 16-bit data part of a part value; the upper half carries an index.
constexpr uint32_t kPartMask = 0xFFFF;
// The old identifier of a button's value in stored references.
constexpr uint32_t kOldBtValueIdentifier = 0x1D4D01A;
// The text of a reference to a button's value.
constexpr char16_t kBtReferenceText[] = u"X";

// A value as text: a text itself, anything else converted.
CStr ValueText(const TValue* value, TScanValueInfo* scan) {
    // A null value gives an empty text, and so does a value that cannot be converted. AcquireStr
    // and ConvertToText hand out references, so each is released once its text is copied.
    CStr text;
    if (!value) return text;
    if (CStr* s = value->AcquireStr()) {
        text = *s;
        s->Release();
        return text;
    }
    if (TValue* converted = TArithmetic::ConvertToText(value, scan)) {
        if (CStr* s = converted->AcquireStr()) {
            text = *s;
            s->Release();
        }
        converted->Release();
    }
    return text;
}

// Null for a document of another class; the callers pass that null on to the arithmetic.
TScanValueInfo* ScanInfoOf(CButtonContents* b) {
    CDocument* document = b->Document();
    return CObject::IsA(document, kCMivoDocumentClassTag)
               ? static_cast<CMivoDocument*>(document)->ScanControlChars()
               : nullptr;
}

} // namespace

void CCalcBtInterface::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CCalcBtInterface), nullptr);
}

CCalcBtInterface::CCalcBtInterface(CButtonContents* button) : CCalcInterface(button, button) {}

CCalcBtInterface::~CCalcBtInterface() = default;

// The cast makes no class check: it relies on the constructor, which takes nothing but a button.
CButtonContents* CCalcBtInterface::Button() const {
    return static_cast<CButtonContents*>(Component());
}

// A formula number of 0 means no formula. SetFormulaNumbers takes all three numbers at once, so
// the two parts not meant are handed back unchanged.
void CCalcBtInterface::SetFormulaAddr(uint32_t part, int32_t formula, uint16_t) {
    CButtonContents* b = Button();
    if (!b) return;
    const auto number = static_cast<uint32_t>(formula);
    switch (part & kPartMask) {
    case kBtPartTitle:
        b->SetFormulaNumbers(number, b->EnabledFormula(), b->ActionFormula());
        // The flag follows the number: 7 sets it, 0 clears it.
        b->SetFlags(number ? (b->Flags() | kBtFlagTitleFormula)
                           : (b->Flags() & ~kBtFlagTitleFormula));
        break;
    case kBtPartEnabled:
        b->SetFormulaNumbers(b->TitleFormula(), number, b->ActionFormula());
        // Without its enabled formula a disabled button is enabled again, and shown so.
        if (!number && (b->Flags() & kBtFlagDisabled)) {
            b->SetFlags(b->Flags() & ~kBtFlagDisabled);
            b->RebuildViews(false);
        }
        break;
    case kBtPartAction:
        b->SetFormulaNumbers(b->TitleFormula(), b->EnabledFormula(), number);
        break;
    // An unknown part stores nothing and so returns before the dirty mark.
    default:
        return;
    }
    b->SetClusterDirty();
}

int32_t CCalcBtInterface::GetFormulaAddr(uint32_t part) {
    CButtonContents* b = Button();
    if (!b) return 0;
    switch (part & kPartMask) {
    case kBtPartTitle:
        return static_cast<int32_t>(b->TitleFormula());
    case kBtPartEnabled:
        return static_cast<int32_t>(b->EnabledFormula());
    case kBtPartAction:
        return static_cast<int32_t>(b->ActionFormula());
    default:
        return 0;
    }
}

// The part is ignored, because the button has a single dependency index, that of its value.
void CCalcBtInterface::SetDepIndex(uint32_t, int32_t depIndex) {
    if (CButtonContents* b = Button()) {
        b->SetDependencyIndex(static_cast<uint32_t>(depIndex));
        b->SetClusterDirty();
    }
}

// The out parameters are settled before the button is looked at, so they are defined even without
// one. Part 0x00032A01 gives reference flags 3 and, its low half being 10753, the index of the
// value.
int32_t CCalcBtInterface::GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount,
                                      uint16_t* refFlags, bool) {
    if (rangeDeps) *rangeDeps = nullptr;
    if (rangeCount) *rangeCount = 0;
    if (refFlags) *refFlags = static_cast<uint16_t>(part >> 16);
    CButtonContents* b = Button();
    return b && (part & kPartMask) == kBtPartValue ? static_cast<int32_t>(b->DependencyIndex()) : 0;
}

void CCalcBtInterface::ForgetAllDependencies() {
    if (CButtonContents* b = Button()) {
        b->SetDependencyIndex(0);
        b->SetClusterDirty();
    }
}

// Mask 3 gives 1 for the action part; for another part it gives 2 if the button has the component
// flag, else 0.
uint32_t CCalcBtInterface::OwnerFlags(uint32_t mask, uint32_t part) {
    if ((part & kPartMask) == kBtPartAction) return (mask & kOwnerFlagAction) ? 1 : 0;
    CButtonContents* b = Button();
    uint32_t answer = 0;
    if ((mask & kOwnerFlagComponent) && b && (b->Flags() & kBtFlagComponent))
        answer |= kOwnerFlagComponent;
    return answer;
}

// A missing index, a null `indexes` or a failed allocation leaves no list and count 0. The list
// comes from malloc, so its receiver has to give it back with free.
void CCalcBtInterface::GetDepIndexes(CDependencyStore** store, int32_t** indexes, int32_t* count) {
    if (store) *store = nullptr;
    if (indexes) *indexes = nullptr;
    if (count) *count = 0;
    CButtonContents* b = Button();
    if (!b || !b->DependencyIndex() || !indexes) return;
    *indexes = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
    if (!*indexes) return;
    **indexes = static_cast<int32_t>(b->DependencyIndex());
    if (count) *count = 1;
}

int32_t CCalcBtInterface::GetDepReferences(uint32_t** parts) {
    if (parts) *parts = nullptr;
    CButtonContents* b = Button();
    if (!b || !b->DependencyIndex() || !parts) return 0;
    *parts = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t)));
    if (!*parts) return 0;
    **parts = kBtPartValue;
    return 1;
}

int32_t CCalcBtInterface::SetFormulaValue(uint32_t part, TValue* value, TCalcValueInfo*,
                                          TIterParams*, uint16_t) {
    CButtonContents* b = Button();
    if (!b || !value) return 1;
    // Results may come from the recalculation thread: the document is held for the change.
    TOwnerSemaphoreHolder lock(b->Document(), 0);
    switch (part & kPartMask) {
    case kBtPartValue:
        if (!b->SetValue(value->GetInt32())) return 1;
        break;
    case kBtPartEnabled: {
        const bool enabled = TArithmetic::ReadBoolean(value, ScanInfoOf(b));
        // The state is stored inverted, as a disabled flag. Equal states return here, so the XOR
        // below can only switch to the wanted state.
        if (enabled == !(b->Flags() & kBtFlagDisabled)) return 1;
        b->SetFlags(b->Flags() ^ kBtFlagDisabled);
        break;
    }
    case kBtPartTitle: {
        if (!SetTitlesFromValue(b, value)) return 1;
        break;
    }
    default:
        return 1;
    }
    b->SetClusterDirty();
    b->RebuildViews(true);
    return 1;
}

// Walks the value's elements beside the titles, replaces the titles that differ, appends missing
// ones and then cuts the surplus. Titles are compared as UTF-16 text, so equal ones are not
// written again.
bool CCalcBtInterface::SetTitlesFromValue(CButtonContents* b, const TValue* value) {
    CStrList* titles = b->Titles();
    if (!titles) return false;
    TScanValueInfo* scan = ScanInfoOf(b);
    bool changed = false;
    int32_t n = 0;
    int32_t lastWithValue = 0;
    TValueListIterator each(value, false);
    TValue* element = nullptr;
    while (each.PlusPlus(&element)) {
        ++n;
        const CStr text = ValueText(element, scan);
        // Empty elements between filled ones keep their place: A, empty, C gives three titles,
        // while A, B, empty gives two, since the last position with a value is 2.
        if (element && !element->IsEmpty()) lastWithValue = n;
        if (n <= titles->Count()) {
            CStr old;
            titles->GetAt(n, &old);
            if (old.ToUTF16() != text.ToUTF16()) {
                titles->ReplaceAt(n, text);
                changed = true;
            }
        } else {
            titles->InsertBefore(titles->Count() + 1, text);
            changed = true;
        }
    }
    // Titles behind the last one with a value go.
    const int32_t keep = lastWithValue;
    // One title stays even when no element had a value; the block below then empties it.
    while (titles->Count() > std::max(keep, 1)) {
        titles->DeleteAt(titles->Count());
        changed = true;
    }
    if (keep == 0) {
        CStr first;
        if (titles->Count() == 0) {
            titles->InsertBefore(1, CStr());
            changed = true;
        } else {
            titles->GetAt(1, &first);
            if (!first.IsEmpty()) {
                titles->ReplaceAt(1, CStr());
                changed = true;
            }
        }
    }
    // Value 4 with two titles left would name no title, so the first is chosen.
    if (b->Value() > titles->Count()) b->SetStoredValue(1);
    // In text mode a reference reads a title's text. The recalculation comes after list and value
    // are settled, since dependants may read both.
    if ((b->Flags() & kBtFlagValueIsText) && b->DependencyIndex())
        if (auto* service =
                static_cast<CCalculator*>(CMivoService::LookupService(kServiceCalculator)))
            if (service->IsA(kCCalculatorClassTag))
                service->RecalcDependees(b, static_cast<int32_t>(b->DependencyIndex()), false);
    return changed;
}

// With flags 0 both kind tests are passed over, so even a check box answers its first title.
void CCalcBtInterface::GetCalcValue(uint32_t, TValue* out, TCalcValueInfo*, uint16_t flags) {
    CButtonContents* b = Button();
    if (!b || !out) return;
    const auto setText = [out](const CStr& text) {
        auto* s = new CStr;
        *s = text;
        out->Set(s, kCStrClassTag);
        s->Release();
    };
    CStr title;
    const int16_t kind = b->Kind();
    if (flags != 0 && (kind == kBtKindRadio || kind == kBtKindPopup)) {
        if (b->Flags() & kBtFlagValueIsText) {
            b->Title(b->Value(), &title);
            setText(title);
        } else {
            // 16.16 fixed point: value 3 becomes 0x30000, which is 3.0.
            out->Set(kTypeFixed, uintptr_t(uint32_t(b->Value()) << 16));
        }
        return;
    }
    if (flags != 0 && kind == kBtKindCheckBox) {
        out->Set(kTypeFixed, b->Value() ? uintptr_t(0x10000) : uintptr_t(0));
        return;
    }
    b->Title(1, &title);
    setText(title);
}

int32_t CCalcBtInterface::CreateText(const TAddress*, uint32_t part, uint16_t, CStr* text) {
    if (text && (part & kPartMask) == kBtPartValue) *text = CStr(kBtReferenceText);
    return 0;
}

int32_t CCalcBtInterface::CreateTextForReceiver(const TAddress& receiver, uint16_t, CStr* text) {
    if (!text) return 0;
    switch (receiver.Part() & kPartMask) {
    case kBtPartTitle:
        *text = CStr("Title");
        break;
    case kBtPartEnabled:
        *text = CStr("Enabled");
        break;
    case kBtPartAction:
        *text = CStr("Action");
        break;
    default:
        break;
    }
    return 0;
}

// Old flags 3 give 0x00032A01: they move to the upper half, where GetDepIndex finds them as
// reference flags.
uint32_t CCalcBtInterface::ConvertOldDataPart(uint32_t part, uint16_t oldFlags, int) {
    if (part != kOldBtValueIdentifier) return 0;
    return (uint32_t(oldFlags) << 16) + kBtPartValue;
}
