// CScrollerView: a container that shows its one content view through a window of its own size
// and moves the content along the axes it scrolls. It keeps the content's extent and a scroll
// position per axis, clamps every change to the extent, and keeps the scroll bars connected to
// it informed. Scroll bars and other long-lived parties reach it through its events object,
// which outlives the view as a zombie that ignores every call.
#pragma once

#include "ui/mouse/scroll_interfaces.h"
#include "ui/scrolling/scrollbar_interfaces.h"
#include "ui/views/container.h"

#include <cstdint>

constexpr uint32_t kCScrollerViewClassTag = 0x105842;
// Scroller flags: an axis that does not scroll.
constexpr uint16_t kScrollerNoVertical = 0x1;
constexpr uint16_t kScrollerNoHorizontal = 0x2;
// The scroll-into-view message; the scroller itself never moves to reveal a shape.
constexpr uint32_t kMsgScrollIntoView = 0xFD814;
// The feature of a view that contains controls.
constexpr uint32_t kFeatureContainsControls = 0x710B7;
// The registered constructor's own parameter: the scroller flags.
constexpr uint32_t kParamScrollerFlags = 0x105817;
// The size a scroller without content asks for, in units.
constexpr int32_t kScrollerEmptySize = 30;

// Where a hit test notes the innermost views that scroll each axis under the point (not
// counted), and what moves each axis there (counted: a document pane's synchronisers); the
// last view the test passes through wins.
struct TScrollableViewsHit {
    TScrollableViewsHit() = default;
    TScrollableViewsHit(const TScrollableViewsHit&) = delete;
    TScrollableViewsHit& operator=(const TScrollableViewsHit&) = delete;
    ~TScrollableViewsHit() {
        for (IVLUnknown* a : axes)
            if (a) a->Release();
    }
    // Puts `axis` in for the axis, with a reference of its own; the one held before goes.
    void SetAxis(int32_t axis, IVLUnknown* unknown) {
        IVLUnknown*& slot = axes[axis ? 1 : 0];
        if (unknown) unknown->AddRef();
        if (slot) slot->Release();
        slot = unknown;
    }

    CView* views[2] = {nullptr, nullptr};
    IVLUnknown* axes[2] = {nullptr, nullptr};
};

class TMessage;
class TScrollerViewScrollEvents;
struct TResSpec;

class CScrollerView : public CContainer,
                      public ISorvexScrollableView,
                      public ISorvexConnectScrollbar {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CScrollerView(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
                  uint16_t viewFlags, uint16_t scrollerFlags);
    // With a layout class the layout made from it arranges the content; without one (0) the
    // scroller lays its content out itself.
    CScrollerView(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
                  uint32_t layoutClass, const TResSpec* layoutSpec, uint16_t viewFlags,
                  uint16_t scrollerFlags);
    ~CScrollerView() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override { return CView::AcquireInterface(iid); }
    int32_t AddRef() override { return CView::AddRef(); }
    int32_t Release() override { return CView::Release(); }
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Only the first sub-view is taken: it is the content.
    void AddSubView(CView* view, CView* before, uint16_t flags) override;
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    bool HasFeature(uint32_t feature) override;
    // Leaving its window, the scroller stops being the last clicked one.
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    // Notes itself for the axes it scrolls in the test's scrollable views; a mouse down makes
    // it the last clicked scroller.
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // A plain copy: a scroller of the same flags with a clone of the content and its extent,
    // scrolled to the start.
    CObject* Clone(TClonePB* pb) override;
    // Measuring: the scrolling axes ask the content free and answer what they are given (a
    // minimum of 0); the others follow the content. Laying out: the content gets its preferred
    // size on the scrolling axes, the given one on the others, placed at the scroll position.
    void DesiredSizeSelf(TLayoutPB* request) override;
    // The scroll-into-view message: answers 0 under the window's semaphore.
    int32_t ScrollIntoView(TMessage* message);

    // ISorvexScrollableView.
    uint32_t ScrollAxes() override;
    IVLUnknown* AcquireAxisInterface(int32_t axis, const TGUID& iid) override;
    // The steps and the free rectangle are left to the caller: the view's own bounds are its
    // visible area.
    bool AutoScrollSteps(const TPoint*, int8_t*, int8_t*) override { return false; }
    bool AutoScrollFreeRect(const TRect*, TRect*) override { return false; }
    // ISorvexConnectScrollbar.
    void ConnectScrollbar(ISorvexScrollbar* bar, int32_t axis) override;

    bool Scrolls(int32_t axis) const;
    // Moves an axis to `position`, clamped to 0 .. ceil(extent) - view size; answers whether
    // it moved.
    bool ScrollTo(int32_t axis, int32_t position);
    bool ScrollBy(int32_t axis, int32_t distance);
    // The page step of an axis: the view's size less a line, at least a line.
    int32_t PageStep(int32_t axis) const;
    int32_t Position(int32_t axis) const { return position[axis]; }
    float Extent(int32_t axis) const { return extent[axis]; }
    // Takes the content's size as the extent; tells the bars when it changed.
    void UpdateDataExtent();
    // `scrollNow`: a position the new extent no longer allows moves at once, else it is only
    // stored and sent to the bars.
    void SetDataExtent(float width, float height, bool scrollNow = true);
    // Sends each connected bar total, visible and position; `scrollNow` moves a position that
    // the extent no longer allows at once, else it is only stored.
    void SyncScrollbars(bool scrollNow);
    CView* Content() const { return Index2SubView(1); }
    // The events object, one reference.
    ISorvexScrollEvents* AcquireEvents();
    // Whether opaque content moves by shifting the pixels on screen (on by default); off, the
    // whole scroller is drawn again. The count says how many moves shifted pixels.
    void SetPixelScrolling(bool on) { pixelScrolling = on; }
    int32_t PixelScrolls() const { return pixelScrolls; }

private:
    friend class TScrollerViewScrollEvents;
    void MoveContent(int32_t axis, int32_t distance);
    int32_t ViewUnits(int32_t axis) const;

    float extent[2] = {0.0f, 0.0f};
    void MeasureDesires(TLayoutPB* request);
    void LayoutContent(TLayoutPB* request);

    uint16_t scrollerFlags = 0;
    TScrollerViewScrollEvents* events = nullptr;    // not counted
    ISorvexScrollbar* bars[2] = {nullptr, nullptr}; // counted
    int32_t position[2] = {0, 0};
    bool pixelScrolling = true;
    int32_t pixelScrolls = 0;
};
