#include "extensions/legacyio/vl3_graph.h"
#include "extensions/legacyio/vl3_managers.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/model/chart_import.h"
#include "extensions/legacyio/module_entry.h"
#include "extensions/legacyio/vl3_list_item_handler.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "extensions/legacyio/vl3_spreadsheet.h"
#include "extensions/legacyio/vl3_text_block.h"
#include "extensions/legacyio/vl3_translator.h"
#include "storage/documents/mivo_document.h"
#include "transfer/translators/text_import.h"

#include <algorithm>
#include <cmath>

TClass CVL3Graph::sClass(kCVL3GraphClassTag, kCVL3UnitClassTag, 0, &CVL3Graph::RegisterClass);

namespace {

// The chart module's classes and properties the reader names.
constexpr uint32_t kClassCategory = 0x16B6042;
constexpr uint32_t kClassXY = 0x16BB042;
constexpr uint32_t kClassPie = 0x16B6842;
constexpr uint32_t kClassBars = 0x16AD042;
constexpr uint32_t kClassLines = 0x16B4042; // the lines of a cartesian chart
constexpr uint32_t kClassAreas = 0x16AF842;
constexpr uint32_t kClassXYLines = 0x16B3842;
constexpr uint32_t kClassScalingLinear = 0x16AB042;
constexpr uint32_t kClassScalingLog = 0x16AB842;
constexpr uint32_t kPropShown = 512106;
constexpr uint32_t kPropText = 512026;
constexpr uint32_t kPropLegendPlace = 0x16A88AA;
constexpr uint32_t kPropTitlePlace = 0x16A889A;
constexpr uint32_t kPropPieShownSeries = 0x16B686A;
constexpr uint32_t kPropPieStartAngle = 0x14EA01A;
constexpr uint32_t kPropAxisScaling = 0x16B59DA;
constexpr uint32_t kPropAxisStepAuto = 0x16AA81A;
constexpr uint32_t kPropAxisStep = 0x16AA82A;
constexpr uint32_t kPropAxisCountAuto = 0x16AA83A;
constexpr uint32_t kPropAxisCount = 0x16AA84A;
constexpr uint32_t kPropAxisMinAuto = 0x16AA85A;
constexpr uint32_t kPropAxisMaxAuto = 0x16AA86A;
constexpr uint32_t kPropAxisMinimum = 0x16AA87A;
constexpr uint32_t kPropAxisMaximum = 0x16AA88A;
constexpr uint32_t kPropAxisCrossing = 0x16AA9CA;
constexpr uint32_t kPropAxisCrossingValue = 0x16AA9DA;
constexpr uint32_t kPropAxisLabelPlace = 0x16AA9EA;
constexpr uint32_t kPropAxisTitlePlace = 0x16AA9FA;
constexpr uint32_t kPropAxisShown = 0x16AAA0A;
constexpr uint32_t kPropAxisTicksA = 0x16AAA5A;
constexpr uint32_t kPropAxisTicksB = 0x16AAA6A;
constexpr uint32_t kPropAxisMinorA = 0x16AAA9A;
constexpr uint32_t kPropAxisMinorB = 0x16AAAAA;
constexpr uint32_t kPropAxisReversed = 0x16AAB3A;
constexpr uint32_t kPropOverlayShown = 0x16B5BFA;
constexpr uint32_t kPropFrozen = 0x14548DA;
constexpr uint32_t kPropMajorTick = 0x16AA90A;
constexpr uint32_t kPropMinorTick = 0x16AA91A;
// The tick lengths in points, 16.16.
constexpr int32_t kVL3MajorTick = 0x30000, kVL3MinorTick = 0x20000;
constexpr uint32_t kPropLabelNumberStyle = 0x16B5A5A;
constexpr uint32_t kPropLabelPosition = 0x16AC14A;
constexpr uint32_t kPropLabelContent = 0x16AC16A;
constexpr uint32_t kPropLineShown = 0x16AC1BA;
constexpr uint32_t kPropSymbolKind = 0x16B486A;
constexpr uint32_t kPropSymbolSize = 0x16B48DA;
// The parts of a style entry a series takes: the symbol and the line.
constexpr uint16_t kVL3StyleSymbol = 0x004;
constexpr uint16_t kVL3StyleFill = 0x008;
// The pattern index of a fill in the plain second colour.
constexpr uint8_t kVL3PlainSecondColour = 34;
constexpr uint16_t kVL3StyleLine = 0x040;
constexpr uint16_t kVL3SeriesMaskBars = 0x2B9, kVL3SeriesMaskOthers = 0x255;
constexpr uint16_t kVL3OldSeriesMaskBars = 0x2A9, kVL3OldSeriesMaskOthers = 0x245;
// The pull-out of an exploded pie slice, in points.
constexpr double kVL3ExplodedSlice = 35.0;
// The fixed part of an element of the text list.
constexpr int32_t kVL3TextFixedSize = 12;
constexpr int kVL3TextKindAt = 6;
// The graph styles' fill patterns, and the pattern index that stands for the plain second
// colour.
constexpr int16_t kVL3GraphPatterns = 20551;
// The part of a style entry that is the character style.
constexpr uint16_t kVL3StyleText = 0x010;
// The slices of a pie: their masks from version 400 on and before.
constexpr uint16_t kVL3SliceMask = 0x219, kVL3OldSliceMask = 0x209;
// The pie's labels: the position and content bits of the legend and label flags, and the
// number format of percentages.
constexpr int kVL3PieLabelPlaceShift = 4;
constexpr int kVL3PieLabelContentShift = 6;
constexpr int16_t kVL3PercentNumberFormat = 5;
// The slot record's colour fields: the flag byte, the colour, the other colour.
constexpr int kVL3SlotColourFlag = 43, kVL3SlotColour = 44, kVL3SlotOtherColour = 46;

TGImportProperty Boolean(uint32_t tag, bool on) {
    return {tag, TValue(kTypeBoolean, uintptr_t(on ? 1 : 0))};
}
TGImportProperty Enumeration(uint32_t tag, uint32_t code) {
    return {tag, TValue(kTypeEnumeration, uintptr_t(code))};
}
// A 16.16 value: the types of the chart's lengths and shares are read as plain fixed values.
TGImportProperty FixedValue(uint32_t tag, int32_t v) {
    return {tag, TValue(kTypeFixed, uintptr_t(uint32_t(v)))};
}
TGImportProperty Number(uint32_t tag, double v) {
    TGImportProperty p{tag, TValue()};
    p.value.Set(kTypeDouble, &v, 8, false);
    return p;
}
bool Bit(int32_t flags, int32_t mask) {
    return (flags & mask) != 0;
}

// An empty value list with room for n values.
TValue NewList(int32_t n) {
    TValue list;
    static_cast<TValueList&>(list).ConvertToList(n);
    return list;
}
void Append(TValue* list, TValue* value) {
    static_cast<TValueList*>(list)->AddElement(value, true);
}

} // namespace

