// TComposedLine: one laid-out line of a text, with its rectangle, its baseline and its runs of
// characters. A line keeps copies of the characters it shows and one text pointer per run, so
// that measuring, hit testing and caret placement never go back to the text store and the line
// follows edits of the text before it. The composer fills lines (Allocate, Init, SetRun), the
// reflow's line table stores and compares them, and the views ask them for hit tests, carets
// and line ends.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CTextBlockList;
class CTextReflow;
class RStyle;
struct TCharStyleData;
struct TCharStyleMetric;

// The stored header record of a line (header and first run) and its fields.
constexpr uint32_t kRecComposedLine = 0x15E2040;
constexpr uint32_t kFldLineBounds = 0x15E2015;
constexpr uint32_t kFldLineAscent = 0x15E2025;
constexpr uint32_t kFldLineFlags = 0x15E2035;
constexpr uint32_t kFldLineRunCount = 0x15E2045;
constexpr int16_t kComposedLineHeaderSize = 44;
constexpr int32_t kComposedRunBytes = 22;
constexpr int32_t kMaxComposedRuns = 255;

// Line flags.
constexpr uint8_t kLineDrawing = 0x01;      // a dispose waits until drawing ends
constexpr uint8_t kLineFootnoteRefs = 0x02; // holds footnote references
constexpr uint8_t kLineValid = 0x04;        // the screen shows the record
constexpr uint8_t kLineNotDrawn = 0x08;
constexpr uint8_t kLineDropCap = 0x10;
constexpr uint8_t kLineBesideDropCap = 0x20;
constexpr uint8_t kLineOverflow = 0x80; // does not fit its box
constexpr uint8_t kNewLineFlags = kLineValid | kLineNotDrawn;

// Run flags.
constexpr uint16_t kRunKindMask = 0x0007;
constexpr uint16_t kRunObject = 0x0008;     // the characters field holds an element index
constexpr uint16_t kRunSpaceExtra = 0x0010; // a space extra stands before the characters
constexpr uint16_t kRunHyphen = 0x0020;     // the last stored character is an added hyphen
constexpr uint16_t kRunSmallCaps = 0x0040;
// The last run before a gap in a line split around an object.
constexpr uint16_t kRunEndsSpan = 0x0080;
constexpr uint16_t kRunTrailingMask = 0x1F00;
constexpr int kRunTrailingShift = 8;
constexpr int32_t kMaxTrailing = 31;
constexpr uint16_t kRunCharExtra = 0x2000; // a character extra stands before the characters
constexpr uint16_t kRunLeader = 0x4000;    // leader character and tab width behind them
constexpr uint16_t kRunNoBuffer = 0x8000;
constexpr uint16_t kRunObjectFlags = kRunObject | kRunNoBuffer;
// Bytes behind the characters of a leader run: the leader (16 bits) and the tab width (32).
constexpr int32_t kLeaderBytes = 6;
// Bytes of an extra value before the characters.
constexpr int32_t kExtraBytes = 4;

// Change flags of Compare.
constexpr int32_t kLineHeightChanged = 0x01;
constexpr int32_t kLineTopChanged = 0x02;
constexpr int32_t kLineLengthChanged = 0x04;
constexpr int32_t kLineStartMoved = 0x08;
constexpr int32_t kLineFootnotesChanged = 0x10;
constexpr int32_t kLineOtherAbove = 0x20;

// Modes of MeasureRun.
constexpr int kMeasureDrawing = 0;
constexpr int kMeasureHit = 2;
constexpr int kMeasureVisibleEnd = 3;

// Status of PositionShape: low byte 1 when a run holds the pointer.
constexpr int32_t kCaretFound = 1;

// Text-pointer flags of a run's start and of the pointers a line hands out.
constexpr uint8_t kRunStartTPFlags = 0x08;
constexpr uint8_t kLineTPAfter = 0x40;

// What the composer hands over for one run of a line.
struct TLinePiece {
    int32_t position = 0;            // text position of the first character
    Fixed x = 0;                     // from the line's left
    Fixed baseline = 0;              // from the line's top
    int32_t count = 0;               // characters of the text the run covers
    int32_t added = 0;               // characters added behind them (a line-end hyphen)
    const char16_t* chars = nullptr; // count + added characters
    uint16_t kind = 0;               // bits 0-2 the run kind
    int32_t tabIndex = 0;
    uint16_t styleBits = 0; // 0x40 small caps, 0x0C ends in an added hyphen
    Fixed spaceExtra = 0;
    Fixed charExtra = 0;
    int32_t objectIndex = 0; // inline object's element index, 0 for text
    char16_t leader = 0;     // tab leader
    Fixed tabWidth = 0;
    bool endsSpan = false; // the last piece before a gap, with runs after it
};
constexpr uint16_t kPieceSmallCaps = 0x40;
constexpr uint16_t kPieceAddedHyphen = 0x0C;

