// XLayoutViewController: the view controller of a layout window. It owns the zoom that all the
// window's layout views share (one in each pane), keeps the list of those views and which of
// them is current (the one whose vertical synchroniser the rulers and the page buttons follow),
// answers the zoom property and the key "Zoom", keeps the zoom in the window's pane state, and
// wraps the window's standard ruler controller, which answers every interface and request that
// it does not answer itself.
#pragma once

#include "core/collections/key_value_service.h"
#include "core/kernel/interface_impl.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/component_views/window_content.h"
#include "ui/rulers/split_view_controller.h"
#include "ui/scrolling/view_zoom.h"

#include <cstdint>
#include <vector>

class CLayoutView;
class CPages;
class CView;
class XLayoutScrollSynchronizer;
class XMivoStdRulerController;

// The fit zooms of the zoom property: the whole page, and the page's width.
constexpr uint32_t kZoomFitPage = 0x5A466974;  // 'ZFit'
constexpr uint32_t kZoomFitWidth = 0x5A467457; // 'ZFtW'

class XLayoutViewController final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLSplitViewController, IVLProperty, IVLViewZoom,
                                                  ISorvexFlattenState, Sorvex::IKeyValueAccess>> {
public:
    // For the page list the window shows and the window's content view (both counted; the
    // content view may be null); an overview window starts at the smallest zoom. Throws
    // 0x80041018 without page list or when the ruler controller cannot be made.
    XLayoutViewController(CPages* owner, CView* content, bool overview);
    ~XLayoutViewController() override;
    // Its own interfaces; any other is asked of the ruler controller.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // A layout view of the window (not counted) takes the window's zoom; it leaves again as
    // it goes.
    void RegisterView(CLayoutView* view);
    void UnregisterView(CLayoutView* view);
    // The view whose pane is the active one: its vertical synchroniser becomes the active one.
    void MakeCurrent(CLayoutView* view);
    // The current view, else the first registered one, or null.
    CLayoutView* CurrentView() const;
    XLayoutScrollSynchronizer* CurrentSynchronizer() const { return currentVertical; }
    // An active vertical synchroniser goes away.
    void ForgetSynchronizer(XLayoutScrollSynchronizer* synchronizer);
    const std::vector<CLayoutView*>& Views() const { return views; }

    // Limits the zoom to 0x1999 .. 0xA0000 and gives it to every layout view of the window
    // (keeping the centre of what each shows when asked; `h` or `v` is a synchroniser whose
    // position stays), the ruler controller and the window's observers. Whether it changed.
    bool SetZoom(Fixed zoom, bool keepCentre, XLayoutScrollSynchronizer* h,
                 XLayoutScrollSynchronizer* v);

    // IVLViewZoom
    int32_t GetZoom() override { return zoom; }
    bool SetZoom(int32_t zoom) override { return SetZoom(zoom, true, nullptr, nullptr); }

    // IVLProperty: the zoom property (a factor, a zoom step, or a fit when the window has one
    // pane); the rest is the ruler controller's.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // ISorvexFlattenState: the zoom in the pane record, then the rulers' state.
    void StoreState(Sorvex::ITaggedAccess* block) override;
    void RestoreState(Sorvex::ITaggedAccess* block) override;

    // IKeyValueAccess: the key "Zoom" is the zoom as a number (1.0 is 100 %); setting a key
    // throws 0x8003B018.
    IVLUnknown* GetValue(uint32_t key, int32_t index, const TGUID& iid) override;
    void SetValue(uint32_t, int32_t, IVLUnknown*) override;

    // IVLSplitViewController: the window closes; the content view and the page list are let
    // go and the current view forgotten.
    void Disconnect() override;

    CPages* Owner() const { return owner; }
    CView* Content() const { return content; }
    bool IsOverview() const { return overview; }

private:
    // The registered views that lie in the window.
    std::vector<CLayoutView*> WindowViews() const;

    CPages* owner = nullptr;                            // counted
    XMivoStdRulerController* rulerController = nullptr; // held by rulerInner
    Sorvex::IAggregateeUnknown* rulerInner = nullptr;   // counted
    CView* content = nullptr;                           // counted
    std::vector<CLayoutView*> views;                    // not counted
    CLayoutView* current = nullptr;
    XLayoutScrollSynchronizer* currentVertical = nullptr;
    Fixed zoom = 0x10000;
    bool overview = false;
};
