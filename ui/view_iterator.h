// Walks of the view hierarchy: TViewIterator hands out the sub-views of one view (made by
// CView::SubViews), TViewHierIter walks a whole subtree in pre-order. Callers release an
// iterator with TIterator::Release.
#pragma once

#include "core/kernel/iterator.h"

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