// Measures characters that start at a text position (-1: not known): writes the right edge of
// every character (boundaries[k] for the k-th from 1, relative to the first's left) and
// answers the whole width. The default measures with the character styles of the text's style
// runs where a style can measure (its font has typography), and gives every other character
// the same advance; tests install their own.
using TCharMeasureFn = Fixed (*)(const CTextReflow* reflow, int32_t position, const char16_t* chars,
                                 int32_t count, Fixed* boundaries);
// Installs a measurer (null: the default) and answers the one it replaces.
TCharMeasureFn SetCharMeasure(TCharMeasureFn measure);
constexpr Fixed kDefaultCharAdvance = 0x60000; // 6 points
// Fills the character metric of the style at a text position (-1: not known) and the style's
// metric data that layout rules correct it by; false when no style there gives one. The
// default reads the style's drawing style for the reflow; tests install their own.
using TCharMetricFn = bool (*)(const CTextReflow* reflow, int32_t position,
                               TCharStyleMetric* metric, TCharStyleData* data);
// Installs a metric source (null: the default) and answers the one it replaces.
TCharMetricFn SetCharMetric(TCharMetricFn metric);
// The extra line spacing a character style asks for: 16.16 points, or when proportional a
// 16.16 factor of the font size; with the size and vertical scale of the style's drawing style.
struct TCharLineExtra {
    Fixed amount = 0;
    bool proportional = false;
    Fixed size = 0;
    Fixed scale = 0x10000;
};
// Fills the extra line spacing of the style at a text position; false when no style there
// gives one. The default reads the character style of the text's style runs; tests install
// their own.
using TCharExtraFn = bool (*)(const CTextReflow* reflow, int32_t position, TCharLineExtra* extra);
// Installs an extra-spacing source (null: the default) and answers the one it replaces.
TCharExtraFn SetCharExtra(TCharExtraFn extra);
// One piece's metrics for the height of its line: ascent, descent, line height (ascent,
// descent and leading), the distance from the baseline to the bottom of the line height, the
// character style's extra line spacing and the raise of raised characters.
struct TPieceMetric {
    Fixed ascent = 0;
    Fixed descent = 0;
    Fixed height = 0;
    Fixed depth = 0;
    Fixed extra = 0;
    Fixed raise = 0;
};
// The width of an inline object run whose element is not in use.
constexpr Fixed kUnusedObjectWidth = 0xC0000;

// What a caret on a drop-cap line learns of the drop cap, fields in order.
struct TDropCapRecord {
    uint8_t inDropCap = 0; // the pointer lies in the drop cap's run
    Fixed adjustment = 0;  // baseline placement of the drop cap against the text's
    Fixed height = 0;
    Fixed width = 0;
    Fixed caretX = 0;
    Fixed baselineY = 0;
};

struct TComposedRun {
    int32_t start = 0;        // text pointer at the first character (flags 8)
    Fixed x = 0;              // from the line's left
    Fixed baseline = 0;       // from the line's top
    uintptr_t characters = 0; // the buffer, or an inline object's element index
    uint16_t storedCount = 0; // characters in the buffer
    uint16_t textCount = 0;   // characters of the text
    uint16_t flags = 0;

    int Kind() const { return flags & kRunKindMask; }
    int32_t TrailingCount() const { return (flags & kRunTrailingMask) >> kRunTrailingShift; }
    void SetTrailingCount(int32_t count);
    bool HasBuffer() const { return characters && !(flags & kRunNoBuffer); }
    const char16_t* Chars() const;
    int32_t ObjectIndex() const;
    Fixed CharExtra() const;
    Fixed SpaceExtra() const;
    // Adds the run's own extras to the boundaries of `count` of its characters measured
    // without them: a character extra behind every character, a space extra behind every
    // space (a justified line's). Answers whether the run has any.
    bool AddExtras(const char16_t* chars, int32_t count, Fixed* boundaries) const;
    char16_t Leader() const;
    Fixed TabWidth() const;
    // Whether the run's last stored character is a tab.
    bool EndsInTab() const;
};

struct alignas(8) TComposedLine {
    TRect bounds;     // in the reflow's coordinates
    Fixed ascent = 0; // from the top to the baseline
    uint8_t flags = 0;
    uint8_t runCount = 0;
    uint8_t runCapacity = 0; // in memory only

    // The bytes a line of the header size and run count asks for.
    static int32_t AllocationBytes(int16_t headerSize, int32_t runCount);
    // A new block for up to runCount runs (1 to 255).
    static TComposedLine* Allocate(int16_t headerSize, int32_t runCount);
    // A new line: flags 0x0C, the previous line's bounds (or an empty rectangle), every run
    // cleared.
    void Init(const TComposedLine* previous, int32_t runs);
    // Fills run `index` (0 and 1 both name the first) from the composer's piece.
    void SetRun(const TLinePiece& piece, CTextBlockList* blocks, int32_t index, bool lastRun);

