#include "extensions/Spreadsheet/contents/sp_undo_group.h"

#include "core/kernel/exception.h"
#include "core/lists/range_fixed_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/undo_sp.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"

TSafeSpUndoGroup::TSafeSpUndoGroup(CSpContents* sheet_, uint32_t action) : sheet(sheet_) {
    if (!sheet || action == 0) return;
    Open(action);
}

TSafeSpUndoGroup::~TSafeSpUndoGroup() {
    if (sheet && record) {
        Record(false);
        if (!notDone && !handedIn) HandIn();
    }
    if (sheet && isGroup) sheet->SetUndoGroup(nullptr);
    if (record) record->Release();
}

bool TSafeSpUndoGroup::Undoable(uint32_t action) {
    return action == kSpActionSetData || action == kSpActionCreateElement ||
           action == kSpActionDelete || action == kSpActionMove || action == kSpActionChange;
}

CUndoSp* TSafeSpUndoGroup::NewRecord(uint32_t action) {
    CMivoDocument* document = sheet->MivoDocument();
    return new CUndoSp(document ? document->RuntimeOnlyHome() : nullptr, sheet, 0, action);
}

void TSafeSpUndoGroup::Open(uint32_t action) {
    if (sheet->UndoBehavior()) {
        if (Undoable(action)) {
            // The entries the record keeps are the area before the edit, not a stale cache.
            if (!sheet->UndoGroup()) sheet->SettleUsedArea();
            record = NewRecord(action);
            Record(true);
        } else {
            sheet->KillUndo();
        }
    }
    isGroup = true;
    sheet->SetUndoGroup(this);
}

void TSafeSpUndoGroup::Begin(uint32_t action, CUndoSp* given) {
    if (!sheet) return;
    if (given) {
        given->AddRef();
        if (record) record->Release();
        record = given;
        handedIn = true;
        Record(true);
        isGroup = true;
        sheet->SetUndoGroup(this);
        return;
    }
    Open(action);
}

void TSafeSpUndoGroup::NewUndoer(uint32_t action) {
    if (!sheet || !record || !sheet->UndoBehavior() || !Undoable(action)) return;
    CUndoSp* next = NewRecord(action);
    Record(false);
    if (!notDone && !handedIn) HandIn();
    record->Release();
    record = next;
    Record(true);
}

void TSafeSpUndoGroup::Detach() {
    notDone = false;
    if (!sheet) return;
    TSafeSpUndoGroup* current = sheet->UndoGroup();
    if (current && current != this) current->notDone = false;
}

void TSafeSpUndoGroup::Record(bool on) {
    if (CRangeFixedList* forms = sheet->ColRowForms())
        forms->SetRecording(on && record ? record->ColRowFormSlot() : nullptr);
}

void TSafeSpUndoGroup::HandIn() {
    if (CUndoBehavior* undo = sheet->UndoBehavior()) {
        // A used area the edit left to be measured is measured while its record is current:
        // undo puts the record's entries back and measures nothing. This runs from the
        // destructor, so nothing may pass out: a failed measure leaves the area to be measured
        // at its next use, and a record the history could not take is dropped with the group.
        try {
            sheet->SettleUsedArea();
        } catch (CException* e) {
            e->Release();
            sheet->ValueMaximaStale();
        }
        try {
            record->EditEnded();
            undo->AddUndo(record);
        } catch (CException* e) {
            e->Release();
        }
    }
}
