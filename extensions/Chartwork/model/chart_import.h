// The way converters of other programs' documents build a chart: a description of what the
// document held (the chart's kind and dimension, its series with their values and names, the
// category names, the settings of its axes, legend, title and pie as properties of those
// objects), which the chart module turns into the chart with the same steps by which it makes
// and sets up its own charts. The one function is the module's entry for other modules.
#pragma once

#include "core/kernel/value.h"

#include <cstdint>
#include <vector>

#define VL_CG_EXPORT __attribute__((visibility("default")))

class CObject;

// A property to set on one object of the chart, as its own SetProperty takes it.
struct TGImportProperty {
    uint32_t tag = 0;
    TValue value;
};
using TGImportProperties = std::vector<TGImportProperty>;

struct TGImportSeries {
    // The displayer's class tag; 0 takes the chart type's own.
    uint32_t displayer = 0;
    // The series is drawn against the second pair of axes.
    bool secondary = false;
    // Value lists (type kTypeValueList) of the x values and of the values; empty for none.
    TValue xs, ys;
    // The series' name; empty for none.
    TValue name;
    // The fill style of the series' look, an index into the chart's document's draw styles;
    // 0 takes the chart's automatic colour of its place.
    int16_t fill = 0;
    // Settings of the series' display (its labels, symbols, line) as its displayer takes them.
    TGImportProperties properties;
    // The text style of its labels (an index into the chart's document's text styles) and the
    // value format of its values (into the document's value formats); 0 keeps the chart's own.
    int16_t textStyle = 0;
    int16_t valueFormat = 0;
    // Per value from 1 (a pie's slices): its own fill and text style; 0 keeps the series' own.
    std::vector<int16_t> valueFills, valueTextStyles;
    // The formulas (texts in R1C1 notation) that give the x values and the values; empty for
    // none.
    TValue xsFormula, ysFormula;
};

// The look of an axis: the fill styles its line and its grids are drawn in, the text style and
// number format of its labels and title; 0 keeps the axis's own.
struct TGImportAxisLook {
    int16_t line = 0, majorGrid = 0, minorGrid = 0;
    int16_t textStyle = 0;
    int16_t numberFormat = 0;
};

struct TGChartImport {
    // The chart type's class tag: category, XY or pie.
    uint32_t type = 0;
    // Flat with depth instead of flat.
    bool depth = false;
    // The category names (a value list; empty for none), and the formula (a text in R1C1
    // notation) that gives them (empty for none).
    TValue categories, categoryFormula;
    std::vector<TGImportSeries> series;
    // Settings of the contents, the legend, the title and the chart type.
    TGImportProperties chart, legend, title, chartType;
    // The axes of the primary and the secondary pair, horizontal then vertical.
    TGImportProperties axes[2][2];
    TGImportAxisLook axisLooks[2][2];
    // The text style of the legend's entries; 0 keeps its own.
    int16_t legendTextStyle = 0;
    // The walls' fill styles and the fill styles their lines are drawn in (back, bottom, left);
    // 0 keeps a wall's own.
    int16_t wallFills[3] = {}, wallLines[3] = {};
    // Pie charts: the series shown (from 1), and how far each slice is pulled out (points), one per
    // slice; empty for none.
    int32_t pieSeries = 1;
    std::vector<double> pullOut;
};

// Builds the chart described into `contents`, a new chart of a document; answers the number of
// settings the chart refused (0 when it took them all). The styles the description names are the
// chart's document's; the chart takes uses of its own. An object that is no chart throws
// kStatusBadParameter.
VL_CG_EXPORT int32_t CGImportChart(CObject* contents, const TGChartImport& chart);
