// XDrawViewController: the view controller of a drawing's own window. It owns the zoom that
// the window's open drawing views share (one in each pane), keeps which of them is current
// (the one that takes the window's messages), answers the zoom property and the key "Zoom",
// keeps the zoom in the window's pane state, and wraps the window's standard ruler controller,
// which answers every interface and request that it does not answer itself.
#pragma once

#include "core/collections/key_value_service.h"
#include "core/kernel/interface_impl.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/component_views/window_content.h"
#include "ui/rulers/split_view_controller.h"
#include "ui/scrolling/view_zoom.h"

#include <cstdint>
#include <vector>

class CDrawContents;
class COpenDrawView;
class CView;
class XDrawScrollSynchronizer;
class XMivoStdRulerController;

// The zoom limits of a drawing window: 0.1, and the most at which the drawing stays within
// 30000 points.
constexpr Fixed kDrawMinZoom = 0x1999;
constexpr double kDrawZoomExtent = 30000.0;

class XDrawViewController final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLSplitViewController, IVLProperty, IVLViewZoom,
                                                  ISorvexFlattenState, Sorvex::IKeyValueAccess>> {
public:
    // For the drawing the window shows and the window's content view (both counted; the
    // content view may be null). Throws 0x80041018 without drawing or when the ruler
    // controller cannot be made.
    XDrawViewController(CDrawContents* drawing, CView* content);
    ~XDrawViewController() override;
    // Its own interfaces; any other is asked of the ruler controller.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // An open view of the window (not counted) is counted, becomes the current one when there
    // is none, and takes the window's zoom. When the current one leaves, the next open view of
    // the drawing inside the window takes its place.
    void RegisterView(COpenDrawView* view);
    void UnregisterView(COpenDrawView* view);
    COpenDrawView* CurrentView() const { return current; }
    int32_t ViewCount() const { return viewCount; }

    // The largest zoom for the drawing's size (30000 points over its larger side).
    Fixed MaxZoom() const;
    // Limits the zoom to kDrawMinZoom .. MaxZoom and gives it to every open view of the drawing
    // inside the window (keeping the centre of what each shows when `adjust`; `h` and `v` are
    // synchronisers left where they are), then the ruler controller and the window's
    // observers. Whether it changed.
    bool SetZoom(Fixed zoom, bool adjust, XDrawScrollSynchronizer* h, XDrawScrollSynchronizer* v);

    // IVLViewZoom
    int32_t GetZoom() override { return zoom; }
    bool SetZoom(int32_t zoom) override { return SetZoom(zoom, true, nullptr, nullptr); }

    // IVLProperty: the zoom property (a factor within the limits, a zoom step, or 'ZFit' when
    // the window has one view); the rest is the ruler controller's.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // ISorvexFlattenState: the zoom in the pane record, then the rulers' state.
    void StoreState(Sorvex::ITaggedAccess* block) override;
    void RestoreState(Sorvex::ITaggedAccess* block) override;

    // IKeyValueAccess: the key "Zoom" is the zoom as a number (1.0 is 100 %); setting a key
    // throws 0x8003B018.
    IVLUnknown* GetValue(uint32_t key, int32_t index, const TGUID& iid) override;
    void SetValue(uint32_t, int32_t, IVLUnknown*) override;

    // IVLSplitViewController: the window closes; the content view and the drawing are let go
    // and the current view forgotten.
    void Disconnect() override;

    CDrawContents* Drawing() const { return drawing; }
    CView* Content() const { return content; }

private:
    // The open views of the drawing that lie in the window.
    std::vector<COpenDrawView*> WindowViews() const;

    CDrawContents* drawing = nullptr;                   // counted
    XMivoStdRulerController* rulerController = nullptr; // held by rulerInner
    Sorvex::IAggregateeUnknown* rulerInner = nullptr;   // counted
    CView* content = nullptr;                           // counted
    COpenDrawView* current = nullptr;                   // not counted
    int32_t viewCount = 0;
    Fixed zoom = 0x10000;
};
