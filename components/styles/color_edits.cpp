#include "components/styles/color_edits.h"

#include "components/styles/color_list.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/identifier.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/use_var_list.h"
#include "core/strings/str.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undoer.h"
#include "storage/documents/mivo_document.h"

namespace {

bool DraftAcceptable(const TColorDraft& draft) {
    bool blank = true;
    for (const char16_t c : draft.name)
        if (c != u' ' && c != u'\t') blank = false;
    return !blank && (draft.kind == kDocuColorProcess || draft.kind == kDocuColorSpot) &&
           (draft.color.kind == kColorCMYK || draft.color.kind == kColorRGB);
}

// The draft as a property record of a colour: value first, then kind, overprint and name.
void DraftRecord(const TColorDraft& draft, TRecord* record) {
    TValue value(kTypeDirectColor, &draft.color, kColorRecordBytes, false);
    record->SetElement(kColorPropValue, &value, true);
    TValue kind(kTypeEnumeration,
                draft.kind == kDocuColorSpot ? kCodeColorSpot : kCodeColorProcess);
    record->SetElement(kColorPropKind, &kind, true);
    TValue overprint(kTypeBoolean, draft.overprint ? 1u : 0u);
    record->SetElement(kColorPropOverprint, &overprint, true);
    TempRef<CStr> name(new CStr(draft.name.c_str()));
    TValue named(name.Get(), kTypeCStr);
    record->SetElement(kStylePropName, &named, true);
}

// Writes the draft into the colour at the index; false when the colour refuses a part of it.
bool ApplyDraft(CColorList* colors, int32_t index, const TColorDraft& draft) {
    TRecord record(kTypeRecord);
    DraftRecord(draft, &record);
    const TValue at(kTypeIndex, static_cast<uintptr_t>(index));
    return colors->ProcessPropRecord(&record, &at, nullptr);
}

CMivoDocument* ColorsDocument(CColorList* colors) {
    return colors ? colors->StyleDocument() : nullptr;
}

void RecordColorEdit(CColorList* colors, uint32_t kind, int32_t index, const TColorDraft* before,
                     const TColorDraft* after) {
    CMivoDocument* document = ColorsDocument(colors);
    CUndoBehavior* undo = document ? document->UndoBehavior() : nullptr;
    if (!undo) return;
    TempRef<CColorEditUndoer> record(new CColorEditUndoer(colors, kind, index, before, after));
    undo->AddUndo(record.Get());
}

} // namespace

TClass CColorEditUndoer::sClass(kCColorEditUndoerClassTag, kCUndoerClassTag, 0, nullptr);

const CObject* CColorEditUndoer::Owner(CColorList* colors) {
    CMivoDocument* document = ColorsDocument(colors);
    if (document && document->RuntimeOnlyHome()) return document->RuntimeOnlyHome();
    return colors;
}

CColorEditUndoer::CColorEditUndoer(CColorList* colors_, uint32_t kind, int32_t index_,
                                   const TColorDraft* before, const TColorDraft* after)
    : CUndoer(Owner(colors_), kind, true, nullptr, kFrameworkUndoerNumber), colors(colors_),
      index(index_) {
    colors->AddRef();
    if (before) states[0] = *before;
    if (after) states[1] = *after;
    present[0] = before != nullptr;
    present[1] = after != nullptr;
}

CColorEditUndoer::~CColorEditUndoer() {
    colors->Release();
}

void CColorEditUndoer::UndoRedo() {
    const int from = inEffect ? 1 : 0;
    const int to = 1 - from;
    if (present[from] && present[to]) {
        ApplyDraft(colors, index, states[to]);
    } else if (present[from]) {
        colors->DeleteStyle(index, false);
    } else if (present[to]) {
        index = Revive(states[to]);
    }
    inEffect = !inEffect;
    ColorsChanged(colors);
}

int32_t CColorEditUndoer::Revive(const TColorDraft& draft) {
    CDocuColor* colour = colors->ColorAt(index);
    if (colour && (colour->StyleFlags() & kColorDeletedInUse)) {
        colour->SetStyleFlags(kColorDeletedInUse, true);
        colors->Elements()->UseAt(index);
        ApplyDraft(colors, index, draft);
        return index;
    }
    TRecord record(kTypeRecord);
    DraftRecord(draft, &record);
    const int32_t made = colors->CreateStyle(kCDocuColorClassTag, 0, nullptr, &record, nullptr);
    return made > 0 ? made : index;
}

bool ReadColorDraft(CColorList* colors, int32_t index, TColorDraft* out) {
    CDocuColor* colour = colors ? colors->ColorAt(index) : nullptr;
    if (!colour) return false;
    CStr name;
    colors->ColorName(static_cast<int16_t>(index), &name);
    out->name = name.ToUTF16();
    out->kind = colour->ColorKind();
    out->color = *colour->Color();
    out->overprint = colour->ColorKind() != kDocuColorGroup &&
                     colour->ColorKind() != kDocuColorRegistration && colour->Overprint();
    return true;
}

int32_t CreateUserColor(CColorList* colors, const TColorDraft& draft) {
    if (!colors || !DraftAcceptable(draft)) return kStatusBadParameter;
    TRecord record(kTypeRecord);
    DraftRecord(draft, &record);
    const int32_t index = colors->CreateStyle(kCDocuColorClassTag, 0, nullptr, &record, nullptr);
    if (index <= 0) return kStatusBadParameter;
    RecordColorEdit(colors, kColorEditCreate, index, nullptr, &draft);
    ColorsChanged(colors);
    return index;
}

int32_t ChangeUserColor(CColorList* colors, int32_t index, const TColorDraft& draft) {
    TColorDraft before;
    if (!DraftAcceptable(draft) || !ReadColorDraft(colors, index, &before))
        return kStatusBadParameter;
    CDocuColor* colour = colors->ColorAt(index);
    if (colour->StyleFlags() & (kStyleLocked | kStyleProtectedDefault)) return kStatusDefaultStyle;
    if (colour->ColorKind() != kDocuColorProcess && colour->ColorKind() != kDocuColorSpot)
        return kStatusDefaultStyle;
    if (!ApplyDraft(colors, index, draft)) {
        ApplyDraft(colors, index, before); // nothing half changed
        return kStatusBadParameter;
    }
    RecordColorEdit(colors, kColorEditChange, index, &before, &draft);
    ColorsChanged(colors);
    return 0;
}

int32_t DeleteUserColor(CColorList* colors, int32_t index) {
    TColorDraft before;
    if (!ReadColorDraft(colors, index, &before)) return kStatusStyleNotHere;
    const int32_t status = colors->DeleteStyle(index, false);
    if (status != 0) return status;
    RecordColorEdit(colors, kColorEditDelete, index, &before, nullptr);
    ColorsChanged(colors);
    return 0;
}

void ColorsChanged(CColorList* colors) {
    CMivoDocument* document = ColorsDocument(colors);
    if (!document) return;
    if (CDrawStyleList* styles = document->DrawStyleList())
        styles->StyleChangeNoti(kCDocuColorClassTag);
    document->DrawStyleChanged();
}
