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
#include "runtime/application/threads/ui_thread.h"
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

// Records the change as an undo step of its own (`colour` is the colour it was made to).
void RecordColorEdit(CColorList* colors, uint32_t kind, int32_t index, const CDocuColor* colour,
                     const TColorDraft* before, const TColorDraft* after) {
    CMivoDocument* document = ColorsDocument(colors);
    CUndoBehavior* undo = document ? document->UndoBehavior() : nullptr;
    if (!undo) return;
    TempRef<CColorEditUndoer> record(new CColorEditUndoer(colors, kind, index, before, after));
    record->KeepPlace(colour, undo->Undoers());
    undo->AddUndo(record.Get());
}

} // namespace

TClass CColorEditUndoer::sClass(kCColorEditUndoerClassTag, kCUndoerClassTag, 0, nullptr);

const CObject* CColorEditUndoer::Owner(CColorList* colors) {
    CMivoDocument* document = ColorsDocument(colors);
    if (document && document->RuntimeOnlyHome()) return document->RuntimeOnlyHome();
    return colors;
}

CColorEditUndoer::CColorEditUndoer(CColorList* colors_, uint32_t kind, int32_t index,
                                   const TColorDraft* before, const TColorDraft* after)
    : CUndoer(Owner(colors_), kind, true, nullptr, kFrameworkUndoerNumber), colors(colors_),
      place(std::make_shared<TPlace>()) {
    colors->AddRef();
    place->index = index;
    place->colour = colors->ColorAt(index);
    if (before) states[0] = *before;
    if (after) states[1] = *after;
    present[0] = before != nullptr;
    present[1] = after != nullptr;
}

CColorEditUndoer::~CColorEditUndoer() {
    colors->Release();
}

void CColorEditUndoer::KeepPlace(const CDocuColor* colour, const std::vector<CUndoer*>& earlier) {
    place->colour = colour;
    for (CUndoer* u : earlier) {
        if (!u || !u->IsA(kCColorEditUndoerClassTag)) continue;
        auto* other = static_cast<CColorEditUndoer*>(u);
        if (other->colors == colors && other->place->index == place->index &&
            other->place->colour == colour) {
            place = other->place;
            return;
        }
    }
}

bool CColorEditUndoer::Holds() const {
    const CDocuColor* colour = colors->ColorAt(place->index);
    return colour && colour == place->colour;
}

void CColorEditUndoer::UndoRedo() {
    const int from = inEffect ? 1 : 0;
    const int to = 1 - from;
    // A colour that is no longer this record's (gone for good, its slot taken) is left alone.
    if (present[from] && present[to]) {
        if (Holds()) ApplyDraft(colors, place->index, states[to]);
    } else if (present[from]) {
        if (Holds()) colors->DeleteStyle(place->index, false);
    } else if (present[to]) {
        Revive(states[to]);
    }
    inEffect = !inEffect;
    ColorsChanged(colors);
}

void CColorEditUndoer::Revive(const TColorDraft& draft) {
    // Deleted while still painted with, the colour waits in its place as it was.
    CDocuColor* colour = colors->ColorAt(place->index);
    if (colour && colour == place->colour && (colour->StyleFlags() & kColorDeletedInUse) &&
        colour->ColorKind() == draft.kind && *colour->Color() == draft.color) {
        colour->SetStyleFlags(kColorDeletedInUse, true);
        colors->Elements()->UseAt(place->index);
        ApplyDraft(colors, place->index, draft);
        return;
    }
    TRecord record(kTypeRecord);
    DraftRecord(draft, &record);
    const int32_t made = colors->CreateStyle(kCDocuColorClassTag, 0, nullptr, &record, nullptr);
    if (made <= 0) return;
    place->index = made;
    place->colour = colors->ColorAt(made);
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
    TOwnUndoStep step;
    TRecord record(kTypeRecord);
    DraftRecord(draft, &record);
    const int32_t index = colors->CreateStyle(kCDocuColorClassTag, 0, nullptr, &record, nullptr);
    if (index <= 0) return kStatusBadParameter;
    RecordColorEdit(colors, kColorEditCreate, index, colors->ColorAt(index), nullptr, &draft);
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
    TOwnUndoStep step;
    if (!ApplyDraft(colors, index, draft)) {
        ApplyDraft(colors, index, before); // nothing half changed
        return kStatusBadParameter;
    }
    RecordColorEdit(colors, kColorEditChange, index, colour, &before, &draft);
    ColorsChanged(colors);
    return 0;
}

int32_t DeleteUserColor(CColorList* colors, int32_t index) {
    TColorDraft before;
    if (!ReadColorDraft(colors, index, &before)) return kStatusStyleNotHere;
    const CDocuColor* colour = colors->ColorAt(index);
    TOwnUndoStep step;
    const int32_t status = colors->DeleteStyle(index, false);
    if (status != 0) return status;
    RecordColorEdit(colors, kColorEditDelete, index, colour, &before, nullptr);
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
