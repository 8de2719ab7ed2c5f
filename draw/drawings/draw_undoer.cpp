/*
 * Takes back and repeats changes to the objects of a drawing. Saved data, property values, styles
 * and stacking positions are exchanged with the current ones, so an element is ready for the
 * opposite step once its pass is over. Except for guides, elements name objects by counted
 * references, because an object's index can change. The recording methods fill the element list,
 * and UndoRedo sends it through the pass for the record's kind and then flips the direction. An
 * undone creation is only hidden; clean-up deletes it if it is still hidden when the record goes.
 */
#include "draw/drawings/draw_undoer.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/fixed_list.h"
#include "core/persistence/cluster.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_tool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

TClass CDrawUndoer::sClass(kCDrawUndoerClassTag, kCUndoerClassTag, 1, &CDrawUndoer::RegisterClass);

namespace {

constexpr uint32_t kFieldDrawUndoKind = 0x14FD025;
constexpr uint32_t kFieldDrawUndoInEffect = 0x14FD035;
constexpr uint32_t kFieldDrawUndoProperty1 = 0x14FD055;
constexpr uint32_t kFieldDrawUndoProperty2 = 0x14FD065;

// Factory handed to the class list in RegisterClass; the new record belongs to whoever called it.
CObject* MakeDrawUndoer(const RItem& item, TClassInstanceSize size) {
    return new CDrawUndoer(item, size);
}

// The drawing's first selection, null when it has none.
CDrawSelection* FirstSelection(CDrawContents* drawing) {
    for (CMivoSel* s = drawing->Selections(); s; s = s->NextSelection())
        if (CObject::IsA(s, kCDrawSelectionClassTag)) return static_cast<CDrawSelection*>(s);
    return nullptr;
}

// Kinds whose undo hides objects through RemovePass and whose redo shows them again through
// RestorePass.
bool RemovesOnUndo(uint32_t kind) {
    return kind == kDrawUndoCreate || kind == kDrawUndoInsert;
}

// The mirror of RemovesOnUndo: undo shows the objects again, redo hides them.
bool RestoresOnUndo(uint32_t kind) {
    return kind == kDrawUndoDelete || kind == kDrawUndoCut;
}

} // namespace

void CDrawUndoer::RegisterClass() {
    // The elements name objects by the references of a drawing in memory: the record keeps
    // only its state when it is stored.
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CDrawUndoer), &MakeDrawUndoer);
    gClassList->AddField(c, kFieldDrawUndoKind, kTypeTag, 0,
                         VL_FIELD_OFFSET(CDrawUndoer, undoKind));
    gClassList->AddField(c, kFieldDrawUndoInEffect, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CDrawUndoer, inEffect));
    gClassList->AddField(c, kFieldDrawUndoProperty1, kTypeTag, 0,
                         VL_FIELD_OFFSET(CDrawUndoer, property1));
    gClassList->AddField(c, kFieldDrawUndoProperty2, kTypeTag, 0,
                         VL_FIELD_OFFSET(CDrawUndoer, property2));
}

CDrawUndoer::CDrawUndoer(CDrawContents* drawing, uint32_t task, uint32_t kind)
    : CUndoer(drawing, task, true, nullptr, kFrameworkUndoerNumber), drawing(drawing),
      undoKind(kind) {}

CDrawUndoer::CDrawUndoer(CDrawContents* drawing, uint32_t task, uint32_t kind, int32_t object,
                         uint32_t size, const void* data, int16_t point)
    : CDrawUndoer(drawing, task, kind) {
    // The delegated constructor has finished by now, so if this throws, the destructor still runs
    // and cleans up what was recorded.
    AddObjectToUndoer(object, size, data, point);
}

CDrawUndoer::CDrawUndoer(const RItem& item, TClassInstanceSize size) : CUndoer(item, size) {}

CDrawUndoer::~CDrawUndoer() {
    // Nothing may be thrown out of a destructor, or the program ends, so the failure that
    // CleanupAll passes on is released here.
    try {
        CleanupAll();
    } catch (CException* e) {
        e->Release(); // a hidden object that cannot be deleted stays hidden
    }
}

