/*
 * Lays out, paints and hit-tests the menu bar of a window, including the buttons of a maximised
 * document window at its right end. Lay is the one source of positions: PaintMenuBar uses its
 * boxes in window points, while MenuBarPartsOf moves them to screen points for the mouse, so what
 * is drawn and what is hit agree. The selected item and the document window of each frame sit in a
 * map behind a lock. Setters change it through Change, which then repaints, and ForgetMenuBar
 * drops a window's entry.
 */
#include "host/window/menus/menu_bar.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "host/graphics/graphics_brush.h"
#include "host/graphics/graphics_context.h"
#include "host/graphics/graphics_text.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/menus/menus.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "host/window/window_fonts.h"
#include "host/window/window_frame.h"
#include "host/window/painting/window_icons.h"
#include "host/window/window_manager.h"
#include "host/window/window_state.h"

namespace {

// Room left and right of an item's label.
constexpr int32_t kItemPadding = 7;
// The longest item text laid out.
constexpr int32_t kMaxItemText = 256;
// Between the close button and the others.
constexpr int32_t kButtonGap = 2;

// `child` is kept as it was given and may have died or been restored since, so read it through
// ShownChild for display. A `selected` of -1 means no item.
struct TBarState {
    HWND child = nullptr;
    int32_t selected = -1;
};

struct TBars {
    std::mutex lock;
    std::unordered_map<HWND, TBarState> states;
};

// Made on first use, which C++ guarantees to happen once even with several threads.
TBars& Bars() {
    static TBars bars;
    return bars;
}

// Returns a copy, so the caller works without the lock. An unknown frame gives the defaults and
// gets no entry.
TBarState StateOf(HWND frame) {
    std::lock_guard<std::mutex> hold(Bars().lock);
    const auto at = Bars().states.find(frame);
    return at == Bars().states.end() ? TBarState{} : at->second;
}

// Applies `change` to the frame's state under the lock, making the entry if there is none.
// `change` must not call StateOf or Change, as the mutex cannot be taken twice by one thread.
template <class F>
void Change(HWND frame, F change) {
    {
        std::lock_guard<std::mutex> hold(Bars().lock);
        change(Bars().states[frame]);
    }
    // Done after the lock is released, because painting the bar reads the state through StateOf.
    if (IsWindow(frame)) HostWindow::RepaintMenuBar(frame);
}

HFONT MenuBarFont() {
    return HostNonClientFontHandle(THostNonClientFont::kMenu);
}

std::u16string TextOf(HMENU menu, int32_t position) {
    char16_t text[kMaxItemText];
    const int32_t length =
        GetMenuStringW(menu, static_cast<uint32_t>(position), text, kMaxItemText, kMFByPosition);
    // A negative length would become an enormous size, so it counts as empty text.
    return std::u16string(text, static_cast<size_t>(std::max(length, 0)));
}

// A document window's bar only shows while it is maximised and still there.
HWND ShownChild(HWND frame) {
    // The window is checked on every call, so a closed or restored document window drops out
    // without anyone clearing it.
    const HWND child = StateOf(frame).child;
    return child && IsWindow(child) && IsZoomed(child) ? child : nullptr;
}

// The bar's rectangle in window points and the window's origin on the screen.
bool BarOf(HWND window, RECT* bar, POINT* origin) {
    // False for a window with no menu, no rectangle or an empty bar; use the outputs only after
    // true.
    if (!GetMenu(window)) return false;
    RECT frame;
    if (!GetWindowRect(window, &frame)) return false;
    const auto style = static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLStyle));
    const auto exStyle = static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLExStyle));
    const HostWindow::TFrameLayout layout =
        HostWindow::WindowFrameLayout(style, exStyle, GetWindowLongPtrW(window, kGWLId));
    *bar = HostWindow::MenuBarRectOf(layout, frame.right - frame.left);
    *origin = {frame.left, frame.top};
    return !HostWindow::IsEmpty(*bar);
}

