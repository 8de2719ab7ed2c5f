// The layout service and its sessions. The service measures layout elements and lays them
// out; a session keeps the answers of each element it has met, collects the frames that
// layouts assign, lays out again every complex element whose size changed until nothing is
// pending, and finally lets the root post-process. Users acquire the service from the service
// registry under CLSID_XLayoutService. Include this header only where sessions are made: it
// pulls in the interface templates.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/layout/layout_interfaces.h"

#include <unordered_map>

namespace Sorvex {

class XElementInfo;
class XLayoutSession;

// Making and deleting the layouter of a session that was given none: layouters belong to the
// views, which install these when the program starts. Without them such a session has no
// layouter.
struct TLayouterHooks {
    TLayouter* (*make)(XLayoutSession* session) = nullptr;
    void (*destroy)(TLayouter* layouter) = nullptr;
};
extern TLayouterHooks gLayouterHooks;

class XLayoutService final : public XBase<TInterfaceList<ILayoutService>> {
public:
    // Interns the four layout names in the program's string atom table.
    XLayoutService();

    TLayoutPoint DesiredSize(IVLUnknown* element) override;
    TLayoutPoint CalcSize(IVLUnknown* element, int8_t kindH, float sizeH, int8_t kindV, float sizeV,
                          uint32_t flags, IAxisConstraints* axis, bool wantMaximal) override;
    void CalcDesires(IVLUnknown* element, int8_t kindH, float sizeH, int8_t kindV, float sizeV,
                     uint32_t flags, IAxisConstraints* axis, bool wantMaximal,
                     ILayoutResults* results) override;
    int32_t Relayout(IVLUnknown* element) override;
    ILayoutSession* NewSession() override;
    uint32_t LayoutAtom(int32_t which) override;

    static constexpr int32_t kAtomCount = 4;

private:
    uint32_t atoms[kAtomCount]; // "Minimal", "Maximal", "Baseline", "TextStart"
};

class XLayoutSession final : public XBase<TInterfaceList<ILayoutSession, ILayouterAccess>> {
public:
    // Without a layouter the session makes its own (through gLayouterHooks) and deletes it
    // when it goes.
    explicit XLayoutSession(TLayouter* layouter);
    ~XLayoutSession() override;

    void SetRoot(IVLUnknown* element) override;
    void LayoutRoot(const TLayoutPoint& size) override;
    void LayoutRootInPlace() override;
    ILayoutInfo* AcquireRootInfo() override;
    ILayoutInfo* AcquireInfo(IVLUnknown* element) override;
    void Finish() override;
    void SetExtra(uint32_t) override {}

    TLayouter* Layouter() override { return layouter; }

    int32_t PendingLayouts() const { return pendingLayouts; }
    int32_t PendingFrames() const { return pendingFrames; }

private:
    friend class XElementInfo;
    // The info of the element, made when the session has none; no reference added.
    XElementInfo* FindOrMakeInfo(IVLUnknown* element);
    // Runs the root's layout at layoutSize (a complex root only).
    void LayOutRootInfo(XElementInfo* info);

    TLayouter* layouter;
    XElementInfo* firstInfo = nullptr; // in creation order; one reference each
    XElementInfo* lastInfo = nullptr;
    // By the element's canonical IVLUnknown, one reference per key.
    std::unordered_map<IVLUnknown*, XElementInfo*> infoByElement;
    IVLUnknown* root = nullptr; // one reference
    int32_t pendingLayouts = 0;
    int32_t pendingFrames = 0;
    TLayouter* ownLayouter = nullptr;
};

} // namespace Sorvex
