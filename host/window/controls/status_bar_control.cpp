// The "msctls_statusbar32" class: parts side by side, each up to its right edge (-1: the end of
// the bar), sunken unless they have no borders, with their texts or drawn by the parent
// (WM_DRAWITEM with the part as item and the data the part was given), and a size grip.
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_support.h"

#include <algorithm>
#include <vector>

namespace HostControls {

namespace {

// The room above the parts, between them and inside their borders (pixels).
constexpr int32_t kPartTop = 2;
// The gap shows only to the left of parts after the first: PartRect adds it to the previous part's
// right edge, so the edges the parent gives stay the true right edges.
constexpr int32_t kPartGap = 2;
constexpr int32_t kTextInset = 3;
// The grip: dots of 2 pixels on a 4-pixel step in a triangle of three rows.
constexpr int32_t kGripStep = 4;
constexpr int32_t kGripDot = 2;
constexpr int32_t kGripRows = 3;

// A part holds either a text or, with kSBTOwnerDraw in its flags, the parent's data value. SetText
// clears both before it stores one, so the two are never set together.
struct TPart {
    int32_t right = -1;
    uint32_t flags = 0;
    std::u16string text;
    uintptr_t data = 0;
};

// The list is never empty: it starts with one part and kSBSetParts refuses a count below 1.
// PartRect relies on its callers to pass an index inside the list.
struct TStatusBar : TControlRecord {
    // A bar starts with one part over its whole width.
    std::vector<TPart> parts = std::vector<TPart>(1);
};

// The rectangle of part `n` in the client.
RECT PartRect(const TStatusBar& bar, const RECT& client, size_t n) {
    // With edges 100, 200 and -1 in a client 300 wide, the parts span 0 to 100, 102 to 200 and 202
    // to 300. In a client only 90 wide the second part gets 90 to 90, an empty rectangle that
    // painting skips.
    RECT r{client.left, client.top + kPartTop, client.right, client.bottom};
    if (n > 0) r.left = std::min<int32_t>(bar.parts[n - 1].right + kPartGap, client.right);
    if (bar.parts[n].right >= 0) r.right = std::min<int32_t>(bar.parts[n].right, client.right);
    // An edge left of the part's own start would turn the rectangle inside out; it becomes an
    // empty one instead.
    r.right = std::max(r.right, r.left);
    return r;
}

void PaintGrip(HDC context, const RECT& client) {
    for (int32_t row = 0; row < kGripRows; ++row)
        for (int32_t column = 0; column <= row; ++column) {
            // Columns count from the right and rows from the top, so row 0 has one dot at the
            // right edge and row 2 has three along the bottom, filling the corner.
            const int32_t x = client.right - kGripStep * (column + 1);
            const int32_t y = client.bottom - kGripStep * (kGripRows - row);
            const RECT light{x + 1, y + 1, x + 1 + kGripDot, y + 1 + kGripDot};
            const RECT dark{x, y, x + kGripDot, y + kGripDot};
            // The light square goes first, one pixel down and right; the dark one then covers
            // their shared pixel and leaves a highlight along its lower right.
            HostFillSystemColor(context, light, kColorBtnHighlight);
            HostFillSystemColor(context, dark, kColorBtnShadow);
        }
}

void PaintStatusBar(HWND window, const TStatusBar& bar, HDC context, const RECT& client) {
    HostFillSystemColor(context, client, static_cast<int32_t>(kColorBtnFace));
    for (size_t n = 0; n < bar.parts.size(); ++n) {
        const TPart& part = bar.parts[n];
        // A copy, because DrawEdge with kBFAdjust shrinks it to the inside of the border. The
        // parent's drawing and the text then both start from what is left, while a part without
        // borders keeps its full rectangle.
        RECT r = PartRect(bar, client, n);
        if (r.right <= r.left) continue;
        if (!(part.flags & kSBTNoBorders))
            DrawEdge(context, &r, kBdrSunkenOuter, kBFRect | kBFAdjust);
        if (part.flags & kSBTOwnerDraw) {
            DRAWITEMSTRUCT item;
            item.CtlID = static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLId));
            item.itemID = static_cast<uint32_t>(n);
            item.hwndItem = window;
            item.hDC = context;
            item.rcItem = r;
            item.itemData = part.data;
            // The record lives on this stack frame, which is enough because SendMessageW returns
            // only after the parent has handled the message.
            SendMessageW(GetParent(window), kWMDrawItem, item.CtlID,
                         reinterpret_cast<LPARAM>(&item));
            continue;
        }
        RECT text = r;
        text.left += kTextInset;
        text.right -= kTextInset;
        DrawControlText(context, part.text, bar.font, text, kTextLeft | kTextMiddle,
                        static_cast<int32_t>(kColorBtnText));
    }
    // Drawn after the parts, since the last one usually reaches the corner and would paint over
    // it.
    if (StyleOf(window) & kSBARSSizeGrip) PaintGrip(context, client);
}

