/*
 * Walks the objects of a drawing, either as records (TDrawObjIterator) or as steps that yield
 * addresses of tenants and texts (TDrawTIterator over an index range, TDrawSelTIterator over a
 * selection). Each iterator takes a zombie hold on the drawing when built and frees it in its
 * destructor, and each step tests that the drawing is still alive before reading from it.
 * Positions start just outside the range, so a step must come before the current object is asked
 * for. FillTenantStep decides for both address iterators whether an object yields a step.
 */
#include "draw/drawings/draw_obj_iterator.h"

#include "components/kernel/tenants.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/list32.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_tool.h"
#include "storage/item_addresses/address.h"

#include <cstdlib>

namespace {

bool DrawingAlive(CDrawContents* contents) {
    return contents && CObject::TestZombie(contents) != nullptr;
}

void HoldDrawing(CDrawContents* contents) {
    if (contents) contents->ZombieHold();
}

void FreeDrawing(CDrawContents* contents) {
    if (contents) CObject::ZombieFree(contents);
}

} // namespace

// ---- TDrawObjIterator ----

TDrawObjIterator::TDrawObjIterator(CDrawContents* drawing, bool back) {
    Start(drawing, drawing ? drawing->Count() : 0, back);
}

TDrawObjIterator::TDrawObjIterator(CDrawContents* drawing, int32_t from, int32_t to, bool back) {
    const int32_t n = drawing ? drawing->Count() : 0;
    Start(drawing, n, back);
    // Narrows the full range set by Start, so it must follow that call. In a drawing of 10
    // objects, from 0 and to 50 become 1 and 10, and the position starts at 0, or at 11 when going
    // backwards.
    first = from < 1 ? 1 : from;
    last = to > n ? n : to;
    position = backwards ? last + 1 : first - 1;
}

// With list flags the walk runs over a list made by the drawing, which the destructor releases.
// Without them it reads the selection itself, which is not held here and must outlive the
// iterator. A null selection gives an empty walk.
TDrawObjIterator::TDrawObjIterator(CDrawSelection* sel, bool back, uint16_t listFlags) {
    CDrawContents* drawing = sel ? sel->Contents() : nullptr;
    if (drawing && listFlags != 0)
        ownList = drawing->PrimitiveSelection(sel, listFlags);
    else if (drawing)
        selection = sel;
    const int32_t n = ownList ? ownList->Count() : selection ? selection->CountSelection() : 0;
    Start(drawing, n, back);
}

void TDrawObjIterator::Start(CDrawContents* drawing, int32_t count, bool back) {
    contents = drawing;
    HoldDrawing(contents);
    backwards = back;
    first = 1;
    last = count;
    position = backwards ? last + 1 : 0;
}

TDrawObjIterator::~TDrawObjIterator() {
    // The locked record goes back first, because Unlock still needs the drawing that the last line
    // lets go.
    Unlock();
    if (ownList) ownList->Release();
    FreeDrawing(contents);
}

bool TDrawObjIterator::Alive() const {
    return DrawingAlive(contents);
}

// Turns a walk position into an object index. Entries of the own list are indexes already;
// selection entries are references whose sign is dropped before the lookup. Anything outside 1 to
// Count becomes 0, which PlusPlus skips.
int32_t TDrawObjIterator::IndexAt(int32_t at) {
    int32_t index = at;
    if (ownList) {
        index = ownList->At(at);
    } else if (selection) {
        index = contents->GetRefObject(std::abs(selection->PrimitiveSelection()->At(at)));
    }
    return index >= 1 && index <= contents->Count() ? index : 0;
}

void TDrawObjIterator::Unlock() {
    if (lockedIndex && Alive()) contents->ReleaseObjectData(lockedIndex, &locked, lockedForWrite);
    // Cleared even when the drawing has died, so a repeated call does nothing.
    lockedIndex = 0;
}

void TDrawObjIterator::ReleaseObject() {
    Unlock();
    if (callerHandle) *callerHandle = THandle();
    callerHandle = nullptr;
}