// The record does not own the drawing and may outlive it. Undo and clean-up ask here first; the
// recording methods use the pointer directly and need a drawing that exists.
CDrawContents* CDrawUndoer::LiveDrawing() const {
    return CDrawContents::IsLive(drawing) ? drawing : nullptr;
}

// ---- recording ----

void CDrawUndoer::AddObjectToUndoer(int32_t object, uint32_t size, const void* data,
                                    int16_t point) {
    // An object has one element however often it is added, except for guides, whose numbers are
    // stored as they come, with no reference taken and no merging.
    int32_t reference = object;
    if (!IsGuides() && object != 0) {
        reference = drawing->CreateObjectDataRef(object, 0);
        for (TDrawUndoObject& e : elements) {
            if (e.reference != reference) continue;
            // The element found already holds a use of this reference, so the one just taken is
            // surplus. Keeping it would leave the count one too high after clean-up.
            GiveBackReference(reference);
            if (point == 0 && size == 0) return;
            // The points stay in ascending order: adding 4 to 2, 7 gives 2, 4, 7. A point of 0
            // means none.
            if (point != 0)
                e.points.insert(std::upper_bound(e.points.begin(), e.points.end(), point), point);
            if (e.data.size() < size) e.data.resize(size);
            if (size && data) std::memcpy(e.data.data(), data, size);
            const auto n = static_cast<int32_t>(size);
            // The sign of the size carries meaning. Above 0, only data is exchanged; 0, only
            // visibility changes; below 0, both. So an element first added without data (size 0)
            // that now gets 24 bytes becomes -24 and still hides or shows its object.
            e.size = e.size <= 0 ? -n : n;
            return;
        }
    }
    TDrawUndoObject e;
    e.reference = reference;
    if (point != 0) e.points.push_back(point);
    e.size = static_cast<int32_t>(size);
    // The buffer holds at least as many bytes as the absolute size. ExchangeData copies by that
    // size and relies on it.
    e.data.resize(size);
    if (size && data) std::memcpy(e.data.data(), data, size);
    elements.push_back(std::move(e));
}

void CDrawUndoer::MarkObjectHidden(int32_t object) {
    // Looks the reference up without creating one: an object that has none cannot be in this
    // record.
    const int32_t reference = drawing->GetObjectDataRef(object, 0);
    if (reference == 0) return;
    for (TDrawUndoObject& e : elements)
        if (e.reference == reference) {
            // A data-only element of 24 becomes -24, so the passes also hide or show the object.
            // One that is already 0 or negative keeps its value.
            e.size = -std::abs(e.size);
            return;
        }
}

void CDrawUndoer::MakePropertyUndo(uint32_t p1, uint32_t p2) {
    // The first property decides how the whole record works: 0 means the elements hold style
    // indexes, anything else means they hold property values. It applies to all elements, so it
    // must be right before undo or clean-up.
    property1 = p1;
    property2 = p2;
}

void CDrawUndoer::AddObjectToPropUndoer(int32_t object, const TValue* value1,
                                        const TValue* value2) {
    TDrawUndoObject e;
    e.reference = drawing->CreateObjectDataRef(object, 0);
    // Copies: the caller's values may live on its stack.
    e.value1 = value1 ? new TValue(*value1) : nullptr;
    try {
        e.value2 = value2 ? new TValue(*value2) : nullptr;
    } catch (...) {
        // The element is not in the list yet, so no clean-up would ever reach the first copy.
        if (e.value1) e.value1->Release();
        throw;
    }
    elements.push_back(std::move(e));
}

void CDrawUndoer::AddObjectToPropUndoer(int32_t object, int32_t style1, int32_t style2) {
    TDrawUndoObject e;
    e.reference = drawing->CreateObjectDataRef(object, 0);
    CDrawStyleList* styles = drawing->StyleList();
    if (styles) {
        // The element holds a use of each style it names, so that the style lasts as long as the
        // record may put it back. CleanupUndoObject gives these uses back.
        if (style1) styles->UseFreeAt(style1, true);
        if (style2) styles->UseFreeAt(style2, true);
    }
    // Without a style list no use was taken, so no style is noted either.
    e.style1 = styles ? style1 : 0;
    e.style2 = styles ? style2 : 0;
    elements.push_back(std::move(e));
}

