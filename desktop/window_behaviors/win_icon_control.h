// CWinIconControl: the desktop side of the framework's icon control. A view behaviour without a
// native window: it draws the icon (a button icon model of the icon service) in the control's
// state, answers its size, watches the mouse entering and leaving and follows presses, and
// reports each to the control by number (CIconControl::WatchMouseInRegion), which keeps the
// state and performs the command. CWinIconWithMenuControl opens the control's menu instead when
// the mouse is held on it longer than half the double-click time.
#pragma once

#include "desktop/window_behaviors/joined_view_behavior.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/resource_spec.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/menu_interfaces.h"

#include <cstdint>

class CIconControl;
class IPressInput;

namespace Sorvex {
class ISorvexIconModel;
}

constexpr uint32_t kCWinIconControlClassTag = 0x340042;
constexpr uint32_t kCWinIconWithMenuControlClassTag = 0x340842;
// The property that puts the icon's insets outside the control's view.
constexpr uint32_t kPropIconInsetsOutside = 0x6518A;
// The 'IcMo' resource: the icon kind as a GUID's text, then two resource numbers.
constexpr uint32_t kResTypeIconModelSpec = 0x49634D6F; // 'IcMo'
constexpr int32_t kIconModelSpecSize = 42;
constexpr int32_t kIconModelSpecKindSize = 38;
// The menu of a held press opens this far below the control, in points.
constexpr int32_t kIconMenuGap = 2;

class CWinIconControl : public CJoinedViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinIconControl(const CObject* control, IVLUnknown* outer);
    ~CWinIconControl() override;

    bool Init(CView* view, uint32_t flags, const TResSpec* icon);
    // The icon model of the icon ('IcMo' names the kind and pictures, else a button icon); a
    // missing service is 0x80041018, an icon the service cannot make leaves none.
    void SetIcon(const TResSpec* icon);
    void SetState(int16_t state);
    int16_t State() const { return state; }
    bool HotLook() const { return hotLook != 0; }
    bool InsetsOutside() const { return insetsOutside != 0; }
    Sorvex::ISorvexIconModel* IconModel() const { return iconModel; }
    bool Watching() const { return watcher != nullptr; }

    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    bool DesiredSizeSelf(TLayoutPB* request) override;
    bool SizeInfo(int16_t kind, TRect* out) override;
    RShape GetViewShape(int16_t kind) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    bool DoHitTest(TViewHitTest* hit, bool* isHit, bool* goOn, bool* handled) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void MouseLeft();

    // Follows a press from its input until it is released or cancelled, telling the control
    // each step; answers the final code. A menu control's press opens the menu when `menuDue`
    // says the hold lasted long enough (its final code is then kIconMouseCancelled).
    int32_t TrackPress(IPressInput* input, int16_t clickCount);

protected:
    // The control this behaviour serves, or null.
    CIconControl* Control() const;
    // Tells the control of the mouse (nothing once it went away).
    void Notify(int32_t code, int16_t count);
    // The area of the press and of the hover: the view's extent with outside insets.
    TRect Area();
    // A menu control checks for its menu on each round of a press; true when it opened one.
    virtual bool MenuDue(uint32_t) { return false; }
    uint32_t pressStart = 0;

protected:
    IVLUnknown* OwnInterface(const TGUID& iid) override;

private:
    class XImpl final : public IIconControlImpl {
    public:
        explicit XImpl(CWinIconControl* b) : behavior(b) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return behavior->AcquireInterface(iid);
        }
        int32_t AddRef() override { return behavior->AddRef(); }
        int32_t Release() override { return behavior->Release(); }
        bool Init(CView* view, uint32_t flags, const TResSpec* icon) override {
            return behavior->Init(view, flags, icon);
        }
        void SetIcon(const TResSpec* icon) override { behavior->SetIcon(icon); }
        void SetState(int16_t state) override { behavior->SetState(state); }

    private:
        CWinIconControl* behavior;
    };
    class XLeft final : public Sorvex::IMouseInRegionWatcherEvent {
    public:
        explicit XLeft(CWinIconControl* b) : behavior(b) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return behavior->AcquireInterface(iid);
        }
        int32_t AddRef() override { return behavior->AddRef(); }
        int32_t Release() override { return behavior->Release(); }
        void MouseLeft() override { behavior->MouseLeft(); }

    private:
        CWinIconControl* behavior;
    };
    // The insets of the model, in 16.16 points (left, top, right, bottom).
    bool ModelInsets(Fixed insets[4]);
    void StopWatcher();

    XImpl impl{this};
    XLeft left{this};
    Sorvex::ISorvexIconModel* iconModel = nullptr;    // counted
    Sorvex::IMouseInRegionWatcher* watcher = nullptr; // counted
    int16_t state = 0;
    uint8_t hotLook = 0;
    uint8_t insetsOutside = 0;
};

class CWinIconWithMenuControl : public CWinIconControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinIconWithMenuControl(const CObject* control, IVLUnknown* outer)
        : CWinIconControl(control, outer) {}

    // The control's menu (property 0x19904A), shown below the control, once the hold reached
    // the deadline; true when it was shown.
    bool OpenMenu();
    // The moment a held press opens the menu: its start plus half the double-click time.
    uint32_t MenuDeadline() const;
    int32_t MenusOpened() const { return menusOpened; }

protected:
    bool MenuDue(uint32_t now) override;

private:
    int32_t menusOpened = 0;
};
