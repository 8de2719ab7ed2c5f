/*
 * Applies the user's colour edits to a colour list and makes each one undoable. Creating, changing
 * and deleting follow one path: check the input, open an undo step, change the list, record the
 * edit, then announce it to the document. The undo record replays its two saved drafts through the
 * same helpers that made the edit, so both directions write a colour alike. Records find their
 * colours through shared places holding an index and a pointer, and a colour made again at a new
 * index is updated there once for each record sharing the place.
 */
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

// Index 0 means "no group", so it and negative indexes answer false before the list is asked. A
// group deleted while still in use keeps its slot but no longer counts as a group.
bool IsGroup(CColorList* colors, int32_t index) {
    CDocuColor* colour = index > 0 ? colors->ColorAt(index) : nullptr;
    return colour && colour->ColorKind() == kDocuColorGroup &&
           !(colour->StyleFlags() & kColorDeletedInUse);
}

// Tests a draft against the list before anything is touched. An unnamed colour needs a non-blank
// name here too, since the field then carries its textual value. With group 5, a spot draft passes
// only if index 5 holds a live group; a process draft with group 5 is refused.
bool DraftAcceptable(CColorList* colors, const TColorDraft& draft) {
    // Stays true for an empty name, because the loop then never runs.
    bool blank = true;
    for (const char16_t c : draft.name)
        if (c != u' ' && c != u'\t') blank = false;
    if (blank) return false;
    if (draft.kind == kDocuColorGroup) return draft.group == 0;
    if (draft.group != 0 && (draft.kind != kDocuColorSpot || !IsGroup(colors, draft.group)))
        return false;
    // Groups have already returned above, so any kind other than process or spot fails here.
    return (draft.kind == kDocuColorProcess || draft.kind == kDocuColorSpot) &&
           (draft.color.kind == kColorCMYK || draft.color.kind == kColorRGB ||
            draft.color.kind == kColorLab);
}

// The draft as a property record: of a colour its value first, then kind and overprint; of a
// group its mark; then the name. An unnamed colour's record has no name, or, to take a name
// away, an empty one (`clearName`).
void DraftRecord(const TColorDraft& draft, TRecord* record, bool clearName = false) {
    // A group returns early: its record carries no value, kind or overprint.
    if (draft.kind == kDocuColorGroup) {
        TValue yes(kTypeBoolean, 1u);
        record->SetElement(kColorPropGroup, &yes, true);
        TempRef<CStr> name(new CStr(draft.name.c_str()));
        TValue named(name.Get(), kTypeCStr);
        record->SetElement(kStylePropName, &named, true);
        return;
    }
    TValue value(kTypeDirectColor, &draft.color, kColorRecordBytes, false);
    record->SetElement(kColorPropValue, &value, true);
    TValue kind(kTypeEnumeration,
                draft.kind == kDocuColorSpot ? kCodeColorSpot : kCodeColorProcess);
    record->SetElement(kColorPropKind, &kind, true);
    TValue overprint(kTypeBoolean, draft.overprint ? 1u : 0u);
    record->SetElement(kColorPropOverprint, &overprint, true);
    // The two callers differ here. MakeDraft leaves `clearName` false, so a new unnamed colour
    // gets no name element; ApplyDraft passes true, so an existing colour that may have a name is
    // sent an empty one.
    if (draft.unnamed && !clearName) return;
    TempRef<CStr> name(new CStr(draft.unnamed ? u"" : draft.name.c_str()));
    TValue named(name.Get(), kTypeCStr);
    record->SetElement(kStylePropName, &named, true);
}

// A spot colour belongs to the draft's group (a group that has gone since: to none), any other
// colour to none.
void PlaceInGroup(CColorList* colors, int32_t index, const TColorDraft& draft) {
    CDocuColor* colour = colors->ColorAt(index);
    // A group is never placed inside another group, so its own link is left alone.
    if (!colour || colour->ColorKind() == kDocuColorGroup) return;
    const int32_t group =
        draft.kind == kDocuColorSpot && IsGroup(colors, draft.group) ? draft.group : 0;
    // SetBasedUpon is called only for a real change of group.
    if (colour->BasedUpon() != group) colour->SetBasedUpon(group);
}

