// TIterator: the one small protocol by which the collections of the system are walked: advance
// and fetch, ask whether more follows, reset, and be told of deletions and insertions so that
// a walk in progress stays correct while its collection changes. TIndexIterator walks a range
// of 1-based indexes forwards or backwards.
#pragma once

#include <cstdint>

class TIterator {
public:
    TIterator() = default;
    TIterator(const TIterator&) = delete;
    TIterator& operator=(const TIterator&) = delete;
    virtual ~TIterator() = default;
    // Advances and stores the element in *out; false at the end.
    virtual bool UPlusPlus(void* out);
    virtual bool UCurrentPos(void* out);
    virtual bool More();
    virtual void Reset() = 0;
    // An element at `index` was deleted / inserted: passed along the chain.
    virtual void DeleteAt(int32_t index);
    virtual void InsertBefore(int32_t index);

    int32_t AddRef() { return ++useCount; }
    // Deletes the iterator when the count was 1 (answer 0).
    int32_t Release();
    int32_t UseCount() const { return useCount; }
    // Links in front of `head`; answers the new head.
    TIterator* AppendToList(TIterator* head);
    // Unlinks from the chain at `head`; answers the head afterwards.
    TIterator* RemoveFromList(TIterator* head);
    TIterator* NextIterator() const { return next; }

private:
    int32_t useCount = 1;
    TIterator* next = nullptr;
};

class TIndexIterator : public TIterator {
public:
    TIndexIterator() = default;
    explicit TIndexIterator(bool backwards_) : backwards(backwards_) {}

    void IndexIteratorInit(int32_t first, int32_t last, int32_t count);
    bool PlusPlus(int32_t* index);
    bool UPlusPlus(void* out) override { return PlusPlus(static_cast<int32_t*>(out)); }
    bool More() override;
    void Reset() override;
    // The index last delivered, 0 before the first step and after the end.
    virtual int32_t CurrentIndex() const;
    int32_t First() const { return first; }
    int32_t Last() const { return last; }
    bool Backwards() const { return backwards; }

protected:
    int32_t first = 0;
    int32_t last = 0;
    int32_t current = 0;
    bool backwards = false;
    bool openStart = false; // an element inserted at the first index belongs to the range
    bool openEnd = false;   // an element appended right after the last belongs to it
};
