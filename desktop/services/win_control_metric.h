// Sorvex::Win::IWinControlMetric: how much room a native text field or combo box needs around
// its text for a text style: the frame insets, the line height, the ascent and the field's
// inner margins. XWinControlMetric measures them on a hidden field and keeps the measures of
// the four fonts used last.
#pragma once

#include "core/kernel/interface_impl.h"
#include "host/window/window_types.h"

#include <cstdint>

class RStyle;

namespace Sorvex::Win {

// {8C7FFFF6-0637-42D9-99E5-4E890AB53E0D}: the interface and its class.
inline constexpr TGUID IID_IWinControlMetric = {
    0x8C7FFFF6, 0x0637, 0x42D9, {0x99, 0xE5, 0x4E, 0x89, 0x0A, 0xB5, 0x3E, 0x0D}};

// A combo box's drop-down button widens the right inset by this many pixels.
constexpr int32_t kControlArrowWidth = 17;
// Fonts whose measures are kept.
constexpr int32_t kControlMetricCacheSize = 4;

class IWinControlMetric : public IVLUnknown {
public:
    // For the font of `style` (null: the default control font), in pixels, into each non-null
    // output: the insets (left, top, right, bottom; `withArrow` adds the drop-down button to
    // the right one), the line height, the ascent, the field's left and right margins.
    virtual void GetMetrics(const RStyle* style, bool withArrow, float insets[4], float* lineHeight,
                            float* ascent, float* leftMargin, float* rightMargin) = 0;

protected:
    ~IWinControlMetric() = default;
};

class XWinControlMetric final : public XBase<TInterfaceList<IWinControlMetric>> {
public:
    XWinControlMetric() = default;
    ~XWinControlMetric() override = default;

    void GetMetrics(const RStyle* style, bool withArrow, float insets[4], float* lineHeight,
                    float* ascent, float* leftMargin, float* rightMargin) override;
    // The same for a font handle.
    void GetFontMetrics(HFONT font, bool withArrow, float insets[4], float* lineHeight,
                        float* ascent, float* leftMargin, float* rightMargin);

    // How many measuring windows were made (tests).
    int32_t MeasuringWindows() const { return measuringWindows; }
    // How many of them were made inside a hidden frame window (tests).
    int32_t FramedMeasures() const { return framedMeasures; }
    bool Caches(HFONT font) const;

private:
    struct TEntry {
        HFONT font = nullptr;
        uint32_t stamp = 0;
        int16_t lineHeight = 0;
        int16_t ascent = 0;
        int16_t leftMargin = 0;
        int16_t rightMargin = 0;
    };
    void Measure(TEntry* entry, HFONT font, bool withInsets);

    int16_t insets[4] = {};
    TEntry cache[kControlMetricCacheSize];
    uint32_t useCounter = 0;
    int32_t measuringWindows = 0;
    int32_t framedMeasures = 0;
};

} // namespace Sorvex::Win

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::Win::IWinControlMetric>) {
    return Sorvex::Win::IID_IWinControlMetric;
}
