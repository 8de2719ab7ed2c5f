/*
 * Walks lists by 1-based index and keeps its place while elements come and go. Each step gets the
 * next index from TListIterator::PlusPlus, then reads the element at an offset from the held
 * address of element 1, or asks the list for it. After such a step, a forward walk over 32-bit or
 * pointer-wide elements may open a run, which the inline steps in the header consume without
 * calling the list. During a run `current` lags behind, so whatever moves the index or gives up
 * the address calls EndRun first.
 */
#include "core/lists/list_iterator.h"

#include "core/lists/fixed_list.h"
#include "core/lists/list.h"
#include "core/lists/list32.h"
#include "core/lists/range_fixed_list.h"

#include <cstring>

namespace {
constexpr int32_t kWholeList = 0x7FFFFFFF;
}

// ---- list iterators ----

TListIterator::TListIterator(CList* list_) {
    Init(list_, 0, kWholeList);
}

TListIterator::TListIterator(CList* list_, bool backwards_) : TListIterator() {
    backwards = backwards_;
    Init(list_, 0, kWholeList);
}

TListIterator::TListIterator(CList* list_, int32_t first_, int32_t last_, bool backwards_) {
    backwards = backwards_;
    Init(list_, first_, last_);
}

TListIterator::~TListIterator() {
    Dispose();
}

// The new list gets its reference before the old one loses its own, so passing the list already
// held cannot destroy it in between.
void TListIterator::Init(CList* list_, int32_t first_, int32_t last_) {
    EndRun();
    heldIndex = 0;
    if (list_) list_->AddRef();
    CList* old = list;
    list = list_;
    if (old) old->Release();
    IndexIteratorInit(first_, last_, list ? list->Count() : 0);
    if (list) list->AttachIterator(this);
}

// ReleaseHeld needs `list` still set, and the reference goes last because it may be what keeps the
// list alive. A second call finds no list and does nothing.
void TListIterator::Dispose() {
    if (!list) return;
    list->DetachIterator(this);
    ReleaseHeld();
    CList* old = list;
    list = nullptr;
    old->Release();
}

// With a null list the iterator stays detached with a zero range, and its direction is left as it
// was.
void TListIterator::ReUse(CList* list_, int32_t first_, int32_t last_, bool backwards_) {
    Dispose();
    first = last = current = 0;
    if (!list_) return;
    backwards = backwards_;
    Init(list_, first_, last_);
}

void TListIterator::ListDestroyed() {
    EndRun();
    // First 1 and last 0 over a count of 0 is an empty range, so later steps find nothing.
    IndexIteratorInit(1, 0, 0);
    heldIndex = 0;
    list = nullptr; // the list is being destroyed: its reference goes with it
}

int32_t TListIterator::HoldAddress() {
    if (heldIndex == 0) {
        elementSize = list->ComputeAddress(1, &heldAddress, false);
        heldIndex = 1;
    }
    return elementSize;
}

void TListIterator::ReleaseHeld() {
    // Run pointers point into the held storage, so they go before the address does. The next step
    // that needs an element takes the address again.
    EndRun();
    if (heldIndex == 0 || !list) return;
    const int32_t index = heldIndex;
    heldIndex = 0;
    list->ReleaseAddress(index, &heldAddress, false);
}

void TListIterator::Reset() {
    EndRun();
    TIndexIterator::Reset();
}

bool TListIterator::More() {
    // Within a run `current` is stale, so the pointers decide. Only one of the two kinds of run is
    // set at a time; a null runAt means the object run.
    if (runOrigin) return (runAt ? runAt != runEnd : objectRunAt != objectRunEnd);
    return TIndexIterator::More();
}

// Answers 0 while the walk stands outside its range, as before the first step.
int32_t TListIterator::CurrentIndex() const {
    const int32_t at = RunIndex();
    return first <= at && at <= last ? at : 0;
}

void TListIterator::StartRun(const uint8_t* at, const uint8_t* end, int32_t width, bool objects) {
    runOrigin = at;
    // The shift turns bytes into steps: at width 4, a run 12 bytes past its origin has taken 12 >>
    // 2 = 3 steps.
    runShift = width == 8 ? 3 : 2;
    if (objects) {
        objectRunAt = at;
        objectRunEnd = end;
    } else {
        runAt = at;
        runEnd = end;
    }
}

