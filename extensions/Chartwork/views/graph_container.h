// CGGraphContainer: the section view of a chart view that shows the plot area (the axes, the
// series and their values), drawn through the chart's drawing focus CGFocus. It finds the
// chart part under the mouse by drawing the chart into a hit-testing focus, turns clicks into
// selection changes (a second click inside a selected object waits for the double-click time),
// lets the user move and size the plot area with handles, and keeps the plot rectangle in the
// chart view's layout record. CGContainerBehavior is the
// hook through which a behaviour of the chart view can hand out the drawing focus.
#pragma once

#include "extensions/Chartwork/views/chart_hit_hiliters.h"
#include "ui/mouse/user_sizeable_view.h"
#include "ui/views/view_behavior.h"

#include <cstdint>

class CGContainer;
class CGContents;
class CGFocus;
class CGSelection;
class CGView3DParam;
class CMouseCommand;
class TMessage;
class TToken;
struct TViewHitTest;
namespace Sorvex {
class ITimer;
class ITimerService;
} // namespace Sorvex

constexpr uint32_t kCGGraphContainerClassTag = 0x16BE842;
constexpr uint32_t kCGContainerBehaviorClassTag = 0x16DE042;

// The chart's mouse commands: sizing, rotation and the whole chart.
constexpr uint32_t kCgCommandSizing = 0x016B2077;
constexpr uint32_t kCgCommandRotation = 0x016B2087;
constexpr uint32_t kCgCommandWholeChart = 0x016B2097;
// The frame part of a hit on an outline.
constexpr uint32_t kCgFramePart = 0x0145C87A;
// The graph container's drawing focus: the view mode and every layer.
constexpr uint16_t kCgGraphFocusMode = 1;
constexpr uint16_t kCgGraphFocusLayers = 15;
// SizeInfo kinds: the frame in the super view, the plot rectangle in frame terms, the size
// at the origin, the chart view's size at the origin.
constexpr int16_t kCgSizeFrame = 0;
constexpr int16_t kCgSizePlot = 3;
constexpr int16_t kCgSizeOwn = 4;
constexpr int16_t kCgSizeChartView = 5;
// A click that waits for the double-click time keeps this many of its modification entries.
constexpr int kCgPendingEntries = 5;

class CGGraphContainer : public CUserSizeableView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The plot-area section of the chart view `superView` (added to it when given).
    CGGraphContainer(const CObject* owner, CGContents* contents, CView* superView,
                     const TRect* frame);
    ~CGGraphContainer() override;

    CGContents* Contents() const { return contents; }
    CGContainer* ChartView() const { return chartView; }
    // Set while a rotation runs: nothing is drawn or hit meanwhile.
    bool Busy() const { return busy; }
    void SetBusy(bool b) { busy = b; }

    void SizeInfo(int16_t kind, TRect* out) override;
    using CUserSizeableView::Resize;
    // Stores the rectangle as the view's graph rectangle (layout record and contents), then
    // resizes when the frame differs.
    void Resize(const TRect& rect) override;
    // Through the undoable property path when `post`; else sets it here and moves the plot
    // areas of the chart's other views with it (they are computed again 200 ms later).
    void SetUserSizeableRect(const TRect& rect, bool post) override;
    // The plot area has no desired size of its own.
    void DesiredSizeSelf(TLayoutPB*) override {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // With bit 0 and a contents, makes the chart's selection for the chart view; always 80.
    int32_t AquireSel(uint16_t how) override;

    // The contents layer draws the chart (or the empty-chart sign), the highlight layer the
    // selection's highlight; nothing while busy or while updates are held back.
    void Draw(IFocus* focus, uint16_t pass) override;
    // Draws the chart through a chart focus on the focus; false when nothing could be shown
    // (graph hidden, no series, or a computed chart with nothing drawable).
    bool DoDraw(IFocus* focus);
    // The highlight layer: the chart view's selection draws its highlight through a chart
    // focus on the focus.
    void DrawHiliteLayer(IFocus* focus);
    // The chart focus the graph container draws with: the last behaviour of the chart view
    // that hands one out, else a new one; the caller deletes it.
    CGFocus* AcquireChartFocus(IFocus* focus);

    // ---- hits and clicks ----
    // The token of the chart part under the point, found by drawing into a hit-testing focus;
    // the whole chart when nothing is hit. False while updates are held back.
    bool HitTest(const TPoint& point, uint8_t modifiers, TToken* token);
    int32_t HitToToken(TMessage* message, const TValue* value, TToken* token);
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // A click: tracking by the chart type, rotation, the selection rule with the delayed
    // second click inside a selected object, sizing by handles, a context menu. Always 1.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    // Rotates the chart in 3D as the mouse moves; true when the tracker handled the drag.
    bool RotateHelp(const TPoint& point, uint8_t modifiers, int16_t clicks,
                    TEventData* event = nullptr);
    // The double-click time passed: the pending click is applied.
    void TimerFired();

    // A click waiting for the double-click time to pass.
    struct TPendingClick {
        CGSelection* selection = nullptr; // one reference
        TToken* token = nullptr;          // one reference
        int16_t count = 0;
        uint32_t entries[kCgPendingEntries] = {};
    };
    const TPendingClick* PendingClick() const { return pending; }
    // Stops and drops the running timer and the pending click.
    void DropPendingClick();
    // The hilite service asks the view for its hover hiliter through IAcquireHitHiliter.
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

private:
    CGContents* contents = nullptr;   // not counted
    CGContainer* chartView = nullptr; // the super view
    bool busy = false;
    Sorvex::ITimerService* timerService = nullptr; // acquired on first use
    Sorvex::ITimer* timer = nullptr;
    TPendingClick* pending = nullptr; // owned
    XGHitHiliterSource hiliterSource{this};
};

// The hook through which a behaviour attached to a chart view supplies the graph container's
// drawing focus; no behaviour of the program derives from it yet.
class CGContainerBehavior : public CViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    using CViewBehavior::CViewBehavior;
    // A chart focus for the view (the caller owns it), or null to leave it to the view.
    virtual CGFocus* AcquireChartFocus(IFocus* focus, CGContents* contents, CView* view,
                                       uint8_t mode, uint8_t layers, CGView3DParam* params) {
        (void)focus, (void)contents, (void)view, (void)mode, (void)layers, (void)params;
        return nullptr;
    }
};
