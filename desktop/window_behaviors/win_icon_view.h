// CWinIconViewImpl: the desktop side of the framework's icon view. A view behaviour without a
// native window of its own: it draws the icon model the icon service makes of the view's icon
// into the view's rectangle and asks for the icon's size. An icon that cannot be made leaves
// the view empty and small (5 by 5 points); nothing then is drawn.
#pragma once

#include "desktop/window_behaviors/joined_view_behavior.h"
#include "core/kernel/interface_impl.h"
#include "host/window/window_types.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/control_impl.h"

#include <cstdint>

namespace Sorvex {
class ISorvexIconModel;
}

constexpr uint32_t kCWinIconViewImplClassTag = 0x33F842;
// The size of a view without an icon, in points.
constexpr int32_t kIconViewEmptySide = 5;

class CWinIconViewImpl : public CJoinedViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Over the view; with `outer` (the view's aggregate) the behaviour joins it as a member
    // (missing IAggregate: the missing-interface exception).
    CWinIconViewImpl(const CObject* view, IVLUnknown* outer);
    ~CWinIconViewImpl() override;

    bool Init(CView* view, uint32_t options, const TResSpec* icon);
    // The icon service's model of the icon (null: none); a missing service is 0x80041018.
    void SetIcon(const TResSpec* icon);
    Sorvex::ISorvexIconModel* IconModel() const { return iconModel; }
    bool NoDraw() const { return noDraw; }

    bool DesiredSizeSelf(TLayoutPB* request) override;
    void Draw(IFocus* focus, uint16_t pass) override;

protected:
    IVLUnknown* OwnInterface(const TGUID& iid) override;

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

    XImpl impl{this};
    Sorvex::ISorvexIconModel* iconModel = nullptr; // counted
    uint8_t noDraw = 0;
};

class RItem;

constexpr uint32_t kCWinIconViewClassTag = 0x321842;
// The kind of a picture icon view; any other kind shows a system icon.
constexpr uint32_t kIconViewKindPicture = 0x50494354; // 'PICT'
// The elements of the icon view's construction message.
constexpr uint32_t kElemIconViewKind = 0x32181A;
constexpr uint32_t kElemIconViewSpec = 0x32182A;

// CWinIconView: a control of the desktop that shows a picture resource in the 'PICT' format or
// one of the system's icons (resource number 0 the error icon, 1 the information icon, 2 the
// warning icon, any other the application's). A picture that does not exist is an error when
// it is drawn or sized (0x80041018), which the drawing drops: the view stays empty.
class CWinIconView : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinIconView(const CObject* owner, CView* parent, const TRect* frame, uint32_t id,
                 uint32_t kind, const TResSpec* spec, uint16_t flags);
    ~CWinIconView() override;

    HICON IconHandle() const { return iconHandle; }
    uint32_t Kind() const { return kind; }
    // The picture's size in points, (0, 0) for a system icon.
    TPoint NaturalSize();

    void Draw(IFocus* focus, uint16_t pass) override;
    void DesiredSizeSelf(TLayoutPB* request) override;
    // A posed window shows the view as it draws itself.
    bool HasFeature(uint32_t feature) override;

private:
    uint32_t kind = 0;
    HICON iconHandle = nullptr; // shared, not destroyed
    RItem* picture = nullptr;   // owned
};
