// CContainer: the view with a real sub-view list, kept in display order (the first sub-view
// is the back-most). It holds a reference on each sub-view and tells each that it was taken in
// or let go. The list may be changed from any program thread: additions and removals made off
// the main thread run on the main thread while the caller waits. Its walks (TViewVectorIterator)
// stay valid while views are added, removed or moved under them.
#pragma once

#include "ui/views/view.h"
#include "ui/views/view_iterator.h"

#include <vector>

constexpr uint32_t kCContainerClassTag = 0x65842;

namespace Sorvex {
class IViewNotification;
}

// SubViews flag: from the last sub-view (the front-most) to the first.
constexpr uint16_t kSubViewsBackwards = 0x1;
// RemoveSubView flag: the view is let go in order to be disposed of.
constexpr uint16_t kRemoveForDisposal = 0x1;
// AddSubView and RemoveSubView flag: the change is not drawn.
constexpr uint16_t kSubViewNoRedraw = 0x2;

// What IViewNotification::SubViewNotification hears of a single addition or removal.
constexpr int32_t kSubViewWillAdd = 0;
constexpr int32_t kSubViewAdded = 1;
constexpr int32_t kSubViewWillRemove = 2;
constexpr int32_t kSubViewRemoved = 3;

class TViewVectorIterator;

// The sub-view list of a container: made with the first sub-view, dropped with the last.
struct TSubViewRecord {
    std::vector<CView*> views;             // one reference each, display order
    TViewVectorIterator* ring = nullptr;   // the live iterators, a circular ring
};

class CContainer : public CView {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CContainer(const CObject* owner = nullptr);
    // With a superview the container enters it at the end.
    CContainer(const CObject* owner, CView* superView, const TRect* frame, uint16_t viewFlags);
    ~CContainer() override;

    // Null while the container has no sub-views; the caller releases the iterator.
    TViewIterator* SubViews(uint16_t flags, CView* start) override;
    // Before `before` (at the end when null or no sub-view); a view already inside keeps its
    // place. Off the main thread these run on the main thread.
    void AddSubView(CView* view, CView* before, uint16_t flags) override;
    void RemoveSubView(CView* view, uint16_t flags) override;
    int32_t SubViewCount() override { return record ? static_cast<int32_t>(record->views.size()) : 0; }
    bool CanContain() override { return true; }

    // Places a sub-view before the one that has the 1-based `index` (at the end for an index
    // below 1 or past the count); main thread only, nothing for a view that is not a sub-view.
    void MoveSubView(CView* view, int32_t index);
    // Moves a sub-view in front of all others, its super-view unchanged.
    void MoveSubViewToFront(CView* view) { MoveSubView(view, 0); }
    // Every sub-view leaves, without notification; with `recursive` sub-views that are
    // containers are emptied too, to any depth.
    void RemoveAllSubViews(bool recursive);
    CView* Index2SubView(int32_t index) const;      // 1-based; null outside; borrowed
    int32_t SubView2Index(const CView* view) const; // 1-based; 0 when not a sub-view

    // The sub-view list record, null while empty (for tests and walks).
    const TSubViewRecord* SubViewRecord() const { return record; }

protected:
    // The party told of single additions and removals (one reference), or null: the
    // container's own IViewNotification. A container whose parts hear of changes otherwise
    // answers null.
    virtual Sorvex::IViewNotification* AcquireSubViewNotification();

private:
    void DoAddSubView(CView* view, CView* before, uint16_t flags);
    void DoRemoveSubView(CView* view, uint16_t flags);
    void DoRemoveAllSubViews(bool recursive);
    // Detaches the record from the container and ends its iterators; the caller frees it.
    TSubViewRecord* TakeRecord();

    TSubViewRecord* record = nullptr;
};

// A walk over a container's sub-views that follows the list as it changes: it links itself
// into the record's ring and is told every insertion and removal. It holds the view it
// returned last until the next step.
class TViewVectorIterator final : public TViewIterator {
public:
    TViewVectorIterator(TSubViewRecord* record, bool backward, CView* start);
    ~TViewVectorIterator() override;

    bool PlusPlus(CView** out) override;
    bool More() override;
    void Reset() override;

    // What the container tells its iterators.
    void Inserted(int32_t position);
    void Removed(int32_t position);
    // The container dropped the record: the walk has ended and leaves the ring.
    void Ended() {
        record = nullptr;
        next = previous = this;
    }
    TViewVectorIterator* NextInRing() const { return next; }

private:
    TViewVectorIterator* next = this;
    TViewVectorIterator* previous = this;
    TSubViewRecord* record;
    int32_t index = 0;
    bool backward;
    CView* current = nullptr; // one reference
};
