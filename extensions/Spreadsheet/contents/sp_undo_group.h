// TSafeSpUndoGroup: the undo scope of one edit of a sheet. While it lives it is the sheet's
// undo group, so that the data model records into its undo record; at its end the record goes
// to the document's undo history, but only when the edit was marked done (Detach). An edit
// made inside another edit's scope records into that scope's record and marks it done too.
#pragma once

#include <cstdint>

class CSpContents;
class CUndoSp;

// The actions whose edits can be undone; any other action clears the undo history.
constexpr uint32_t kSpActionSetData = 0x0007D014;
constexpr uint32_t kSpActionCreateElement = 0x0007D034;
constexpr uint32_t kSpActionDelete = 0x0007D064;
constexpr uint32_t kSpActionMove = 0x0007D0D4;
constexpr uint32_t kSpActionChange = 0x0007D164;

class TSafeSpUndoGroup {
public:
    // Without a sheet, every operation does nothing; without an action the scope becomes the
    // sheet's undo group only through Begin.
    TSafeSpUndoGroup(CSpContents* sheet, uint32_t action);
    ~TSafeSpUndoGroup();
    TSafeSpUndoGroup(const TSafeSpUndoGroup&) = delete;
    TSafeSpUndoGroup& operator=(const TSafeSpUndoGroup&) = delete;

    // Records into the given record (which the caller hands in to the history itself), or
    // into a new one of the action.
    void Begin(uint32_t action, CUndoSp* record);
    // Closes the record collected so far (handed in when the edit is done) and starts a new
    // one, so that one edit leaves several undo records in a row.
    void NewUndoer(uint32_t action);
    // Marks the edit done, and the enclosing edit's when this one records into its record.
    void Detach();
    CUndoSp* Undoer() const { return record; }

    static bool Undoable(uint32_t action);

private:
    // A new record of the action, or none (the history cleared for an action that cannot be
    // undone); then the scope becomes the sheet's undo group.
    void Open(uint32_t action);
    CUndoSp* NewRecord(uint32_t action);
    void Record(bool on);
    void HandIn();

    CSpContents* sheet;
    bool notDone = true;
    bool handedIn = false;
    CUndoSp* record = nullptr; // one reference
    bool isGroup = false;
};
