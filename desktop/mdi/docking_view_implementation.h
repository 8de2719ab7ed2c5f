// CDockingViewImplementation: the window of one docking bar of the frame. It makes the bar's
// "DockingView" child window under the frame's, in which the docked palettes' windows lie; a
// button-down on the bar's own background drags the splitter of the row under it; and it
// carries out the palette moves that the docked and floating palette windows ask of it by
// posting (a window cannot close itself while it handles its own mouse): a drop of a floating
// palette on the bar, a docked palette torn off the bar, and a palette docked or floated again.
#pragma once

#include "desktop/window_behaviors/win_window_behavior.h"

#include <cstdint>
#include <functional>
#include <vector>

class CDockingView;

constexpr uint32_t kCDockingViewImplementationClassTag = 0x34A842;

// The palette requests posted to a bar's window: wParam the palette's tag, lParam the pointer
// (screen pixels, x in the low word and y in the high word, each signed 16-bit).
constexpr uint32_t kWMPaletteDockAt = 0x0534;     // a floating palette dropped on the bar
constexpr uint32_t kWMPaletteTearOff = 0x0535;    // a docked palette dragged out of the bar
constexpr uint32_t kWMPaletteFloatAgain = 0x0536; // a docked palette floated by its gripper
constexpr uint32_t kWMPaletteDockAgain = 0x0537;  // a floating palette docked by its caption
constexpr uint32_t kWMPaletteClose = 0x0538;      // a docked palette closed by its close box
// What a bar sends the window of a docked palette in which a button went down (wParam: the
// button's message), so that the palette can become the frame's active one.
constexpr uint32_t kWMDockedChildClicked = 0x0539;

// The bars' context menu, which a right click on a bar or on a docked palette's gripper or
// caption opens: the palettes, each checked while it is open (null when none is listed); `tags`
// gets the palettes of the ids from 1 on. Choosing one opens it when it is closed and closes it
// when it is open.
HMENU MakeBarMenu(std::vector<uint32_t>* tags);
void ChooseBarMenuItem(const std::vector<uint32_t>& tags, uint32_t id);
// Opens the bars' context menu at a screen point, owned by `window`, and does what is chosen.
void ShowBarMenu(HWND window, POINT screen);

// The screen point of a palette request's lParam, and back.
LPARAM PackScreenPoint(POINT point);
POINT UnpackScreenPoint(LPARAM packed);
// Who carries the palette requests out (the palette service installs itself); answers the one
// installed before.
using TPaletteRequestHandler = void (*)(CDockingView* bar, uint32_t message, uint32_t tag,
                                        POINT cursor);
TPaletteRequestHandler SetPaletteRequestHandler(TPaletteRequestHandler handler);
// The frame's active docked palette is shown inactive again (a document window came to the
// front); the docked palettes install who does it and answer the one installed before.
using TDockedPaletteDeactivator = void (*)();
TDockedPaletteDeactivator SetDockedPaletteDeactivator(TDockedPaletteDeactivator deactivator);
void DeactivateDockedPalette();
// Lays the frame's bars and client out again after docked palettes changed.
void LayoutFrameBars();
// Follows the pointer, the capture on `window`, until the button comes up: `moved` hears of
// every position (screen pixels), the release's too (`released`), and answers false to end the
// tracking there; `key` hears of every key pressed or let go and answers true to cancel. Answers
// false when the tracking was cancelled or the capture was lost.
bool TrackPointer(HWND window, const std::function<bool(POINT at, bool released)>& moved,
                  const std::function<bool(WPARAM key, bool down)>& key);

class CDockingViewImplementation : public CWinWindowBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Over the bar `view` (also the owner) of `side`; attaches itself to the view at once. The
    // caller gets one reference.
    CDockingViewImplementation(const CObject* owner, CView* view, IVLUnknown* outer, int32_t side);

    int32_t Side() const { return side; }
    // The left and right bars run vertically.
    bool IsVertical() const { return vertical; }

    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;

    // The native window of a bar (null without one).
    static HWND WindowOfBar(CDockingView* bar);

private:
    CDockingView* Bar() const;
    // Drags the splitter of the row under `point` (client pixels) until the button comes up;
    // Escape gives the row its stored size back.
    void ResizeRow(HWND window, POINT point);

    int32_t side;
    bool vertical;
};
