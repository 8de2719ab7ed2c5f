// Record snapshots: a value (type kTypeDrawObjSnapshot) that holds a copy of one object's record
// together with its drawing, so that the record can be put back later (the undo of a class
// change restores the record it had before). A snapshot holds style uses of its own and keeps
// its drawing in memory with a zombie hold; it lives in memory only and has no stored form.
#pragma once

#include <cstdint>

class CDrawContents;
class TValue;
struct THandle;

constexpr uint32_t kTypeDrawObjSnapshot = 0x014F8040;

// The block a snapshot value points to: its head, then the record.
struct TDrawObjSnapshotHead {
    CDrawContents* contents; // zombie-held
    uint32_t size;           // of the record that follows
};

// Sets `out` to a snapshot of the held record of object `index` (its style uses taken again).
void MakeDrawObjSnapshot(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                         TValue* out);
// Whether the value is a snapshot whose block is whole.
bool IsDrawObjSnapshot(const TValue* value);
// Puts the snapshot's record back into object `index` of the drawing (the handle held for
// change, taken again afterwards). The object's own reference, its tenant and the flags of the
// values kept under its reference stay the object's: those values are not part of a record.
// Answers kStatusDrawChanged, or kStatusBadParameter for a snapshot of another drawing.
int32_t RestoreDrawObjSnapshot(CDrawContents* contents, int32_t index, THandle* handle,
                               const TValue* snapshot);