CVL3Graph::CVL3Graph(CVL3Translator* owner, int32_t item, const TToken* documentToken,
                     int16_t fileVersion)
    : CVL3Unit(owner, item, documentToken, fileVersion) {
    patternTable = ModuleResource(kResTypeVL3Patterns, kVL3GraphPatterns);
    ReadStyleTable();
}

CVL3Graph::~CVL3Graph() {
    Finish();
}

void CVL3Graph::ReadStyleTable() {
    styles.clear();
    addedStyle = 1;
    if (itemId == 0 || !itemHandler) return;
    const std::vector<uint8_t> record = itemHandler->ReadItemData(itemId);
    int32_t table = 0;
    if (record.size() >= size_t(kVL3ChartRecordStyleTable + 4)) {
        const uint8_t* p = record.data() + kVL3ChartRecordStyleTable;
        table = static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                     (uint32_t(p[2]) << 8) | uint32_t(p[3]));
    }
    if (!record.empty() && table != 0) {
        TVL3ListIterator it;
        it.Begin(itemHandler, table);
        uint8_t entry[kVL3GraphStyleSize];
        std::vector<uint8_t> none;
        int32_t varLength = 0;
        while (it.NextCopy(entry, kVL3GraphStyleSize, &none, &varLength)) {
            TVL3GraphStyle style;
            ReadVL3GraphStyle(entry, kVL3GraphStyleSize, 0, &style);
            styles.push_back(style);
        }
        it.End();
    } else if (record.empty()) {
        // A chart record without data: the default entry alone.
        TVL3GraphStyle style;
        style.numberFormat = style.dateFormat = 1;
        style.firstColour = 1;
        style.secondColour = 2;
        style.textColour = 1;
        style.charStyle = 1;
        style.lineWidth = 0x10000;
        styles.push_back(style);
    }
    if (version < kVL3GraphNewLayoutVersion && !styles.empty()) {
        // Older documents: one more entry for the walls, and every entry with the plain value
        // format and the first text colour.
        TVL3GraphStyle added;
        added.firstColour = 1;
        added.secondColour = 2;
        styles.push_back(added);
        for (TVL3GraphStyle& style : styles) {
            style.numberFormat = style.dateFormat = 1;
            style.textColour = 1;
        }
        addedStyle = static_cast<int16_t>(std::min<size_t>(styles.size(), 0x7FFF));
    }
}