// The parts in window points.
std::vector<HostWindow::TMenuBarPart> Lay(HWND window, const RECT& bar) {
    // The result holds one part per menu item in menu order, so parts[i] is item i, followed by
    // the buttons, which have item -1 and a command.
    std::vector<HostWindow::TMenuBarPart> parts;
    const HMENU menu = GetMenu(window);
    const int32_t height = bar.bottom - bar.top;
    int32_t right = bar.right;
    std::vector<HostWindow::TMenuBarPart> buttons;
    if (ShownChild(window)) {
        // Buttons are placed from the right. With a bar from 0 to 300 and a height of 20, the size
        // is 18: close takes 281 to 299, restore 261 to 279 after the gap of 2, minimise 243 to
        // 261. Items then end at 243.
        const int32_t size = height - 2;
        right = bar.right - 1;
        const std::pair<uintptr_t, int32_t> kinds[] = {
            {kSCClose, kButtonGap}, {kSCRestore, 0}, {kSCMinimize, 0}};
        for (auto [command, gap] : kinds) {
            buttons.push_back(
                {{right - size, bar.top + 1, right, bar.top + 1 + size}, -1, command});
            right -= size + gap;
        }
    }
    const HFONT font = MenuBarFont();
    int32_t x = bar.left;
    const int32_t count = GetMenuItemCount(menu);
    for (int32_t i = 0; i < count; ++i) {
        // Items past the end are cut: they are not measured.
        if (x >= right) {
            // An empty box keeps the item's place in the list, while painting and hit-testing pass
            // over it.
            parts.push_back({{right, bar.top, right, bar.bottom}, i, 0});
            continue;
        }
        const uint32_t state = GetMenuState(menu, static_cast<uint32_t>(i), kMFByPosition);
        // Padding on both sides makes 14, so a label 30 wide gives 44. A bitmap item is a square
        // of the bar's height, and separators and owner-drawn items keep the bare padding.
        int32_t width = 2 * kItemPadding;
        if (state & kMFBitmap)
            width = height;
        else if (!(state & (kMFSeparator | kMFOwnerDraw)))
            width += HostTextWidth(font, HostWindow::MenuLabelOf(TextOf(menu, i)).label);
        // Only the box is cut; x moves on by the full width. With right at 243, an item at 220
        // that is 44 wide ends at 243, and x becomes 264, so the items after it are empty.
        parts.push_back({{x, bar.top, std::min(x + width, right), bar.bottom}, i, 0});
        x += width;
    }
    parts.insert(parts.end(), buttons.begin(), buttons.end());
    return parts;
}

void DrawLabel(HDC context, const RECT& box, const HostWindow::TMenuLabel& label, int32_t ink) {
    const auto font = HostDrawingFont(MenuBarFont());
    if (!font || label.label.empty()) return;
    HostGraphics::TGraphicsStatus status;
    auto graphics = HostGraphics::TGraphics::FromDeviceContext(*context, &status);
    if (!graphics) return;
    const auto left = static_cast<float>(box.left + kItemPadding);
    // Centred and rounded to a whole pixel: a font 15 high in a box of 20 from the top 0 starts at
    // 2.5, rounded to 3.
    const float top = std::round(static_cast<float>(box.top) +
                                 (static_cast<float>(box.bottom - box.top) - font->Height()) / 2);
    // Keeps the label of an item cut short from running over the buttons.
    graphics->SetClipRect({static_cast<float>(box.left), static_cast<float>(box.top),
                           static_cast<float>(box.right - box.left),
                           static_cast<float>(box.bottom - box.top)},
                          HostGraphics::TCombineMode::kIntersect);
    const auto brush = HostGraphics::TBrush::Solid(HostSystemColorArgb(ink));
    graphics->DrawString(label.label, *font, {left, top}, brush);
    // The mnemonic's letter is underlined.
    if (label.mnemonicAt < label.label.size()) {
        const HFONT handle = MenuBarFont();
        // The line starts where the text before the letter ends, so it is measured with the same
        // font as the label.
        const int32_t before = HostTextWidth(handle, label.label.substr(0, label.mnemonicAt));
        const int32_t width = HostTextWidth(handle, label.label.substr(label.mnemonicAt, 1));
        graphics->FillRectangle(brush, {left + static_cast<float>(before),
                                        top + std::ceil(font->Height()) - 1.0f,
                                        static_cast<float>(width), 1.0f});
    }
    graphics->Flush();
}

} // namespace

void SetHostMenuBarChild(HWND frame, HWND child) {
    Change(frame, [child](TBarState& state) { state.child = child; });
}

HWND HostMenuBarChild(HWND frame) {
    // Gives the child only while its buttons show, not simply the one last set.
    return ShownChild(frame);
}

void SetHostMenuBarSelection(HWND frame, int32_t item) {
    // Skips the repaint when nothing changes, such as the mouse moving within one item. Clearing
    // the selection of an unknown frame also stops here, as its default is -1.
    if (StateOf(frame).selected == item) return;
    Change(frame, [item](TBarState& state) { state.selected = item; });
}

