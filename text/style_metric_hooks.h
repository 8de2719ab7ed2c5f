// What a text style sheet's fonts and character styles ask of the document's style metrics
// (the stored width, kerning and vertical metric entries of a sheet). The style metrics install
// the hooks; while none are installed a sheet keeps no run-time tables to drop and a style's
// stored metrics are only counted and given back.
#pragma once

#include <cstdint>

class CTextStyles;
class RStyle;

class IStyleMetricHooks {
public:
    // Drops every run-time metric table of the font descriptor.
    virtual void RemoveFontDescriptor(CTextStyles* sheet, int32_t font) = 0;
    // The entry's kind (0x7A047, 0x7A057, 0x7A067) when `which` has 0x2 and it is a vertical
    // metric or 0x1 and it is not; else 0.
    virtual uint32_t TestKind(CTextStyles* sheet, int32_t metric, uint16_t which) = 0;
    // Whether the drawing style measures with the entry's table at run time.
    virtual bool IsRuntimeMetric(CTextStyles* sheet, int32_t metric, const RStyle& style) = 0;
    // How the entry's table agrees with the font the drawing style has (bits of agreement).
    virtual uint16_t CheckMetric(CTextStyles* sheet, int32_t metric, const RStyle& style) = 0;
    // The sheet's metric of the entry's kind and size for another font, with one use for the
    // caller; 0 when there is none.
    virtual int32_t AcquireEquivalentMetric(CTextStyles* sheet, int32_t metric, int32_t font) = 0;

protected:
    ~IStyleMetricHooks() = default;
};

// The hooks in force, or null.
IStyleMetricHooks* StyleMetricHooks();
// Installs the hooks (null: none) and answers the ones installed before.
IStyleMetricHooks* SetStyleMetricHooks(IStyleMetricHooks* hooks);