bool CVL3Graph::Style(int32_t index, TVL3GraphStyle* out) const {
    if (styles.empty()) return false;
    if (index < 1 || index > StyleCount()) index = 1;
    *out = styles[size_t(index - 1)];
    return true;
}

const int32_t* CVL3Graph::Read(TStream* stream, int32_t length, const TVL3SlotRecord& slot,
                               int32_t slotNumber) {
    Finish();
    unitColour = slot.bytes[kVL3SlotColourFlag] != 0 ? slot.Int16At(kVL3SlotColour)
                                                     : slot.Int16At(kVL3SlotOtherColour);
    readerState = static_cast<int16_t>(slotNumber);
    progressShare = length;
    progressDone = 0;
    try {
        auto* mivo = dynamic_cast<CMivoDocument*>(document.Object());
        auto made = std::make_unique<RClusterItem>(
            mivo ? CreateImportComponent(mivo, kCVL3ChartComponentClass, nullptr) : RClusterItem());
        CObject* chart = **made;
        if (!chart) ThrowError(kStatusVL3NoChart);
        item = std::move(made);
        SetContents(new TToken(chart, nullptr));
        // The length was checked against the file by the slot's reader.
        std::vector<uint8_t> bytes(size_t(std::max(length, 0)));
        if (length > 0) stream->Read(length, bytes.data());
        ReadVL3GraphData(bytes.data(), length, version, &data);
        haveData = true;
        if (data.truncated || data.inconsistent) complete = false;
        for (const TVL3GraphSeries& series : data.series)
            if (series.shortened) complete = false;
        if (data.hasTexts && itemHandler && !data.texts.empty())
            textList = itemHandler->AddMemoryItem(data.texts.data(),
                                                  static_cast<int32_t>(data.texts.size()));
        TVL3GraphHeader& h = data.header;
        if (version < kVL3GraphNewLayoutVersion) {
            if (h.kind != kVL3ChartPie) h.flags &= ~kVL3ChartFlagDepth;
            if (h.kind == kVL3ChartCategory) {
                h.pairs[0].axis[1].flags =
                    static_cast<int32_t>(uint32_t(h.pairs[0].axis[1].flags) + 0x30000u);
                h.pairs[1].axis[1].flags =
                    static_cast<int32_t>(uint32_t(h.pairs[1].axis[1].flags) + 0x10000u - 0x20000u);
            }
            for (int16_t& wall : h.walls)
                wall = addedStyle;
            // Series and slice labels take the character style of the vertical axis's labels.
            TVL3GraphStyle axisStyle;
            if (Style(h.pairs[0].axis[1].styles[0], &axisStyle))
                labelCharStyle = axisStyle.charStyle;
        }
        contentsFlag = (h.flags & kVL3ChartFlagContents) != 0;
    } catch (...) {
        Finish();
        throw;
    }
    return nullptr;
}

TValue CVL3Graph::GraphText(int32_t number, int32_t* length) {
    if (length) *length = 0;
    uint8_t fixed[kVL3TextFixedSize] = {};
    std::vector<uint8_t> bytes;
    int32_t size = 0;
    TValue value;
    if (textList == 0 || !itemHandler ||
        !itemHandler->CopyElement(textList, number, fixed, kVL3TextFixedSize, &bytes, true,
                                  &size)) {
        complete = false;
        TempRef<CStr> empty(new CStr);
        value.Set(empty.Get(), kTypeCStr);
        return value;
    }
    size = static_cast<int32_t>(bytes.size());
    AdvanceProgress(size + 8);
    const auto kind =
        static_cast<int16_t>((fixed[kVL3TextKindAt] << 8) | fixed[kVL3TextKindAt + 1]);
    // A text's payload is its variable data; other kinds keep theirs in the fixed part's tail.
    uint8_t payload[10] = {};
    std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 10), payload);
    if (!MakeVL3GraphValue(kind, kind == 4 ? bytes.data() : payload, size, &value))
        complete = false;
    if (length) *length = size;
    return value;
}

