/*
 * Maps the names of a sheet to 32-bit words that hold a reference number and marks, and turns such
 * a word into text on request. The names are the dictionary's keys and the words its values; the
 * ranges themselves lie in the sheet's reference list, which is fetched at first need. Property
 * requests come in through FilterProc, which uses NameText for the text. A zero word means no
 * reference throughout, so ReferenceAt can answer 0 for a bad index as well.
 */
#include "extensions/Spreadsheet/model/name_dict.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/list32.h"
#include "core/persistence/cluster.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/kernel/token.h"
#include "core/number_text/arithmetic.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/parser/sp_ref_text.h"
#include "extensions/Spreadsheet/sp_registrations.h"
#include "storage/documents/mivo_document.h"

TClass CSpNameDict::sClass(kCSpNameDictClassTag, kCUDictClassTag, 1, &CSpNameDict::RegisterClass);

namespace {

constexpr uint16_t kNameKeyListFlags = 512;
// Reference marks of names' texts: the plane marks only in A1, all parts absolute in R1C1.
constexpr uint16_t kNameCellMarksA1 = 4;
constexpr uint16_t kNameCellMarksRC = 7;
constexpr uint16_t kNameRangeMarksA1 = 36;
constexpr uint16_t kNameRangeMarksRC = 63;

CObject* MakeStoredNameDict(const RItem& item, TClassInstanceSize size) {
    return new CSpNameDict(item, size);
}

} // namespace

void CSpNameDict::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpNameDict), &MakeStoredNameDict);
}

CSpNameDict::CSpNameDict(const CObject* owner, CSpContents* sheet_)
    : CUDict(owner, kTypeInt32, sizeof(uint32_t), 0), sheet(sheet_) {
    SetKeyListType(kDictKeyStrings, kNameKeyListFlags);
    SetFilter(kSpNameDictFilter);
    SetListKey(kSpNameListKey);
}

CSpNameDict::CSpNameDict(const RItem& item, TClassInstanceSize size) : CUDict(item, size) {}

CSpNameDict::~CSpNameDict() {
    if (Filter()) LastFilterCall();
    references = nullptr;
}

// A dictionary made without a sheet, as Clone makes it, finds its sheet as the head of its
// cluster. The class is checked before the cast, so a head of another class gives null.
CSpContents* CSpNameDict::Sheet() const {
    if (sheet) return sheet;
    CObject* head = ClusterHead();
    return CObject::IsA(head, kCSpContentsClassTag) ? static_cast<CSpContents*>(head) : nullptr;
}

// When no sheet is found nothing is remembered, and the next call tries again.
CSpReferenceList* CSpNameDict::ReferenceList() {
    if (!references)
        if (CSpContents* s = Sheet()) references = s->CreateReferenceList();
    return references;
}

CObject* CSpNameDict::Clone(TClonePB* pb) {
    if (pb->kind != 0) {
        // Kinds other than 0 make no copy and answer null; kind 3 has the document add the sheet's
        // names instead.
        if (pb->kind == 3)
            if (CMivoDocument* document = dynamic_cast<CMivoDocument*>(Document()))
                if (CSpContents* s = Sheet()) document->AddNames(s);
        return nullptr;
    }
    // A result that is already there is kept. The new dictionary gets no sheet pointer, because
    // the source's sheet would be the wrong one for a copy in another place.
    if (pb->phase == kClonePassMake && !pb->result)
        pb->result = new CSpNameDict(pb->destination, nullptr);
    return CUDict::Clone(pb);
}

void CSpNameDict::DeleteName(int32_t index) {
    CheckIndex(index);
    // The reference number must be read while the entry still exists. Zero means that the name has
    // none, so the reference list is left alone.
    const uint32_t reference = ReferenceAt(index) & kAddrIndexMask;
    if (reference != 0)
        if (CSpReferenceList* list = ReferenceList())
            list->UseFreeReference(static_cast<int32_t>(reference), false);
    // The document is told before DeleteAt, while the index still stands for this name.
    if (CMivoDocument* document = dynamic_cast<CMivoDocument*>(Document()))
        document->RemoveName(this, index);
    DeleteAt(index);
    SetClusterDirty();
}

