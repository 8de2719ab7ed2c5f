// CDockedViewImplementation: the window of a palette docked in one of the frame's docking
// bars. The docked content view carries it: it makes the view's "DockedView" child window under
// the bar's, adds a frame of a one-pixel raised edge and a gripper strip around the view
// (down the left side in the top and bottom bars, along the top in the left and right bars),
// draws the gripper, turns a button-down on the frame into a move of the docked view in its bar
// (dragged out of the bar, the palette floats again and follows the pointer), and a
// double-click on the gripper into floating the palette again.
#pragma once

#include "desktop/window_behaviors/win_window_behavior.h"

#include <cstdint>

class CDockingView;
class CWinPaletteObject;

constexpr uint32_t kCDockedViewImplementationClassTag = 0x349042;
// The gripper strip's thickness, and the edge around the view (pixels).
constexpr int8_t kDockedGripperSize = 10;
constexpr int32_t kDockedEdge = 1;

class CDockedViewImplementation : public CWinWindowBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Over `view` (the docked content), joining its aggregate `outer`; attached at once.
    CDockedViewImplementation(CView* view, IVLUnknown* outer);
    ~CDockedViewImplementation() override;

    // The palette that owns the view (counted) and the gripper's side; from now on the view
    // has its frame.
    void SetPalette(CWinPaletteObject* palette, bool gripperOnLeft);
    CWinPaletteObject* Palette() const { return palette; }
    bool IsFramed() const { return framed; }
    bool GripperOnLeft() const { return gripperOnLeft; }

    // The outer frame is the view's grown by the edge and, on the gripper's side, the gripper.
    bool ConvertFrame(TRect* rect, bool toOuter) override;
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;

    // The hit-test answer for a point (screen pixels) of a window at `windowRect` (screen
    // pixels): the client inside the edge and gripper (1), the gripper strip (2), the edge (0).
    int32_t HitTest(const RECT& windowRect, POINT point) const;
    // The client rectangle inside a window rectangle.
    RECT ClientOf(const RECT& windowRect) const;
    int8_t GripperSize() const { return gripperSize; }

    // A button went down inside the docked view's window (its client): nothing here.
    virtual void ChildClicked(uint32_t message);

protected:
    // Draws the edge and the gripper into the window's frame.
    virtual void PaintFrame(HWND window);
    void SetGripperSize(int8_t size) { gripperSize = size; }
    // The bar's window of the docked view (null outside a bar), to which palette requests go.
    HWND BarWindow() const;

private:
    // The move of the docked view in its bar, from a button-down at `cursor` (screen pixels).
    void DragDocked(POINT cursor);

    CWinPaletteObject* palette = nullptr; // one reference
    bool framed = false;
    bool gripperOnLeft = false;
    int8_t gripperSize = kDockedGripperSize;
};
