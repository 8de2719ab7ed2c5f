// CWinPopupMenu: the desktop side of the framework's pop-up menu control: a drop-down list of
// the values of the control's command (or of the choices its template gives) in a native combo
// box, with the control's title as a label to its left.
#pragma once

#include "desktop/window_behaviors/combo_box.h"

#include <cstdint>

constexpr uint32_t kCWinPopupMenuClassTag = 0x345842;

class CWinPopupMenu : public CWinComboBox {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinPopupMenu(const CObject* control, IVLUnknown* outer) : CWinComboBox(control, outer) {}
    ~CWinPopupMenu() override;

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    void CreateWinWindow(CView* parentWinView) override;
    void DestroyWinWindow(bool now) override;
    void PositionWindow(POINT pos, POINT size, CView* deltaView, uint16_t deltaFlags,
                        bool noRedraw) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    // Without a command the choice goes to the control itself.
    bool CommitSelection() override;

    void Attach(CControl* control, uint32_t flags);
    // The list from the command, or the control's own choices without one.
    void Refresh();
    HWND TitleWindow() const { return titleWindow; }

private:
    // The choices the control gives when it has no command.
    void FillChoices();

    class XImpl final : public TNativeControlPart<IENumPopUpMenuImpl, CWinPopupMenu> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void Attach(CControl* control, uint32_t flags, uintptr_t) override {
            behavior->Attach(control, flags);
        }
        void SetCommand(CCommand* command) override { behavior->SetCommand(command); }
        void UpdateItems() override { behavior->Refresh(); }
        int32_t SetTitleWidth(Fixed width) override {
            behavior->SetTitleWidth(width);
            return FixedRound(width);
        }
        bool IsEmpty() override { return behavior->ValueCount() < 1; }
    };

    HWND titleWindow = nullptr;
    XImpl impl{this};
};