// Gives back the previous record before moving, so a handle received here is good only until the
// next step. Asking for the size without a record locks nothing.
bool TDrawObjIterator::PlusPlus(THandle* record, uint32_t* size, bool forWrite) {
    Unlock();
    currentIndex = 0;
    if (!Alive()) return false;
    // A selection's list may shrink under the walk; the drawing's too.
    const int32_t count = ownList     ? ownList->Count()
                          : selection ? selection->CountSelection()
                                      : contents->Count();
    // The end only moves down: if it was 8 and 5 entries remain, a forward walk stops after 5, and
    // entries appended meanwhile are not visited.
    if (last > count) last = count;
    for (;;) {
        position += backwards ? -1 : 1;
        if (position < first || position > last) return false;
        const int32_t index = IndexAt(position);
        if (index == 0) continue;
        if (!contents->ObjectHead(index, &head)) continue;
        if ((head.flags & kDrawObjHidden) && !includeHidden) continue;
        currentIndex = index;
        break;
    }
    if (record) {
        contents->GetObjectData(currentIndex, record, size, forWrite);
        // Unlock releases through this copy, so it does not depend on what the caller does with
        // its own handle.
        locked = *record;
        lockedIndex = currentIndex;
        lockedForWrite = forWrite;
        callerHandle = record;
    } else if (size) {
        *size = contents->ObjectDataSize(currentIndex);
    }
    return true;
}

// Gives back one use of a reference. When it still leads to an object, the removal goes through
// that object's index and part; otherwise the list entry itself is deleted.
void GiveBackReferenceUse(CDrawContents* contents, int32_t reference) {
    if (!contents || reference <= 0 || contents->ReferenceUses(reference) <= 0) return;
    const int32_t index = contents->GetRefObject(reference);
    if (index)
        contents->RemoveObjectDataRef(index, contents->GetRefPart(reference));
    else
        contents->ReferenceList()->DeleteAt(reference);
}

// ---- tenant steps ----

bool FillTenantStep(CDrawContents* contents, int32_t index, TTenantStep* step) {
    // An object with a tenant gives kind 1, a text frame with a text gives kind 0. Without a place
    // for the address, a tenant still succeeds but a text frame returns false.
    TDrawObjHeader head{};
    if (!contents->ObjectHead(index, &head) || (head.flags & kDrawObjHidden)) return false;
    if (head.tenant != 0) {
        if (step && step->address) {
            CTenants* tenants = contents->Tenants();
            if (!tenants) return false;
            *step->address = tenants->TenantAddress(head.tenant);
        }
        if (step) step->kind = 1;
        return true;
    }
    CDrawTool* tool = contents->GetPrimitiveToolClass(index);
    if (!CObject::IsA(tool, kCTextDToolClassTag)) return false;
    // A record too short to hold the 32-bit text reference is turned away before the field is
    // read.
    if (contents->ObjectDataSize(index) < kTextFrameTextRefOffset + 4) return false;
    THeldDrawRecord held(contents, index, false);
    const auto textRef = drawrec::FieldAt<uint32_t>(&held.handle, kTextFrameTextRefOffset);
    if (textRef == 0) return false;
    if (!step || !step->address) return false;
    *step->address = TAddress(contents->SmallTextItem(), textRef);
    step->kind = 0;
    return true;
}

namespace {

bool SetTokenOf(CDrawContents* contents, int32_t index, void* token) {
    if (!token) return true;
    TValue* code = contents->MakePartCode(index, false);
    static_cast<TToken*>(token)->SetToken(contents, code);
    code->Release();
    return true;
}

} // namespace

// ---- TDrawTIterator ----

TDrawTIterator::TDrawTIterator(CDrawContents* drawing, int32_t from, int32_t to, bool back)
    : contents(drawing), first(from < 1 ? 1 : from), last(to), backwards(back) {
    HoldDrawing(contents);
    Reset();
}

