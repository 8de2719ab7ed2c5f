// XComponentViewController: the view controller of a component's window, as far as its
// scrollers need it. It counts the scrollers registered with it, takes the first as its primary
// scroller (another when that one leaves), gives each its zoom, and hands out the window's
// standard ruler controller, made with it.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <vector>

class CMivoScroller;
class IVLRulerController;

class XComponentViewController final : public Sorvex::XBase<Sorvex::TInterfaceList<IVLUnknown>> {
public:
    XComponentViewController();
    ~XComponentViewController() override;
    // IVLUnknown, and the ruler controller's interface for its identifier.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // A scroller of the window: counted, the primary one when it is the first, zoomed as the
    // window is.
    void RegisterScroller(CMivoScroller* scroller);
    void UnregisterScroller(CMivoScroller* scroller);
    int32_t ScrollerCount() const { return static_cast<int32_t>(scrollers.size()); }
    CMivoScroller* PrimaryScroller() const { return primary; }

    Fixed Zoom() const { return zoom; }
    // Every scroller takes the new zoom.
    void SetZoom(Fixed zoom);

private:
    std::vector<CMivoScroller*> scrollers; // not counted: each unregisters as it goes
    CMivoScroller* primary = nullptr;
    Fixed zoom = 0x10000;
    IVLRulerController* rulers = nullptr; // counted: the window's standard ruler controller
};
