// CLayout: the base of the objects that arrange the sub-views of a view. A view holds its layout
// (CView::SetLayout) and is the layout's client.
#pragma once

#include "core/kernel/object.h"

class CView;
class IVLUnknown;
struct TLayoutPB;

constexpr uint32_t kCLayoutClassTag = 0x6D842;

class CLayout : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CLayout(const CObject* owner = nullptr) : CObject(owner) {}

    // The view that the layout arranges (its IVLUnknown, not counted), or null when let go.
    virtual void SetClient(IVLUnknown* client);
    // Only a layout that is a part of the view's aggregate takes it; the base refuses with
    // 0x8003B018.
    virtual void AddToAggregate(IVLUnknown* aggregate);
    // Computes the container's desired size under the request and places its sub-views.
    virtual void LayoutSelf(CView* container, TLayoutPB* request) = 0;
};
