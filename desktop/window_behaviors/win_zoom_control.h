// CWinZoomControl: the platform side of a document window's zoom control. A view behaviour
// without a native window of its own: it draws the factor as text ("150%") beside a zoom-out
// and a zoom-in button, and maps a click on one of the three parts to the control's commands
// (the factor 0, the zoom-out button 1, the zoom-in button 2).
#pragma once

#include "desktop/window_behaviors/joined_view_behavior.h"
#include "core/kernel/interface_impl.h"
#include "ui/zoom/zoom_control.h"

#include <cstdint>
#include <string>

constexpr uint32_t kCWinZoomControlClassTag = 0x17F8842;
// The parts' widths and the control's height, in points.
constexpr int32_t kZoomControlFactorWidth = 44;
constexpr int32_t kZoomControlButtonWidth = 16;
constexpr int32_t kZoomControlHeight = 16;

class CWinZoomControl : public CJoinedViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Over the zoom control `control`; with `outer` (the control's aggregate) the behaviour
    // joins it as a member (missing IAggregate: the missing-interface exception).
    CWinZoomControl(const CObject* control, IVLUnknown* outer);
    ~CWinZoomControl() override;

    void SetZoomView(CView* view);
    // The factor as a whole percentage, rounded, redrawn when it changed.
    void ShowZoom(double factor);
    const std::u16string& Shown() const { return shown; }
    // The part under a point of the control (0 the factor, 1 zoom out, 2 zoom in), -1 for none.
    int32_t PartAt(const TPoint& where) const;

    bool DesiredSizeSelf(TLayoutPB* request) override;
    bool DoHitTest(TViewHitTest* test, bool* isHit, bool* goOn, bool* handled) override;
    // A left press on a part performs its command when the button goes up over the same part;
    // answers 1.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;

protected:
    IVLUnknown* OwnInterface(const TGUID& iid) override;

private:
    class XImpl final : public IMivoZoomControlImpl {
    public:
        explicit XImpl(CWinZoomControl* b) : behavior(b) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return behavior->AcquireInterface(iid);
        }
        int32_t AddRef() override { return behavior->AddRef(); }
        int32_t Release() override { return behavior->Release(); }
        void SetZoomView(CView* view) override { behavior->SetZoomView(view); }
        void ShowZoom(double factor) override { behavior->ShowZoom(factor); }

    private:
        CWinZoomControl* behavior;
    };

    XImpl impl{this};
    std::u16string shown = u"100%";
};
