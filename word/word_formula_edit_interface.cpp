/*
 * Connects a formula editor to the formula at a text selection. MakeForSelection turns the ends of
 * the selection into positions, asks FormulaElementOver which formula's result holds them, and
 * builds an object around the text, the selection and that element code. FormulaAddress hands the
 * code out, with 0 standing for a formula that is not there yet. SetFormula writes through the
 * selection and not through the element, and the object keeps counted references to the text and
 * the selection until it is destroyed.
 */
#include "word/word_formula_edit_interface.h"

#include "calc/editing/fc_calc_interface.h"
#include "calc/editing/formula_palette.h"
#include "calc/formula/formula_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/text_block_list.h"
#include "word/word_contents.h"
#include "word/word_style_properties.h"

#include <algorithm>

TClass CTextFormulaEditInterface::sClass(kCTextFormulaEditInterfaceClassTag,
                                         kCFormulaEditInterfaceClassTag, 0,
                                         &CTextFormulaEditInterface::RegisterClass);

void CTextFormulaEditInterface::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CTextFormulaEditInterface), nullptr);
}

CTextFormulaEditInterface::CTextFormulaEditInterface(const CObject* owner, CWordContents* text_,
                                                     CObject* selection_, uint32_t element_)
    : CFormulaEditInterface(owner), text(text_), selection(selection_), element(element_) {
    // Both pointers are used at once and must not be null; the destructor gives back exactly these
    // two references.
    text->AddRef();
    selection->AddRef();
}

CTextFormulaEditInterface::~CTextFormulaEditInterface() {
    selection->Release();
    text->Release();
}

uint32_t CTextFormulaEditInterface::FormulaProperty() {
    return kPropFormulaText;
}

void CTextFormulaEditInterface::FormulaAddress(TAddress* out) {
    if (out) *out = TAddress(text, element);
}

CStr* CTextFormulaEditInterface::CurrentText(CStr* shown) {
    if (shown) return shown;
    return new CStr();
}

// Has the source build its formula list, lets that list write the formula out as text, and sets
// the text on the selection. Nothing changes when the source is another kind of object, has
// formula index 0 or yields no list; a negative status is thrown.
void CTextFormulaEditInterface::SetFormula(const TAddress& source, bool) {
    auto* edit = dynamic_cast<CFCCalcInterface*>(source.Object());
    if (!edit || edit->FormulaIndex() == 0) return;
    edit->MakeFormulaList(0);
    CFormulaList* list = edit->FormulaListField();
    // The list field can hold a marker value that is not null and yet no list, so both are ruled
    // out before the pointer is used.
    if (!list || list == CCalcInterface::kFormulaListNotLookedUp) return;
    TempRef<CStr> formula(new CStr());
    list->RecordText(edit->FormulaIndex(), 0, formula.Get());
    const TValue value(formula.Get(), kCStrClassTag);
    const int32_t status = selection->SetProperty(kPropFormulaText, &value, nullptr);
    if (status < 0) ThrowError(status);
}

void CTextFormulaEditInterface::SetText(const CStr&, bool) {}

uint32_t CTextFormulaEditInterface::FormulaElementOver(CWordContents* text, int32_t from,
                                                       int32_t to, int32_t* start, int32_t* end) {
    CFormulas* list = text ? text->Formulas(false) : nullptr;
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!list || !blocks) return 0;
    if (from > to) std::swap(from, to);
    TTextElemIter walk(list);
    TTextElemRecord record;
    while (walk.NextValid(&record)) {
        int32_t first = blocks->PosOfTP(record.head.range.start);
        int32_t last = blocks->PosOfTP(record.head.range.end);
        if (first > last) std::swap(first, last);
        // A caret must stand strictly inside, while a range may touch both ends. For a result at
        // 10 to 15, carets at 11 to 14 match and those at 10 and 15 do not, but the range 10 to 15
        // does. An empty result never matches.
        const bool over =
            from == to ? from > first && from < last : from >= first && to <= last && first < last;
        if (!over) continue;
        if (start) *start = first;
        if (end) *end = last;
        return walk.CurrentCode();
    }
    return 0;
}

CFormulaEditInterface* CTextFormulaEditInterface::MakeForSelection(CObject* selection,
                                                                   int32_t place) {
    // A text has one formula at its selection.
    if (place != kFormulaPlaceMain || !CObject::IsA(selection, kCTextSelListClassTag))
        return nullptr;
    auto* list = static_cast<CTextSelList*>(selection);
    if (list->Count() != 1) return nullptr;
    auto* text = dynamic_cast<CWordContents*>(list->Text());
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks) return nullptr;
    const TTextSelection record = list->RecordAt(1);
    // An answer of 0 is no failure here: the interface is still made, for a new formula.
    const uint32_t element = FormulaElementOver(text, blocks->PosOfTP(record.range.start),
                                                blocks->PosOfTP(record.range.end));
    CMivoDocument* document = text->MivoDocument();
    return new CTextFormulaEditInterface(
        document ? static_cast<const CObject*>(document->RuntimeOnlyHome()) : nullptr, text,
        selection, element);
}
