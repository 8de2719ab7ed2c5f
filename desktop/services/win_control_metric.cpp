/*
 * Measures the room a native edit field needs around its text, and remembers the results by font.
 * GetMetrics turns a style into a font handle and passes it to GetFontMetrics, which looks it up
 * in the cache and calls Measure on a miss. Measure creates hidden windows on the main thread,
 * reads margins and text metrics from them and destroys them again. The frame insets do not depend
 * on the font, so they are kept once for the object, outside the cache entries.
 */
#include "desktop/services/win_control_metric.h"

#include "core/services/class_factory.h"
#include "desktop/services/frame_window_class.h"
#include "desktop/services/style_font.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_font.h"
#include "host/window/controls/control_messages.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "runtime/application/threads/loom.h"

namespace Sorvex::Win {

namespace {

TSorvexClassFactoryCreater<XWinControlMetric> sControlMetricCreater(IID_IWinControlMetric);

// The hidden measuring field: a pop-up with WS_GROUP | WS_TABSTOP | ES_WANTRETURN |
// ES_AUTOHSCROLL | ES_MULTILINE, the style of the program's multi-line fields but for WS_CHILD.
constexpr uint32_t kMeasuringFieldStyle = 0x80031084;
// Both sides of the frame, and the width of the field.
constexpr int32_t kMeasuringSide = 100;
constexpr int32_t kMeasuringFieldAt = 10;
constexpr int32_t kMeasuringFieldHeight = 20;
// The hidden frame the field is made in (WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW), and the field's
// style inside it (WS_CHILD in place of WS_POPUP).
constexpr uint32_t kMeasuringFrameStyle = 0x02CF0000;
constexpr uint32_t kMeasuringFrameExStyle = 0x00040000; // WS_EX_APPWINDOW
constexpr char16_t kMeasuringFrameTitle[] = u"Dummy";
constexpr uint32_t kMeasuringChildFieldStyle = 0x40031084;

} // namespace

bool XWinControlMetric::Caches(HFONT font) const {
    // Unused entries have a null font, so a null handle must not count as cached.
    for (const TEntry& entry : cache)
        if (entry.font == font && font) return true;
    return false;
}

void XWinControlMetric::GetMetrics(const RStyle* style, bool withArrow, float out[4],
                                   float* lineHeight, float* ascent, float* leftMargin,
                                   float* rightMargin) {
    GetFontMetrics(StyleNativeFont(style), withArrow, out, lineHeight, ascent, leftMargin,
                   rightMargin);
}

void XWinControlMetric::GetFontMetrics(HFONT font, bool withArrow, float out[4], float* lineHeight,
                                       float* ascent, float* leftMargin, float* rightMargin) {
    TEntry* used = nullptr;
    // A null font matches no entry and is therefore measured on each call.
    for (TEntry& entry : cache)
        if (entry.font && entry.font == font) used = &entry;
    if (!used) {
        const bool first = cache[0].font == nullptr;
        used = &cache[0];
        // Replaces the entry used longest ago. Unused entries have stamp 0 and go first. With
        // fonts A to D stamped 1 to 4 and A used again (5), a fifth font takes B's place and gets
        // stamp 6.
        for (TEntry& entry : cache)
            if (entry.stamp < used->stamp) used = &entry;
        Measure(used, font, first);
    }
    used->stamp = ++useCounter;
    if (out) {
        out[0] = insets[0];
        out[1] = insets[1];
        // The arrow is added to the output only, as the stored inset also serves plain fields: 3
        // becomes 20 for a combo box.
        out[2] = static_cast<float>(insets[2] + (withArrow ? kControlArrowWidth : 0));
        out[3] = insets[3];
    }
    if (lineHeight) *lineHeight = used->lineHeight;
    if (ascent) *ascent = used->ascent;
    if (leftMargin) *leftMargin = used->leftMargin;
    if (rightMargin) *rightMargin = used->rightMargin;
}

void XWinControlMetric::Measure(TEntry* entry, HFONT font, bool withInsets) {
    // The lambda writes through references, and the caller reads the entry straight afterwards, so
    // the work must be finished when this call returns.
    RunOnMainThread([&] {
        ++measuringWindows;
        // In a hidden window of the frame's class once the frame registered it, else alone.
        HWND frame =
            CreateWindowExW(kMeasuringFrameExStyle, kMDIFrameWindowClass, kMeasuringFrameTitle,
                            kMeasuringFrameStyle, 0, 0, kMeasuringSide, kMeasuringSide, nullptr,
                            nullptr, nullptr, nullptr);
        HWND field = CreateWindowExW(kWSExClientEdge, kEditClass, u"",
                                     frame ? kMeasuringChildFieldStyle : kMeasuringFieldStyle,
                                     kMeasuringFieldAt, kMeasuringFieldAt, kMeasuringSide,
                                     kMeasuringFieldHeight, frame, nullptr, nullptr, nullptr);
        if (frame) ++framedMeasures;
        entry->font = font;
        // The entry may still hold another font's measures; cleared first, whatever cannot be
        // measured reads as 0.
        entry->lineHeight = entry->ascent = entry->leftMargin = entry->rightMargin = 0;
        if (field) {
            SendMessageW(field, kWMSetFont, reinterpret_cast<WPARAM>(font), 0);
            // Read after the font is set. The low word is the left margin, the high word the
            // right: 0x00040003 gives 3 and 4.
            const auto margins = static_cast<uint32_t>(SendMessageW(field, kEMGetMargins, 0, 0));
            entry->leftMargin = static_cast<int16_t>(margins & 0xFFFF);
            entry->rightMargin = static_cast<int16_t>(margins >> 16);
        }
        // Without a field this is the screen's context, so line height and ascent are still
        // measured while the margins stay 0.
        HDC context = GetDC(field ? field : nullptr);
        if (context) {
            // A window's context does not come with the font set by message, so it is selected
            // here; the former one goes back before the release.
            HFONT before = SelectFont(context, font);
            TEXTMETRICW metrics;
            if (GetTextMetricsW(context, &metrics)) {
                entry->lineHeight = static_cast<int16_t>(metrics.tmHeight);
                entry->ascent = static_cast<int16_t>(metrics.tmAscent);
            }
            SelectFont(context, before);
            ReleaseDC(field ? field : nullptr, context);
        }
        if (withInsets) {
            // Classic frames: the sunken edge and one pixel inside it.
            insets[0] = insets[2] = static_cast<int16_t>(GetSystemMetrics(kSMCxEdge) + 1);
            insets[1] = insets[3] = static_cast<int16_t>(GetSystemMetrics(kSMCyEdge) + 1);
        }
        // The field goes before its frame, since destroying the frame would take the child along
        // and leave a dead handle. Windows can be destroyed only by the thread that made them,
        // hence inside the lambda.
        if (field) DestroyWindow(field);
        if (frame) DestroyWindow(frame);
    });
}

} // namespace Sorvex::Win
