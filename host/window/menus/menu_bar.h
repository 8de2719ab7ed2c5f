// The menu bar we draw in a top-level's non-client area, under the caption: the items of the
// window's menu laid out from the left in the menu font, the item the menu loop has selected
// highlighted and, while a document window of the frame is maximised, that window's icon as
// the first item (its system menu) and its minimise, restore and close buttons at the bar's
// right end. The buttons are no items of the menu: a click on one is a system command to the
// document window.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/window/window_types.h"

// The maximised document window whose icon and buttons the frame's bar shows (null: none);
// the bar is drawn again.
void SetHostMenuBarChild(HWND frame, HWND child);
HWND HostMenuBarChild(HWND frame);
// The item of the frame's bar drawn selected (-1: none); the bar is drawn again.
void SetHostMenuBarSelection(HWND frame, int32_t item);

namespace HostWindow {

// An item text as it is shown: the label without its "&" marks (before the tab), the
// accelerator after the tab, and the letter after the first single "&" (lower case, 0 for none)
// with its place in the label.
struct TMenuLabel {
    std::u16string label;
    std::u16string accelerator;
    char16_t mnemonic = 0;
    size_t mnemonicAt = std::u16string::npos;
};
TMenuLabel MenuLabelOf(const std::u16string& text);
char16_t MenuLetter(char16_t c); // a letter as mnemonics compare it

struct TMenuBarPart {
    RECT box{};            // screen points
    int32_t item = -1;     // the item's position, -1 for a button
    uintptr_t command = 0; // a button's system command (kSCMinimize, kSCRestore, kSCClose)
};
// The parts of the window's menu bar in screen points: its items in order, then the buttons.
// Empty for a window without a menu bar.
std::vector<TMenuBarPart> MenuBarPartsOf(HWND window);
// The part at the screen point, or null.
const TMenuBarPart* MenuBarPartAt(const std::vector<TMenuBarPart>& parts, POINT screen);
// Draws the bar into a context over the whole window; `bar` is in window points.
void PaintMenuBar(HWND window, HDC context, const RECT& bar);
// A release over one of the bar's buttons: the system command goes to the document window.
// Answers whether the point was on a button.
bool PressMenuBarButton(HWND window, POINT screen);
void ForgetMenuBar(HWND window);

} // namespace HostWindow