TValue CVL3Graph::FormulaText(int32_t number) {
    auto* sheets =
        translator
            ? dynamic_cast<CVL3Spreadsheet*>(translator->UnitForSlotKind(kVL3KindSheet, false))
            : nullptr;
    std::u16string text;
    TValue value;
    try {
        if (!sheets || !sheets->StoredFormulaText(number, &text) || text.empty()) {
            accepted = false;
            return value;
        }
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        accepted = false;
        return value;
    }
    TempRef<CStr> source(new CStr(text.c_str()));
    value.Set(source.Get(), kTypeCStr);
    return value;
}

TValue CVL3Graph::CellValue(const TVL3GraphCell& cell) {
    if (cell.kind == 4) {
        const uint8_t* p = cell.payload;
        const auto number = static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                                 (uint32_t(p[2]) << 8) | uint32_t(p[3]));
        return GraphText(number);
    }
    TValue value;
    if (!MakeVL3GraphValue(cell.kind, cell.payload, 0, &value)) complete = false;
    return value;
}

void CVL3Graph::CreateSeries(TGChartImport* chart) {
    const TVL3GraphHeader& h = data.header;
    const bool xy = h.kind == kVL3ChartXY;
    const auto count = static_cast<int32_t>(data.series.size());
    for (int pair = 0; pair < 2; ++pair) {
        const TVL3GraphAxisPair& p = h.pairs[pair];
        if (p.firstSeries == 0) continue;
        for (int32_t n = p.firstSeries; n <= p.lastSeries; ++n) {
            if (n < 1 || n > count) continue;
            const TVL3GraphSeries& s = data.series[size_t(n - 1)];
            AdvanceProgress(s.length);
            TGImportSeries series;
            series.secondary = pair == 1;
            const int32_t n1 = s.firstRun, n2 = s.secondRun;
            if (n1 + n2 != 0) {
                // Only the first series of a category chart's pair gives the category names;
                // every series of an XY chart keeps its own first run.
                int32_t start = 0;
                TValue firstRun;
                if (!categories[pair].IsEmpty() && !xy)
                    start = n1;
                else if (n1 != 0)
                    firstRun = NewList(n1);
                TValue values = n2 != 0 ? NewList(n2) : TValue();
                for (int32_t i = start; i < n1 + n2; ++i) {
                    TValue cell = CellValue(s.cells[size_t(i)]);
                    if (i < n1) {
                        if (!firstRun.IsEmpty()) Append(&firstRun, &cell);
                    } else if (!values.IsEmpty()) {
                        Append(&values, &cell);
                    }
                }
                if (xy && n1 != 0)
                    series.xs = firstRun;
                else if (!firstRun.IsEmpty())
                    categories[pair] = firstRun;
                if (n2 != 0) series.ys = values;
            }
            // The formulas of the document that give the values: the pair's category names
            // (the last series' of the pair that has one), an XY series' x values, the values.
            if (s.firstFormula > 0) {
                TValue text = FormulaText(s.firstFormula);
                if (xy)
                    series.xsFormula = text;
                else if (!text.IsEmpty())
                    categoryFormulas[pair] = text;
            }
            if (s.secondFormula > 0) series.ysFormula = FormulaText(s.secondFormula);
            // Labels in the plain number style with thousands separators.
            series.properties.push_back(Enumeration(kPropLabelNumberStyle, VL3FourChar("#,..")));
            if (s.nameText != 0) series.name = GraphText(s.nameText);
            if (xy) {
                series.displayer = kClassXYLines;
            } else if (h.kind != kVL3ChartPie) {
                switch (s.displayer) {
                case 1:
                    series.displayer = kClassBars;
                    break;
                case 2:
                    series.displayer = kClassLines;
                    break;
                case 3:
                    series.displayer = kClassAreas;
                    break;
                default:
                    complete = false;
                    series.displayer = kClassBars;
                    break;
                }
            }
            chart->series.push_back(std::move(series));
            seriesRecords.push_back(n);
        }
    }
}