void CSpNameDict::NameText(int32_t index, bool rc, CStr* out) {
    const uint32_t value = ReferenceAt(index);
    TRefRange ref;
    CSpReferenceList* list = ReferenceList();
    // The tests run in this order for a reason: the list is asked only for a usable word, and the
    // kind word is read only after GetRefAt has filled the reference. Each failure ends in the
    // same error text, so the caller always gets some text.
    if ((value & kSpNameInvalid) || value == 0 || !list ||
        !list->GetRefAt(static_cast<int32_t>(value & kSpNameReferenceMask), &ref) ||
        (ref.kindWord & kRefWordInvalid)) {
        TArithmetic::ErrorToText(kSpNameErrorText, out);
        return;
    }
    // Names show their ranges without absolute marks in A1, absolute in R1C1.
    std::u16string text;
    const T3DRange& r = ref.range;
    // One column by one row by one plane is shown as a cell, while two columns by one row, or a
    // whole column, is shown as a range.
    const bool cell = r.IsColOrRow() == kSpNotWhole && r.Width(kSpColumns) == 1 &&
                      r.Width(kSpRows) == 1 && r.Width(kSpPlanes) == 1;
    if (cell)
        SpAppendCellText(T3DCoords(r.colStart, r.rowStart, r.planeStart),
                         rc ? kNameCellMarksRC : kNameCellMarksA1, nullptr, rc, &text);
    else
        SpAppendRangeText(r, rc ? kNameRangeMarksRC : kNameRangeMarksA1, nullptr, rc, &text);
    *out = text.c_str();
}

// True means that the request was dealt with here; false is for other requests, lists of another
// class and names that cannot be read.
bool CSpNameDict::FilterProc(TListFilterData* data) {
    if (data->code != kFilterGetElementProperty || !data->list ||
        !data->list->IsA(kCSpNameDictClassTag))
        return false;
    auto* names = static_cast<CSpNameDict*>(data->list);
    if (data->tag == kSpNamePropToken) {
        if (!data->value) return true;
        CSpContents* s = names->Sheet();
        TempRef<TValue> part(new TValue(kTypeSpNameElement, static_cast<uintptr_t>(data->index)));
        TToken token(s, part.Get());
        // A value that already holds a token gets this one added as a further element; any other
        // content is replaced.
        if (data->value->Type() == kTypeToken && data->value->payload) {
            TValue one;
            one.Set(&token, true);
            data->value->AddToList(&one, true, true);
        } else {
            data->value->Set(&token, true);
        }
        return true;
    }
    if (data->tag == kSpNamePropText) {
        // Without a value the answer is true before the index is looked at, so such a call tells
        // that the property is known, not that the name exists.
        if (!data->value) return true;
        if (data->index < 1 || data->index > names->Count() || !names->ElementValid(data->index))
            return false;
        TempRef<CStr> text(new CStr());
        names->NameText(data->index, CCalcSpInterface::RCNotation(), text.Get());
        data->value->AddToList(text.Get(), kTypeCStr, true);
        return true;
    }
    return false;
}

void CSpNameDict::FlattenExtra(int16_t phase, void* parameterBlock) {
    CUDict::FlattenExtra(phase, parameterBlock);
    // The check waits for the phase that reads the extra data and runs after the base class has
    // had its turn.
    if (phase != kFlattenReadExtra) return;
    const CList* values = ValueList();
    // ReferenceAt takes the payload of a value as a 32-bit word, so a stored value list of another
    // class or data type is refused as a bad cluster. A missing list passes, and ReferenceAt then
    // answers 0.
    if (values && (!values->IsA(kCList32ClassTag) || values->DataType() != kTypeInt32))
        ThrowError(kStatusBadCluster);
}

int32_t CSpNameDict::AddName(const CStr& name, uint32_t reference) {
    // The name goes in without a value first, because the reference word can be written only at
    // the index that Set answers.
    const int32_t index = Set(name, nullptr);
    const TValue value(kTypeInt32, reference);
    VReplaceAt(index, &value);
    return index;
}

int32_t CSpNameDict::FindName(const CStr& name) {
    return Lookup(name);
}

uint32_t CSpNameDict::ReferenceAt(int32_t index) {
    // Indexes count from 1 to Count(), and an index within those bounds may still have no valid
    // element, so both are tested before the value is read.
    if (index < 1 || index > Count() || !ElementValid(index) || !ValueList()) return 0;
    TValue value;
    VGetAt(index, &value);
    return static_cast<uint32_t>(value.payload);
}
