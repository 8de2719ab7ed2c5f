/*
 * Holds what the control procedures share: the answers to common messages, calls to the parent,
 * and the splitting and drawing of text. DrawControlText takes out the access-key marks, splits
 * the text with Lines and draws line by line; ControlTextLines uses the same splitter, so for the
 * same text, font and width it gives the lines that are drawn. Fonts are kept as handles and
 * looked up at each use through HostFontOf.
 */
#include "host/window/controls/control_support.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/graphics/graphics_context.h"
#include "host/graphics/graphics_text.h"
#include "host/window/painting/classic_painter.h"

namespace HostControls {

namespace {

// The line height answered when no font is installed (the dialog base unit).
constexpr int32_t kFallbackLineHeight = 13;

// Null when there is no context or none can be made from it, so callers test the result. With the
// half-pixel offset whole coordinates lie on pixel edges, and a one-pixel rectangle fills exactly
// one row.
std::unique_ptr<HostGraphics::TGraphics> GraphicsOf(HDC context) {
    if (!context) return nullptr;
    HostGraphics::TGraphicsStatus status;
    auto graphics = HostGraphics::TGraphics::FromDeviceContext(*context, &status);
    if (graphics) graphics->SetPixelOffsetMode(HostGraphics::kPixelOffsetHalf);
    return graphics;
}

float Width(const HostGraphics::TFont& font, const std::u16string& text) {
    std::vector<uint32_t> glyphs;
    std::vector<float> advances;
    font.Layout(text, &glyphs, &advances);
    float width = 0;
    for (const float advance : advances)
        width += advance;
    return width;
}

// The text's lines: split at line feeds and, when wrapping, between words so that each fits.
std::vector<std::u16string> Lines(const HostGraphics::TFont& font, const std::u16string& text,
                                  bool wrap, float width) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    // The test includes the text's end, so empty text gives one empty line and "a\n" gives "a" and
    // an empty line.
    while (start <= text.size()) {
        // A line ends at a line feed, a carriage return, or both together.
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(start, end - start);
        // Each round cuts one fitting piece off the front. With room for "aa bb", the line "aa bb
        // cc" is cut at blank 5, leaving "cc" for the next test.
        while (wrap && Width(font, line) > width) {
            // The last blank before the text runs past the width; a word too long stays whole.
            size_t cut = std::u16string::npos;
            for (size_t at = line.find(u' '); at != std::u16string::npos;
                 at = line.find(u' ', at + 1)) {
                if (Width(font, line.substr(0, at)) > width) break;
                cut = at;
            }
            // A first word too long for the width stands alone on its line (shown cut at the
            // edge), and the words after it go on below.
            if (cut == std::u16string::npos) cut = line.find(u' ');
            // Without a blank, or with the only usable one in first place, the rest stays whole;
            // cutting at 0 would add an empty line.
            if (cut == std::u16string::npos || cut == 0) break;
            lines.push_back(line.substr(0, cut));
            // The blank at the cut goes to neither line; further blanks of a run stay at the start
            // of the rest.
            line.erase(0, cut + 1);
        }
        lines.push_back(std::move(line));
        const bool pair = end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n';
        start = end + (pair ? 2 : 1);
    }
    return lines;
}

} // namespace

std::vector<std::u16string> ControlTextLines(HFONT font, const std::u16string& text, bool wrap,
                                             float width) {
    const auto held = HostFontOf(font);
    if (!held) return {text};
    return Lines(*held, text, wrap, width);
}

// True means the message is dealt with and the answer set. On false the answer is untouched and
// the control's own procedure must go on.
bool CommonMessage(HWND window, TControlRecord& record, uint32_t message, WPARAM wParam,
                   LPARAM lParam, LRESULT* answer) {
    switch (message) {
    case kWMSetFont:
        // The record only notes the handle.
        record.font = reinterpret_cast<HFONT>(wParam);
        if (lParam) Redraw(window);
        *answer = 0;
        return true;
    case kWMGetFont:
        *answer = reinterpret_cast<LRESULT>(record.font);
        return true;
    // The default procedure stores the text before the redraw is asked for, so the next paint
    // reads the new text.
    case kWMSetText:
        *answer = DefWindowProcW(window, message, wParam, lParam);
        Redraw(window);
        return true;
    case kWMEnable:
        Redraw(window);
        *answer = 0;
        return true;
    case kWMEraseBkgnd:
        // The control paints its whole client in WM_PAINT.
        *answer = 1;
        return true;
    default:
        return false;
    }
}

uint32_t StyleOf(HWND window) {
    return static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLStyle));
}

void PassPointerThrough(HWND window) {
    SetWindowLongPtrW(window, kGWLExStyle,
                      GetWindowLongPtrW(window, kGWLExStyle) | kWSExTransparent);
}

std::u16string TextOf(HWND window) {
    // One more character leaves room for the terminating null; the text is then cut to the count
    // really copied.
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
    text.resize(static_cast<size_t>(
        GetWindowTextW(window, text.data(), static_cast<int32_t>(text.size()))));
    return text;
}

void Redraw(HWND window) {
    InvalidateRect(window, nullptr, 1);
}

LRESULT NotifyParent(HWND control, uint32_t message, WPARAM wParam, LPARAM lParam) {
    HWND parent = GetParent(control);
    return parent ? SendMessageW(parent, message, wParam, lParam) : 0;
}

