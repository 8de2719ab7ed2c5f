// The drawing selection's Delete: the selected objects go (hidden while their deletion can be
// undone), or, in curve-edit mode, the selected points of a curve. Objects of a locked master
// page stay; each refusal is counted in the note the user sees afterwards.
#include "components/commands/command.h"
#include "components/commands/mouse_command.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/list32.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_obj_iterator.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/draw_undoer.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"

#include <cstdlib>
#include <vector>

namespace {

// Refusals of deleting a point or an object of a locked master page.
constexpr int32_t kStatusMasterPointLocked = static_cast<int32_t>(0x814E80D8);
constexpr int32_t kStatusMasterObjectLocked = static_cast<int32_t>(0x814E80C8);
// The summary line of the note that counts the refusals.
constexpr int16_t kNoteListDrawing = 4005;
constexpr int32_t kNoteDeleteAction = 3;
// A message flag that keeps the curve being drawn going after its last point went.
constexpr uint16_t kMsgFlagEndsCurveCreate = 0x2000;
// The record offsets of a curve's point count: polygons, Bezier paths.
constexpr int32_t kPolyPointCountAt = 48;
constexpr int32_t kBezierPointCountAt = 64;

bool MasterLocked(CDrawContents* drawing, int32_t index) {
    CMivoDocument* document = drawing->MivoDocument();
    if (!document || !document->MasterLock()) return false;
    TDrawObjHeader head{};
    return drawing->ObjectHead(index, &head) && (head.flags & kDrawObjMasterObject);
}

// The tool class the current mouse command draws with; 0 when it draws none.
uint32_t DrawingToolClass() {
    if (!gMouseCommand) return 0;
    TValue value;
    if (gMouseCommand->GetProperty(kPropToolClassTag, &value, nullptr, false) < 0) return 0;
    return static_cast<uint32_t>(value.payload);
}

uintptr_t DeleteHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CDrawSelection*>(self)->Delete(message));
}

} // namespace

void CDrawSelection::RegisterDeleteMessage(TClass* cls) {
    const int32_t at =
        CObject::RegisterMethod(cls, kMsgSelDelete, THandlerCall::Of(&DeleteHandler));
    CObject::AddParameter(cls, at, kParamMessage, 0, 0, static_cast<int16_t>(sizeof(void*)), 0);
}

