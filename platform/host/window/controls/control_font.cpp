/*
 * Keeps a locked table from font handles to shared fonts and measures text with the font a device
 * context holds. Fonts are created from the installed faces, entered under a fresh handle and
 * found again through HostFontOf, which falls back to the default control font. The measuring
 * calls take the context's own font, else that default, else fixed numbers, so they also answer
 * where no font is installed.
 */
#include "platform/host/window/controls/control_font.h"

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "platform/host/device_context.h"
#include "platform/host/font_face.h"
#include "platform/host/graphics_text.h"
#include "platform/host/window/window_calls.h"

namespace {

// The default font's size, and the measures answered when no font is installed (the dialog
// base units).
constexpr float kDefaultEmPixels = 11.0f;
constexpr int32_t kFallbackHeight = 13;
constexpr int32_t kFallbackAverageWidth = 6;
// Handles are numbers that are not used twice, so a deleted font's handle names no other font.
constexpr uintptr_t kFirstHandle = 0x20000;
constexpr uintptr_t kHandleStep = 0x10;

struct TFontTable {
    std::mutex lock;
    // Ownership is shared: erasing a handle leaves the font alive for as long as a context still
    // has it selected.
    std::map<HFONT, std::shared_ptr<const HostGraphics::TFont>> fonts;
    uintptr_t next = kFirstHandle;
};

TFontTable& Table() {
    // Made on first use and never destroyed, so calls made while the program exits still find the
    // table.
    static TFontTable* table = new TFontTable;
    return *table;
}

std::shared_ptr<const HostGraphics::TFont> MakeFont(const std::string& family, float emPixels,
                                                    int32_t style) {
    HostGraphics::TGraphicsStatus status;
    const auto installed = HostGraphics::TFontCollection::Installed(&status);
    if (!installed) return nullptr;
    const std::string name = family.empty() ? HostGraphics::GenericSansSerifFamily() : family;
    if (name.empty()) return nullptr;
    return HostGraphics::TFont::Create(*installed, name, emPixels, style, &status);
}

HFONT Add(std::shared_ptr<const HostGraphics::TFont> font) {
    TFontTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    const auto handle = reinterpret_cast<HFONT>(table.next);
    table.next += kHandleStep;
    table.fonts.emplace(handle, std::move(font));
    return handle;
}

std::shared_ptr<const HostGraphics::TFont> ContextFont(HDC context) {
    return context && context->font ? context->font : HostFontOf(nullptr);
}

} // namespace

HFONT HostDefaultControlFont() {
    // Tried once per run: when no font is installed at the first call, the answer stays null.
    static const HFONT font = [] {
        auto made = MakeFont("", kDefaultEmPixels, HostGraphics::kFontStyleRegular);
        return made ? Add(std::move(made)) : nullptr;
    }();
    return font;
}

HFONT HostCreateFont(const std::string& family, float emPixels, int32_t style) {
    auto font = emPixels > 0 ? MakeFont(family, emPixels, style) : nullptr;
    if (!font) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    return Add(std::move(font));
}

BOOL HostDeleteFont(HFONT font) {
    // The default font is never erased, as HostFontOf falls back to it.
    if (!font || font == HostDefaultControlFont()) return 0;
    TFontTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    return table.fonts.erase(font) ? 1 : 0;
}

std::shared_ptr<const HostGraphics::TFont> HostFontOf(HFONT font) {
    // Asked for before the lock is taken, because the first call enters the font through Add,
    // which takes the same mutex, and one thread cannot lock it twice.
    const HFONT fallback = HostDefaultControlFont();
    TFontTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    auto at = font ? table.fonts.find(font) : table.fonts.end();
    if (at == table.fonts.end()) at = table.fonts.find(fallback);
    return at == table.fonts.end() ? nullptr : at->second;
}

HFONT SelectFont(HDC context, HFONT font) {
    if (!context) return nullptr;
    HFONT before = nullptr;
    {
        // The context keeps the font, not its handle, so the handle is looked up backwards; one
        // deleted while selected gives null. The block ends the lock before HostFontOf takes it
        // again.
        TFontTable& table = Table();
        std::lock_guard<std::mutex> hold(table.lock);
        for (const auto& [handle, held] : table.fonts)
            if (context->font && held == context->font) before = handle;
    }
    context->font = font ? HostFontOf(font) : nullptr;
    return before;
}

BOOL GetTextMetricsW(HDC context, TEXTMETRICW* metrics) {
    if (!metrics) return 0;
    const auto font = ContextFont(context);
    // Without a font the whole height counts as ascent, and the call still succeeds.
    if (!font) {
        *metrics = TEXTMETRICW();
        metrics->tmHeight = kFallbackHeight;
        metrics->tmAscent = kFallbackHeight;
        metrics->tmAveCharWidth = kFallbackAverageWidth;
        return 1;
    }
    const HostFonts::TLineMetrics line =
        font->Face()->MetricsAtPixels(static_cast<int32_t>(std::lround(font->EmPixels())));
    metrics->tmHeight = line.height;
    metrics->tmAscent = line.ascent;
    metrics->tmDescent = line.descent;
    metrics->tmInternalLeading = line.internalLeading;
    metrics->tmExternalLeading = line.externalLeading;
    metrics->tmAveCharWidth = line.averageWidth;
    return 1;
}

BOOL GetTextExtentPoint32W(HDC context, const char16_t* text, int32_t count, SIZE* size) {
    if (!size || count < 0 || (!text && count > 0)) return 0;
    TEXTMETRICW metrics;
    GetTextMetricsW(context, &metrics);
    const auto font = ContextFont(context);
    // Five characters then measure 30 by 13.
    if (!font) {
        *size = {count * kFallbackAverageWidth, metrics.tmHeight};
        return 1;
    }
    std::vector<uint32_t> glyphs;
    std::vector<float> advances;
    font->Layout(std::u16string(text, static_cast<size_t>(count)), &glyphs, &advances);
    // Summed first and rounded once: three advances of 5.4 make 16.2 and so 16, where rounding
    // each would give 15.
    float width = 0;
    for (const float advance : advances)
        width += advance;
    *size = {static_cast<int32_t>(std::lround(width)), metrics.tmHeight};
    return 1;
}