// ---- undo ----

void CDrawUndoer::Invalidate(int32_t object) {
    // Asks for a redraw of the area the object covers at this moment. Callers that change an
    // object call it before and after the change, so that both the old and the new place are drawn
    // again.
    CDrawTool* tool = drawing->GetPrimitiveToolClass(object);
    if (!tool) return;
    const TRect area = tool->InvalidationRect(drawing, object, nullptr, 0);
    drawing->InvalidateViews(&area, 1);
}

// Swaps the part of the record behind the stored head with the element's data; the head itself is
// not exchanged. Callers pass only elements whose size is not 0.
void CDrawUndoer::ExchangeData(TDrawUndoObject* element, int32_t object) {
    const uint32_t headBytes = kDrawObjStoredHeadBytes;
    std::vector<uint8_t> old;
    {
        THeldDrawRecord held(drawing, object, false);
        if (held.size > headBytes)
            old.assign(held.handle.Lock() + headBytes, held.handle.Lock() + held.size);
    }
    const auto savedSize = static_cast<uint32_t>(std::abs(element->size));
    // The old tool says where the object was, before the record changes under it.
    Invalidate(object);
    // With 40 bytes saved and 24 in the object, the object grows to 40 plus the head and the
    // element then keeps the 24.
    if (savedSize != old.size()) drawing->SetObjectDataSize(object, savedSize + headBytes);
    int16_t toolInfo = 0;
    {
        THeldDrawRecord held(drawing, object, true);
        std::memcpy(held.handle.Lock() + headBytes, element->data.data(), savedSize);
        toolInfo = drawrec::Header(&held.handle).toolInfoIndex;
    }
    // The element takes the state it replaced before anything else can fail.
    const auto oldSize = static_cast<int32_t>(old.size());
    // The sign survives the exchange, so -40 becomes -24 and the element still governs visibility.
    element->size = element->size <= 0 ? -oldSize : oldSize;
    // The buffer only grows. After going from 40 to 24 bytes it is still 40 long, and the size
    // alone tells how much of it counts.
    if (element->data.size() < old.size()) element->data.resize(old.size());
    std::copy(old.begin(), old.end(), element->data.begin());
    if (CDrawTool* tool = drawing->ToolOfToolInfo(toolInfo)) tool->Recalc(drawing, object, false);
    Invalidate(object);
}

void CDrawUndoer::RemovePass(int32_t at) {
    TDrawUndoObject& e = elements[static_cast<size_t>(at)];
    // The index is looked up afresh in each pass, and 0 means that the reference no longer leads
    // to an object, so there is nothing to do.
    const int32_t object = drawing->GetRefObject(e.reference);
    if (object == 0) return;
    drawing->CollectReflowInformation(object, false);
    // Comes before the exchange and the hiding, while the record still describes the object as it
    // was shown.
    drawing->UsedSizeDeleteObject(e.reference);
    if (e.size != 0) ExchangeData(&e, object);
    // An element above 0 is finished after the exchange: its object stays visible with other data.
    if (e.size <= 0) {
        // A hidden object stays selected nowhere.
        if (e.size == 0) drawing->RemoveFromAllSelections(object);
        // The area is asked for while the object is still shown; RestorePass does it the other way
        // round and shows the object first.
        Invalidate(object);
        if (CDrawTool* tool = drawing->GetPrimitiveToolClass(object)) {
            THeldDrawRecord held(drawing, object, true);
            tool->ShowHide(drawing, held.handle, false);
        }
    }
}

