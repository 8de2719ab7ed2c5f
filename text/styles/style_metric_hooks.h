// What a text style sheet's fonts and character styles ask of the document's style metrics
// (the stored width, kerning and vertical metric entries of a sheet). The style metrics install
// the hooks (each answers "none" until overridden); while none are installed a sheet keeps no
// run-time tables to drop and a style's stored metrics are only counted and given back.
#pragma once

#include <cstdint>

class CTextStyles;
class RStyle;
class TFMTable;

class IStyleMetricHooks {
public:
    // Drops every run-time metric table of the font descriptor.
    virtual void RemoveFontDescriptor(CTextStyles* sheet, int32_t font) { (void)sheet, (void)font; }
    // The entry's kind (0x7A047, 0x7A057, 0x7A067) when `which` has 0x2 and it is a vertical
    // metric or 0x1 and it is not; else 0.
    virtual uint32_t TestKind(CTextStyles* sheet, int32_t metric, uint16_t which) {
        (void)sheet, (void)metric, (void)which;
        return 0;
    }
    // Whether the drawing style measures with the entry's table at run time.
    virtual bool IsRuntimeMetric(CTextStyles* sheet, int32_t metric, const RStyle& style) {
        (void)sheet, (void)metric, (void)style;
        return true;
    }
    // How the entry's table agrees with the font the drawing style has (bits of agreement).
    virtual uint16_t CheckMetric(CTextStyles* sheet, int32_t metric, const RStyle& style) {
        (void)sheet, (void)metric, (void)style;
        return 0;
    }
    // The sheet's metric of the entry's kind and size for another font, with one use for the
    // caller; 0 when there is none.
    virtual int32_t AcquireEquivalentMetric(CTextStyles* sheet, int32_t metric, int32_t font) {
        (void)sheet, (void)metric, (void)font;
        return 0;
    }

    // Binds the entry to the font descriptor and puts its table into the drawing style;
    // answers the table's kind, 0 when the entry holds no table.
    virtual uint32_t AttachStoredMetric(CTextStyles* sheet, int32_t metric, int32_t font,
                                        RStyle* style) {
        (void)sheet, (void)metric, (void)font, (void)style;
        return 0;
    }
    // The run-time width table of the font at the size (16.16) and the kerning table of the
    // font (one reference each), shared by the styles of the sheet; null when the font cannot
    // measure.
    virtual TFMTable* AcquireWidthTable(CTextStyles* sheet, int32_t font, int32_t size) {
        (void)sheet, (void)font, (void)size;
        return nullptr;
    }
    virtual TFMTable* AcquireKernTable(CTextStyles* sheet, int32_t font) {
        (void)sheet, (void)font;
        return nullptr;
    }
    // A vertical metric table of the drawing style's font (one reference), or null.
    virtual TFMTable* CreateVerticalMetricTable(const RStyle& style) {
        (void)style;
        return nullptr;
    }
    // The style metric entry that stores the table, found or made, with one use for the
    // caller; 0 when none can be had.
    virtual int32_t AcquireDocuMetric(CTextStyles* sheet, TFMTable* table, int32_t font) {
        (void)sheet, (void)table, (void)font;
        return 0;
    }

protected:
    ~IStyleMetricHooks() = default;
};

// The hooks in force, or null.
IStyleMetricHooks* StyleMetricHooks();
// Installs the hooks (null: none) and answers the ones installed before.
IStyleMetricHooks* SetStyleMetricHooks(IStyleMetricHooks* hooks);
// The hooks of the sheets' own style metrics, installed while the program runs.
IStyleMetricHooks* SheetStyleMetricHooks();
