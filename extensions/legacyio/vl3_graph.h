// CVL3Graph: the reader of the chart containers of a version-3 document. For each container it
// reads the graph header, its texts and its series records (see vl3_graph_records.h) and builds
// one chart component of the new document through the chart module: its kind, its series with
// their values and names, the category names, the axes' scaling, crossing, ticks and titles,
// the legend, the title and the pie's slices and start angle. The document-wide graph style
// table is read once; its entries give the chart's parts their looks: the series', slices' and
// walls' fills in their colours and patterns, the axes' lines and grids in their colours, and
// the character styles and value formats of the labels and the legend.
#pragma once

#include "extensions/legacyio/vl3_graph_records.h"
#include "extensions/legacyio/vl3_unit.h"

#include <cstdint>
#include <memory>
#include <vector>

class RClusterItem;
struct TGChartImport;
struct TGImportProperty;

constexpr uint32_t kCVL3GraphClassTag = 0x1A48842;
// The chart component's class.
constexpr uint32_t kCVL3ChartComponentClass = 0x16A8842;
// The failure of a chart that could not be made.
constexpr int32_t kStatusVL3NoChart = static_cast<int32_t>(0x81A48018);
// The byte of the chart record's data that holds the style table's item id.
constexpr int32_t kVL3ChartRecordStyleTable = 26;

class CVL3Graph : public CVL3Unit {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The item id names the document-wide chart record, whose data names the style table.
    CVL3Graph(CVL3Translator* translator, int32_t itemId, const TToken* document, int16_t version);
    ~CVL3Graph() override;

    const int32_t* Read(TStream* stream, int32_t length, const TVL3SlotRecord& slot,
                        int32_t slotNumber) override;
    void Build(bool newPhase) override;
    void Finish() override;

    // The text `number` of the container's text list (its length into *length); a number not
    // found, or a chart without texts, gives an empty text and clears the complete flag.
    TValue GraphText(int32_t number, int32_t* length = nullptr);
    // The value of a series cell: a text cell names a text of the list.
    TValue CellValue(const TVL3GraphCell& cell);
    // The text (R1C1) of the document's stored formula `number`; empty when there is none, which
    // clears the accepted flag.
    TValue FormulaText(int32_t number);
    // The style entry at the index (out of range: the first); false when the table has none.
    bool Style(int32_t index, TVL3GraphStyle* out) const;
    int32_t StyleCount() const { return static_cast<int32_t>(styles.size()); }
    // Documents before version 400: the entry added for them (the walls' style), else 1.
    int16_t AddedStyleIndex() const { return addedStyle; }
    int16_t UnitColour() const { return unitColour; }
    // The container read last, in host order, with the changes made for older documents.
    const TVL3GraphData& Data() const { return data; }

private:
    void ReadStyleTable();
    void CreateSeries(TGChartImport* chart);
    void TranslateChartSettings(TGChartImport* chart);
    void TranslateAxes(TGChartImport* chart, bool category);
    void SetScaleProperties(std::vector<TGImportProperty>* out, bool category, int b, int c);
    void TranslatePie(TGChartImport* chart);
    void TranslateSeriesDisplay(TGChartImport* chart, bool category);
    // The parts of the style entry that the mask names and the chart's series take.
    void ApplySeriesStyle(std::vector<TGImportProperty>* out, int32_t index, uint16_t mask);
    // The fill style of the series' look by the style entry's colours and pattern code (its
    // position, from 1, picks an automatic pattern); 0 for the chart's automatic colour.
    int16_t SeriesFill(int32_t index, uint16_t mask, int32_t position);

    // The looks the style entries give the chart's pieces, as styles of the new document; 0
    // keeps the piece's own. A document without colours keeps them all.
    // A fill style in the colour (a tint number; 0 for none, which gives a clear fill) with the
    // pattern of the graph's pattern table (-1 for none) over the tint's colour (0 for none).
    int16_t LookStyle(int32_t colour, int32_t pattern, int32_t tint);
    // The fill by the entry's pattern code; `automatic`: no pattern code keeps the piece's own
    // colour instead of clearing it.
    int16_t FillLook(const TVL3GraphStyle& style, int32_t position, bool automatic);
    // The colour of a line in the entry's first colour, a clear one without a line width.
    int16_t LineLook(const TVL3GraphStyle& style);
    // The character style of the entry (its character-style index in its text colour); 0 for
    // an entry without one. `source` replaces the entry's own index when not 0.
    int16_t TextLook(const TVL3GraphStyle& style, int16_t source = 0);
    // The value format of the entry's number and date formats.
    int16_t FormatLook(const TVL3GraphStyle& style);
    // Gives back the uses of the styles made for the chart, once it holds its own.
    void ReleaseLooks();

    std::unique_ptr<RClusterItem> item;
    TVL3GraphData data;
    bool haveData = false;
    int32_t textList = 0;
    std::vector<TVL3GraphStyle> styles;
    int16_t addedStyle = 1;
    int16_t unitColour = 0;
    // Per axis pair: the category names gathered from its first series (a value list), or empty,
    // and the formula text that gives them.
    TValue categories[2];
    TValue categoryFormulas[2];
    // The series record (from 1) each series made comes from, in the order they were made.
    std::vector<int32_t> seriesRecords;
    // The graph's fill patterns (the module's table of its form).
    std::vector<uint8_t> patternTable;
    // The fill styles made for the chart being built, one use held of each.
    std::vector<int16_t> heldStyles;
    // Documents before version 400: the character style of series and slice labels.
    int16_t labelCharStyle = 1;
};