void CVL3Graph::ApplySeriesStyle(std::vector<TGImportProperty>* out, int32_t index, uint16_t mask) {
    TVL3GraphStyle style;
    if (!Style(index, &style)) return;
    if (mask & kVL3StyleLine) {
        // A style without a line width draws the series without its line; the width itself
        // has no setting of the chart's series yet.
        if (style.lineWidth == 0) out->push_back(Boolean(kPropLineShown, false));
    }
    if (mask & kVL3StyleSymbol) {
        uint32_t kind = 0, size = 0;
        VL3SymbolCodes(style.symbol, &kind, &size);
        out->push_back(Enumeration(kPropSymbolKind, kind));
        out->push_back(Enumeration(kPropSymbolSize, size));
    }
}

int16_t CVL3Graph::LookStyle(int32_t colour, int32_t pattern, int32_t tint) {
    CDrawStyleList* list = managers ? managers->DrawStyles() : nullptr;
    if (!list || managers->TintCount() == 0) return 0;
    const bool coloured = (colour & 0xFFFF) != 0;
    // A plain colour is the tint's own style.
    if (coloured && pattern < 0 && (tint & 0xFFFF) == 0)
        return static_cast<int16_t>(managers->TintStyle(colour));
    int16_t held =
        static_cast<int16_t>(coloured ? managers->TintStyle(colour) : list->DefaultFillStyle());
    if (held <= 0) return 0;
    list->UseFreeAt(held, true);
    TVL3FillTarget target;
    target.style = &held;
    bool ok = coloured || managers->SetColor(0, target);
    if (pattern >= 0) ok = managers->SetPattern(target, pattern, patternTable) && ok;
    if (tint & 0xFFFF) ok = managers->SetTintColor(tint, target) && ok;
    if (!ok) accepted = false;
    heldStyles.push_back(held);
    return held;
}

int16_t CVL3Graph::FillLook(const TVL3GraphStyle& style, int32_t position, bool automatic) {
    if (style.pattern == 0) return automatic ? 0 : LookStyle(0, -1, 0);
    // Pattern code 1 takes the automatic pattern of the piece's place (none without one).
    const auto pattern =
        static_cast<uint8_t>(style.pattern == 1 ? position - 1 : style.pattern - 2);
    if (pattern == kVL3PlainSecondColour) return LookStyle(style.secondColour, -1, 0);
    return LookStyle(style.firstColour, pattern == kVL3NoPattern ? -1 : pattern,
                     style.secondColour);
}

int16_t CVL3Graph::LineLook(const TVL3GraphStyle& style) {
    return style.lineWidth != 0 ? LookStyle(style.firstColour, -1, 0) : LookStyle(0, -1, 0);
}

int16_t CVL3Graph::TextLook(const TVL3GraphStyle& style, int16_t source) {
    if (!managers) return 0;
    TVL3StyleRef reference;
    reference.source = source != 0 ? source : style.charStyle;
    if (reference.source == 0) return 0;
    reference.color = style.textColour;
    return static_cast<int16_t>(std::clamp(managers->CharStyle(reference), 0, 0x7FFF));
}

int16_t CVL3Graph::FormatLook(const TVL3GraphStyle& style) {
    if (!managers || (style.numberFormat == 0 && style.dateFormat == 0)) return 0;
    return static_cast<int16_t>(
        std::clamp(managers->FormatFor(style.numberFormat, style.dateFormat), 0, 0x7FFF));
}

void CVL3Graph::ReleaseLooks() {
    CDrawStyleList* list = managers ? managers->DrawStyles() : nullptr;
    for (int16_t style : heldStyles)
        if (list) list->UseFreeAt(style, false);
    heldStyles.clear();
}

int16_t CVL3Graph::SeriesFill(int32_t index, uint16_t mask, int32_t position) {
    TVL3GraphStyle style;
    if (!Style(index, &style)) return 0;
    // No pattern code is no colour: the series keeps the chart's automatic one. Pattern index
    // 34 is the second colour, plain; the others paint with the first over the second.
    if (mask & kVL3StyleFill) return FillLook(style, position, true);
    if ((mask & kVL3StyleSymbol) && (style.firstColour & 0xFFFF))
        return LookStyle(style.firstColour, -1, 0);
    return 0;
}