void CDrawUndoer::RestorePass(int32_t at) {
    TDrawUndoObject& e = elements[static_cast<size_t>(at)];
    const int32_t object = drawing->GetRefObject(e.reference);
    if (object == 0) return;
    drawing->CollectReflowInformation(object, false);
    // The data goes back before the object is shown, so that the bounds read below are those of
    // the restored state.
    if (e.size != 0) ExchangeData(&e, object);
    if (e.size <= 0) {
        if (CDrawTool* tool = drawing->GetPrimitiveToolClass(object)) {
            THeldDrawRecord held(drawing, object, true);
            tool->ShowHide(drawing, held.handle, true);
        }
        TDrawObjHeader head{};
        if (drawing->ObjectHead(object, &head)) drawing->RecalcUsedSize(&head.bounds, object, true);
        Invalidate(object);
        if (e.size == 0)
            if (CDrawSelection* selection = FirstSelection(drawing))
                selection->AddToSelection(object);
    }
}

// Serves undo and redo alike, since each call swaps the saved values with the current ones. If 5
// is saved and the object has 8, the object gets 5 and the element keeps 8 for the next call.
void CDrawUndoer::HandlePropertyUndo() {
    for (auto at = static_cast<int32_t>(elements.size()) - 1; at >= 0; --at) {
        TDrawUndoObject& e = elements[static_cast<size_t>(at)];
        const int32_t object = drawing->GetRefObject(e.reference);
        CDrawTool* tool = object ? drawing->GetPrimitiveToolClass(object) : nullptr;
        // An object that is gone or has no tool is passed over, and its element stays unchanged.
        if (!tool) continue;
        if (property1 != 0) {
            // Where the object is now is drawn again too: the value put back may move it.
            Invalidate(object);
            // The value now is kept for the next call; the saved one is put back. A failure
            // leaves the element as it was.
            auto swap = [&](uint32_t tag, TValue** saved) {
                auto* fetched = new TValue;
                try {
                    bool fetchedOk;
                    {
                        // The object's tool now: the first value put back may have been its
                        // whole record, of another kind.
                        CDrawTool* current = drawing->GetPrimitiveToolClass(object);
                        THeldDrawRecord held(drawing, object, false);
                        fetchedOk = current &&
                                    current->GetObjProperty(drawing, object, &held.handle,
                                                            held.size, tag, fetched, 0, true) >= 0;
                    }
                    // When the tool cannot tell the present value, the element keeps null, and the
                    // next call then has nothing to put back for this property.
                    if (!fetchedOk) {
                        fetched->Release();
                        fetched = nullptr;
                    }
                    if (const TValue* value = *saved) {
                        CDrawTool* now = drawing->GetPrimitiveToolClass(object);
                        THeldDrawRecord change(drawing, object, true);
                        if (now)
                            now->SetObjProperty(drawing, object, &change.handle, change.size, tag,
                                                value, 0, 0);
                    }
                } catch (...) {
                    if (fetched) fetched->Release();
                    throw;
                }
                if (*saved) (*saved)->Release();
                *saved = fetched;
            };
            swap(property1, &e.value1);
            if (property2 != 0) swap(property2, &e.value2);
            // Asked again because the values put back may have changed the kind of the object, so
            // the earlier tool may no longer fit.
            tool = drawing->GetPrimitiveToolClass(object);
        } else {
            // Style records swap the indexes directly in the object's record, 16 bits wide there.
            // No style use is taken or given back here; the counts stay as they are while the
            // indexes change places.
            Invalidate(object);
            {
                THeldDrawRecord held(drawing, object, true);
                const auto style =
                    drawrec::FieldAt<int16_t>(&held.handle, offsetof(TDrawObjHeader, drawStyle));
                drawrec::PutFieldAt<int16_t>(&held.handle, offsetof(TDrawObjHeader, drawStyle),
                                             static_cast<int16_t>(e.style1));
                e.style1 = style;
                // Only area objects have a second style, and the size check keeps the two-byte
                // access inside the record.
                if (tool->IsA(kCAreaDToolClassTag) &&
                    held.size >= static_cast<uint32_t>(kAreaBorderStyleOffset + 2)) {
                    const auto fill =
                        drawrec::FieldAt<int16_t>(&held.handle, kAreaBorderStyleOffset);
                    drawrec::PutFieldAt<int16_t>(&held.handle, kAreaBorderStyleOffset,
                                                 static_cast<int16_t>(e.style2));
                    e.style2 = fill;
                }
            }
            tool->Recalc(drawing, object, false);
        }
        if (tool) Invalidate(object);
    }
    drawing->Changed(0, true);
    // What the selections answered of their objects is of before: they ask again, and the
    // controls that show it (the formatting palette's) follow.
    for (CMivoSel* s = drawing->Selections(); s; s = s->NextSelection())
        if (CObject::IsA(s, kCDrawSelectionClassTag))
            static_cast<CDrawSelection*>(s)->SelectionPropertyChanged(property1);
}

