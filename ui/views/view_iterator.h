// Walks of the view hierarchy: TViewIterator hands out the sub-views of one view (made by
// CView::SubViews), TViewHierIter walks a whole subtree in pre-order, TSingleViewIterator
// presents one view as an iterator, and TViewIteratorAdaptor presents a view iterator to the
// layout service as an element iterator. Callers release an iterator with TIterator::Release.
#pragma once

#include "core/kernel/iterator.h"
#include "core/services/single_object_iterator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CView;

class TViewIterator : public TIterator {
public:
    // The next view (not counted for the caller); false at the end.
    virtual bool PlusPlus(CView** out) = 0;
    bool UPlusPlus(void* out) override { return PlusPlus(static_cast<CView**>(out)); }
};

// Flags of TViewHierIter; bits 0x1 and 0x2 go to SubViews at every level.
constexpr uint16_t kHierIterSubViewFlags = 0x3;
constexpr uint16_t kHierIterWithRoot = 0x4;
constexpr uint16_t kHierIterSkipHidden = 0x8;
// A depth that reaches every level.
constexpr int32_t kHierIterAllLevels = 1024;

class TViewHierIter : public TViewIterator {
public:
    TViewHierIter(CView* root, int32_t depth, uint16_t flags);
    ~TViewHierIter() override;

    bool PlusPlus(CView** out) override;
    bool More() override;
    void Reset() override;
    // The view just returned is not entered.
    void SkipSubViews() { descend = false; }

private:
    void SetCurrent(CView* view);
    void PopAll();

    CView* root;
    std::vector<TViewIterator*> stack; // one sub-view iterator per level entered
    CView* current = nullptr;
    int32_t depth;
    uint16_t flags;
    bool started = false;
    bool finished = false;
    bool descend = false;
};

// The given views one after the other, each held while the iterator lives.
class TViewListIterator : public TViewIterator {
public:
    explicit TViewListIterator(std::vector<CView*> views);
    ~TViewListIterator() override;
    bool PlusPlus(CView** out) override;
    bool More() override { return at < views.size(); }
    void Reset() override { at = 0; }

private:
    std::vector<CView*> views;
    size_t at = 0;
};

// One view, once; nothing when the view has died meanwhile (it holds the view by a zombie hold).
class TSingleViewIterator : public TViewIterator {
public:
    explicit TSingleViewIterator(CView* view);
    ~TSingleViewIterator() override;
    bool PlusPlus(CView** out) override;
    bool More() override;
    void Reset() override { done = false; }

private:
    CView* view;
    bool done = false;
};

// The views of a view iterator as the layout service's elements. Hidden views and views ignored
// for layout are left out when asked.
class TViewIteratorAdaptor final : public ISorvexIterateUnknown {
public:
    // Takes one reference of the iterator; a null iterator throws 0x80041018.
    TViewIteratorAdaptor(TViewIterator* iterator, bool skipHidden, bool skipIgnored);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    bool Next() override;
    void Reset() override;
    IVLUnknown* AcquireCurrent(const TGUID& iid) override;

private:
    ~TViewIteratorAdaptor();
    int32_t refCount = 1;
    TViewIterator* iterator;
    CView* current = nullptr;
    uint8_t skipHidden;
    uint8_t skipIgnored;
};