void CVL3Graph::TranslateSeriesDisplay(TGChartImport* chart, bool category) {
    const bool older = version < kVL3GraphNewLayoutVersion;
    chart->chartType.push_back(FixedValue(kPropMajorTick, kVL3MajorTick));
    chart->chartType.push_back(FixedValue(kPropMinorTick, kVL3MinorTick));
    for (size_t i = 0; i < chart->series.size() && i < seriesRecords.size(); ++i) {
        const TVL3GraphSeries& s = data.series[size_t(seriesRecords[i] - 1)];
        std::vector<TGImportProperty>& out = chart->series[i].properties;
        out.push_back(Enumeration(kPropLabelPosition, VL3LabelPosition(s.flags)));
        if (category)
            out.push_back(Enumeration(kPropLabelContent, (s.flags & kVL3SeriesPercentLabels)
                                                             ? VL3FourChar("Perc")
                                                             : VL3FourChar("valu")));
        const bool bars = category && s.displayer != 2;
        const uint16_t mask = older ? (bars ? kVL3OldSeriesMaskBars : kVL3OldSeriesMaskOthers)
                                    : (bars ? kVL3SeriesMaskBars : kVL3SeriesMaskOthers);
        ApplySeriesStyle(&out, s.style, mask);
        TGImportSeries& series = chart->series[i];
        series.fill = SeriesFill(s.style, mask, static_cast<int32_t>(i + 1));
        if (TVL3GraphStyle style; Style(s.style, &style)) {
            series.textStyle = TextLook(style, older ? labelCharStyle : 0);
            series.valueFormat = FormatLook(style);
        }
    }
    // The walls: the back one, and the bottom and left ones of a chart with depth.
    const TVL3GraphHeader& h = data.header;
    const int walls = (h.flags & kVL3ChartFlagDepth) ? 3 : 1;
    const int16_t wallStyles[3] = {h.walls[0], h.walls[2], h.walls[1]};
    for (int wall = 0; wall < walls; ++wall) {
        TVL3GraphStyle style;
        if (!Style(wallStyles[wall], &style)) continue;
        chart->wallFills[wall] = FillLook(style, 0, false);
        chart->wallLines[wall] = LineLook(style);
    }
}

void CVL3Graph::TranslateChartSettings(TGChartImport* chart) {
    const TVL3GraphHeader& h = data.header;
    chart->chartType.push_back(Boolean(kPropFrozen, (h.flags & kVL3ChartFlagFrozen) != 0));
    const uint32_t legend = VL3LegendPosition(h.legendFlags);
    // A position beyond the four named ones shows the legend where the chart has it.
    if (legend != 0) chart->chart.push_back(Enumeration(kPropLegendPlace, legend));
    chart->legend.push_back(Boolean(kPropShown, (h.legendFlags & kVL3LegendPlaceMask) != 0));
    if (TVL3GraphStyle style; Style(h.legendStyle, &style))
        chart->legendTextStyle = TextLook(style);
    int32_t length = 0;
    TValue title;
    if (h.titleText != 0) title = GraphText(h.titleText, &length);
    if (length != 0) {
        chart->title.push_back(Enumeration(kPropTitlePlace, VL3FourChar("Top ")));
        chart->title.push_back({kPropText, title});
    }
    chart->title.push_back(Boolean(kPropShown, length != 0));
}