// Writes the draft into the colour at the index; false when the colour refuses a part of it.
bool ApplyDraft(CColorList* colors, int32_t index, const TColorDraft& draft) {
    TRecord record(kTypeRecord);
    DraftRecord(draft, &record, true);
    const TValue at(kTypeIndex, static_cast<uintptr_t>(index));
    // The result covers the property record only. The group is not part of that record and is set
    // separately afterwards, even when the record was refused, so applying an earlier draft also
    // puts the earlier group back.
    const bool taken = colors->ProcessPropRecord(&record, &at, nullptr);
    PlaceInGroup(colors, index, draft);
    return taken;
}

// Makes the draft's colour or group; answers its index (0 when nothing was made).
int32_t MakeDraft(CColorList* colors, const TColorDraft& draft) {
    TRecord record(kTypeRecord);
    DraftRecord(draft, &record);
    const uint32_t kind = draft.kind == kDocuColorGroup ? kRespColorGroups : kCDocuColorClassTag;
    const int32_t made = colors->CreateStyle(kind, 0, nullptr, &record, nullptr);
    // A new spot colour joins its group only now, because the link needs an existing index.
    if (made > 0) PlaceInGroup(colors, made, draft);
    return made;
}

// The indexes of the spot colours the group at the index gathers (none when it is no group).
std::vector<int32_t> GroupMembers(CColorList* colors, int32_t index) {
    std::vector<int32_t> members;
    if (!IsGroup(colors, index)) return members;
    // Style indexes start at 1 and run up to and including the count. A list without elements
    // gives no members.
    for (int32_t i = 1; colors->Elements() && i <= colors->Elements()->Count(); ++i) {
        CDocuColor* colour = i != index ? colors->ColorAt(i) : nullptr;
        if (colour && colour->ColorKind() == kDocuColorSpot && colour->BasedUpon() == index)
            members.push_back(i);
    }
    return members;
}

CMivoDocument* ColorsDocument(CColorList* colors) {
    return colors ? colors->StyleDocument() : nullptr;
}

// Records the change as an undo step of its own (`colour` is the colour it was made to).
// `members`: of a group deleted, the spot colours it gathered.
void RecordColorEdit(CColorList* colors, uint32_t kind, int32_t index, const CDocuColor* colour,
                     const TColorDraft* before, const TColorDraft* after,
                     const std::vector<int32_t>& members = {}) {
    CMivoDocument* document = ColorsDocument(colors);
    CUndoBehavior* undo = document ? document->UndoBehavior() : nullptr;
    // Without an undo behaviour the edit stands but leaves no record.
    if (!undo) return;
    TempRef<CColorEditUndoer> record(new CColorEditUndoer(colors, kind, index, before, after));
    // For a deletion the constructor can only see what is left at the index, so the colour held
    // before the edit is passed in here. Both Keep calls come before AddUndo, so the search covers
    // the records that were there before this one.
    record->KeepPlace(colour, undo->Undoers());
    record->KeepMembers(members, undo->Undoers());
    undo->AddUndo(record.Get());
}

} // namespace

TClass CColorEditUndoer::sClass(kCColorEditUndoerClassTag, kCUndoerClassTag, 0, nullptr);

// Static because the constructor calls it to feed the base class, before any member of the record
// is set. The list itself is the owner when there is no run-time home.
const CObject* CColorEditUndoer::Owner(CColorList* colors) {
    CMivoDocument* document = ColorsDocument(colors);
    if (document && document->RuntimeOnlyHome()) return document->RuntimeOnlyHome();
    return colors;
}

CColorEditUndoer::CColorEditUndoer(CColorList* colors_, uint32_t kind, int32_t index,
                                   const TColorDraft* before, const TColorDraft* after)
    : CUndoer(Owner(colors_), kind, true, nullptr, kFrameworkUndoerNumber), colors(colors_),
      place(std::make_shared<TPlace>()) {
    // Keeps the list alive as long as the record; the destructor gives this reference back.
    colors->AddRef();
    place->index = index;
    place->colour = colors->ColorAt(index);
    if (before) states[0] = *before;
    if (after) states[1] = *after;
    // The two flags tell the edits apart: a creation has only state 1, a deletion only state 0, a
    // change has both. UndoRedo chooses its action from them.
    present[0] = before != nullptr;
    present[1] = after != nullptr;
}

CColorEditUndoer::~CColorEditUndoer() {
    colors->Release();
}

