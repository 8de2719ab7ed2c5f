// The style metrics of a sheet answer what its fonts and character styles ask of them: the
// stored entries (`CStyleMetric`) and the sheet's registries of run-time tables.
#include "core/kernel/exception.h"
#include "graphics/values/font_metric_table.h"
#include "graphics/values/style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/style_metric.h"
#include "text/styles/style_metric_hooks.h"
#include "text/styles/text_styles.h"

namespace {

// Each query finds the stored entry or asks the sheet itself. Without a sheet or an entry it gives
// the same answer as the base class, so a missing metric looks the same as having no hooks
// override.
class TSheetStyleMetricHooks final : public IStyleMetricHooks {
public:
    void RemoveFontDescriptor(CTextStyles* sheet, int32_t font) override {
        if (sheet) sheet->RemoveFontDescriptor(int16_t(font));
    }
    uint32_t TestKind(CTextStyles* sheet, int32_t metric, uint16_t which) override {
        CStyleMetric* m = MetricOf(sheet, metric);
        return m ? m->TestKind(which) : 0;
    }
    bool IsRuntimeMetric(CTextStyles* sheet, int32_t metric, const RStyle& style) override {
        CStyleMetric* m = MetricOf(sheet, metric);
        RStyle copy(style);
        // A missing entry counts as a run-time metric, while the other tests answer 0 for it. The
        // copy made above keeps the caller's const style out of the entry's reach.
        return !m || m->IsRuntimeMetric(&copy);
    }
    uint16_t CheckMetric(CTextStyles* sheet, int32_t metric, const RStyle& style) override {
        CStyleMetric* m = MetricOf(sheet, metric);
        RStyle copy(style);
        return m ? m->CheckMetric(&copy) : 0;
    }
    int32_t AcquireEquivalentMetric(CTextStyles* sheet, int32_t metric, int32_t font) override {
        return sheet ? sheet->AcquireEquivalentMetric(int16_t(metric), int16_t(font)) : 0;
    }
    uint32_t AttachStoredMetric(CTextStyles* sheet, int32_t metric, int32_t font,
                                RStyle* style) override {
        CStyleMetric* m = MetricOf(sheet, metric);
        TFMTable* table = m ? m->MetricTable() : nullptr;
        // Without a table nothing is bound and the style stays untouched. Past this line the sheet
        // cannot be null, because MetricOf finds no entry without one.
        if (!table) return 0;
        m->AssignFont(sheet->FontAt(font));
        uint16_t flags = 0;
        m->SetMetric(style, &flags);
        return table->Kind();
    }
    TFMTable* AcquireWidthTable(CTextStyles* sheet, int32_t font, int32_t size) override {
        if (!sheet) return nullptr;
        // The font number is narrowed to 16 bits, but the size keeps its full 16.16 value: 12
        // points arrive as 0xC0000.
        return Measured([&] { return sheet->AcquireWidthTable(int16_t(font), size); });
    }
    TFMTable* AcquireKernTable(CTextStyles* sheet, int32_t font) override {
        if (!sheet) return nullptr;
        return Measured([&] { return sheet->AcquireKernTable(int16_t(font)); });
    }
    TFMTable* CreateVerticalMetricTable(const RStyle& style) override {
        RStyle copy(style);
        return Measured([&] { return copy.CreateVerticalMetricTable(); });
    }
    int32_t AcquireDocuMetric(CTextStyles* sheet, TFMTable* table, int32_t font) override {
        if (!sheet || !table) return 0;
        return sheet->AcquireDocuMetric(table, sheet->FontAt(font));
    }

private:
    static CStyleMetric* MetricOf(CTextStyles* sheet, int32_t metric) {
        return sheet ? sheet->StyleMetricAt(metric) : nullptr;
    }
    // A font that cannot measure (missing, or without the metric interfaces) has no table.
    template <class Make>
    static TFMTable* Measured(Make make) {
        // Only a thrown CException turns into null; any other exception passes on to the caller.
        // It arrives as a counted pointer, so the handler has to release it.
        try {
            return make();
        } catch (CException* e) {
            e->Release();
            return nullptr;
        }
    }
};

} // namespace

IStyleMetricHooks* SheetStyleMetricHooks() {
    // Built on the first call, so the static installer in another source file can ask for it
    // during start-up whichever file is initialised first.
    static TSheetStyleMetricHooks hooks;
    return &hooks;
}
