// CDockedViewWithTargetImpl: the docked-view window of a palette that keeps a selection of its
// own (its lists). In the left and right bars it draws, in place of the gripper strip, a small
// caption with the palette's title and a close box; the caption is drawn active while the
// palette is the frame's active docked palette, which a click into the palette makes it. The
// close box closes the palette, as its floating window's would. In the top and bottom bars it
// shows the plain gripper (of the caption's thickness). The palette has a context target of its
// own: while it is the active docked palette the menus' commands go to its selection, and the
// document window that comes to the front again takes them back.
#pragma once

#include "desktop/palettes/docked_view_implementation.h"

class CContextTarget;

constexpr uint32_t kCDockedViewWithTargetImplClassTag = 0x331042;
// The hilite limits of an inactive and an active palette.
constexpr int32_t kDockedHiliteInactive = 4;
constexpr int32_t kDockedHiliteActive = 8;
// The close box is the small caption button of the platform's floating palettes (a square that
// holds its cross), centred in the caption and this far from the window's right edge.
constexpr int32_t kDockedCloseRight = 3;
constexpr int32_t kDockedTitleLeft = 4;

class CDockedViewWithTargetImpl final : public CDockedViewImplementation {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // As the docked-view behaviour; its gripper is the small caption's height.
    CDockedViewWithTargetImpl(CView* view, IVLUnknown* outer);
    ~CDockedViewWithTargetImpl() override;

    bool HiliteLimit(int32_t* limit) override;
    // The palette's own context target, for the views inside it.
    bool TargetObject(uint16_t* flags, CContextTarget** target) override;
    CContextTarget* ContextTarget() const { return contextTarget; }
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    // A click into the palette makes it the frame's active docked palette.
    void ChildClicked(uint32_t message) override;

    // Shows the palette active (its caption, the keyboard) or inactive.
    void SetActive(bool active);
    bool IsActive() const { return active; }
    // The close box of a window rectangle (screen pixels), empty without a caption.
    RECT CloseBoxOf(const RECT& windowRect) const;
    // The base's hit-test answer, with the close box answering kHTClose.
    int32_t HitTestWithClose(const RECT& windowRect, POINT point) const;

    // The frame's active docked palette (not counted), or null.
    static CDockedViewWithTargetImpl* ActivePalette();
    // Makes `palette` the active one, the one before it inactive.
    static void Activate(CDockedViewWithTargetImpl* palette);
    // Forgets `palette` as the active one (when it is that one).
    static void Deactivate(CDockedViewWithTargetImpl* palette);

protected:
    void PaintFrame(HWND window) override;

private:
    // The front document window becomes the target again (when no window is).
    static void GiveTargetBack();
    // The caption with its title and close box stands where the gripper would run along the top.
    bool HasCaption() const { return IsFramed() && !GripperOnLeft(); }

    CContextTarget* contextTarget = nullptr; // one reference
    int32_t hiliteLimit = kDockedHiliteInactive;
    bool active = false;
};