bool TListIterator::CloseAccess() {
    ReleaseHeld();
    TListIterator* next = NextListIterator();
    return next ? next->CloseAccess() : true;
}

bool TListIterator::PlusPlus(int32_t* index) {
    // Brings `current` up to the steps the run took; otherwise the walk would deliver those
    // elements again.
    EndRun();
    int32_t i = 0;
    while (TIndexIterator::PlusPlus(&i)) {
        if (list && (list->ListFlags() & kListReuseSlots) && list->SlotFree(i)) continue;
        if (index) *index = i;
        return true;
    }
    if (index) *index = 0;
    return false;
}

// Keeps the walk on the same elements after the later ones move down. Going forward over 1..5 with
// current 3, deleting 3 gives last 4 and current 2, so the next step delivers the new 3, which was
// 4. Going backwards, current stays 3 and the next step delivers 2.
void TListIterator::DeleteAt(int32_t i) {
    EndRun();
    if (i < first) --first;
    if (last >= i) --last;
    if (backwards ? i < current : current >= i) --current;
    TIterator::DeleteAt(i);
}

void TListIterator::InsertBefore(int32_t i) {
    // A forward walk that has not started stays before its (possibly moved) first index, so
    // that an element inserted in front of a closed range is not delivered.
    EndRun();
    // Taken before `first` moves. For a closed range 2..4 not yet started, current is 1; inserting
    // at 2 gives 3..5 and current 2, so the new element 2 is passed over.
    const bool notStarted = !backwards && current == first - 1;
    if (i < first || (i == first && !openStart)) ++first;
    // An open end also takes in an element inserted directly behind the last one.
    if (last >= i || (openEnd && i == last + 1)) ++last;
    if (notStarted)
        current = first - 1;
    else if (backwards ? i < current : current >= i)
        ++current;
    TIterator::InsertBefore(i);
}

// ---- 32-bit and object lists ----

TList32Iterator::TList32Iterator(CList32* list_) : TListIterator(list_) {}

TList32Iterator::TList32Iterator(CList32* list_, int32_t first_, int32_t last_, bool backwards_)
    : TListIterator(list_, first_, last_, backwards_) {}

// A null value only advances the index and takes no address. Four-byte elements are sign-extended
// to pointer width, so -1 stays -1.
bool TList32Iterator::Step(uintptr_t* value) {
    int32_t index = 0;
    if (!TListIterator::PlusPlus(&index)) return false;
    if (value) {
        const int32_t width = HoldAddress();
        const uint8_t* p = heldAddress.Lock() + static_cast<ptrdiff_t>(width) * (index - 1);
        if (width == 4) {
            int32_t v;
            std::memcpy(&v, p, 4);
            *value = static_cast<uintptr_t>(static_cast<intptr_t>(v));
        } else {
            std::memcpy(value, p, sizeof(uintptr_t));
        }
    }
    return true;
}

bool TList32Iterator::StepValue(int32_t* value) {
    uintptr_t v = 0;
    const bool more = Step(value ? &v : nullptr);
    if (value) *value = more ? static_cast<int32_t>(v) : 0;
    // A plain forward walk reads the rest of its range in place until something ends the run.
    if (more && RunPossible(4)) {
        const uint8_t* base = heldAddress.Lock();
        // Element current + 1 lies at offset 4 * current. With current 1 and last 5 the run covers
        // bytes 4 to 20, elements 2 to 5.
        StartRun(base + 4 * static_cast<ptrdiff_t>(current),
                 base + 4 * static_cast<ptrdiff_t>(last), 4, false);
    }
    return more;
}

// A run has no check for freed slots and only moves upwards, so slot-reusing lists and backward
// walks are excluded. It also needs the address held, which a step without an output does not
// ensure by itself.
bool TList32Iterator::RunPossible(int32_t width) const {
    return heldIndex != 0 && elementSize == width && !backwards && current < last && list &&
           !(list->ListFlags() & kListReuseSlots);
}

