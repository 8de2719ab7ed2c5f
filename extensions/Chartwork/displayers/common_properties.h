// TCommonProperties: the drawing settings every chart series carries, embedded in the series
// and stored with it: its four colours (16-bit indexes of the document's draw styles, 0 none;
// the block keeps one use of each), how automatic colours and patterns apply, the label number
// style, the data-point symbol settings, the bar width, the series flags (drop lines, line,
// label position and content) and the label angle. The displayers read it on every drawing
// pass and change it through its colour operations.
#pragma once

#include <cstdint>

class CGContents;
class CGSeries;

constexpr uint32_t kTCommonPropertiesTag = 0x16CC040;

// autoStyle: automatic colour, automatic pattern (the bits a caller sets), and no pattern (a
// line series, added when the automatic style is applied); 0x40 marks a series whose
// displayer changed since its automatic style was applied.
constexpr uint8_t kCommonAutoColour = 0x04;
constexpr uint8_t kCommonAutoPattern = 0x08;
constexpr uint8_t kCommonAutoNoPattern = 0x02;
constexpr uint8_t kCommonCallerAutoBits = kCommonAutoColour | kCommonAutoPattern;
// The chart type's option bit that asks its new series for automatic colours; the option bits
// that are its series' label number style.
constexpr uint16_t kCommonTypeAutoColours = 0x0001;
constexpr int kCommonTypeLabelFormatShift = 8;
constexpr uint8_t kCommonLabelFormatBits = 0x3F;

// seriesFlags: drop lines to the X, Y and Z sides, in the extra colour, with the symbol; the
// connecting line; the label position (one of the codes below) and content; the label
// background in the fore colour.
constexpr uint32_t kCommonDropLineBits = 0x7C;
constexpr uint32_t kCommonLineSeries = 0x00000800;
constexpr uint32_t kCommonLabelPlacementBits = 0x01F00000;
constexpr uint32_t kCommonLabelOver = 0x00100000;
constexpr uint32_t kCommonLabelAt = 0x00200000;
constexpr uint32_t kCommonLabelUnder = 0x00400000;
constexpr uint32_t kCommonLabelMiddle = 0x00800000;
constexpr uint32_t kCommonLabelNearAxis = 0x01000000;
constexpr uint32_t kCommonLabelBackFore = 0x04000000;
constexpr uint32_t kCommonLabelKindBits = 0xF0000000;
constexpr uint32_t kCommonLabelValue = 0x00000000;
constexpr uint32_t kCommonLabelPercent = 0x10000000;
constexpr uint32_t kCommonLabelSeriesName = 0x20000000;
constexpr uint32_t kCommonLabelCategory = 0x40000000;
constexpr uint32_t kCommonLabelValueCategory = 0x80000000;
constexpr uint32_t kCommonLabelPercentCategory = 0x90000000;
constexpr uint32_t kCommonLabelFormula = 0xF0000000;

// symbolIndex: none, the mark, cycling; positive a symbol of the module's symbol drawer.
constexpr int32_t kCommonSymbolNone = 0;
constexpr int32_t kCommonSymbolMark = -1;
constexpr int32_t kCommonSymbolCycling = -2;

// The defaults of a new block.
constexpr uint16_t kCommonDefaultSymbolStyle = 0x0208;
constexpr double kCommonDefaultBarWidth = 1.0;
constexpr double kCommonDefaultRelativeSize = 0.2;
constexpr double kCommonDefaultSizeValue = 6.0;
constexpr uint32_t kCommonDefaultSeriesFlags = kCommonLineSeries;

struct TCommonProperties {
    // The defaults, automatic patterns and no label number style.
    TCommonProperties() = default;
    // The defaults for the series: automatic colours when its chart type's option word asks
    // for them, else automatic patterns, and the type's label number style.
    explicit TCommonProperties(CGSeries* series);
    static void RegisterClass();

    // The colour of value index: the series' own for that value when it keeps one (index not
    // 0), else the series-wide field.
    int16_t GetForeColor(int32_t index) const;
    int16_t GetBackColor(int32_t index) const;
    int16_t GetExtraColor(int32_t index) const;
    int16_t GetTextBackColor(int32_t index) const;
    // Sets the series-wide colour: a use of the new style is raised (none for 0), the old one's
    // released, and the series' per-value colours of the kind dropped.
    void SetForeColor(int16_t colour, CGContents* contents);
    void SetBackColor(int16_t colour, CGContents* contents);
    void SetExtraColor(int16_t colour, CGContents* contents);
    void SetTextBackColor(int16_t colour, CGContents* contents);
    // Writes the automatic colour or pattern of the series' place into the fore colour's draw
    // style (no pattern for a series drawn as a line).
    void ActualiseForeColor(int16_t seriesIndex);

    // A block read from a document: colours that name no draw style of the contents become
    // none, a symbol outside the symbols known cycles, label positions and contents outside
    // their codes and sizes that are not finite take the defaults.
    void Normalise(CGContents* contents);

    CGSeries* series = nullptr; // the series that holds the block (not stored)
    int16_t foreColor = 0;
    int16_t backColor = 0;
    int16_t extraColor = 0;
    int16_t textBackColor = 0;
    uint8_t autoStyle = kCommonAutoPattern;
    uint8_t labelFormat = 0;
    bool isFirst = false; // set on every drawing pass
    bool isLast = false;
    uint16_t symbolStyle = kCommonDefaultSymbolStyle; // placement code in 3D, size bits 8-12
    double barWidth = kCommonDefaultBarWidth;         // recomputed on every drawing pass
    double relativeSize = kCommonDefaultRelativeSize;
    int32_t symbolIndex = kCommonSymbolCycling;
    double sizeValue = kCommonDefaultSizeValue;
    uint32_t seriesFlags = kCommonDefaultSeriesFlags;
    int32_t labelAngle = 0; // degrees, for the label text

private:
    int16_t ColorOf(int32_t index, uint32_t mask, int16_t own) const;
    void SetColor(int16_t* field, int16_t colour, uint32_t mask, CGContents* contents);
};
