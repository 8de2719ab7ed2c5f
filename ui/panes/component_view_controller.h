// XComponentViewController: the view controller of a component's window, as far as its
// scrollers need it. It counts the scrollers registered with it, takes the first as its primary
// scroller (another when that one leaves), gives each its zoom, and hands out the window's
// standard ruler controller, made with it. The zoom itself, its property (0x10581A, stepped
// through the program's zoom steps), its key "Zoom" and its place in the window's state are
// those of every window's view controller.
#pragma once

#include "ui/panes/zoom_view_controller.h"

#include <cstdint>
#include <vector>

class CMivoComponent;
class CMivoScroller;
class CView;

// The zoom's limits, 16.16 (0.1 and 10.0).
constexpr int32_t kViewZoomMin = 0x1999;
constexpr int32_t kViewZoomMax = 0xA0000;

class XComponentViewController final : public XZoomViewController {
public:
    // For the component (counted; null for a window of no component) and the view that holds
    // the window's panes (counted, or null); the standard ruler controller of the component's
    // document is made and aggregated.
    explicit XComponentViewController(CMivoComponent* component = nullptr, CView* panes = nullptr);

    // A scroller of the window: counted, the primary one when it is the first, zoomed as the
    // window is.
    void RegisterScroller(CMivoScroller* scroller);
    void UnregisterScroller(CMivoScroller* scroller);
    int32_t ScrollerCount() const { return static_cast<int32_t>(scrollers.size()); }
    CMivoScroller* PrimaryScroller() const { return primary; }

    // The zoom of the window: the primary scroller's (restored with the window), else the
    // controller's own. It is kept within 0.1 ... 10.0.
    Fixed Zoom() const override;

    // IVLProperty: besides 'ZFit', only the codes 'ZInt' and 'ZOut' step the zoom.

    CMivoComponent* Component() const { return Subject(); }

private:
    Fixed MinZoom() const override { return kViewZoomMin; }
    Fixed MaxZoom() const override { return kViewZoomMax; }
    int32_t PaneCount() const override { return ScrollerCount(); }
    // The fit keeps 1.0.
    Fixed FitZoom() override;
    int32_t SetZoomCommand(uint32_t code) override;
    void ApplyZoom(Fixed zoom) override;
    void ForgetViews() override { primary = nullptr; }

    std::vector<CMivoScroller*> scrollers; // not counted: each unregisters as it goes
    CMivoScroller* primary = nullptr;
};