// The wParam carries two things: the part's index in the bits of kSBTPartMask and its drawing
// flags in the rest. An index past the last part changes nothing and answers 0. A null lParam
// empties the text.
LRESULT SetText(HWND window, TStatusBar& bar, WPARAM wParam, LPARAM lParam, bool wide) {
    const size_t n = wParam & kSBTPartMask;
    if (n >= bar.parts.size()) return 0;
    TPart& part = bar.parts[n];
    part.flags = static_cast<uint32_t>(wParam & ~kSBTPartMask);
    part.text.clear();
    part.data = 0;
    if (part.flags & kSBTOwnerDraw) {
        // Kept as a plain value and never read as a pointer here; it goes back to the parent in
        // itemData.
        part.data = static_cast<uintptr_t>(lParam);
    } else if (lParam && wide) {
        part.text = reinterpret_cast<const char16_t*>(lParam);
    } else if (lParam) {
        // Each byte becomes one UTF-16 unit of the same value. The step through uint8_t keeps
        // bytes above 0x7F from being sign-extended: 0xE9 gives 0x00E9, not 0xFFE9.
        for (const char* c = reinterpret_cast<const char*>(lParam); *c; ++c)
            part.text.push_back(static_cast<char16_t>(static_cast<uint8_t>(*c)));
    }
    Redraw(window);
    return 1;
}

LRESULT AnswerStatusBar(HWND window, TStatusBar& bar, uint32_t message, WPARAM wParam,
                        LPARAM lParam) {
    switch (message) {
    case kSBSetParts: {
        const auto count = static_cast<int32_t>(wParam);
        const auto* edges = reinterpret_cast<const int32_t*>(lParam);
        if (count < 1 || count > kStatusBarLargestParts || !edges) return 0;
        // Parts that remain keep their text, flags and data, and only their edges are replaced.
        // Parts beyond the new count are lost with their texts.
        bar.parts.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            bar.parts[static_cast<size_t>(i)].right = edges[i];
        Redraw(window);
        return 1;
    }
    case kSBGetParts: {
        auto* edges = reinterpret_cast<int32_t*>(lParam);
        const auto room = static_cast<size_t>(wParam);
        // Writes no more edges than the caller has room for, and none for a null pointer, but the
        // answer is the full count either way, so a caller can ask for the count first.
        for (size_t i = 0; edges && i < std::min(room, bar.parts.size()); ++i)
            edges[i] = bar.parts[i].right;
        return static_cast<LRESULT>(bar.parts.size());
    }
    case kSBGetRect: {
        const size_t n = wParam;
        auto* out = reinterpret_cast<RECT*>(lParam);
        if (n >= bar.parts.size() || !out) return 0;
        RECT client;
        GetClientRect(window, &client);
        *out = PartRect(bar, client, n);
        return 1;
    }
    case kSBSetTextW:
        return SetText(window, bar, wParam, lParam, true);
    case kSBSetTextA:
        return SetText(window, bar, wParam, lParam, false);
    case kSBGetTextLengthW:
    // Both messages answer the length without the terminator, and only kSBGetTextW writes. It
    // copies the whole text and a closing zero, so the caller's buffer needs one unit more than
    // that length. An owner-drawn part answers its data value instead.
    case kSBGetTextW: {
        const size_t n = wParam & kSBTPartMask;
        if (n >= bar.parts.size()) return 0;
        const TPart& part = bar.parts[n];
        if (part.flags & kSBTOwnerDraw) return static_cast<LRESULT>(part.data);
        if (message == kSBGetTextW && lParam) {
            auto* out = reinterpret_cast<char16_t*>(lParam);
            std::copy(part.text.begin(), part.text.end(), out);
            out[part.text.size()] = 0;
        }
        return static_cast<LRESULT>(part.text.size());
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

LRESULT StatusBarProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    static const TControlParts<TStatusBar> parts{PaintStatusBar, AnswerStatusBar};
    return RunControl(parts, window, message, wParam, lParam);
}

} // namespace HostControls
