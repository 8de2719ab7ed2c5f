// The records of a version-3 chart container, as the chart reader takes them from the
// container's data block: the 466-byte graph header with its two axis pairs, the pie-slice
// block, the text block, the skipped extra blocks and the series records with their value
// cells; and the 26-byte entries of the document's graph style table. Everything is big-endian
// in the file and is held here in host order. The data block is outside data: every length,
// count and offset is checked against the bytes the block really has.
#pragma once

#include <cstdint>
#include <vector>

class TValue;

// A four-character code: the first character in the most significant byte.
constexpr uint32_t VL3FourChar(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// The header's size from version 400 on, and before (the three wall styles are missing).
constexpr int32_t kVL3GraphHeaderSize = 466;
constexpr int32_t kVL3GraphOldHeaderSize = 460;
constexpr int16_t kVL3GraphNewLayoutVersion = 400;
// A first block reference above this value marks the header as inconsistent.
constexpr int32_t kVL3GraphMostBlockReference = kVL3GraphHeaderSize;
constexpr int32_t kVL3SeriesHeadSize = 28;
constexpr int32_t kVL3CellSize = 12;
constexpr int32_t kVL3PieSliceSize = 12;
constexpr int32_t kVL3GraphStyleSize = 26;
// The chart kinds of the header.
constexpr int16_t kVL3ChartCategory = 1;
constexpr int16_t kVL3ChartXY = 2;
constexpr int16_t kVL3ChartPie = 3;
// Chart flags.
constexpr int32_t kVL3ChartFlagFrozen = 0x2;
constexpr int32_t kVL3ChartFlagContents = 0x4;
constexpr int32_t kVL3ChartFlagDepth = 0x10;
// The legend and label flags: the legend's place.
constexpr int16_t kVL3LegendPlaceMask = 0x7;
// Series flags: labels in percent.
constexpr int16_t kVL3SeriesPercentLabels = 0x10;
// Axis flags.
constexpr int32_t kVL3AxisMinAuto = 0x1;
constexpr int32_t kVL3AxisMaxAuto = 0x2;
constexpr int32_t kVL3AxisStepAuto = 0x4;
constexpr int32_t kVL3AxisCountAuto = 0x8;
constexpr int32_t kVL3AxisCrossAuto = 0x10;
constexpr int32_t kVL3AxisLog = 0x20;
constexpr int32_t kVL3AxisTicksA = 0x400;
constexpr int32_t kVL3AxisMinorA = 0x800;
constexpr int32_t kVL3AxisTicksB = 0x1000;
constexpr int32_t kVL3AxisMinorB = 0x2000;
constexpr int32_t kVL3AxisLineShown = 0x4000;
constexpr int32_t kVL3AxisLabelsShown = 0x8000;
constexpr int32_t kVL3AxisLabelSideX = 0x10000;
constexpr int32_t kVL3AxisLabelSideY = 0x20000;
constexpr int32_t kVL3AxisReversed = 0x100000;

// An axis record (90 bytes in the file): what the reader interprets of it.
struct TVL3GraphAxis {
    double minimum = 0, maximum = 0, step = 0, crossing = 0;
    int16_t intervals = 0;
    int32_t flags = 0;
    int16_t styles[3] = {}; // pieces 0x16AABAA/0x16AAB9A, 0x16AAB6A, 0x16AAB8A
    int16_t titleText = 0;
    int16_t titleStyle = 0;
};

// An axis pair (194 bytes): horizontal, then vertical axis.
struct TVL3GraphAxisPair {
    TVL3GraphAxis axis[2];
    int32_t extraBlock = 0;
    int16_t firstSeries = 0, lastSeries = 0;
    int16_t secondPercent = 0, firstPercent = 0;
};

struct TVL3GraphHeader {
    int32_t seriesMarker = 0;
    int16_t seriesCount = 0;
    int32_t unused6 = 0;
    int32_t pieSlices = 0;
    int16_t pieSeries = 0;
    int32_t texts = 0;
    int16_t kind = 0;
    int32_t pieLineWidth = 0;  // 16.16
    int16_t pieStartAngle = 0; // degrees
    int32_t flags = 0;
    TVL3GraphAxisPair pairs[2];
    int16_t legendFlags = 0;
    int16_t legendStyle = 0;
    int16_t titleStyle = 0;
    int16_t titleText = 0;
    int16_t walls[3] = {};
};

// A value cell of a series record: its kind and its ten payload bytes as the file has them.
struct TVL3GraphCell {
    int16_t kind = 0;
    uint8_t payload[10] = {};
};

// A series record: its head and its cells (as many as the record really holds).
struct TVL3GraphSeries {
    int32_t length = 0; // L, the bytes behind the length field
    int32_t next = 0;
    int16_t flags = 0;
    int16_t style = 0;
    uint8_t displayer = 0;
    int16_t firstRun = 0, secondRun = 0; // N1, N2
    int16_t formula = 0, firstFormula = 0, secondFormula = 0;
    int16_t nameText = 0;
    std::vector<TVL3GraphCell> cells;
    // The record was shorter than its cell counts asked for.
    bool shortened = false;
};

struct TVL3PieSlice {
    int16_t style = 0;
    bool exploded = false;
};

// A chart container's data read whole.
struct TVL3GraphData {
    TVL3GraphHeader header;
    // The header's first block reference was above the header's size: no blocks were read.
    bool inconsistent = false;
    std::vector<TVL3PieSlice> slices;
    bool hasSlices = false;
    // The text block (a version-3 list) as the file has it, without its length field.
    std::vector<uint8_t> texts;
    bool hasTexts = false;
    std::vector<TVL3GraphSeries> series;
    // Blocks that ran past the data: what was read before them is kept.
    bool truncated = false;
};

// A graph style entry in host order.
struct TVL3GraphStyle {
    int16_t numberFormat = 0, dateFormat = 0;
    int16_t firstColour = 0, secondColour = 0, textColour = 0;
    int16_t charStyle = 0;
    int32_t lineWidth = 0; // 16.16
    uint8_t pattern = 0;
    uint8_t symbol = 0;
};

// Reads a chart container's data block of `length` bytes. A header that does not fit throws
// kStatusVL3Unreadable; blocks behind it that run past the data end the reading there
// (`truncated`). For documents before version 400 the wall styles are not in the file.
void ReadVL3GraphData(const uint8_t* data, int32_t length, int16_t version, TVL3GraphData* out);
// The style entry at `at` of a style table's bytes; false when it does not fit.
bool ReadVL3GraphStyle(const uint8_t* data, int32_t length, int32_t at, TVL3GraphStyle* out);
// Writes the style entry in the file's form (big-endian) at `at`.
void WriteVL3GraphStyle(const TVL3GraphStyle& style, uint8_t* at);

// An extended (80-bit, big-endian) as a double.
double VL3Extended(const uint8_t* bytes);
// The status of an error cell's code.
int32_t VL3ErrorStatus(int32_t code);
// The value of a cell's kind and payload (a text's payload is `length` bytes of Mac text);
// false for an unknown kind, which gives the integer 0.
bool MakeVL3GraphValue(int16_t kind, const uint8_t* payload, int32_t length, TValue* out);

// The four-character codes of the chart reader's settings.
// Label position by its two bits: 1 "Midd", 2 "Over", else "None".
uint32_t VL3LabelPosition(int bits);
// What a pie's labels show by their three bits: 2 "valu", 3 "vaca", 4 "Perc", 5 "peca", else
// "catN".
uint32_t VL3PieLabelContent(int bits);
// The legend position by its three bits; 0 for none (and for 5 to 7).
uint32_t VL3LegendPosition(int bits);
// The symbol kind and size of a style's symbol code.
void VL3SymbolCodes(uint8_t code, uint32_t* kind, uint32_t* size);
// The tick-label position code of an axis (c: 0 horizontal, 1 vertical; pair index p).
uint32_t VL3TickLabelPosition(int32_t flags, int c, int p, bool reversed);
// A quarter-turn count as an angle of 1/65536 turns.
int32_t VL3QuarterTurns(int32_t quarters);
// round(v * 65536 / d), halves away from zero.
int32_t VL3RoundedFraction(int32_t v, int32_t d);
