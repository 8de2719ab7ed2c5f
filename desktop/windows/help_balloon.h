// The context-help balloon: a yellow pop-up of the class "WinHelpWindow" next to the pointer,
// the part's title in bold above its help text, a dithered shadow at its right and bottom. It
// holds the mouse capture and goes at the next key press or click; a click in the corners the
// shadow leaves empty, or outside it, reaches the program's window below.
#pragma once

#include "host/window/window_types.h"

#include <cstdint>
#include <string>
#include <vector>

class CStr;
class CView;

inline constexpr char16_t kHelpWindowClass[] = u"WinHelpWindow";
// The window property that holds the balloon's content from creation until WM_DESTROY.
inline constexpr char16_t kHelpDescriptionProperty[] = u"Help description";
// The balloon's body colour (red and green full, blue 0xEC) and its shadow's width.
constexpr uint32_t kHelpBalloonColour = 0xFFFFFFEC;
constexpr int32_t kHelpShadowWidth = 6;
// The shadow's 8 × 8 pattern: rows alternate these bits; a clear bit darkens the pixel.
constexpr uint16_t kHelpShadowRowEven = 0x5555;
constexpr uint16_t kHelpShadowRowOdd = 0xAAAA;

// What a balloon shows, laid out in pixels: the title's line and width, the text's lines and
// the size they take.
struct THelpBalloonText {
    std::u16string title;
    std::vector<std::u16string> lines;
    float titleHeight = 0; // 0 without a title
    float titleWidth = 0;
    float textWidth = 0;
    float textHeight = 0;
};

// The title as the balloon shows it: a closing "…" (on a title of two characters or more) or
// "..." (of four or more) is dropped.
std::u16string BalloonTitle(const std::u16string& title);
// The text broken into its lines and measured in the balloon's fonts; the title measured in
// bold.
THelpBalloonText LayOutBalloonText(const std::u16string& text, const std::u16string& title);
// The balloon window's size: the text's width and 26 pixels, the title's line and a half, the
// text's height and 16 pixels.
SIZE BalloonSize(const THelpBalloonText& laid);
// Where the balloon of that size goes for the anchor on the screen (its bounds): centred below
// the anchor, 10 pixels down, and 5 pixels inside the sides; near the bottom it opens 10 pixels
// above the anchor.
POINT BalloonOrigin(POINT anchor, SIZE size, const RECT& screen);
// The bounds of the screen that holds the point (the nearest one when none does).
RECT ScreenAround(POINT point);
// Whether a shadow pixel at (x, y) of the balloon's window is darkened.
bool ShadowPixelDarkened(int32_t x, int32_t y);

// Makes the balloon window owned by `owner` at the anchor (screen pixels); null when the class
// cannot be registered or the window not made. The window takes the capture at once.
HWND ShowHelpBalloon(const std::u16string& text, const std::u16string& title, POINT anchor,
                     HWND owner);
// The balloon's window procedure.
LRESULT HelpDescriptionWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// The view's help string of the tag (kPropToolTip the text, kPropStatusHelp the title); empty
// when it has none or the question fails.
std::u16string ViewHelpString(CView* view, uint32_t tag);