void CDrawUndoer::UndoRedo() {
    if (LiveDrawing()) {
        // While the change is in effect, this call undoes it; otherwise it redoes it.
        const bool undo = inEffect;
        if (undoKind == kDrawUndoSetData) {
            HandlePropertyUndo();
        } else if (IsGroupKind()) {
            // Dissolving or grouping again; every call turns the record into the other kind.
            CDrawSelection* selection = FirstSelection(drawing);
            // Everything is deselected first, as the passes build up the new selection one object
            // at a time.
            if (selection) selection->DeSelect(0);
            const bool ungroup = undoKind == kDrawUndoUngroup;
            for (int32_t at = 0; at < static_cast<int32_t>(elements.size()); ++at) {
                if (ungroup)
                    UngroupPass(at, selection);
                else
                    RegroupPass(at, selection);
            }
            if (ungroup) drawing->RecalcUsedSize(nullptr, 0, true);
            // The kind names what the next call will do, and clean-up reads it too: after
            // ungrouping, the elements hold member references that must be given back.
            undoKind = ungroup ? kDrawUndoGroup : kDrawUndoUngroup;
            drawing->Changed(0, true);
            if (undo)
                drawing->DecDirty();
            else
                drawing->IncDirty();
        } else {
            // Undoing a creation and redoing a deletion both hide the objects; undoing a deletion
            // and redoing a creation both show them. For other kinds, both flags stay false.
            const bool remove =
                (RemovesOnUndo(undoKind) && undo) || (RestoresOnUndo(undoKind) && !undo);
            const bool restore =
                (RestoresOnUndo(undoKind) && undo) || (RemovesOnUndo(undoKind) && !undo);
            // The objects brought back or restacked become the selection.
            const bool restack = undoKind == kDrawUndoArrange;
            if (restore || restack)
                if (CDrawSelection* selection = FirstSelection(drawing)) selection->DeSelect(0);
            const auto n = static_cast<int32_t>(elements.size());
            for (int32_t k = 0; k < n; ++k) {
                // Undo runs backwards and redo forwards: three elements go 2, 1, 0 and then 0, 1,
                // 2. Restacking depends on this, since each saved index holds only with the later
                // moves already taken back.
                const int32_t at = undo ? n - 1 - k : k;
                if (remove)
                    RemovePass(at);
                else if (restore)
                    RestorePass(at);
                else if (restack)
                    RestackPass(at);
                else if (undoKind == kDrawUndoChangeData &&
                         elements[static_cast<size_t>(at)].size != 0)
                    if (const int32_t object =
                            drawing->GetRefObject(elements[static_cast<size_t>(at)].reference))
                        ExchangeData(&elements[static_cast<size_t>(at)], object);
            }
            // The passes only collect reflow information for their objects; the reflow itself
            // starts once, after the last of them.
            if (remove || restore) drawing->InitiateReflow(0, false);
            if (remove) drawing->RecalcUsedSize(nullptr, 0, true);
            drawing->Changed(0, true);
            if (undo)
                drawing->DecDirty();
            else
                drawing->IncDirty();
        }
    }
    // Flipped even when the drawing is gone, so the record's state still follows the calls made on
    // it.
    inEffect = !inEffect;
    SetDone(!inEffect);
}