// The request code travels in the low word and the position in the high word, so a position has 16
// bits. The step through uint32_t keeps a negative one from spreading its sign into the upper half
// of a 64-bit WPARAM.
void SendScroll(HWND control, bool vertical, uint32_t code, int32_t position) {
    NotifyParent(
        control, vertical ? kWMVScroll : kWMHScroll,
        static_cast<WPARAM>(static_cast<uint32_t>(PackWords(static_cast<int32_t>(code), position))),
        reinterpret_cast<LPARAM>(control));
}

int32_t AskBackground(HWND control, uint32_t message, HDC context, int32_t fallback) {
    const auto brush = static_cast<uintptr_t>(NotifyParent(
        control, message, reinterpret_cast<WPARAM>(context), reinterpret_cast<LPARAM>(control)));
    // The parent answers a system colour number plus one: 6 means colour 5. Zero means no answer,
    // and larger values, such as real brush handles, give the fallback.
    if (brush == 0 || brush > static_cast<uintptr_t>(kLargestSystemColor) + 1) return fallback;
    return static_cast<int32_t>(brush - 1);
}

// The right and bottom edges lie outside, so rectangles side by side never both hold a point and
// an empty one holds none.
bool Contains(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
           point.y < rect.bottom;
}

POINT PointOf(LPARAM lParam) {
    return {LowWord(static_cast<uintptr_t>(lParam)), HighWord(static_cast<uintptr_t>(lParam))};
}

// Rounded up, 15.2 to 16, so that a height reserved from it is never less than the font's.
int32_t LineHeight(HFONT font) {
    const auto held = HostFontOf(font);
    if (!held) return kFallbackLineHeight;
    return static_cast<int32_t>(std::ceil(held->Height()));
}

// "Sa&ve" becomes "Save" with key 2, an index into the shown text, not the given one. With several
// marks the last one counts.
std::u16string AccessKeyText(const std::u16string& text, size_t* key) {
    *key = std::u16string::npos;
    std::u16string shown;
    shown.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != u'&') {
            shown.push_back(text[at]);
            continue;
        }
        // A mark at the end marks nothing; "&&" stands for the character itself.
        if (++at == text.size()) break;
        if (text[at] != u'&' && text[at] != u'\n') *key = shown.size();
        shown.push_back(text[at]);
    }
    return shown;
}

void DrawControlText(HDC context, const std::u16string& given, HFONT font, const RECT& box,
                     uint32_t flags, int32_t colour) {
    const auto held = HostFontOf(font);
    if (!held || given.empty()) return;
    size_t key = std::u16string::npos;
    const std::u16string text = (flags & kTextAccessKey) ? AccessKeyText(given, &key) : given;
    auto graphics = GraphicsOf(context);
    if (!graphics) return;
    const float width = static_cast<float>(box.right - box.left);
    const auto lines = Lines(*held, text, flags & kTextWordWrap, width);
    const float lineHeight = held->Height();
    float y = static_cast<float>(box.top);
    // Two lines of 13 in a box 40 high start 7 below its top. Text taller than the box starts
    // above it and loses as much at the top as at the bottom.
    if (flags & kTextMiddle)
        y += (static_cast<float>(box.bottom - box.top) -
              lineHeight * static_cast<float>(lines.size())) /
             2;
    graphics->SetClipRect({static_cast<float>(box.left), static_cast<float>(box.top), width,
                           static_cast<float>(box.bottom - box.top)},
                          HostGraphics::TCombineMode::kIntersect);
    const auto brush = HostGraphics::TBrush::Solid(HostSystemColorArgb(colour));
    size_t lineStart = 0; // where the line lies in the shown text
    for (const auto& line : lines) {
        float x = static_cast<float>(box.left);
        const uint32_t align = flags & kTextAlignMask;
        if (align != kTextLeft) {
            // A line of 60 in a width of 100 moves by 20 when centred and by 40 when set right.
            // The room is negative for a line too wide, which then starts left of the box and is
            // clipped.
            const float room = width - Width(*held, line);
            x += align == kTextCenter ? room / 2 : room;
        }
        graphics->DrawString(line, *held, {std::floor(x), std::floor(y)}, brush);
        // Splitting dropped blanks and line ends, so the line is searched for from the end of the
        // one before. "Open &file" split in two has key 5; the search for "file" starts at 4 and
        // finds 5, which puts the key at 0 in that line.
        const size_t found = text.find(line, lineStart);
        if (found != std::u16string::npos) lineStart = found;
        if (key != std::u16string::npos && key >= lineStart && key < lineStart + line.size()) {
            // The access key's line: one pixel below the base line, as wide as the character.
            const size_t inLine = key - lineStart;
            const float left = std::floor(x + Width(*held, line.substr(0, inLine)));
            const float keyWidth = std::max(1.0f, Width(*held, line.substr(inLine, 1)));
            graphics->FillRectangle(
                brush, {left, std::floor(y + held->Ascent()) + 1, std::ceil(keyWidth), 1});
        }
        lineStart += line.size();
        // The height is added unrounded and only the drawing position is floored, so rounding does
        // not add up over many lines.
        y += lineHeight;
    }
    graphics->Flush();
}

} // namespace HostControls
