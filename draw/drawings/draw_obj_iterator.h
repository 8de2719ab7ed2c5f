// The walks over a drawing's objects. TDrawObjIterator visits objects of the drawing (all, a
// range, or the selected ones) and holds the record of the current one locked; the tenant
// iterators TDrawTIterator and TDrawSelTIterator visit the objects that carry a component (a
// tenant placed in the object, or the text of a text frame) for scripting. Each holds the
// drawing with a zombie hold, so that a drawing closed during a walk ends the walk instead of
// being read after it went.
#pragma once

#include "core/kernel/handle.h"
#include "core/kernel/iterator.h"
#include "draw/drawings/draw_object.h"

#include <cstdint>

class CDrawContents;
class CDrawSelection;
class CList32;
class TAddress;

class TDrawObjIterator {
public:
    // All objects of the drawing, or objects first..last.
    TDrawObjIterator(CDrawContents* contents, bool backwards);
    TDrawObjIterator(CDrawContents* contents, int32_t first, int32_t last, bool backwards);
    // The selected objects: with list flags 0 the selection's own entries resolved through the
    // reference list; otherwise the index list CDrawContents::PrimitiveSelection builds with
    // the flags, which the iterator owns.
    TDrawObjIterator(CDrawSelection* selection, bool backwards, uint16_t listFlags);
    ~TDrawObjIterator();
    TDrawObjIterator(const TDrawObjIterator&) = delete;
    TDrawObjIterator& operator=(const TDrawObjIterator&) = delete;

    // Unlocks the previous record, moves on past objects that are gone and (unless
    // includeHidden) hidden ones; locks the new record into `record` when given (for change
    // with `forWrite`) and answers its size. False at the end, or once the drawing is a zombie.
    bool PlusPlus(THandle* record = nullptr, uint32_t* size = nullptr, bool forWrite = false);
    // The object index of the current object (0 before the first step and after the end).
    int32_t CurrentIndex() const { return currentIndex; }
    // The common record of the current object as the step read it (a copy: valid also when
    // the step locked nothing).
    const TDrawObjHeader& CurrentHead() const { return head; }
    // Unlocks the current record early and clears the caller's handle.
    void ReleaseObject();
    bool Alive() const;

    // Hidden objects are visited too while this is set.
    uint8_t includeHidden = 0;

private:
    void Start(CDrawContents* drawing, int32_t count, bool back);
    // The object index at a position of the walk (0 for an entry that names none).
    int32_t IndexAt(int32_t position);
    void Unlock();

    CDrawContents* contents = nullptr; // zombie-held
    CDrawSelection* selection = nullptr;
    CList32* ownList = nullptr; // the built list, one reference
    int32_t first = 1;
    int32_t last = 0;
    int32_t position = 0;
    bool backwards = false;
    int32_t currentIndex = 0;
    TDrawObjHeader head{};
    THandle locked;
    THandle* callerHandle = nullptr;
    int32_t lockedIndex = 0;
    bool lockedForWrite = false;
};

// What a tenant iterator fills at each step: the component's address and its kind (1 a tenant,
// 0 the text of a text frame); the backwards byte gives the step's direction.
struct TTenantStep {
    uint32_t unused = 0;
    TAddress* address = nullptr;
    uint8_t kind = 0;
    uint8_t backwards = 0;
};

// The tenant iterator of objects first..last of the drawing.
class TDrawTIterator : public TIterator {
public:
    TDrawTIterator(CDrawContents* contents, int32_t first, int32_t last, bool backwards);
    ~TDrawTIterator() override;
    // `step` is a TTenantStep.
    bool UPlusPlus(void* step) override;
    // Whether there is a current object; a TToken given is set to it.
    bool UCurrentPos(void* token) override;
    bool More() override;
    void Reset() override;
    int32_t Current() const { return current; }

private:
    CDrawContents* contents; // zombie-held
    int32_t first;
    int32_t last;
    bool backwards;
    int32_t current = 0;
};

// The tenant iterator of the selected objects: made over a snapshot of the selected objects
// that carry a component, each kept by a reference with one use.
class TDrawSelTIterator : public TIterator {
public:
    TDrawSelTIterator(CDrawSelection* selection, bool backwards);
    ~TDrawSelTIterator() override;
    bool UPlusPlus(void* step) override;
    bool UCurrentPos(void* token) override;
    bool More() override;
    void Reset() override;
    int32_t Count() const { return count; }
    int32_t Position() const { return position; }

private:
    CDrawContents* contents;       // zombie-held
    int32_t* references = nullptr; // Malloc'd
    int32_t count = 0;
    int32_t position = -1;
    bool backwards;
};

// Fills the step for the object: a tenant's address (kind 1), or the text of a text frame
// (kind 0) when the step has an address to fill; false when the object yields nothing.
bool FillTenantStep(CDrawContents* contents, int32_t index, TTenantStep* step);

// Gives one use of the reference back: through the object while it exists (its own reference
// follows the last use of a handle reference), else straight to the reference list.
void GiveBackReferenceUse(CDrawContents* contents, int32_t reference);
