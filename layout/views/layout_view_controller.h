// XLayoutViewController: the view controller of a layout window. It owns the zoom that all the
// window's layout views share (one in each pane), keeps the list of those views and which of
// them is current (the one whose vertical synchroniser the rulers and the page buttons follow);
// the zoom's property, key, announcement and place in the window's state, and the rulers, are
// those of every window's view controller.
#pragma once

#include "ui/panes/zoom_view_controller.h"

#include <cstdint>
#include <vector>

class CLayoutView;
class CPages;
class CView;
class XLayoutScrollSynchronizer;

// The fit zooms of the zoom property: the whole page, and the page's width.
constexpr uint32_t kZoomFitPage = 0x5A466974;  // 'ZFit'
constexpr uint32_t kZoomFitWidth = 0x5A467457; // 'ZFtW'

class XLayoutViewController final : public XZoomViewController {
public:
    // For the page list the window shows and the window's content view (both counted; the
    // content view may be null); an overview window starts at the smallest zoom. Throws
    // 0x80041018 without page list or when the ruler controller cannot be made.
    XLayoutViewController(CPages* owner, CView* content, bool overview);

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
    using XZoomViewController::SetZoom;

    // IVLProperty: an overview refuses the zoom property; the fits ('ZFit', 'ZFtW') need one
    // pane.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    CPages* Owner() const;
    bool IsOverview() const { return overview; }

private:
    Fixed MinZoom() const override;
    Fixed MaxZoom() const override;
    int32_t PaneCount() const override;
    // The whole page of the one pane's view.
    Fixed FitZoom() override;
    // The fits and the steps answer whether the zoom changed.
    int32_t SetZoomCommand(uint32_t code) override;
    void ApplyZoom(Fixed zoom) override;
    void RestoreZoom(Fixed stored) override { SetZoom(stored, false, nullptr, nullptr); }
    void ForgetViews() override { current = nullptr; }
    // The registered views that lie in the window.
    std::vector<CLayoutView*> WindowViews() const;

    std::vector<CLayoutView*> views; // not counted
    CLayoutView* current = nullptr;
    XLayoutScrollSynchronizer* currentVertical = nullptr;
    bool overview = false;
};
