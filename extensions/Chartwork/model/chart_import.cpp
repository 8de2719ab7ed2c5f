#include "extensions/Chartwork/model/chart_import.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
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
#include "storage/documents/mivo_document.h"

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

// The formula text on the value list; 1 when the list refused it.
int32_t SetFormula(CGValueList* list, const TValue& text) {
    if (text.Type() != kTypeCStr) return 0;
    if (!list) return 1;
    try {
        return list->SetProperty(kPropCgFormulaTextR1C1, &text, nullptr) < 0 ? 1 : 0;
    } catch (CException* e) {
        e->Release();
        return 1;
    }
}

void LookOfSeries(CGContents* contents, CGSeries* series, const TGImportSeries& description) {
    if (description.textStyle > 0) series->SetTextStyle(0, description.textStyle);
    if (description.valueFormat > 0)
        if (CGValueList* values = series->GetValueList(kListTagSeriesY, false))
            values->SetPicFormat(description.valueFormat);
    CDrawStyleList* styles = contents->DrawStyles();
    CGType* type = contents->GetType();
    for (size_t v = 0; v < description.valueFills.size(); ++v) {
        const int16_t fill = description.valueFills[v];
        if (fill <= 0 || !styles || !styles->FillStyleAt(fill)) continue;
        // A pie's slice keeps its own fill, no longer the automatic colour of its place.
        TGColorsAndMore look;
        if (type && type->IsPie() && type->GetCategoryColour(static_cast<int32_t>(v + 1), &look)) {
            look.SetColor(styles, fill);
            look.flags = static_cast<uint16_t>(look.flags & ~kSegmentAutoBits);
            type->ReplaceCategoryColour(static_cast<int32_t>(v + 1), look);
        } else {
            series->SetForeColor(static_cast<int32_t>(v + 1), fill);
        }
    }
    for (size_t v = 0; v < description.valueTextStyles.size(); ++v)
        if (description.valueTextStyles[v] > 0)
            series->SetTextStyle(static_cast<int32_t>(v + 1), description.valueTextStyles[v]);
}

// A variant of the line style drawn in the fill style (one use for the caller), or 0.
int16_t LineIn(CDrawStyleList* styles, int16_t line, int16_t fill) {
    if (!styles || line <= 0 || fill <= 0 || !styles->FillStyleAt(fill)) return 0;
    styles->UseFreeAt(line, true);
    const TValue ink(kTypeDrawStyleIndex, uintptr_t(uint16_t(fill)));
    if (styles->SetLineStyleProp(&line, kLinePropFill, &ink, 0) < 0) {
        styles->UseFreeAt(line, false);
        return 0;
    }
    return line;
}

// The line style in the slot's place, taking its own use (a use of ours given back).
template <typename Set>
void PutLine(CDrawStyleList* styles, int16_t line, Set set) {
    if (line <= 0) return;
    set(line);
    styles->UseFreeAt(line, false);
}

void LookOfAxis(CGScaler* axis, const TGImportAxisLook& look) {
    CGContents* contents = axis->Contents();
    CDrawStyleList* styles = contents ? contents->DrawStyles() : nullptr;
    PutLine(styles, LineIn(styles, axis->AxisStyle(), look.line),
            [axis](int16_t s) { axis->SetAxisColor(s); });
    PutLine(styles, LineIn(styles, axis->MajorGridStyle(), look.majorGrid),
            [axis](int16_t s) { axis->SetMajorGridColor(s); });
    PutLine(styles, LineIn(styles, axis->MinorGridStyle(), look.minorGrid),
            [axis](int16_t s) { axis->SetMinorGridColor(s); });
    if (look.textStyle > 0) axis->SetTextStyle(look.textStyle);
    if (look.numberFormat > 0) axis->SetNumberFormat(look.numberFormat);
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
    std::vector<CGSeries*> made;
    for (const TGImportSeries& description : chart.series) {
        ++position;
        auto* series = new CGSeries(contents);
        made.push_back(series);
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
    // The looks of the series' values and labels once the places' colours are given.
    for (size_t i = 0; i < made.size(); ++i) {
        // A pie's slices have their records once it covers its values.
        if (auto* pie = dynamic_cast<CGPieDisplayer*>(made[i]->Displayer())) pie->CoverColours();
        LookOfSeries(contents, made[i], chart.series[i]);
    }
    for (size_t i = 0; slices && i < chart.pullOut.size(); ++i) {
        double out = chart.pullOut[i];
        if (out != 0) slices->SetDrawOut(static_cast<int32_t>(i + 1), &out);
    }
    // The formulas last, over the values they replace.
    for (size_t i = 0; i < made.size(); ++i) {
        refused +=
            SetFormula(made[i]->GetValueList(kListTagSeriesX, false), chart.series[i].xsFormula);
        refused +=
            SetFormula(made[i]->GetValueList(kListTagSeriesY, false), chart.series[i].ysFormula);
    }
    if (chart.categoryFormula.Type() == kTypeCStr)
        refused += SetFormula(
            contents->GetValueList(kListTagCategories, kValueListKindText | kValueListKindCreate),
            chart.categoryFormula);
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
                // The text style before the settings: a title made by them takes it.
                if (axis) LookOfAxis(axis, chart.axisLooks[pair][c]);
                refused += Apply(axis, chart.axes[pair][c]);
            }
        CDrawStyleList* styles = contents->DrawStyles();
        for (int wall = 1; wall <= 3; ++wall) {
            const int16_t line =
                LineIn(styles, cartesian->WallLine(wall), chart.wallLines[wall - 1]);
            cartesian->SetWallLook(wall, chart.wallFills[wall - 1], line);
            if (line > 0) styles->UseFreeAt(line, false);
        }
    }
    if (chart.legendTextStyle > 0 && contents->LegendHelper()) {
        CMivoDocument* document = contents->ChartDocument();
        contents->LegendHelper()->SetTextStyle(document ? document->TextStyles() : nullptr,
                                               chart.legendTextStyle);
    }

    contents->InvalidateCache(true, true);
    return refused;
}