void CVL3Graph::SetScaleProperties(std::vector<TGImportProperty>* out, bool category, int b,
                                   int c) {
    const TVL3GraphAxisPair& pair = data.header.pairs[b];
    const TVL3GraphAxis& axis = pair.axis[c];
    const int32_t f = axis.flags;
    if (category && c == 0) {
        const bool reversed = Bit(f, kVL3AxisReversed);
        out->push_back(Boolean(kPropAxisTicksB, Bit(f, kVL3AxisTicksA)));
        out->push_back(Boolean(kPropAxisTicksA, Bit(f, kVL3AxisTicksB)));
        out->push_back(Enumeration(kPropAxisCrossing, (b == 0) != reversed ? VL3FourChar("minV")
                                                                           : VL3FourChar("maxV")));
        return;
    }
    const bool log = (f & kVL3AxisLog) != 0;
    const auto power = [log](double v) { return log ? std::pow(10.0, v) : v; };
    out->push_back(
        {kPropAxisScaling, TValue(kTypeTag, log ? kClassScalingLog : kClassScalingLinear)});
    out->push_back(Boolean(kPropAxisStepAuto, Bit(f, kVL3AxisStepAuto)));
    if (!Bit(f, kVL3AxisStepAuto))
        out->push_back(
            Number(kPropAxisStep, log ? std::pow(10.0, std::trunc(axis.step)) : axis.step));
    out->push_back(Boolean(kPropAxisCountAuto, Bit(f, kVL3AxisCountAuto)));
    if (!Bit(f, kVL3AxisCountAuto)) {
        const int16_t count = axis.intervals == 9 ? 10 : std::max<int16_t>(axis.intervals, 0);
        out->push_back({kPropAxisCount, TValue(kTypeInt16, uintptr_t(uint16_t(count)))});
    }
    out->push_back(Boolean(kPropAxisMinAuto, Bit(f, kVL3AxisMinAuto)));
    if (!Bit(f, kVL3AxisMinAuto)) out->push_back(Number(kPropAxisMinimum, power(axis.minimum)));
    out->push_back(Boolean(kPropAxisMaxAuto, Bit(f, kVL3AxisMaxAuto)));
    if (!Bit(f, kVL3AxisMaxAuto)) out->push_back(Number(kPropAxisMaximum, power(axis.maximum)));
    if (Bit(f, kVL3AxisCrossAuto))
        out->push_back(Enumeration(kPropAxisCrossing, VL3FourChar("Auto")));
    else
        out->push_back(Number(kPropAxisCrossingValue, axis.crossing));
    out->push_back(Boolean(c == 0 ? kPropAxisTicksB : kPropAxisTicksA, Bit(f, kVL3AxisTicksA)));
    out->push_back(Boolean(c == 0 ? kPropAxisTicksA : kPropAxisTicksB, Bit(f, kVL3AxisTicksB)));
    out->push_back(Boolean(c == 0 ? kPropAxisMinorB : kPropAxisMinorA, Bit(f, kVL3AxisMinorA)));
    out->push_back(Boolean(c == 0 ? kPropAxisMinorA : kPropAxisMinorB, Bit(f, kVL3AxisMinorB)));
}

void CVL3Graph::TranslateAxes(TGChartImport* chart, bool category) {
    for (int b = 0; b < 2; ++b)
        for (int c = 0; c < 2; ++c) {
            // The secondary axes exist only for a pair with series.
            if (b == 1 && data.header.pairs[1].firstSeries == 0) continue;
            std::vector<TGImportProperty>& out = chart->axes[b][c];
            const TVL3GraphAxis& axis = data.header.pairs[b].axis[c];
            // The labels and the axis line, the major grid, the minor grid; the title's
            // character style where the labels have none.
            TGImportAxisLook& look = chart->axisLooks[b][c];
            if (TVL3GraphStyle style; Style(axis.styles[0], &style)) {
                look.textStyle = TextLook(style);
                look.numberFormat = FormatLook(style);
                look.line = LineLook(style);
            }
            if (TVL3GraphStyle style; Style(axis.styles[1], &style))
                look.majorGrid = LineLook(style);
            if (TVL3GraphStyle style; Style(axis.styles[2], &style))
                look.minorGrid = LineLook(style);
            if (TVL3GraphStyle style;
                look.textStyle == 0 && axis.titleText != 0 && Style(axis.titleStyle, &style))
                look.textStyle = TextLook(style);
            const int32_t f = axis.flags;
            const bool reversed = category && c == 0 && Bit(f, kVL3AxisReversed);
            SetScaleProperties(&out, category, b, c);
            if (axis.titleText != 0) {
                out.push_back({kPropText, GraphText(axis.titleText)});
                out.push_back(
                    Enumeration(kPropAxisTitlePlace, Bit(f, kVL3AxisLabelSideY) != (c == 1)
                                                         ? VL3FourChar("Star")
                                                         : VL3FourChar("Port")));
            } else {
                out.push_back(Enumeration(kPropAxisTitlePlace, VL3FourChar("Hide")));
            }
            out.push_back(Boolean(kPropAxisShown, Bit(f, kVL3AxisLineShown)));
            out.push_back(Boolean(kPropAxisReversed, reversed));
            out.push_back(
                Enumeration(kPropAxisLabelPlace, VL3TickLabelPosition(f, c, b, reversed)));
        }
    // A category axis without names of its pair shows those of the other pair.
    if (category && chart->categories.IsEmpty())
        chart->categories = !categories[0].IsEmpty() ? categories[0] : categories[1];
    if (category && chart->categoryFormula.IsEmpty())
        chart->categoryFormula =
            !categoryFormulas[0].IsEmpty() ? categoryFormulas[0] : categoryFormulas[1];
}

