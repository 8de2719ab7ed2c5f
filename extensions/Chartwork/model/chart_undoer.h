// CGUndoer: the undo record of the chart operations that create, insert, delete or cut chart
// objects. Deleted objects are hidden rather than destroyed, so that undo and redo only hide,
// show and reselect them; they are freed for good when the record itself is dropped while they
// are hidden.
#pragma once

#include "runtime/application/undo/undoer.h"

#include <cstdint>

class CGContents;
class CGSelObject;
class CObjectList;

constexpr uint32_t kCGUndoerClassTag = 0x16D9042;
// The operations: create an element, insert pasted or dropped data, delete, cut; other kinds
// only refresh the chart.
constexpr uint32_t kCgUndoCreate = 0x7D034;
constexpr uint32_t kCgUndoInsert = 0x7D164;
constexpr uint32_t kCgUndoDelete = 0x7D064;
constexpr uint32_t kCgUndoCut = 0x7D144;

class CGUndoer : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The record of an operation of `kind` on the chart, made when it happens (applied), in the
    // runtime-only home of the chart's document; the object, when given, is its first.
    CGUndoer(CGContents* contents, uint32_t commandTag, uint32_t kind, CGSelObject* object);
    CGUndoer(const RItem& item, TClassInstanceSize size);
    ~CGUndoer() override;
    CGUndoer(const CGUndoer&) = delete;
    CGUndoer& operator=(const CGUndoer&) = delete;

    // Takes in an object of the operation; a deleted or cut one is hidden at once.
    void AddObjectToUndoer(CGSelObject* object);
    // Hides or shows the objects as the operation is undone or done again; shown objects become
    // the selection.
    void UndoRedo() override;
    // Dropped (kind 11): the objects still hidden are freed and leave the selection.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    uint32_t Operation() const { return operation; }
    bool Applied() const { return applied; }
    CObjectList* Objects() const { return objects; }

private:
    CGContents* contents = nullptr; // not counted
    uint32_t operation = 0;
    bool applied = true;
    CObjectList* objects = nullptr; // owned; holds each object
};
