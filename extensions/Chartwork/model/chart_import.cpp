#include "extensions/Chartwork/model/chart_import.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "components/styles/draw_style_list.h"
#include "core/kernel/value_list.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/displayers/pie_displayer.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/category_type.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/pie_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/xy_type.h"
#include "extensions/Chartwork/types/xyz_type.h"

namespace {

// The chart type of the kind, made, set up and given to the contents (which holds it): a pie,
// an XY chart, or (for any other kind) a chart over categories.
CGType* InstallType(CGContents* contents, uint32_t kind) {
    CGType* type = nullptr;
    if (kind == kCGPieTypeClassTag)
        type = new CGPie(contents);
    else if (kind == kCGXYTypeClassTag)
        type = new CGXY(contents);
    else
        type = new CGCategory(contents);
    contents->SetType(type);
    type->Release();
    type->Init();
    type->RegisterCGTypeProperties(false);
    return type;
}

// Sets the properties on the object; the number it refused (a negative answer or a failure).
int32_t Apply(CObject* object, const TGImportProperties& properties) {
    int32_t refused = 0;
    for (const TGImportProperty& p : properties) {
        if (!object) {
            ++refused;
            continue;
        }
        try {
            if (object->SetProperty(p.tag, &p.value, nullptr) < 0) ++refused;
        } catch (CException* e) {
            e->Release();
            ++refused;
        }
    }
    return refused;
}

// A value list of the series filled with the values.
void AddList(CGContents* contents, CGSeries* series, uint32_t tag, const TValue& values) {
    if (values.Type() != kTypeValueList) return;
    auto* list = new CGValueList(contents, series, tag, 0);
    series->AddValueList(list);
    list->Release();
    list->SetValues(&values, 0);
}

// The name part of the series with the text.
void NameSeries(CGContents* contents, CGSeries* series, const TValue& name) {
    CGModuleDocument* module = contents->ModuleDocument();
    if (!module || name.IsEmpty()) return;
    series->SetNamePart(
        static_cast<int32_t>(module->NewSTPart(series, 0, nullptr, nullptr, 0, kCgAlignLeft)));
    series->SetNameText(&name);
}

} // namespace

int32_t CGImportChart(CObject* object, const TGChartImport& chart) {
    auto* contents = dynamic_cast<CGContents*>(object);
    if (!contents) ThrowError(kStatusBadParameter);
    const bool pie = chart.type == kCGPieTypeClassTag;
    contents->SetDisplayFlags(
        static_cast<uint16_t>((contents->DisplayFlags() & ~kDisplayDimensions) |
                              (chart.depth ? kDisplay2DDepth : kDisplay2D)));
    CGType* type = InstallType(contents, chart.type);
    int32_t refused = 0;
    if (chart.categories.Type() == kTypeValueList) {
        if (CGValueList* names = contents->GetValueList(kListTagCategories,
                                                        kValueListKindText | kValueListKindCreate))
            names->SetValues(&chart.categories, 0);
        else
            ++refused;
    }
    CGPieDisplayer* slices = nullptr;
    int32_t position = 0;
    for (const TGImportSeries& description : chart.series) {
        ++position;
        auto* series = new CGSeries(contents);
        contents->AddSeries(series, description.secondary ? 2 : 1);
        series->Release();
        AddList(contents, series, kListTagSeriesX, description.xs);
        AddList(contents, series, kListTagSeriesY, description.ys);
        const uint32_t displayer = pie ? kCGPieDisplayerClassTag : description.displayer;
        if (displayer != 0) {
            series->SetDisplayerClass(displayer);
            if (CGDisplayer* made = CGDisplayer::Construct(displayer, contents, series)) {
                series->SetDisplay(made, true);
                if (pie && position == chart.pieSeries)
                    slices = dynamic_cast<CGPieDisplayer*>(made);
                made->Release();
            }
        }
        NameSeries(contents, series, description.name);
        // The series takes its own look, or the chart's automatic colour of its place, as a
        // new series does.
        if (description.fill > 0) {
            series->SetForeColor(0, description.fill, 0);
        } else if (const int16_t fill = contents->DefaultFill()) {
            series->SetForeColor(0, fill, kAutoColour);
            if (CDrawStyleList* styles = contents->DrawStyles()) styles->UseFreeAt(fill, false);
        }
        // The series' display settings are its displayer's.
        refused += Apply(series->Displayer(), description.properties);
    }
    // Every series in the automatic colour of its place.
    contents->AutoColorsChanged();
    for (size_t i = 0; slices && i < chart.pullOut.size(); ++i) {
        double out = chart.pullOut[i];
        if (out != 0) slices->SetDrawOut(static_cast<int32_t>(i + 1), &out);
    }
    refused += Apply(contents, chart.chart);
    // The type's settings before the axes: they may make the overlay axes.
    refused += Apply(type, chart.chartType);
    refused += Apply(contents->LegendHelper(), chart.legend);
    refused += Apply(contents->TitleHelper(), chart.title);
    if (auto* cartesian = dynamic_cast<CGXYZ*>(type)) {
        // The overlay axes are made as a drawing makes them, the main ones set back after.
        if (cartesian->OverlayShown() && cartesian->PrepareForOverlayUnderlay(false, nullptr))
            cartesian->PrepareForOverlayUnderlay(true, nullptr);
        for (int pair = 0; pair < 2; ++pair)
            for (int c = 0; c < 2; ++c) {
                if (chart.axes[pair][c].empty()) continue;
                CGScaler* axis = pair == 0 ? cartesian->MainAxis(c) : cartesian->OverlayAxis(c);
                refused += Apply(axis, chart.axes[pair][c]);
            }
    }
    contents->InvalidateCache(true, true);
    return refused;
}
