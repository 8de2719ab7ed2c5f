// CWinIconViewImpl: the desktop side of the framework's icon view. A view behaviour without a
// native window of its own: it draws the icon model the icon service makes of the view's icon
// into the view's rectangle and asks for the icon's size. An icon that cannot be made leaves
// the view empty and small (5 by 5 points); nothing then is drawn.
#pragma once

#include "core/kernel/interface_impl.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/view_behavior.h"

#include <cstdint>

namespace Sorvex {
class ISorvexIconModel;
}

constexpr uint32_t kCWinIconViewImplClassTag = 0x33F842;
// The size of a view without an icon, in points.
constexpr int32_t kIconViewEmptySide = 5;

class CWinIconViewImpl : public CViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Over the view; with `outer` (the view's aggregate) the behaviour joins it as a member
    // (missing IAggregate: the missing-interface exception).
    CWinIconViewImpl(const CObject* view, IVLUnknown* outer);
    ~CWinIconViewImpl() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;
    IVLUnknown* InnerAcquireInterface(const TGUID& iid, bool* ownCount);

    bool Init(CView* view, uint32_t options, const TResSpec* icon);
    // The icon service's model of the icon (null: none); a missing service is 0x80041018.
    void SetIcon(const TResSpec* icon);
    Sorvex::ISorvexIconModel* IconModel() const { return iconModel; }
    bool NoDraw() const { return noDraw; }

    bool DesiredSizeSelf(TLayoutPB* request) override;
    void Draw(IFocus* focus, uint16_t pass) override;

private:
    class XImpl final : public IIconViewImpl {
    public:
        explicit XImpl(CWinIconViewImpl* b) : behavior(b) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return behavior->AcquireInterface(iid);
        }
        int32_t AddRef() override { return behavior->AddRef(); }
        int32_t Release() override { return behavior->Release(); }
        bool Init(CView* view, uint32_t options, const TResSpec* icon) override {
            return behavior->Init(view, options, icon);
        }
        void SetIcon(const TResSpec* icon) override { behavior->SetIcon(icon); }

    private:
        CWinIconViewImpl* behavior;
    };

    IVLUnknown* outer = nullptr; // the aggregate, not counted
    Sorvex::TBehaviorUnknown<CWinIconViewImpl> aggregateeUnknown{this};
    XImpl impl{this};
    Sorvex::ISorvexIconModel* iconModel = nullptr; // counted
    uint8_t noDraw = 0;
    bool joined = false;
};
