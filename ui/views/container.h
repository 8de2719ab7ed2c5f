// CContainer: the view with a real sub-view list. It holds a reference on each sub-view and
// tells each that it was taken in or let go.
#pragma once

#include "ui/views/view.h"

#include <vector>

constexpr uint32_t kCContainerClassTag = 0x65842;

// SubViews flag: from the last sub-view (the front-most) to the first.
constexpr uint16_t kSubViewsBackwards = 0x1;
// RemoveSubView flag: the view is let go in order to be disposed of.
constexpr uint16_t kRemoveForDisposal = 0x1;

class CContainer : public CView {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CContainer(const CObject* owner = nullptr);
    ~CContainer() override;

    TViewIterator* SubViews(uint16_t flags, CView* start) override;
    void AddSubView(CView* view, CView* before, uint16_t flags) override;
    void RemoveSubView(CView* view, uint16_t flags) override;
    int32_t SubViewCount() override { return static_cast<int32_t>(subViews.size()); }
    bool CanContain() override { return true; }

    // Moves a sub-view in front of all others, its super-view unchanged; nothing for a view
    // that is not a sub-view.
    void MoveSubViewToFront(CView* view);
    void RemoveAllSubViews(bool dispose);
    CView* Index2SubView(int32_t index) const;      // 1-based; null outside
    int32_t SubView2Index(const CView* view) const; // 1-based; 0 when not a sub-view

private:
    std::vector<CView*> subViews; // counted, back to front
};