void CDrawUndoer::RestackPass(int32_t at) {
    TDrawUndoObject& element = elements[static_cast<size_t>(at)];
    const int32_t object = drawing->GetRefObject(element.reference);
    // A restacking element keeps one 32-bit index as its data; with less than that there is no
    // place to move to.
    if (!object || element.data.size() < sizeof(int32_t)) return;
    // The saved index is where the object goes; where it is now is saved in its place.
    int32_t to = 0;
    std::memcpy(&to, element.data.data(), sizeof to);
    drawing->InitiateReflow(object, false);
    drawing->MovePrimitive(object, to);
    // An object at 7 with 3 saved moves to 3, and the element then keeps 7 for the way back.
    std::memcpy(element.data.data(), &object, sizeof object);
    // The move changed the object's index, so the old one must not be used from here on; the
    // reference still finds the object.
    const int32_t now = drawing->GetRefObject(element.reference);
    if (!now) return;
    CDrawTool::DrawObjChangedMapping(drawing, now, nullptr);
    if (CDrawSelection* selection = FirstSelection(drawing)) selection->AddToSelection(now);
    Invalidate(now);
}

void CDrawUndoer::UngroupPass(int32_t at, CDrawSelection* selection) {
    TDrawUndoObject& element = elements[static_cast<size_t>(at)];
    const int32_t reference = element.reference;
    const int32_t group = reference ? drawing->GetRefObject(reference) : 0;
    CDrawTool* tool = group ? drawing->GetPrimitiveToolClass(group) : nullptr;
    if (!tool || !drawing->IsGroupObject(group)) return;
    drawing->UsedSizeDeleteObject(reference);
    drawing->RemoveFromAllSelections(group);
    // Cleared before the use is given back, so that clean-up cannot give it back a second time if
    // something below fails.
    element.reference = 0;
    GiveBackReference(reference);
    Invalidate(group);
    uint32_t size = 0;
    int32_t* members = nullptr;
    tool->UnGroup(drawing, group, selection, &size, &members);
    // From now on the element's data is the list of member references and its size counts bytes:
    // three members make 12. RegroupPass and clean-up read it in this form.
    element.data.assign(reinterpret_cast<uint8_t*>(members),
                        reinterpret_cast<uint8_t*>(members) + size);
    element.size = static_cast<int32_t>(size);
    // The tool hands over the member array, and it is freed here once copied.
    if (members) Free(members);
    // The emptied group goes last, because UnGroup still needs its record.
    drawing->DeleteAt(group);
}

void CDrawUndoer::RegroupPass(int32_t at, CDrawSelection* selection) {
    TDrawUndoObject& element = elements[static_cast<size_t>(at)];
    std::vector<int32_t> members(element.data.size() / sizeof(int32_t));
    if (!members.empty())
        std::memcpy(members.data(), element.data.data(), members.size() * sizeof(int32_t));
    // The list now lives only in the local copy. Left in the element, clean-up would give the same
    // references back again.
    element.data.clear();
    element.size = 0;
    // A token for each member that is still there; the record's uses of the members go.
    TValueList tokens;
    for (const int32_t member : members) {
        if (drawing->GetRefObject(member) > 0) {
            TValue* code = drawing->MakePartCode(member, true);
            TToken token(drawing, code);
            code->Release();
            tokens.AddElement(&token, true);
        }
        // Given back after the token is made, as the part code is built from this reference.
        // Members that are gone are given back as well.
        GiveBackReference(member);
    }
    // With no member left there is no group to make; the element keeps reference 0, and a later
    // UngroupPass skips it.
    if (tokens.ElementCount() == 0) return;
    int32_t status = 0;
    int32_t group = 0;
    {
        // The new group is this record's: the drawing records no creation of its own.
        drawing->SuspendUndo(true);
        try {
            group = drawing->MakeGroup(nullptr, &tokens, 0, &status);
        } catch (...) {
            // Recording must be switched on again on the way out, or the drawing would stay
            // suspended after a failure.
            drawing->SuspendUndo(false);
            throw;
        }
        drawing->SuspendUndo(false);
    }
    if (status < 0) return;
    if (group <= 0) return;
    // A new reference, since the one to the former group was given back when it was dissolved.
    element.reference = drawing->CreateObjectDataRef(group, 0);
    if (selection) selection->AddToSelection(group);
}

// ---- clean-up ----

