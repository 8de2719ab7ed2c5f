// CMivoScrollablesContainer: the part of a pane that scrolls. It holds the pane's content view
// (the scroller around the component's view), the horizontal ruler along its top, the vertical
// ruler along its left edge and the corner where they meet. It gives the content view to the
// pane's synchronisers, binds each ruler it owns to its synchroniser and to the content view,
// moves the pixels of the content and of the owned rulers when the content scrolls, and hands
// out adjusters that snap mouse locations to the rulers' grids. Panes split beside or below
// each other borrow the ruler of the shared axis from the pane that owns it.
#pragma once

class IFocus;

#include "ui/panes/pane_layout.h"
#include "ui/rulers/mouse_location_adjuster.h"
#include "ui/views/container.h"

#include <cstdint>

class CRuler;
class IVLRulerController;
class IVLWindowContentViewFactory;

constexpr uint32_t kCMivoScrollablesContainerClassTag = 0x17FA042;
// A property the scrollables container never passes to its content view.
constexpr uint32_t kPropScrollablesOwnOnly = 0x146B82A;

class CMivoScrollablesContainer : public CContainer,
                                  public RAVudoro::IAcquireMouseLocationAdjuster,
                                  public IPaneLayout {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The scrollables of `scrollContainer` (a pane whose synchronisers exist), with the views
    // the provider's factory makes. A null provider, a missing ruler controller or content view
    // throw 0x80041018; a provider without the factory the missing-interface error.
    CMivoScrollablesContainer(CView* scrollContainer, IVLUnknown* contentProvider);
    // The scrollables of a new pane split from `source` beside it (direction 0) or below it
    // (1): it borrows the ruler of the shared axis and owns a new one of the other axis when
    // `source` owned its own, else borrows `neighbour`'s.
    CMivoScrollablesContainer(CView* scrollContainer, CMivoScrollablesContainer* source,
                              int32_t direction, CMivoScrollablesContainer* neighbour);
    ~CMivoScrollablesContainer() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override { return CView::AcquireInterface(iid); }
    int32_t AddRef() override { return CView::AddRef(); }
    int32_t Release() override { return CView::Release(); }
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

    IVLUnknown* AcquireRulerControllerInterface(const TGUID& iid);
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // A sub-ruler always goes right after the content view.
    void AddSubView(CView* view, CView* before, uint16_t flags) override;
    // Takes over `other`'s ruler of the cross axis of `direction` and its corner.
    virtual void AbsorbRulers(int32_t direction, CMivoScrollablesContainer* other);
    // IAcquireMouseLocationAdjuster: over the content view when `reference` is null.
    IVLUnknown* AcquireMouseLocationAdjuster(CView* view, bool inContainer, CView* reference,
                                             const TGUID& iid) override;

    // The layout service's measuring (IComplexLayoutable): the content's size plus the owned
    // rulers' breadths (hidden ones too); laying out puts the owned rulers along the top and
    // the left (a hidden one takes no room), the corner where they meet, the content in the
    // rest. Borrowed rulers get no frame here.
    void PaneCalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t flags,
                         Sorvex::IAxisConstraints* axis, bool minimum,
                         Sorvex::ILayoutSession* session, Sorvex::ILayoutResults* results) override;
    void PaneLayout(const Sorvex::TLayoutPoint& size, uint32_t flags,
                    Sorvex::IAxisConstraints* axis, Sorvex::ILayoutSession* session) override;
    // The container in `size`, laid out through the layout service; its measure under
    // `available`.
    void LayoutViews(const TPoint& size);
    TPoint MeasureDesires(const TPoint& available, bool minimum);

    // Moves the pixels of the content area (and of the owned rulers with it) by (dx, dy).
    void ScrollBits(int32_t dx, int32_t dy);
    // What scrolling the pixels moved of the sub-rulers over the content is drawn again.
    void RedrawSubRulers(IFocus* focus, int32_t dx, int32_t dy);

    CView* ContentView() const { return content; }
    CRuler* Ruler(int32_t axis) const { return rulers[axis ? 1 : 0]; }
    bool OwnsRuler(int32_t axis) const { return owns[axis ? 1 : 0]; }
    CView* RulerCorner() const { return corner; }
    // The scroll-bits delegate's end: it was let go.
    void ForgetDelegate() { delegate = nullptr; }

private:
    class TScrollBitsDelegate;
    void Build(CView* scrollContainer, IVLUnknown* contentProvider);
    void ReleaseParts();
    void MakeContent(CView* scrollContainer);
    void MakeRuler(CView* scrollContainer, int32_t axis);
    float RulerRoom(Sorvex::ILayoutSession* session, int32_t axis, bool hiddenCounts) const;

    IVLWindowContentViewFactory* factory = nullptr; // counted
    TScrollBitsDelegate* delegate = nullptr;        // not counted
    IVLRulerController* rulerController = nullptr;  // counted
    CView* corner = nullptr;                        // counted
    CRuler* rulers[2] = {nullptr, nullptr};         // counted while owned
    CView* content = nullptr;                       // held by the sub-view list
    bool owns[2] = {false, false};
    XPaneLayoutPart layoutPart{this, this};
};