int32_t CDrawSelection::Delete(TMessage* message) {
    CDrawContents* drawing = Contents();
    if (message && message->IsQuery()) {
        TValue answer;
        return GetProperty(kPropSelCanDelete, &answer, nullptr, false);
    }
    if (!drawing) return kStatusNotAvailable;
    const int32_t want = WantChange(0, 0, nullptr);
    if (want < 0) return want;
    CUndoBehavior* undo = drawing->UndoBehavior();
    TSafeObjPtr record;
    if (undo) {
        drawing->KillUndo();
        record = new CDrawUndoer(drawing, kMsgSelDelete, kDrawUndoDelete);
    }
    auto* undoer = static_cast<CDrawUndoer*>(record.Get());

    // A selected end point of the curve being drawn goes, and the point before it (or the new
    // first point) is selected, so that the user can go on taking points back.
    int32_t afterIndex = 0;
    int16_t afterHandle = 0;
    if (EditsHandles()) {
        const uint32_t drawn = DrawingToolClass();
        const bool polygon = drawn == kCPolyDToolClassTag;
        if ((polygon || drawn == kCBezierDToolClassTag) && objects.Count() == 1 &&
            handleEntries.Count() == 1) {
            const int32_t index = drawing->GetRefObject(std::abs(objects.At(1)));
            CDrawTool* tool = index ? drawing->GetPrimitiveToolClass(index) : nullptr;
            if (tool && tool->IsA(drawn)) {
                const int32_t countAt = polygon ? kPolyPointCountAt : kBezierPointCountAt;
                int32_t c = 0;
                {
                    THeldDrawRecord held(drawing, index, false);
                    if (held.size >= static_cast<uint32_t>(countAt + 4))
                        c = drawrec::FieldAt<int32_t>(&held.handle, countAt);
                }
                if (c > 1 && IsHandleInSelection(index, static_cast<int16_t>(c))) {
                    afterIndex = index;
                    afterHandle = static_cast<int16_t>(polygon ? c - 1 : c - 3);
                } else if (IsHandleInSelection(index, 1)) {
                    afterIndex = index;
                    afterHandle = 1;
                }
            }
        }
        if (afterHandle > 0) {
            if ((modeFlags & kDrawSelCurveCreate) && message)
                message->SetFlag(kMsgFlagEndsCurveCreate, false);
        } else {
            afterIndex = 0;
            afterHandle = 0;
            SetCurveCreateMode(false);
            if (CObject::IsA(gMouseCommand, kCMouseCommandClassTag))
                static_cast<CMouseCommand*>(gMouseCommand)->SwitchTo(nullptr, 0);
        }
    }

    // The points' curves are recorded whole before the first point goes.
    if (undoer) {
        for (int32_t k = 1; k <= handleEntries.Count(); ++k) {
            const int32_t entry = handleEntries.At(k);
            const int32_t index = drawing->GetRefObject(entry);
            if (index == 0 || MasterLocked(drawing, index)) continue;
            THeldDrawRecord held(drawing, index, false);
            if (held.size <= static_cast<uint32_t>(kDrawObjStoredHeadBytes)) continue;
            undoer->AddObjectToUndoer(index, held.size - kDrawObjStoredHeadBytes,
                                      held.handle.Lock() + kDrawObjStoredHeadBytes,
                                      drawing->GetRefPart(entry));
        }
    }

    TNoteAlert* note = gLoom ? gLoom->AcquireCurrentNoteAlert() : nullptr;
    if (note) note->SetNoteAction(kNoteListDrawing, kNoteDeleteAction, nullptr);
    int32_t answer = 0;
    bool deleted = false;
    auto count = [&](int32_t status) {
        if (note) note->CountNote(status, 1);
        if (status == kStatusDrawChanged) deleted = true;
        answer = deleted ? kStatusDrawChanged : status;
    };

    // The points, each found again through its reference: those behind a deleted one move.
    while (handleEntries.Count() > 0) {
        const int32_t entry = handleEntries.At(handleEntries.Count());
        handleEntries.DeleteAt(handleEntries.Count());
        const int32_t index = drawing->GetRefObject(entry);
        int16_t handle = drawing->GetRefPart(entry);
        if (index == 0) {
            GiveBackReferenceUse(drawing, entry);
            continue;
        }
        if (MasterLocked(drawing, index)) {
            GiveBackReferenceUse(drawing, entry);
            count(kStatusMasterPointLocked);
            continue;
        }
        HilitePrimitive(index, &handle, false);
        GiveBackReferenceUse(drawing, entry);
        drawing->CollectReflowInformation(index, false);
        bool hidden = false;
        drawing->DeleteOne(index, handle, undoer ? &hidden : nullptr);
        if (hidden && undoer) undoer->MarkObjectHidden(index);
        count(kStatusDrawChanged);
    }

    // The objects, from the last entry; handle-flagged entries stay for the points' curves.
    for (int32_t k = objects.Count(); k >= 1; --k) {
        const int32_t entry = objects.At(k);
        if (entry <= 0) continue;
        const int32_t index = drawing->GetRefObject(entry);
        if (index == 0) continue;
        if (MasterLocked(drawing, index)) {
            count(kStatusMasterObjectLocked);
            continue;
        }
        HilitePrimitive(index, nullptr, false);
        objects.DeleteAt(k);
        drawing->CollectReflowInformation(index, false);
        drawing->UsedSizeDeleteObject(entry);
        // The entry's use goes after the used size let go of the reference.
        GiveBackReferenceUse(drawing, entry);
        if (undoer) {
            undoer->AddObjectToUndoer(index, 0, nullptr, 0);
            const TRect area = [&] {
                CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
                if (!tool) return TRect();
                const TRect r = tool->InvalidationRect(drawing, index, nullptr, 0);
                THeldDrawRecord held(drawing, index, true);
                tool->ShowHide(drawing, held.handle, false);
                return r;
            }();
            drawing->InvalidateViews(&area, 1);
        } else {
            CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
            const TRect area = tool ? tool->InvalidationRect(drawing, index, nullptr, 0) : TRect();
            drawing->DeleteOne(index, 0, nullptr);
            drawing->InvalidateViews(&area, 1);
        }
        count(kStatusDrawChanged);
    }

    drawing->RecalcUsedSize(nullptr, 0, true);
    for (int32_t k = 1; k <= objects.Count(); ++k)
        if (objects.At(k) < 0) objects.ReplaceAt(k, -objects.At(k));
    if (afterHandle > 0 && drawing->GetPrimitiveToolClass(afterIndex))
        AddHandleToSelection(afterIndex, afterHandle);
    else
        DeSelect(0);

    drawing->InitiateReflow(0, false);
    if (deleted) {
        drawing->SetClusterDirty();
        // One rise of the dirty count, which undo takes back.
        drawing->IncDirty();
    }
    if (HasObservers() && drawing->HasObservers()) {
        TempRef<TMessage> notice(new TMessage(kMsgChanged, drawing));
        drawing->NotifyObservers(notice.Get(), false);
    }
    SelectionChanged();
    CDrawModule::ResetDuplSelection(nullptr);
    if (undoer && !undoer->Elements().empty()) undo->AddUndo(static_cast<CUndoer*>(undoer));
    if (answer == kStatusDrawChanged) drawing->Changed(0, true);
    return answer;
}