void CDrawUndoer::GiveBackReference(int32_t reference) {
    // Takes a reference, not an object index. Null or negative references, a drawing that is gone
    // and references without uses are all ignored.
    if (reference <= 0 || !LiveDrawing() || drawing->ReferenceUses(reference) <= 0) return;
    if (const int32_t object = drawing->GetRefObject(reference))
        drawing->RemoveObjectDataRef(object, 0);
    else
        drawing->ReferenceList()->DeleteAt(reference);
}

void CDrawUndoer::DeleteHidden(CDrawContents* contents, int32_t object) {
    if (object == 0) return;
    TDrawObjHeader head{};
    // The hidden flag decides, not the direction of the record. An undone creation is still hidden
    // and is deleted; one that was redone is visible and stays.
    if (!contents->ObjectHead(object, &head) || !(head.flags & kDrawObjHidden)) return;
    if (CDrawTool* tool = contents->GetPrimitiveToolClass(object))
        tool->Delete(contents, object, head.tenant);
    else
        contents->DeleteAt(object);
}

void CDrawUndoer::CleanupUndoObject(TDrawUndoObject* e) {
    if (e->value1) e->value1->Release();
    if (e->value2) e->value2->Release();
    e->value1 = e->value2 = nullptr;
    CDrawContents* live = LiveDrawing();
    // The same condition under which the styles were recorded; only then does the element hold
    // uses of them.
    if (live && undoKind == kDrawUndoSetData && property1 == 0) {
        if (CDrawStyleList* styles = live->StyleList()) {
            if (e->style1) styles->UseFreeAt(e->style1, false);
            if (e->style2) styles->UseFreeAt(e->style2, false);
        }
    }
    e->style1 = e->style2 = 0;
    // A regrouping record holds a use of each member's reference.
    if (live && undoKind == kDrawUndoGroup) {
        std::vector<int32_t> members(e->data.size() / sizeof(int32_t));
        if (!members.empty())
            std::memcpy(members.data(), e->data.data(), members.size() * sizeof(int32_t));
        e->data.clear();
        for (const int32_t member : members)
            GiveBackReference(member);
    }
    const int32_t reference = IsGuides() ? 0 : e->reference;
    // Only elements that govern visibility may have hidden their object, so a data-only element,
    // such as one of size 40, never leads to a deletion.
    const bool visibility = undoKind != kDrawUndoSetData && e->size <= 0;
    // Emptied first: an element is never given back twice, even when a deletion fails.
    e->reference = 0;
    e->size = 0;
    if (live && reference != 0) {
        // Looked up before the use is given back, because the reference may no longer lead to the
        // object afterwards.
        const int32_t object = live->GetRefObject(reference);
        GiveBackReference(reference);
        if (visibility && object) DeleteHidden(live, object);
    }
}

void CDrawUndoer::CleanupAll() {
    // Taken out first, so that a failure leaves no element to clean up twice.
    std::vector<TDrawUndoObject> gone;
    gone.swap(elements);
    CException* failure = nullptr;
    for (TDrawUndoObject& e : gone) {
        try {
            CleanupUndoObject(&e);
        } catch (CException* x) {
            // The others are still given back; the first failure is passed on.
            if (failure)
                x->Release();
            else
                failure = x;
        }
    }
    // The exception passes to the caller, who must release it, as the destructor does.
    if (failure) throw failure;
}

bool CDrawUndoer::RemoveFromUndo(int32_t reference) {
    if (IsGuides()) return false;
    // Goes from the end, so that erasing an element does not shift those still to be looked at.
    for (size_t k = elements.size(); k-- > 0;) {
        if (elements[k].reference != reference) continue;
        CleanupUndoObject(&elements[k]);
        elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(k));
    }
    // True tells the caller that the record has nothing left to undo, also when it was empty
    // before.
    return elements.empty();
}

void CDrawUndoer::FlattenExtra(int16_t phase, void* parameterBlock) {
    // Once the record is taken out, its references and hidden objects are given up at once instead
    // of waiting for the destructor. A guides record keeps its elements until then.
    if (phase == kFlattenTakenOut && !IsGuides()) CleanupAll();
    CUndoer::FlattenExtra(phase, parameterBlock);
}