std::shared_ptr<CColorEditUndoer::TPlace>
CColorEditUndoer::SharedPlace(int32_t index, const CDocuColor* colour,
                              const std::vector<CUndoer*>& earlier) const {
    // Index and pointer must both match: an index alone could have been reused by a different
    // colour.
    const auto same = [&](const std::shared_ptr<TPlace>& p) {
        return p && p->index == index && p->colour == colour;
    };
    for (CUndoer* u : earlier) {
        if (!u || u == this || !u->IsA(kCColorEditUndoerClassTag)) continue;
        auto* other = static_cast<CColorEditUndoer*>(u);
        // An index means something only within its own list.
        if (other->colors != colors) continue;
        // Say a colour is created at 7 and then deleted: the deletion's record takes over the
        // creation's place. If undoing the deletion makes the colour again at 9, that place reads
        // 9, and undoing the creation then finds the colour there.
        if (same(other->place)) return other->place;
        for (const auto& p : other->groups)
            if (same(p)) return p;
        for (const auto& p : other->members)
            if (same(p)) return p;
    }
    auto made = std::make_shared<TPlace>();
    made->index = index;
    made->colour = colour;
    return made;
}

void CColorEditUndoer::KeepPlace(const CDocuColor* colour, const std::vector<CUndoer*>& earlier) {
    place = SharedPlace(place->index, colour, earlier);
    for (int state = 0; state < 2; ++state) {
        // A state that is missing or names no group gets a null place, which DraftNow takes to
        // mean that the saved group number stands as it is.
        const int32_t group = present[state] ? states[state].group : 0;
        groups[state] = group > 0 ? SharedPlace(group, colors->ColorAt(group), earlier) : nullptr;
    }
}

void CColorEditUndoer::KeepMembers(const std::vector<int32_t>& indexes,
                                   const std::vector<CUndoer*>& earlier) {
    members.clear();
    for (const int32_t index : indexes)
        members.push_back(SharedPlace(index, colors->ColorAt(index), earlier));
}

TColorDraft CColorEditUndoer::DraftNow(int state) const {
    TColorDraft draft = states[state];
    const TPlace* group = groups[state].get();
    if (group) {
        // A draft saved with group 4 gets group 6 if the group was made again there. If the slot
        // no longer holds that same group, the colour comes back in none.
        const bool there = group->colour && colors->ColorAt(group->index) == group->colour;
        draft.group = there ? group->index : 0;
    }
    return draft;
}

bool CColorEditUndoer::Holds() const {
    const CDocuColor* colour = colors->ColorAt(place->index);
    return colour && colour == place->colour;
}

void CColorEditUndoer::UndoRedo() {
    // While the edit is in effect this moves from state 1 to state 0, an undo; otherwise from 0 to
    // 1, a redo. Undoing a creation therefore deletes, and redoing it revives.
    const int from = inEffect ? 1 : 0;
    const int to = 1 - from;
    // A colour that is no longer this record's (gone for good, its slot taken) is left alone.
    if (present[from] && present[to]) {
        if (Holds()) ApplyDraft(colors, place->index, DraftNow(to));
    } else if (present[from]) {
        if (Holds()) colors->DeleteStyle(place->index, false);
    } else if (present[to]) {
        Revive(DraftNow(to));
    }
    // Flips even when the colour was left alone, so the next call still runs in the opposite
    // direction.
    inEffect = !inEffect;
    ColorsChanged(colors);
}

void CColorEditUndoer::Revive(const TColorDraft& draft) {
    // Deleted while still painted with, the colour waits in its place as it was.
    CDocuColor* colour = colors->ColorAt(place->index);
    // The slot is reused only if the same colour still waits there with the kind and value of the
    // draft; otherwise a new colour is made.
    if (colour && colour == place->colour && (colour->StyleFlags() & kColorDeletedInUse) &&
        colour->ColorKind() == draft.kind && *colour->Color() == draft.color) {
        colour->SetStyleFlags(kColorDeletedInUse, true);
        // This path does not go through CreateStyle, so the list's use is taken here.
        colors->Elements()->UseAt(place->index);
        ApplyDraft(colors, place->index, draft);
    } else {
        const int32_t made = MakeDraft(colors, draft);
        if (made <= 0) return;
        // Writes into the shared place instead of replacing it, which is how the other records of
        // this colour learn its new index.
        place->index = made;
        place->colour = colors->ColorAt(made);
    }
    // A group back gathers again the spot colours it let go of (those still there, in no group).
    if (draft.kind != kDocuColorGroup) return;
    // If the group had gathered 5 and 8, and 8 has since joined another live group, only 5 is
    // taken back.
    for (const auto& member : members) {
        CDocuColor* colour = colors->ColorAt(member->index);
        if (colour && colour == member->colour && colour->ColorKind() == kDocuColorSpot &&
            !IsGroup(colors, colour->BasedUpon()))
            colour->SetBasedUpon(place->index);
    }
}

