// XDrawViewController: the view controller of a drawing's own window. It owns the zoom that
// the window's open drawing views share (one in each pane) and keeps which of them is current
// (the one that takes the window's messages); the zoom's property, key, announcement and place
// in the window's state, and the rulers, are those of every window's view controller.
#pragma once

#include "ui/panes/zoom_view_controller.h"

#include <cstdint>
#include <vector>

class CDrawContents;
class COpenDrawView;
class CView;
class XDrawScrollSynchronizer;

// The zoom limits of a drawing window: 0.1, and the most at which the drawing stays within
// 30000 points.
constexpr Fixed kDrawMinZoom = 0x1999;

// The largest zoom of a window on the drawing: the most at which the drawing stays within 30000
// points, never below kDrawMinZoom. A drawing without extent (an empty one) sets no limit of
// its own and takes the one of every document window (10.0).
Fixed DrawWindowMaxZoom(CDrawContents* drawing);

class XDrawViewController final : public XZoomViewController {
public:
    // For the drawing the window shows and the window's content view (both counted; the
    // content view may be null). Throws 0x80041018 without drawing or when the ruler
    // controller cannot be made.
    XDrawViewController(CDrawContents* drawing, CView* content);

    // An open view of the window (not counted) is counted, becomes the current one when there
    // is none, and takes the window's zoom. When the current one leaves, the next open view of
    // the drawing inside the window takes its place.
    void RegisterView(COpenDrawView* view);
    void UnregisterView(COpenDrawView* view);
    COpenDrawView* CurrentView() const { return current; }
    int32_t ViewCount() const { return viewCount; }

    // The largest zoom for the drawing's size (DrawWindowMaxZoom).
    Fixed MaxZoom() const override;
    // Limits the zoom to kDrawMinZoom .. MaxZoom and gives it to every open view of the drawing
    // inside the window (keeping the centre of what each shows when `adjust`; `h` and `v` are
    // synchronisers left where they are), then the ruler controller and the window's
    // observers. Whether it changed.
    bool SetZoom(Fixed zoom, bool adjust, XDrawScrollSynchronizer* h, XDrawScrollSynchronizer* v);
    using XZoomViewController::SetZoom;

    CDrawContents* Drawing() const;

private:
    Fixed MinZoom() const override { return kDrawMinZoom; }
    // 'ZFit' keeps 1.0 for the window's one view.
    int32_t PaneCount() const override { return viewCount; }
    Fixed FitZoom() override;
    void ApplyZoom(Fixed zoom) override;
    void RestoreZoom(Fixed stored) override { SetZoom(stored, false, nullptr, nullptr); }
    void ForgetViews() override { current = nullptr; }
    // The open views of the drawing that lie in the window.
    std::vector<COpenDrawView*> WindowViews() const;

    COpenDrawView* current = nullptr; // not counted
    int32_t viewCount = 0;
};
