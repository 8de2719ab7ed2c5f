// XSpViewController: what the frame of a sheet's own window talks to for the whole window. The
// window views of its panes register with it; the first one is the view it answers for. The
// zoom of all its panes, its property and key, the rulers and the window state are those of
// every window's view controller; the sheet names two ruler properties its own way.
#pragma once

#include "ui/panes/zoom_view_controller.h"

#include <cstdint>

class COpenSpView;
class CSpContents;
class CView;

class XSpViewController final : public XZoomViewController {
public:
    // For the sheet and the top view of its window (both counted; the window view may be
    // null); the standard ruler controller of the sheet's document is made and aggregated.
    XSpViewController(CSpContents* sheet, CView* windowView);
    // IVLUnknown answers the property interface.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // A window view of a pane: counted, the first one remembered, given the window's zoom.
    void RegisterView(COpenSpView* view);
    // The view goes: when it was the first, another window view of the sheet inside the
    // window takes its place.
    void UnregisterView(COpenSpView* view);
    int16_t ViewCount() const { return viewCount; }
    COpenSpView* FirstView() const { return firstView; }

    // IVLProperty: the ruler controller's units are refused, the sheet's names for them
    // passed on as its, and the ruler kind is the sheet's. Nothing is set without a sheet.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // IKeyValueAccess: a "Zoom" value that cannot be made throws 0x80041018.
    IVLUnknown* GetValue(uint32_t key, int32_t index, const TGUID& iid) override;

    CSpContents* Sheet() const;
    CView* WindowView() const { return Content(); }

private:
    Fixed MinZoom() const override;
    Fixed MaxZoom() const override;
    int32_t PaneCount() const override { return viewCount; }
    // The used cells fill the one pane.
    Fixed FitZoom() override;
    CDomain* ZoomDomain() const override;
    void ApplyZoom(Fixed zoom) override;
    void ForgetViews() override { firstView = nullptr; }
    // The window views of the sheet inside the window, in the sheet's order.
    template <class F>
    void ForEachWindowView(F&& f);

    COpenSpView* firstView = nullptr; // not counted
    int16_t viewCount = 0;
};