void CVL3Graph::TranslatePie(TGChartImport* chart) {
    const TVL3GraphHeader& h = data.header;
    const auto shown = static_cast<int32_t>(chart->series.size());
    if (h.pieSeries >= 1 && h.pieSeries <= shown)
        chart->chartType.push_back(
            {kPropPieShownSeries, TValue(kTypeInt16, uintptr_t(uint16_t(h.pieSeries)))});
    else if (shown > 0)
        complete = false; // the series named is not there: the first is shown
    chart->pieSeries = h.pieSeries >= 1 && h.pieSeries <= shown ? h.pieSeries : 1;
    if (!categories[0].IsEmpty()) chart->categories = categories[0];
    if (!categoryFormulas[0].IsEmpty()) chart->categoryFormula = categoryFormulas[0];
    chart->chartType.push_back(
        {kPropPieStartAngle,
         TValue(kTypeFixed, uintptr_t(uint32_t(VL3RoundedFraction(h.pieStartAngle, 360))))});
    for (const TVL3PieSlice& slice : data.slices)
        chart->pullOut.push_back(slice.exploded ? kVL3ExplodedSlice : 0.0);
    if (shown == 0) return;
    TGImportSeries& series = chart->series[size_t(chart->pieSeries - 1)];
    // The labels: their place and what they show; percentages in the file's percent format.
    series.properties.push_back(
        Enumeration(kPropLabelPosition, VL3LabelPosition(h.legendFlags >> kVL3PieLabelPlaceShift)));
    const uint32_t content = VL3PieLabelContent(h.legendFlags >> kVL3PieLabelContentShift);
    series.properties.push_back(Enumeration(kPropLabelContent, content));
    if ((content == VL3FourChar("Perc") || content == VL3FourChar("peca")) && managers)
        series.valueFormat = static_cast<int16_t>(
            std::clamp(managers->FormatFor(kVL3PercentNumberFormat, 0), 0, 0x7FFF));
    // Each slice in the look of its style entry, its label in its character style.
    const bool older = version < kVL3GraphNewLayoutVersion;
    const uint16_t mask = older ? kVL3OldSliceMask : kVL3SliceMask;
    for (size_t i = 0; i < data.slices.size(); ++i) {
        TVL3GraphStyle style;
        const bool found = Style(data.slices[i].style, &style);
        const auto position = static_cast<int32_t>(i + 1);
        series.valueFills.push_back(
            found && (mask & kVL3StyleFill) ? FillLook(style, position, true) : int16_t(0));
        series.valueTextStyles.push_back(found && (mask & kVL3StyleText)
                                             ? TextLook(style, older ? labelCharStyle : 0)
                                             : int16_t(0));
    }
}

void CVL3Graph::Build(bool) {
    if (!haveData || !contents) return;
    const TVL3GraphHeader& h = data.header;
    TGChartImport chart;
    switch (h.kind) {
    case kVL3ChartCategory:
        chart.type = kClassCategory;
        break;
    case kVL3ChartXY:
        chart.type = kClassXY;
        break;
    case kVL3ChartPie:
        chart.type = kClassPie;
        break;
    default:
        complete = false;
        chart.type = kClassCategory;
        break;
    }
    const bool pie = chart.type == kClassPie;
    chart.depth = (h.flags & kVL3ChartFlagDepth) != 0;
    try {
        // Every chart but a pie has the second pair of axes at hand.
        if (!pie) chart.chartType.push_back(Boolean(kPropOverlayShown, true));
        CreateSeries(&chart);
        TranslateChartSettings(&chart);
        if (pie)
            TranslatePie(&chart);
        else {
            TranslateAxes(&chart, chart.type == kClassCategory);
            TranslateSeriesDisplay(&chart, chart.type == kClassCategory);
        }
        if (CGImportChart(contents->Object(), chart) != 0) accepted = false;
        ReleaseLooks();
    } catch (CException* e) {
        ReleaseLooks();
        if (dynamic_cast<CCancelException*>(e)) throw;
        Finish();
        throw;
    }
}

void CVL3Graph::Finish() {
    CVL3Unit::Finish();
    SetContents(nullptr);
    item.reset();
    data = TVL3GraphData();
    haveData = false;
    textList = 0;
    categories[0] = TValue();
    categories[1] = TValue();
    categoryFormulas[0] = TValue();
    categoryFormulas[1] = TValue();
    seriesRecords.clear();
    ReleaseLooks();
    labelCharStyle = 1;
}
