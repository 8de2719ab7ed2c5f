// CMivoScroller: the content view of a pane, a container around exactly one component view
// that it shows zoomed by a factor (16.16, 0x10000 = 100 %) and shifted by a scroll position
// per axis (whole units). The synchroniser of each axis moves it; the view controller of the
// window sets its zoom; the view around it moves the pixels already on screen.
#pragma once

#include "ui/views/container.h"

#include <cstdint>

class IVLRulerController;
class ISorvexScrollBitsDelegate;
struct TPolygon;
class XComponentViewController;
class XMivoScrollSynchronizer;

constexpr uint32_t kCMivoScrollerClassTag = 0x1455842;
// The zoom as a property and as a stored element, and the type the property answers.
constexpr uint32_t kPropScrollerZoom = 0x10581A;
constexpr uint32_t kTypeZoomFactor = 0xB6000;
// The feature of views that scroll a shape into view.
constexpr uint32_t kFeatureScrollIntoView = 0xFD842;
constexpr Fixed kScrollerFullZoom = 0x10000;

class CMivoScroller : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Around `componentView`, registered with `controller` (which sets its zoom); enters
    // `superView` when given.
    CMivoScroller(const CObject* owner, CView* superView, XComponentViewController* controller,
                  CView* componentView);
    ~CMivoScroller() override;

    // Moves an axis to `position`; the pixels move through the delegate, the mapping follows.
    // Answers whether it moved.
    bool SetScrollPosition(int32_t axis, int16_t position);
    void SetZoom(Fixed zoom);
    Fixed Zoom() const { return zoom; }
    void UpdateSynchronizers();
    // Takes the component view's size anew; the synchronisers measure again when it changed.
    void UpdateContentSize();
    Fixed ContentSize(int32_t axis) const { return axis ? contentSize.y : contentSize.x; }
    int16_t ScrollPosition(int32_t axis) const { return scroll[axis ? 1 : 0]; }
    XMivoScrollSynchronizer* Synchronizer(int32_t axis) const {
        return synchronizers[axis ? 1 : 0];
    }
    // Set by the synchroniser that takes the scroller (null: it let go).
    void SetSynchronizer(int32_t axis, XMivoScrollSynchronizer* synchronizer);
    XComponentViewController* ViewController() const { return controller; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    bool HasFeature(uint32_t feature) override;
    void FlattenExtra(int16_t phase, void* flattenPB) override;
    void DesiredSizeSelf(TLayoutPB* request) override;
    void CatenateMappingForSubViews(TSMatrix* matrix) override;
    void TransformForSubViews(IFocus* focus) override;
    void TransformViewAndSubViews(TPoint* points, bool toSubViews, int32_t count) override;
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    // Scrolls so that the shape's bounds are seen, a third of the spare room before them, on
    // each axis where they are not; answers 0.
    int32_t RevealShape(const TPolygon* area);

private:
    void TakeDelegate(CView* superView);

    XComponentViewController* controller = nullptr; // counted
    IVLRulerController* rulerController = nullptr;  // counted
    TPoint contentSize;
    XMivoScrollSynchronizer* synchronizers[2] = {nullptr, nullptr}; // not counted
    ISorvexScrollBitsDelegate* delegate = nullptr;                  // counted
    Fixed zoom = kScrollerFullZoom;
    int16_t scroll[2] = {0, 0};
};
