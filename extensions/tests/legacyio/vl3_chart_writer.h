// A small writer of version-3 chart containers for the tests: the graph header with its two
// axis pairs, the text block, the pie-slice block and the series records, in the file's
// big-endian form, with the fields a test sets.
#pragma once

#include "core/numeric/extended80.h"
#include "extensions/tests/legacyio/vl3_file_writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct TVL3TestAxis {
    double minimum = 0, maximum = 0, step = 0, crossing = 0;
    int16_t intervals = 0;
    int32_t flags = 0x1F; // everything automatic
    int16_t titleText = 0;
};

struct TVL3TestSeries {
    int16_t flags = 0;
    int16_t style = 1;
    uint8_t displayer = 1;
    std::vector<int32_t> categoryTexts; // first run: text numbers
    std::vector<double> xs;             // first run of XY charts: numbers
    std::vector<double> values;
    int16_t nameText = 0;
    // The document's stored formulas of the series, its first run and its values (0: none).
    int16_t formula = 0, firstFormula = 0, secondFormula = 0;
    // Cells the record's counts claim beyond what it holds.
    int16_t missingCells = 0;
};

struct TVL3TestChart {
    int16_t kind = 1;
    int32_t flags = 0;
    int16_t legendFlags = 0;
    int16_t titleText = 0;
    int16_t pieSeries = 0;
    int16_t startAngle = 0;
    std::vector<bool> exploded;       // pie slices
    std::vector<int16_t> sliceStyles; // their style entries (1 for those not given)
    // The style entries of the axes' pieces and titles, the legend, the title and the walls.
    int16_t axisStyle = 1, legendStyle = 1, wallStyle = 1;
    std::vector<std::string> texts;
    TVL3TestAxis axes[2][2];
    // Series of the primary pair, then of the secondary pair.
    std::vector<TVL3TestSeries> series;
    int secondaryFrom = 0;           // 1-based number of the first secondary series; 0 none
    int32_t firstBlockReference = 1; // the value of every block field that is set
    bool newLayout = true;
};

inline void VL3TestExtended(TVL3Bytes& b, double v) {
    TExtended80 e{};
    TNumToExtended80(v, &e);
    b.I16(e.signExponent);
    for (int w = 3; w >= 0; --w)
        b.I16(e.mantissa[w]);
}

inline void VL3TestAxisRecord(TVL3Bytes& b, const TVL3TestAxis& a, int16_t style = 1) {
    VL3TestExtended(b, 0);
    VL3TestExtended(b, 0);
    b.I16(0);
    VL3TestExtended(b, a.minimum);
    VL3TestExtended(b, a.maximum);
    VL3TestExtended(b, a.step);
    b.I16(a.intervals);
    VL3TestExtended(b, a.crossing);
    b.I32(a.flags).I16(style).I16(style).I16(style);
    VL3TestExtended(b, 0);
    b.I16(a.titleText).I16(style).I16(0);
}

// The data block of the chart container.
inline std::vector<uint8_t> VL3TestChartBlock(const TVL3TestChart& c) {
    const int32_t ref = c.firstBlockReference;
    const auto count = static_cast<int16_t>(c.series.size());
    const int secondary = c.secondaryFrom;
    TVL3Bytes b;
    b.I32(count > 0 ? ref : 0).I16(count).I32(0);
    b.I32(c.exploded.empty() ? 0 : ref).I16(c.pieSeries);
    b.I32(c.texts.empty() ? 0 : ref).I16(c.kind);
    b.I32(0).I32(0).I32(0).I32(0);
    VL3TestExtended(b, 0);
    b.I32(0x10000).I16(c.startAngle).I32(c.flags);
    for (int pair = 0; pair < 2; ++pair) {
        VL3TestAxisRecord(b, c.axes[pair][0], c.axisStyle);
        VL3TestAxisRecord(b, c.axes[pair][1], c.axisStyle);
        int16_t first = 0, last = 0;
        if (pair == 0 && count > 0) first = 1, last = secondary ? int16_t(secondary - 1) : count;
        if (pair == 1 && secondary) first = int16_t(secondary), last = count;
        b.I32(0).I16(0).I16(first).I16(last).I16(0).I16(0);
    }
    b.I16(c.legendFlags).I16(c.legendStyle).I16(1).I16(c.titleText).I16(0);
    if (c.newLayout) b.I16(c.wallStyle).I16(c.wallStyle).I16(c.wallStyle);
    b.I32(0);
    if (!c.exploded.empty()) {
        TVL3Bytes slices;
        for (size_t i = 0; i < c.exploded.size(); ++i)
            slices.I16(i < c.sliceStyles.size() ? c.sliceStyles[i] : 1)
                .I32(0)
                .I32(0)
                .I16(c.exploded[i] ? 1 : 0);
        b.I32(int32_t(slices.bytes.size())).Raw(slices.bytes);
    }
    if (!c.texts.empty()) {
        std::vector<std::vector<uint8_t>> fixed, variable;
        for (const std::string& t : c.texts) {
            TVL3Bytes f;
            f.I16(0).I16(0).I16(0).I16(4).I16(0).I16(0);
            fixed.push_back(f.bytes);
            variable.emplace_back(t.begin(), t.end());
        }
        const std::vector<uint8_t> list = VL3TestList(12, fixed, variable, 0);
        b.I32(int32_t(list.size())).Raw(list);
    }
    for (size_t i = 0; i < c.series.size(); ++i) {
        const TVL3TestSeries& s = c.series[i];
        const bool xy = !s.xs.empty();
        const auto n1 = static_cast<int16_t>(xy ? s.xs.size() : s.categoryTexts.size());
        const auto n2 = static_cast<int16_t>(s.values.size());
        TVL3Bytes cells;
        for (int32_t t : s.categoryTexts)
            cells.I16(4).I32(t).I32(0).I16(0);
        for (double x : s.xs) {
            cells.I16(1);
            VL3TestExtended(cells, x);
        }
        for (double v : s.values) {
            cells.I16(1);
            VL3TestExtended(cells, v);
        }
        const int32_t length = 24 + int32_t(cells.bytes.size());
        b.I32(length).I32(i + 1 < c.series.size() ? 1 : 0);
        b.I16(s.flags).I16(0).I16(s.style).U8(s.displayer).U8(0);
        b.I16(n1).I16(int16_t(n2 + s.missingCells)).I16(s.formula).I16(s.firstFormula);
        b.I16(s.secondFormula).I16(s.nameText);
        b.Raw(cells.bytes);
    }
    return b.bytes;
}