namespace HostWindow {

// Folds only A to Z; other letters come back as they are.
char16_t MenuLetter(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Splits at the first tab and takes out the ampersands. "Save &As\tF12" gives the label "Save As",
// the mnemonic 'a' at position 5 and the accelerator "F12".
TMenuLabel MenuLabelOf(const std::u16string& text) {
    TMenuLabel shown;
    const size_t tab = text.find(u'\t');
    const std::u16string label = text.substr(0, tab);
    if (tab != std::u16string::npos) shown.accelerator = text.substr(tab + 1);
    for (size_t i = 0; i < label.size(); ++i) {
        // A doubled ampersand leaves one in the label, and one at the very end stays as it is.
        // After the first mnemonic, later single ampersands are dropped without marking a letter.
        if (label[i] == u'&' && i + 1 < label.size()) {
            ++i;
            if (label[i] != u'&' && !shown.mnemonic) {
                shown.mnemonic = MenuLetter(label[i]);
                // Taken before the letter is appended, so it is the letter's index in the label
                // without ampersands.
                shown.mnemonicAt = shown.label.size();
            }
        }
        shown.label.push_back(label[i]);
    }
    return shown;
}

std::vector<TMenuBarPart> MenuBarPartsOf(HWND window) {
    RECT bar;
    POINT origin;
    if (!BarOf(window, &bar, &origin)) return {};
    std::vector<TMenuBarPart> parts = Lay(window, bar);
    for (TMenuBarPart& part : parts)
        part.box = Offset(part.box, origin.x, origin.y);
    return parts;
}

// The result points into `parts`, so the caller must keep that vector alive and unchanged while
// using it.
const TMenuBarPart* MenuBarPartAt(const std::vector<TMenuBarPart>& parts, POINT screen) {
    // Buttons first: an item cut short by them ends where they begin.
    for (auto at = parts.rbegin(); at != parts.rend(); ++at) {
        const RECT& box = at->box;
        // The right and bottom edges are outside, so adjoining parts do not both match and empty
        // boxes match nothing.
        if (screen.x >= box.left && screen.x < box.right && screen.y >= box.top &&
            screen.y < box.bottom)
            return &*at;
    }
    return nullptr;
}

void PaintMenuBar(HWND window, HDC context, const RECT& bar) {
    const HMENU menu = GetMenu(window);
    if (!menu || IsEmpty(bar)) return;
    HostFillSystemColor(context, bar, kColorMenu);
    // One copy serves the whole pass, so the selection cannot change between two items.
    const TBarState state = StateOf(window);
    const HWND child = ShownChild(window);
    for (const TMenuBarPart& part : Lay(window, bar)) {
        RECT box = part.box;
        if (IsEmpty(box)) continue;
        if (part.item < 0) {
            // Lay makes three commands, so what is neither close nor restore is minimise.
            const uint32_t kind = part.command == kSCClose     ? kDFCSCaptionClose
                                  : part.command == kSCRestore ? kDFCSCaptionRestore
                                                               : kDFCSCaptionMin;
            DrawFrameControl(context, &box, kDFCCaption, kind);
            continue;
        }
        const auto position = static_cast<uint32_t>(part.item);
        const uint32_t itemState = GetMenuState(menu, position, kMFByPosition);
        const bool selected = part.item == state.selected;
        if (selected) HostFillSystemColor(context, box, kColorHighlight);
        if (itemState & kMFBitmap) {
            // The document window's system menu: the icon of its caption.
            const HICON icon = child ? CaptionIcon(child) : nullptr;
            const int32_t size = GetSystemMetrics(kSMCxSmIcon);
            if (icon)
                DrawIconEx(context, box.left + (box.right - box.left - size) / 2,
                           box.top + (box.bottom - box.top - size) / 2, icon, size, size, 0,
                           nullptr, kDINormal);
            continue;
        }
        // These get the background, or the highlight when selected, and no text.
        if (itemState & (kMFSeparator | kMFOwnerDraw)) continue;
        // Grey wins over the selection: a disabled item that is selected keeps grey text on the
        // highlight.
        const int32_t ink = (itemState & kMFGrayed) ? kColorGrayText
                            : selected              ? kColorHighlightText
                                                    : kColorMenuText;
        DrawLabel(context, box, MenuLabelOf(TextOf(menu, part.item)), ink);
    }
}

// Answers whether the point was on a button; menu items give false and are left to the caller. The
// layout is made anew, so it fits the window as it is now.
bool PressMenuBarButton(HWND window, POINT screen) {
    const std::vector<TMenuBarPart> parts = MenuBarPartsOf(window);
    const TMenuBarPart* part = MenuBarPartAt(parts, screen);
    if (!part || part->item >= 0) return false;
    // The document window is looked up again and may be gone by now; the press still counts as
    // taken. The command goes to that window, not to the frame.
    if (const HWND child = ShownChild(window))
        SendMessageW(child, kWMSysCommand, part->command, PackWords(screen.x, screen.y));
    return true;
}

// To be called when the window goes: an entry left behind would stay in the map and pass to a
// later window with the same handle value.
void ForgetMenuBar(HWND window) {
    std::lock_guard<std::mutex> hold(Bars().lock);
    Bars().states.erase(window);
}

} // namespace HostWindow
