/*
 * Reverses or repeats one chart operation by changing the visibility of the objects it holds.
 * Objects enter through the constructor or AddObjectToUndoer and stay in a list counted from 1.
 * UndoRedo picks hiding or showing from the operation and the applied flag, then flips that flag
 * for the next call. When the record is taken out, FlattenExtra disposes of the objects not in
 * display, so the last UndoRedo decides which ones go.
 */
#include "extensions/Chartwork/model/chart_undoer.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/object_list.h"
#include "core/persistence/cluster.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"

namespace {

CObject* MakeChartUndoer(const RItem& item, TClassInstanceSize size) {
    return new CGUndoer(item, size);
}

// Where the record lives: the runtime-only home of the chart's document, else the chart.
const CObject* RecordHome(CGContents* contents) {
    auto* document = contents ? dynamic_cast<CItemDocument*>(contents->ChartDocument()) : nullptr;
    if (document && document->RuntimeOnlyHome()) return document->RuntimeOnlyHome();
    return contents;
}

bool Deletes(uint32_t operation) {
    return operation == kCgUndoDelete || operation == kCgUndoCut;
}

bool Creates(uint32_t operation) {
    return operation == kCgUndoCreate || operation == kCgUndoInsert;
}

} // namespace

TClass CGUndoer::sClass(kCGUndoerClassTag, kCUndoerClassTag, 0, &CGUndoer::RegisterClass);

void CGUndoer::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGUndoer), &MakeChartUndoer);
}

CGUndoer::CGUndoer(CGContents* contents, uint32_t commandTag, uint32_t kind, CGSelObject* object)
    : CUndoer(RecordHome(contents), commandTag, true, nullptr, kFrameworkUndoerNumber),
      contents(contents), operation(kind),
      objects(new CObjectList(RecordHome(contents), 0, 0, true, 0, kCGSelObjectClassTag)) {
    // Needs the operation and the list already set: the first decides whether the object is
    // hidden, the second takes it in.
    if (object) AddObjectToUndoer(object);
    if (contents) contents->InvalidateViews();
}

CGUndoer::CGUndoer(const RItem& item, TClassInstanceSize size) : CUndoer(item, size) {}

CGUndoer::~CGUndoer() {
    if (objects) objects->Release();
}

void CGUndoer::AddObjectToUndoer(CGSelObject* object) {
    if (!object || !objects) return;
    objects->InsertBefore(objects->Count() + 1, object, true);
    if (Deletes(operation)) object->Hide(kCgHide);
}

void CGUndoer::UndoRedo() {
    bool show = false;
    const auto hideAll = [this] {
        for (int32_t i = 1; objects && i <= objects->Count(); ++i)
            if (auto* o = static_cast<CGSelObject*>(objects->At(i))) o->Hide(kCgHide);
    };
    // A create starts applied, so the first call hides its objects and the second shows them; a
    // delete runs the other way round. Other kinds change no object's visibility.
    if (Creates(operation)) {
        if (applied)
            hideAll();
        else
            show = true;
    } else if (Deletes(operation)) {
        if (applied)
            show = true;
        else
            hideAll();
    }
    if (contents) contents->InvalidateViews();
    CGSelection* selection = show && contents ? contents->GetSelection(1, nullptr) : nullptr;
    if (selection) {
        selection->BeginChange();
        // The exception is held back so that EndChange still matches BeginChange. Thrown again
        // afterwards, it leaves before the dirty count and the applied flag change.
        CException* failure = nullptr;
        try {
            selection->WillChangeSel(0);
            selection->Clear();
            for (int32_t i = 1; objects && i <= objects->Count(); ++i)
                if (auto* o = static_cast<CGSelObject*>(objects->At(i))) {
                    o->Hide(kCgShow);
                    selection->AddToken(o, nullptr);
                }
        } catch (CException* e) {
            failure = e;
        }
        selection->EndChange();
        if (failure) throw failure;
        selection->RevealSelection();
    } else if (show) {
        // With no selection to fill, the objects must still reappear.
        for (int32_t i = 1; objects && i <= objects->Count(); ++i)
            if (auto* o = static_cast<CGSelObject*>(objects->At(i))) o->Hide(kCgShow);
    }
    // Reads the flag before it flips: undoing counts -1, redoing +1, so a pair leaves the count as
    // it was.
    if (contents) contents->ChangeDirtyCount(applied ? -1 : 1);
    applied = !applied;
    SetDone(!Done());
}

void CGUndoer::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenTakenOut && objects) {
        CGSelection* selection = contents ? contents->GetSelection(0, nullptr) : nullptr;
        // Runs from the end because deleting shifts later entries down: with three entries,
        // removing 3 leaves 1 and 2 in place.
        for (int32_t i = objects->Count(); i >= 1; --i) {
            auto* o = static_cast<CGSelObject*>(objects->At(i));
            if (!o || o->IsInDisplay()) continue;
            o->Hide(kCgHideForGood);
            // This extra reference keeps the object alive after the list drops it, as the
            // selection and the object's own FlattenExtra still need it.
            o->AddRef();
            TempRef<CGSelObject> held(o);
            objects->DeleteAt(i);
            if (selection) selection->RemoveObject(o);
            // Freed: taken out of its document; the last reference goes with `held`.
            o->FlattenExtra(kFlattenTakenOut, nullptr);
        }
    }
    CUndoer::FlattenExtra(phase, parameterBlock);
}