    TComposedRun& Run(int32_t index) { return reinterpret_cast<TComposedRun*>(this + 1)[index]; }
    const TComposedRun& Run(int32_t index) const {
        return reinterpret_cast<const TComposedRun*>(this + 1)[index];
    }
    // The sum of the text counts.
    int32_t Length() const;
    // New pointers at the line's start (flags 0x40) and its end.
    int32_t NewStartTP(CTextBlockList* blocks) const;
    int32_t NewEndTP(CTextBlockList* blocks, uint8_t flags) const;
    // Whether the next line starts where this one ends.
    bool IsFollowedBy(CTextBlockList* blocks, const TComposedLine* next) const;
    // The change flags between the lines.
    int32_t Compare(const TComposedLine* other, CTextBlockList* blocks) const;
    // Frees the line and answers the bytes given back; a line being drawn only loses that
    // mark and answers 44 (it goes when drawing ends). With the reflow that showed it, the
    // views of the reflow learn that its inline objects are no longer shown by it.
    static int32_t Dispose(TComposedLine* line, CTextBlockList* blocks,
                           CTextReflow* reflow = nullptr);
    // Drawing brackets: BeginDrawing answers whether a drawing was already running; EndDrawing
    // disposes a line whose dispose arrived meanwhile and answers true then.
    bool BeginDrawing();
    static bool EndDrawing(TComposedLine* line, bool nested, CTextBlockList* blocks,
                           CTextReflow* reflow = nullptr);
    // A copy of the line with its own buffers and start pointers.
    TComposedLine* Copy(CTextBlockList* blocks) const;

    // The x of a character boundary of the run relative to the run's x; a negative index
    // measures to the same index without a final character extra.
    Fixed MeasureRun(const CTextReflow* reflow, int mode, int32_t run, int32_t index) const;
    // The text position under the point: a new pointer (flags 0x40) in `position` and the side
    // byte; false above or below the line unless told to ignore the height.
    bool HitTest(bool leadingEdge, const CTextReflow* reflow, CTextBlockList* blocks, TPoint point,
                 int32_t* position, uint8_t* side, bool ignoreHeight) const;
    // The x behind the line's visible text.
    Fixed EndX(const CTextReflow* reflow) const;
    // The caret at the pointer: a vertical line (left == right) from the line's top to its
    // bottom, kept 0.5 point inside the column with clamp. Answers kCaretFound in the low byte
    // when a run holds the pointer.
    // On a drop-cap line the first run fills `dropCap`, and the caret spans the drop cap.
    int32_t PositionShape(bool clamp, const TRect* column, uint8_t* side, const CTextReflow* reflow,
                          CTextBlockList* blocks, int32_t pointer, int mode, TRect* shape,
                          TDropCapRecord* dropCap = nullptr) const;
    // The drop cap of a drop-cap line: the width of its first run and the height of the drop
    // cap (less the baseline adjustment, which `adjustment` receives); false on other lines.
    bool DropCapInfo(const CTextReflow* reflow, Fixed* width, Fixed* height,
                     Fixed* adjustment) const;
    // The top-left point of the clamped caret shape.
    void CaretPoint(const TRect* column, int32_t pointer, const CTextReflow* reflow,
                    CTextBlockList* blocks, TPoint* out) const;

    // The program-wide boundaries of the last MeasureRun, positions[0] = 0, and the final
    // character extra it took off.
    static const Fixed* Boundaries();
    static Fixed RemovedExtra();
    // A drawing style as the reflow measures and draws with it: in vertical text it carries
    // the vertical layout rules.
    static void ApplyLayoutRules(const CTextReflow* reflow, RStyle* style);
    // The drawing style the characters at the position are measured with (the style run's,
    // with the layout rules); an empty style when the text has no style there.
    static RStyle MeasuringStyle(const CTextReflow* reflow, int32_t position);
    // Measures characters through the installed measurer.
    static Fixed MeasureChars(const CTextReflow* reflow, int32_t position, const char16_t* chars,
                              int32_t count, Fixed* boundaries);
    // The ascent and descent of the character style at the position; false (nothing written)
    // where the text has no style that gives metrics. In vertical text the vertical layout
    // rules make each character's cell: its height split at its depth below the baseline.
    static bool MetricsAt(const CTextReflow* reflow, int32_t position, Fixed* ascent,
                          Fixed* descent);
    // The same with the line height and the depth below the baseline (a style whose height
    // has no room for its ascent and descent gives their sum, and its descent as the depth).
    static bool MetricsAt(const CTextReflow* reflow, int32_t position, TPieceMetric* metric);
    // The extra line spacing of the character style at the position, in 16.16 points: a
    // proportional amount is a factor of the font size, a positive one first divided by the
    // style's scale. 0 where no style gives one.
    static Fixed ExtraSpacingAt(const CTextReflow* reflow, int32_t position);
};
static_assert(sizeof(TComposedLine) % 8 == 0, "runs follow the header aligned");
