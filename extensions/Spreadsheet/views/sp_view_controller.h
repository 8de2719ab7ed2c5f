// XSpViewController: what the frame of a sheet's own window talks to for the whole window: the
// zoom of all its panes, the rulers (through the standard ruler controller it aggregates), the
// window state saved with the document, the zoom property of the zoom control and the key
// "Zoom" of the key-value service. The window views of its panes register with it; the first
// one is the view it answers for.
#pragma once

#include "core/collections/key_value_service.h"
#include "core/kernel/interface_impl.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/component_views/window_content.h"
#include "ui/rulers/split_view_controller.h"
#include "ui/scrolling/view_zoom.h"

#include <cstdint>

class COpenSpView;
class CSpContents;
class CView;
class XMivoStdRulerController;

class XSpViewController final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLViewZoom, IVLProperty, Sorvex::IKeyValueAccess,
                                                  ISorvexFlattenState, IVLSplitViewController>> {
public:
    // For the sheet and the top view of its window (both counted; the window view may be
    // null); the standard ruler controller of the sheet's document is made and aggregated.
    XSpViewController(CSpContents* sheet, CView* windowView);
    ~XSpViewController() override;
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // A window view of a pane: counted, the first one remembered, given the window's zoom.
    void RegisterView(COpenSpView* view);
    // The view goes: when it was the first, another window view of the sheet inside the
    // window takes its place.
    void UnregisterView(COpenSpView* view);
    int16_t ViewCount() const { return viewCount; }
    COpenSpView* FirstView() const { return firstView; }

    // IVLViewZoom: within the limits, every window view of the sheet in the window, the ruler
    // controller and the window's observers learn a change; answers whether it changed.
    int32_t GetZoom() override { return zoom; }
    bool SetZoom(int32_t zoom) override;

    // IVLProperty: the zoom property (a factor, the codes that step and fit); the rest is the
    // ruler controller's.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // IKeyValueAccess: the key "Zoom" is the zoom as a number (1.0 is 100 %); nothing is set.
    IVLUnknown* GetValue(uint32_t key, int32_t index, const TGUID& iid) override;
    void SetValue(uint32_t, int32_t, IVLUnknown*) override;

    // ISorvexFlattenState: the zoom in the window state's pane record, then the rulers' state.
    void StoreState(Sorvex::ITaggedAccess* block) override;
    void RestoreState(Sorvex::ITaggedAccess* block) override;

    // IVLSplitViewController: the window view and the sheet are let go.
    void Disconnect() override;

    CSpContents* Sheet() const { return sheet; }
    CView* WindowView() const { return windowView; }

private:
    // The window views of the sheet inside the window, in the sheet's order.
    template <class F>
    void ForEachWindowView(F&& f);

    CSpContents* sheet = nullptr;                       // counted
    CView* windowView = nullptr;                        // counted
    XMivoStdRulerController* rulerController = nullptr; // held by rulerInner
    Sorvex::IAggregateeUnknown* rulerInner = nullptr;   // counted
    COpenSpView* firstView = nullptr;                   // not counted
    Fixed zoom = 0x10000;
    int16_t viewCount = 0;
};
