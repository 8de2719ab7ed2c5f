// XComponentViewController: the view controller of a component's window, as far as its
// scrollers need it. It counts the scrollers registered with it, takes the first as its primary
// scroller (another when that one leaves), gives each its zoom, and hands out the window's
// standard ruler controller, made with it. It keeps the window's zoom: the zoom control and the
// rulers reach it as IVLViewZoom, the zoom property (0x10581A) steps it through the program's
// zoom steps, and every change is announced as its key "Zoom" through the key-value service.
#pragma once

#include "core/collections/key_value_service.h"
#include "core/kernel/interface_impl.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/component_views/window_content.h"
#include "ui/rulers/split_view_controller.h"
#include "ui/scrolling/view_zoom.h"

#include <cstdint>
#include <vector>

class CMivoComponent;
class CMivoScroller;
class CView;
class IVLRulerController;
class XMivoStdRulerController;

// The zoom's limits, 16.16 (0.1 and 10.0).
constexpr int32_t kViewZoomMin = 0x1999;
constexpr int32_t kViewZoomMax = 0xA0000;
// The zoom-to-fit command of the zoom property ('ZFit').
constexpr uint32_t kZoomFitCode = 0x5A466974;

// The key number of "Zoom" in the program's name atoms (0 without them), and the key-value
// service that is told before and after a window's zoom changes (one reference; null without
// it). Every window's view controller announces its zoom through these.
uint32_t ViewZoomKey();
Sorvex::IKeyValueChange* AcquireKeyValueAnnouncer();

class XComponentViewController final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLViewZoom, IVLProperty, Sorvex::IKeyValueAccess,
                                                  ISorvexFlattenState, IVLSplitViewController>> {
public:
    // For the component (counted; null for a window of no component) and the view that holds
    // the window's panes (counted, or null); the standard ruler controller of the component's
    // document is made and aggregated.
    explicit XComponentViewController(CMivoComponent* component = nullptr, CView* panes = nullptr);
    ~XComponentViewController() override;
    // Its own interfaces; any other is asked of the aggregated ruler controller.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // A scroller of the window: counted, the primary one when it is the first, zoomed as the
    // window is.
    void RegisterScroller(CMivoScroller* scroller);
    void UnregisterScroller(CMivoScroller* scroller);
    int32_t ScrollerCount() const { return static_cast<int32_t>(scrollers.size()); }
    CMivoScroller* PrimaryScroller() const { return primary; }

    // The zoom of the window: the primary scroller's (restored with the window), else the
    // controller's own.
    Fixed Zoom() const;
    // IVLViewZoom: the zoom is clamped to 0.1 ... 10.0; a change reaches every scroller, the
    // ruler controller and the window's property observers, in that order, and is announced
    // as the key "Zoom". After Disconnect nothing changes.
    int32_t GetZoom() override { return Zoom(); }
    bool SetZoom(int32_t zoom) override;

    // IVLProperty: the zoom property answers the zoom (type 0xB6000); set to 'ZInt' or 'ZOut'
    // it steps in or out, to a zoom factor it takes that zoom.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // IKeyValueAccess: the key "Zoom" is the zoom as a number (1.0 is 100 %).
    IVLUnknown* GetValue(uint32_t key, int32_t index, const TGUID& iid) override;
    void SetValue(uint32_t, int32_t, IVLUnknown*) override {}

    // ISorvexFlattenState: the zoom goes into the window state's pane record (written into one
    // that is there, else into a new record of one pane) and comes back from it; a record that
    // does not read leaves the zoom as it is.
    void StoreState(Sorvex::ITaggedAccess* block) override;
    void RestoreState(Sorvex::ITaggedAccess* block) override;

    // IVLSplitViewController: the panes and the component are let go, and the ruler
    // controller lets go of its document and view.
    void Disconnect() override;

    CMivoComponent* Component() const { return component; }

private:
    std::vector<CMivoScroller*> scrollers; // not counted: each unregisters as it goes
    CMivoScroller* primary = nullptr;
    Fixed zoom = 0x10000;
    XMivoStdRulerController* rulerController = nullptr; // held by rulerInner
    IVLRulerController* rulers = nullptr;               // the ruler controller's, not counted
    Sorvex::IAggregateeUnknown* rulerInner = nullptr;   // counted: holds the ruler controller
    CMivoComponent* component = nullptr;                // counted
    CView* panes = nullptr;                             // counted
    bool disconnected = false;
};