bool ReadColorDraft(CColorList* colors, int32_t index, TColorDraft* out) {
    CDocuColor* colour = colors ? colors->ColorAt(index) : nullptr;
    // On failure `out` is left untouched.
    if (!colour) return false;
    CStr name;
    colors->ColorName(static_cast<int16_t>(index), &name);
    out->name = name.ToUTF16();
    out->kind = colour->ColorKind();
    out->color = *colour->Color();
    // Overprint is not asked of groups or the registration colour; they read as false.
    out->overprint = colour->ColorKind() != kDocuColorGroup &&
                     colour->ColorKind() != kDocuColorRegistration && colour->Overprint();
    // A link to anything but a live group reads as 0, so a saved draft never names a deleted
    // group.
    out->group = IsGroup(colors, colour->BasedUpon()) ? colour->BasedUpon() : 0;
    out->unnamed = !colour->Named();
    return true;
}

int32_t CreateUserColor(CColorList* colors, const TColorDraft& draft) {
    if (!colors || !DraftAcceptable(colors, draft)) return kStatusBadParameter;
    // Stays in scope until the function returns, so the change and its record both fall within it.
    TOwnUndoStep step;
    const int32_t index = MakeDraft(colors, draft);
    if (index <= 0) return kStatusBadParameter;
    RecordColorEdit(colors, kColorEditCreate, index, colors->ColorAt(index), nullptr, &draft);
    ColorsChanged(colors);
    return index;
}

int32_t ChangeUserColor(CColorList* colors, int32_t index, const TColorDraft& draft) {
    TColorDraft before;
    // ReadColorDraft comes last and also fills `before`, which the rollback and the undo record
    // need. Its success means the colour looked up next exists.
    if (!colors || !DraftAcceptable(colors, draft) || !ReadColorDraft(colors, index, &before))
        return kStatusBadParameter;
    CDocuColor* colour = colors->ColorAt(index);
    if (colour->StyleFlags() & (kStyleLocked | kStyleProtectedDefault)) return kStatusDefaultStyle;
    const int16_t kind = colour->ColorKind();
    if (kind != kDocuColorProcess && kind != kDocuColorSpot && kind != kDocuColorGroup)
        return kStatusDefaultStyle;
    if ((kind == kDocuColorGroup) != (draft.kind == kDocuColorGroup)) return kStatusBadParameter;
    // An unnamed colour whose textual name the user left as it was stays unnamed; any other
    // name is its own.
    TColorDraft wanted = draft;
    // If the value changes while the textual name is left as it was, the colour stays unnamed and
    // ApplyDraft sends an empty name, so the old text does not become a real name.
    wanted.unnamed = before.unnamed && draft.name == before.name;
    TOwnUndoStep step;
    if (!ApplyDraft(colors, index, wanted)) {
        ApplyDraft(colors, index, before); // nothing half changed
        return kStatusBadParameter;
    }
    // Saves `wanted`, not `draft`, so that a redo keeps the unnamed state decided above.
    RecordColorEdit(colors, kColorEditChange, index, colour, &before, &wanted);
    ColorsChanged(colors);
    return 0;
}

int32_t DeleteUserColor(CColorList* colors, int32_t index) {
    TColorDraft before;
    // Covers a null list as well as an index without a colour.
    if (!ReadColorDraft(colors, index, &before)) return kStatusStyleNotHere;
    const CDocuColor* colour = colors->ColorAt(index);
    // Gathered before the deletion, because afterwards the index may no longer count as a group
    // and the search would come back empty.
    const std::vector<int32_t> members = GroupMembers(colors, index);
    TOwnUndoStep step;
    const int32_t status = colors->DeleteStyle(index, false);
    // A refused deletion leaves neither a record nor a notice.
    if (status != 0) return status;
    // From here on `colour` serves only as an identity to compare, since the deletion may have
    // ended the object.
    RecordColorEdit(colors, kColorEditDelete, index, colour, &before, nullptr, members);
    ColorsChanged(colors);
    return 0;
}

void ColorsChanged(CColorList* colors) {
    CMivoDocument* document = ColorsDocument(colors);
    if (!document) return;
    // The style list is optional; the document is told in either case, after the list.
    if (CDrawStyleList* styles = document->DrawStyleList())
        styles->StyleChangeNoti(kCDocuColorClassTag);
    document->DrawStyleChanged();
}
