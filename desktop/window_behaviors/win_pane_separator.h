// CWinPaneSeparator: the platform side of a split box. A view behaviour without a native window
// of its own: it gives the box its thickness, draws it as a raised button-face strip, claims the
// mouse over it and hands every press on it to the split panes, which do the dragging.
#pragma once

#include "desktop/window_behaviors/joined_view_behavior.h"
#include "core/kernel/interface_impl.h"
#include "ui/panes/split_pane_interfaces.h"

#include <cstdint>

constexpr uint32_t kCWinPaneSeparatorClassTag = 0x341042;
// The box's thickness across its axis, in points of the view.
constexpr int32_t kPaneSeparatorThickness = 7;

class CWinPaneSeparator : public CJoinedViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Over the split box `box`; with `outer` (the box's aggregate) the behaviour joins it as a
    // member (missing IAggregate: the missing-interface exception).
    CWinPaneSeparator(const CObject* box, IVLUnknown* outer);
    ~CWinPaneSeparator() override;

    void Init(CView* box, bool horizontal);
    void SetEvents(ISorvexPaneSeparatorEvents* next);
    bool Horizontal() const { return horizontal; }
    ISorvexPaneSeparatorEvents* Events() const { return events; }

    // A horizontal box asks for no width and 7 points of height, a vertical one the other way
    // round, whatever the request.
    bool DesiredSizeSelf(TLayoutPB* request) override;
    // Only the every-view test (the cursor question) is answered: the box's own rectangle
    // wants the mouse.
    bool DoHitTest(TViewHitTest* test, bool* isHit, bool* goOn, bool* handled) override;
    // Every press goes to the events as it came, with the box's orientation; answers 1.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    // Only in the pass before the view's own drawing (0x4000): the box's rectangle filled with
    // the button face and framed with a raised edge. Without a focus 0x80041018; a focus that
    // lends no device context throws the missing-interface exception.
    void Draw(IFocus* focus, uint16_t pass) override;

protected:
    IVLUnknown* OwnInterface(const TGUID& iid) override;

private:
    class XImpl final : public ISorvexPaneSeparatorImpl {
    public:
        explicit XImpl(CWinPaneSeparator* b) : behavior(b) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return behavior->AcquireInterface(iid);
        }
        int32_t AddRef() override { return behavior->AddRef(); }
        int32_t Release() override { return behavior->Release(); }
        void Init(CView* box, bool h) override { behavior->Init(box, h); }
        void SetEvents(ISorvexPaneSeparatorEvents* e) override { behavior->SetEvents(e); }

    private:
        CWinPaneSeparator* behavior;
    };

    ISorvexPaneSeparatorEvents* events = nullptr; // counted
    XImpl impl{this};
    bool horizontal = false;
};
