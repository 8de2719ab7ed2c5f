// CWinPopdownMenu: the desktop side of the framework's pop-down menu control: an owner-drawn
// native button that shows the control's title and a drop-down arrow and, when pressed (or on
// F4), opens a menu of the control's command's entries and of the menu resource its template
// names. The entry chosen is performed through the menu handler, as a menu bar's is.
#pragma once

#include "desktop/window_behaviors/native_controls.h"

#include <cstdint>

class CCommand;
class CCommandListMenuItem;
class CMenu;
struct DRAWITEMSTRUCT;

constexpr uint32_t kCWinPopdownMenuClassTag = 0x346842;

class CWinPopdownMenu : public CWinNativeControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinPopdownMenu(const CObject* control, IVLUnknown* outer)
        : CWinNativeControl(control, 0, outer) {}
    ~CWinPopdownMenu() override;

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    // The tool-tip text is refused: the button has none.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    bool DesiredSizeSelf(TLayoutPB* request) override;
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;

    // Flag 1 hides the control while its command does not apply. The menu comes from the menu
    // service (or is the control's own without one); a 'Menu' resource is read into it and the
    // command's entries are put before it.
    void Attach(CControl* control, uint32_t flags, const TResSpec* menuResource);
    // The command whose entries the menu shows (its entries made anew).
    void SetCommand(CCommand* command);
    bool IsEmpty();
    CMenu* Menu() const { return menu; }
    bool MenuShowing() const { return menuShowing != 0; }
    // Shows the menu below the button and performs the entry chosen; an exception comes back
    // after the button is drawn released again.
    void OpenMenu();

private:
    void DrawButton(const DRAWITEMSTRUCT& item);
    void PutCommandItem();

    class XImpl final : public TNativeControlPart<IPopDownMenuImpl, CWinPopdownMenu> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void Attach(CControl* control, uint32_t flags, CObject*, const TResSpec* menu) override {
            behavior->Attach(control, flags, menu);
        }
        void SetCommand(CCommand* command) override { behavior->SetCommand(command); }
        bool IsEmpty() override { return behavior->IsEmpty(); }
    };

    CCommand* command = nullptr;                 // counted
    CMenu* menu = nullptr;                       // counted
    CCommandListMenuItem* commandItem = nullptr; // counted; in the menu at position 1
    uint8_t mouseDown = 0;
    uint8_t menuShowing = 0;
    XImpl impl{this};
};