TDrawTIterator::~TDrawTIterator() {
    FreeDrawing(contents);
}

void TDrawTIterator::Reset() {
    // For the range 3 to 7 this gives 2 forwards and 8 backwards, so the first step lands on an
    // end of the range.
    current = backwards ? last + 1 : first - 1;
}

bool TDrawTIterator::UPlusPlus(void* out) {
    if (!DrawingAlive(contents)) return false;
    auto* step = static_cast<TTenantStep*>(out);
    // The step's own direction replaces the one given at construction, so a caller can turn round
    // in mid-walk.
    if (step) backwards = step->backwards != 0;
    const int32_t end = last < contents->Count() ? last : contents->Count();
    for (;;) {
        current += backwards ? -1 : 1;
        if (current < first || current > end) return false;
        if (FillTenantStep(contents, current, step)) return true;
    }
}

bool TDrawTIterator::UCurrentPos(void* token) {
    if (!DrawingAlive(contents) || current <= 0 || current > contents->Count()) return false;
    return SetTokenOf(contents, current, token);
}

// Compares positions without looking at the objects, so UPlusPlus may still return false after a
// true here.
bool TDrawTIterator::More() {
    if (!DrawingAlive(contents)) return false;
    return backwards ? current > first : current < last;
}

// ---- TDrawSelTIterator ----

TDrawSelTIterator::TDrawSelTIterator(CDrawSelection* selection, bool back)
    : contents(selection ? selection->Contents() : nullptr), backwards(back) {
    HoldDrawing(contents);
    if (contents && selection->CountSelection() > 0) {
        references = static_cast<int32_t*>(Malloc(
            sizeof(int32_t) * static_cast<uint32_t>(selection->CountSelection()), kAllocThrow));
        // Collected in forward order whatever the direction; Reset and UPlusPlus apply that later.
        TDrawObjIterator walk(selection, false, 0);
        while (walk.PlusPlus() && count < selection->CountSelection()) {
            TTenantStep probe;
            // FillTenantStep refuses a text frame when the step has no address to fill, so the
            // tool class is tested as well.
            if (!FillTenantStep(contents, walk.CurrentIndex(), &probe) &&
                !CObject::IsA(contents->GetPrimitiveToolClass(walk.CurrentIndex()),
                              kCTextDToolClassTag))
                continue;
            // Keeps references instead of indexes; each step looks up the object's present index,
            // and 0 means there is none.
            references[count++] = contents->CreateObjectDataRef(walk.CurrentIndex(), 0);
        }
    }
    Reset();
}

TDrawSelTIterator::~TDrawSelTIterator() {
    // The uses can be returned only to a living drawing, while the array is freed in either case.
    if (DrawingAlive(contents))
        for (int32_t k = 0; k < count; ++k)
            GiveBackReferenceUse(contents, references[k]);
    if (references) Free(references);
    FreeDrawing(contents);
}

void TDrawSelTIterator::Reset() {
    // Positions here count from 0: with 3 references the start is -1 forwards and 3 backwards.
    position = backwards ? count : -1;
}

bool TDrawSelTIterator::UPlusPlus(void* out) {
    if (!DrawingAlive(contents)) return false;
    auto* step = static_cast<TTenantStep*>(out);
    if (step) backwards = step->backwards != 0;
    position += backwards ? -1 : 1;
    if (position < 0 || position >= count) return false;
    const int32_t index = contents->GetRefObject(references[position]);
    return index != 0 && FillTenantStep(contents, index, step);
}

bool TDrawSelTIterator::UCurrentPos(void* token) {
    if (!DrawingAlive(contents) || position < 0 || position >= count) return false;
    const int32_t index = contents->GetRefObject(references[position]);
    if (index == 0) return false;
    return SetTokenOf(contents, index, token);
}

bool TDrawSelTIterator::More() {
    if (!DrawingAlive(contents)) return false;
    return backwards ? position > 0 : position < count - 1;
}
