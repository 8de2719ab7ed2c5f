// CCustomLayout: a layout whose arrangement is data. A 'cLa2' resource lists constraints between
// the edges of the container, of its sub-views and of anchors that belong to no view; each pass
// takes the sub-views' frames, solves the constraints by repeated propagation, moves the
// sub-views to the result and answers the container's size.
//
// The resource (little-endian): an anchor count byte, a byte not read, a signed 16-bit
// constraint count, then 16-byte constraints. It is outside data: a resource shorter than its
// header and its constraints, or with a negative count, ends the pass with 0x80041018 before any
// view moves; a constraint with an edge number above 3 or an id that finds no element is left
// out.
#pragma once

#include "core/kernel/storage_item.h"
#include "ui/views/layout/layout.h"

#include <cstdint>

struct TResSpec;

constexpr uint32_t kCCustomLayoutClassTag = 0x8B842;
constexpr uint32_t kCustomLayoutConstructorTag = 0x8B816;
constexpr uint32_t kResTypeCustomLayout = 0x634C6132; // 'cLa2'
// Solving ends after a sweep that changed nothing, and after this many sweeps in any case.
constexpr int32_t kCustomLayoutSweeps = 20;

class CCustomLayout : public CLayout {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The resource registered under the key in the resource dictionary (none for 0).
    CCustomLayout(const CObject* owner, uint32_t resourceKey);
    // The 'cLa2' resource that the specification names (none without one).
    CCustomLayout(const CObject* owner, const TResSpec* spec);
    // Over a resource item already at hand.
    CCustomLayout(const CObject* owner, const RItem& resource);
    ~CCustomLayout() override;

    void LayoutSelf(CView* view, TLayoutPB* params) override;
    bool HasResource() const { return !layoutResource.IsEmpty(); }

private:
    RItem layoutResource;
};