// The object counterpart of StepValue, with the run kept in its own pointers so that the inline
// 32-bit step never reads from it.
bool TList32Iterator::StepObject(CObject** object) {
    uintptr_t v = 0;
    const bool more = Step(object ? &v : nullptr);
    if (object) *object = more ? reinterpret_cast<CObject*>(v) : nullptr;
    constexpr int32_t kWidth = sizeof(uintptr_t);
    if (more && RunPossible(kWidth)) {
        const uint8_t* base = heldAddress.Lock();
        StartRun(base + kWidth * static_cast<ptrdiff_t>(current),
                 base + kWidth * static_cast<ptrdiff_t>(last), kWidth, true);
    }
    return more;
}

// ---- fixed-size lists ----

TFixedListIterator::TFixedListIterator(CFixedList* list_) : TListIterator(list_) {}

TFixedListIterator::TFixedListIterator(CFixedList* list_, int32_t first_, int32_t last_,
                                       bool backwards_)
    : TListIterator(list_, first_, last_, backwards_) {}

bool TFixedListIterator::PlusPlus(void* buffer) {
    int32_t index = 0;
    if (!TListIterator::PlusPlus(&index)) return false;
    if (buffer) {
        const int32_t size = HoldAddress();
        // The stride locates the element, while the size the list answered with the address says
        // how many bytes to copy; the two can differ when elements carry a use count.
        const int32_t stride = static_cast<CFixedList*>(list)->ElementSize();
        std::memcpy(buffer, heldAddress.Lock() + static_cast<ptrdiff_t>(stride) * (index - 1),
                    static_cast<size_t>(size));
    }
    return true;
}

TFixedItemListIter::TFixedItemListIter(CFixedItemList* list_) : TListIterator(list_) {}

TFixedItemListIter::TFixedItemListIter(CFixedItemList* list_, int32_t first_, int32_t last_,
                                       bool backwards_)
    : TListIterator(list_, first_, last_, backwards_) {}

bool TFixedItemListIter::PlusPlus(RItem* record, void* buffer) {
    int32_t index = 0;
    if (!TListIterator::PlusPlus(&index)) return false;
    if (record || buffer) static_cast<CFixedItemList*>(list)->GetAt(index, record, buffer);
    return true;
}

// ---- run-length lists ----

TRangeFixedListIterator::TRangeFixedListIterator(CRangeFixedList* list_) {
    InitRuns(list_, 0, kWholeList, false);
}

TRangeFixedListIterator::TRangeFixedListIterator(CRangeFixedList* list_, int32_t first_,
                                                 int32_t last_, bool backwards_) {
    InitRuns(list_, first_, last_, backwards_);
}

// Turns asked positions into run numbers and keeps the positions for clipping. With runs ending at
// 3, 7 and 10, asking for 2..5 walks runs 1 and 2. A last position beyond the count is not
// resolved.
void TRangeFixedListIterator::InitRuns(CRangeFixedList* runs, int32_t first_, int32_t last_,
                                       bool backwards_) {
    askedFirst = first_;
    askedLast = last_;
    backwards = backwards_;
    int32_t firstRun = first_, lastRun = last_;
    if (runs) {
        if (first_ > 0) firstRun = runs->Resolve(first_);
        if (last_ <= runs->Count()) lastRun = runs->Resolve(last_);
    }
    Init(runs, firstRun, lastRun);
    // The range is over runs, not positions.
    if (runs) IndexIteratorInit(firstRun, lastRun, runs->RunCount());
}

bool TRangeFixedListIterator::PlusPlus(void* buffer, int32_t* from, int32_t* to) {
    int32_t run = 0;
    if (!TListIterator::PlusPlus(&run)) return false;
    auto* runs = static_cast<CRangeFixedList*>(list);
    int32_t runFirst = 0, runLast = 0;
    runs->GetVirtualRange(run, &runFirst, &runLast);
    // GetAt takes a position, so the run's first position stands for the whole run.
    if (buffer) runs->GetAt(runFirst, buffer, 0);
    // Clips to the asked range: for 2..5 over runs 1..3 and 4..7, the steps answer 2..3 and 4..5.
    if (from) *from = runFirst > askedFirst ? runFirst : askedFirst;
    if (to) *to = runLast < askedLast ? runLast : askedLast;
    return true;
}
