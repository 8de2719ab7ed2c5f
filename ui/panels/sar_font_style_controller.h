// CSaRFontStyleController: the behaviour that the search dialog's format panels carry. It lets
// the panel's font and font-style popups edit the font attribute of the panel's target (the
// search or the replacement formats of the search object): while the panel is visible it holds
// the chosen font, and when the panel performs its delayed commands it writes that font back
// to the target.
#pragma once

#include "components/commands/command_target.h"
#include "core/services/view_notification.h"
#include "ui/views/view_behavior.h"

#include <cstdint>

class CPanel;

constexpr uint32_t kCSaRFontStyleControllerClassTag = 0x1800042;
// Constructor parameters: the view, and an optional second view to attach to instead.
constexpr uint32_t kParamSaRFontView = 0x3C037;
constexpr uint32_t kParamSaRFontOtherView = 0x780BA;
// Properties: the form of the font list, the font list of the current text, the font, the
// typeface of its style, the styles of its family.
constexpr uint32_t kPropFontListForm = 0x711AA;
constexpr uint32_t kPropCurrentFontList = 0x180001A;
constexpr uint32_t kPropSaRFont = 0x7A0AA;
constexpr uint32_t kPropSaRFontAlias = 0x147416A;
constexpr uint32_t kPropSaRFontStyle = 0x7A0BA;
constexpr uint32_t kPropSaRFontFamilyStyles = 0x22F04B;
// A font value the document's fonts do not know.
constexpr int32_t kStatusUnknownFont = static_cast<int32_t>(0x81473018);

class CSaRFontStyleController : public CViewBehavior, public Sorvex::IViewNotification {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Made for `view`; it attaches to `other`, or, without one, to `view` when that is a window.
    CSaRFontStyleController(CView* view, CView* other);
    ~CSaRFontStyleController() override;

    // Besides the behaviour's own interfaces it answers Sorvex::IViewNotification.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CViewBehavior::AddRef(); }
    int32_t Release() override { return CViewBehavior::Release(); }

    // IViewNotification: becoming visible takes the panel's target and its font; becoming
    // hidden stops following the panel.
    void VisibilityWillChange(bool visible) override;
    void SubViewNotification(int32_t, CView*) override {}
    // The view's own notice of a visibility change reaches the controller the same way.
    bool VisibilityChanges(bool visible, CView* view) override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The panel's delayed perform: the held font goes to the target.
    int32_t DelayedPerform();
    // A change notice of the panel: a new target is read again.
    int32_t PanelChanged(uint32_t change);

    IVLUnknown* Font() const { return font; }
    const TTarget& Target() const { return target; }

private:
    CPanel* FindPanel() const;
    // The target's font (none: the held one goes).
    void TakeTargetAndFont(CPanel* panel);
    void HoldFont(IVLUnknown* next);

    CPanel* observed = nullptr; // not counted: observed while visible
    TTarget target;
    IVLUnknown* font = nullptr; // the font interface, counted
};
