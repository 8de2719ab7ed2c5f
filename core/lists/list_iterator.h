// Iterators over lists. A TListIterator links itself into its list's chain while it walks, so
// that the list tells it of every insertion and deletion and asks it to let go of element
// addresses before the storage moves; it skips freed slots. The per-kind iterators fetch the
// elements, taking the address of element 1 once and reading the others at offsets from it.
#pragma once

#include "core/kernel/handle.h"
#include "core/kernel/iterator.h"
#include "core/lists/list.h"

#include <cstring>

class CList;
class CList32;
class CObject;
class CFixedList;
class CFixedItemList;
class CRangeFixedList;
class RItem;

class TListIterator : public TIndexIterator {
public:
    TListIterator() = default;
    explicit TListIterator(CList* list);
    TListIterator(CList* list, bool backwards);
    TListIterator(CList* list, int32_t first, int32_t last, bool backwards);
    ~TListIterator() override;

    bool PlusPlus(int32_t* index);
    bool UPlusPlus(void* out) override { return PlusPlus(static_cast<int32_t*>(out)); }
    void DeleteAt(int32_t index) override;
    void InsertBefore(int32_t index) override;
    void Reset() override;
    bool More() override;
    int32_t CurrentIndex() const override;
    // Lets go of the held element address, then tells the next iterator of the chain; false
    // only when a later one answered false.
    virtual bool CloseAccess();

    void ReUse(CList* list, int32_t first, int32_t last, bool backwards);
    CList* List() const { return list; }
    // The list is going away: the range becomes empty and the list is let go.
    void ListDestroyed();
    TListIterator* NextListIterator() const { return static_cast<TListIterator*>(NextIterator()); }

protected:
    void Init(CList* list, int32_t first, int32_t last);
    void Dispose();
    // The address of element 1, taken on the first step; the element size answered.
    int32_t HoldAddress();
    void ReleaseHeld();

    // Ends the run of elements that the next steps may read without any check, first bringing
    // the index up to the steps the run took.
    void EndRun() {
        current = RunIndex();
        runAt = runEnd = objectRunAt = objectRunEnd = runOrigin = nullptr;
    }
    // Starts a run at `at` (the element after the current index) up to `end`.
    void StartRun(const uint8_t* at, const uint8_t* end, int32_t width, bool objects);
    // The index last delivered: a run's steps leave `current` alone, so that a step is one
    // pointer compared and advanced; the index is worked out from how far the run went.
    int32_t RunIndex() const {
        if (!runOrigin) return current;
        const uint8_t* at = runAt ? runAt : objectRunAt;
        return current + static_cast<int32_t>((at - runOrigin) >> runShift);
    }

    CList* list = nullptr; // one reference
    int32_t heldIndex = 0; // 1 while the address of element 1 is held
    THandle heldAddress;
    int32_t elementSize = 0;
    // The next element's bytes and the end of the walk's range, while the address is held and
    // the walk is a plain forward one; anything that moves the walk or the storage ends it.
    // The run of 32-bit values, and that of pointer-wide elements (object lists).
    const uint8_t* runAt = nullptr;
    const uint8_t* runEnd = nullptr;
    const uint8_t* objectRunAt = nullptr;
    const uint8_t* objectRunEnd = nullptr;
    // Where the run started (at `current`), and log2 of its element width.
    const uint8_t* runOrigin = nullptr;
    int32_t runShift = 0;

private:
    friend class CList;
};

// 32-bit and object lists: one element per step (pointer-wide in object lists).
class TList32Iterator : public TListIterator {
public:
    TList32Iterator() = default;
    explicit TList32Iterator(CList32* list);
    TList32Iterator(CList32* list, int32_t first, int32_t last, bool backwards = false);

    bool PlusPlus(int32_t* value) {
        // The common walk, inline: forward through 32-bit elements with no freed slots to skip
        // (the run that the step before set up).
        if (runAt != runEnd) {
            int32_t v;
            std::memcpy(&v, runAt, 4);
            runAt += 4;
            if (value) *value = v;
            return true;
        }
        return StepValue(value);
    }
    bool PlusPlus(CObject** object) {
        if (objectRunAt != objectRunEnd) {
            CObject* o;
            std::memcpy(&o, objectRunAt, sizeof o);
            objectRunAt += sizeof o;
            if (object) *object = o;
            return true;
        }
        return StepObject(object);
    }
    bool UPlusPlus(void* out) override { return PlusPlus(static_cast<int32_t*>(out)); }

    // A walk of 32-bit values that keeps its place in a local of the caller's loop, so that a
    // step is a compare, a load and an add in registers: the iterator only gets the place
    // written back. Anything that ends the iterator's run (a change of the list, a move of its
    // storage) is seen at the next step, which then goes the iterator's own way.
    //     TList32Iterator::TWalk walk(it);
    //     while (walk.PlusPlus(&value)) ...
    class TWalk {
    public:
        explicit TWalk(TList32Iterator& it) : it(it), at(it.runAt), end(it.runEnd) {}
        TWalk(const TWalk&) = delete;
        TWalk& operator=(const TWalk&) = delete;

        bool PlusPlus(int32_t* value) {
            if (at != end && it.runAt == at) {
                int32_t v;
                std::memcpy(&v, at, 4);
                at += 4;
                it.runAt = at;
                if (value) *value = v;
                return true;
            }
            return Refill(value);
        }

    private:
        bool Refill(int32_t* value) {
            // Through a local, so that the caller's value never needs an address.
            int32_t v = 0;
            const bool more = it.PlusPlus(&v);
            if (value) *value = v;
            at = it.runAt;
            end = it.runEnd;
            return more;
        }
        TList32Iterator& it;
        const uint8_t* at;
        const uint8_t* end;
    };

private:
    // Whether the walk may read the rest of its range in place, elements of the given width.
    bool RunPossible(int32_t width) const;
    bool StepValue(int32_t* value);
    bool StepObject(CObject** object);
    bool Step(uintptr_t* value);
};

// Fixed-size lists: the element's bytes (after the use count in use-counted lists).
class TFixedListIterator : public TListIterator {
public:
    explicit TFixedListIterator(CFixedList* list);
    TFixedListIterator(CFixedList* list, int32_t first, int32_t last, bool backwards = false);

    bool PlusPlus(void* buffer);
    bool UPlusPlus(void* out) override { return PlusPlus(out); }
};

class TFixedItemListIter : public TListIterator {
public:
    explicit TFixedItemListIter(CFixedItemList* list);
    TFixedItemListIter(CFixedItemList* list, int32_t first, int32_t last, bool backwards = false);

    bool PlusPlus(RItem* record, void* buffer);
    bool UPlusPlus(void* out) override { return PlusPlus(static_cast<RItem*>(out), nullptr); }
};

// Run-length lists: one run per step, its positions clipped to the asked range.
class TRangeFixedListIterator : public TListIterator {
public:
    explicit TRangeFixedListIterator(CRangeFixedList* list);
    TRangeFixedListIterator(CRangeFixedList* list, int32_t first, int32_t last,
                            bool backwards = false);

    bool PlusPlus(void* buffer, int32_t* from, int32_t* to);
    bool UPlusPlus(void* out) override { return PlusPlus(out, nullptr, nullptr); }

private:
    void InitRuns(CRangeFixedList* list, int32_t first, int32_t last, bool backwards);
    int32_t askedFirst = 0;
    int32_t askedLast = 0;
};
