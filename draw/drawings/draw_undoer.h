// CDrawUndoer: the undo record of one change to a drawing. It lists the objects the change
// touched, each by an object data reference of the drawing (which survives other objects being
// inserted or removed), with the data the object had before or after the change, and swaps that
// state with the object on every undo and redo. Deleted objects stay in the drawing, hidden,
// while their deletion can be undone; they go for good when the record is dropped.
#pragma once

#include "runtime/application/undo/undoer.h"

#include <cstdint>
#include <vector>

class CDrawContents;
class CDrawSelection;
class TValue;

constexpr uint32_t kCDrawUndoerClassTag = 0x014FD042;

// Undo kinds: most are the tags of the commands that make the records.
constexpr uint32_t kDrawUndoCreate = 0x7D034;
constexpr uint32_t kDrawUndoInsert = 0x7D164;
constexpr uint32_t kDrawUndoDelete = 0x7D064;
constexpr uint32_t kDrawUndoCut = 0x7D144;
constexpr uint32_t kDrawUndoChangeData = 0x7D1E4;
constexpr uint32_t kDrawUndoArrange = 0x14E6824;
constexpr uint32_t kDrawUndoGroup = 0x14E6834;
constexpr uint32_t kDrawUndoUngroup = 0x14E6854;
constexpr uint32_t kDrawUndoMove = 0x7D0D4;
constexpr uint32_t kDrawUndoSetData = 0x7D014;
constexpr uint32_t kDrawUndoGuides = 0x149B842;

// One object of the record: its reference (one use held), the point indices of a curve object
// that the change inserted or deleted (ascending), and the saved data: for the general kinds
// the record from its tool-info index on, its size negative (or 0) when the object's visibility
// belongs to the change; for a property change the two saved values (one reference each, either
// may be null) or, without property tags, two draw-style indices (one use each).
struct TDrawUndoObject {
    int32_t reference = 0;
    std::vector<int16_t> points;
    int32_t size = 0;
    std::vector<uint8_t> data;
    TValue* value1 = nullptr;
    TValue* value2 = nullptr;
    int32_t style1 = 0;
    int32_t style2 = 0;
};

class CDrawUndoer : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // In effect, with no element yet; the drawing owns the record's undo part.
    CDrawUndoer(CDrawContents* drawing, uint32_t task, uint32_t kind);
    // The same, then the object recorded.
    CDrawUndoer(CDrawContents* drawing, uint32_t task, uint32_t kind, int32_t object, uint32_t size,
                const void* data, int16_t point);
    CDrawUndoer(const RItem& item, TClassInstanceSize size);
    ~CDrawUndoer() override;

    // ---- recording (object arguments are indices in the drawing) ----
    // Records the object once (a second call replaces the saved data and adds the point).
    void AddObjectToUndoer(int32_t object, uint32_t size, const void* data, int16_t point);
    // Undo shows the object again and redo hides it.
    void MarkObjectHidden(int32_t object);
    void MakePropertyUndo(uint32_t property1, uint32_t property2);
    // The saved values of the property tags (the record keeps copies; either may be null).
    void AddObjectToPropUndoer(int32_t object, const TValue* value1, const TValue* value2);
    // The saved draw-style and fill-style indices (one use taken of each that is not 0).
    void AddObjectToPropUndoer(int32_t object, int32_t style1, int32_t style2);

    // ---- undo ----
    // Undoes the change while it is in effect, else redoes it.
    void UndoRedo() override;
    // Drops every element of the reference after cleaning it up; true when none is left.
    bool RemoveFromUndo(int32_t reference);
    // Deletes the object through its tool when it is hidden; nothing for object 0.
    static void DeleteHidden(CDrawContents* drawing, int32_t object);
    // Taken out of the document (the undo history drops it): every element is cleaned up,
    // hidden deleted objects deleted.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    CDrawContents* Drawing() const { return drawing; }
    uint32_t UndoKind() const { return undoKind; }
    bool InEffect() const { return inEffect; }
    uint32_t Property1() const { return property1; }
    uint32_t Property2() const { return property2; }
    const std::vector<TDrawUndoObject>& Elements() const { return elements; }

private:
    bool IsGuides() const { return undoKind == kDrawUndoGuides; }
    // Swaps the element's saved data with the object's record from its tool-info index on.
    void ExchangeData(TDrawUndoObject* element, int32_t object);
    void RemovePass(int32_t element);
    void RestorePass(int32_t element);
    // Moves a restacked object back to its saved index and saves the one it had.
    void RestackPass(int32_t element);
    // The group kinds: a group is dissolved, its members' references saved (one use each);
    // or the saved members are grouped again and the new group's reference saved.
    void UngroupPass(int32_t element, CDrawSelection* selection);
    void RegroupPass(int32_t element, CDrawSelection* selection);
    bool IsGroupKind() const { return undoKind == kDrawUndoGroup || undoKind == kDrawUndoUngroup; }
    void HandlePropertyUndo();
    void CleanupUndoObject(TDrawUndoObject* element);
    void CleanupAll();
    // The drawing when it is still there.
    CDrawContents* LiveDrawing() const;
    // Gives back one use of the reference, also of an object that is gone.
    void GiveBackReference(int32_t reference);
    void Invalidate(int32_t object);

    CDrawContents* drawing = nullptr; // not counted: the drawing owns its records
    uint32_t undoKind = 0;
    bool inEffect = true;
    uint32_t property1 = 0;
    uint32_t property2 = 0;
    std::vector<TDrawUndoObject> elements;
};
