// TLineComposer: breaks the text of a reflow's share into lines. It reads the text in chunks of
// one character style, measures them, breaks at the text's break opportunities (behind white
// space, at marked pieces and hyphenation points), places tab stops, aligns and justifies, lays
// the line into the free spans of its band and works out the line's height from the character
// metrics and the paragraph's line spacing.
#pragma once

#include "text/reflow/composed_line.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <string>
#include <vector>

class CTextReflow;
class CTextBlockList;
struct TComposedLine;
struct TRParaProp;

// The height of a composed line and the baseline in it where no style gives metrics.
constexpr Fixed kComposedLineHeight = 12 << 16;
constexpr Fixed kComposedLineAscent = 9 << 16;
// No line is taller than twice the largest font metric (8192 points), whatever its spacing.
constexpr Fixed kMaxLineHeight = 0x20000000;
// Characters read and measured at a time while a line is broken.
constexpr int32_t kComposeChunk = 256;
// A chunk holds at most this many characters, a line at most kMaxLineChars.
constexpr int32_t kMaxChunkChars = 127;
constexpr int32_t kMaxLineChars = 1024;
// A line has at most this many spans; a span of this width or less takes no text.
constexpr int32_t kMaxLineSpans = 10;
constexpr Fixed kMinSpanWidth = 0x40000;
// A span of no width is widened to this so that one piece still fits.
constexpr Fixed kEmptySpanWidth = 0xA0000;
// Hard bounds: placements of one line, measuring rounds of one piece.
constexpr int32_t kMaxLinePlacements = 42;
constexpr int32_t kMaxMeasureRounds = 8;
// The largest word spacing of a justified line (200 %), and the value that asks for the
// paragraph's normal word spacing.
constexpr Fixed kMaxWordSpacing = 0x20000;
constexpr Fixed kNormalWordSpacing = static_cast<Fixed>(0x80000000);

// Chunk flags.
constexpr uint32_t kChunkField = 0x1;
constexpr uint32_t kChunkTab = 0x2;
constexpr uint32_t kChunkParagraphEnd = 0x4;
constexpr uint32_t kChunkLineBreak = 0x8;
constexpr uint32_t kChunkSmallCaps = 0x40;
constexpr uint32_t kChunkEndOfText = 0x400;
constexpr uint32_t kChunkDotTab = 0x800;
constexpr uint32_t kChunkLineLimit = 0x1000;

// Masks of break positions in the text's character marks: opportunities only (inside a field
// chunk), or opportunities and hyphenation points.
constexpr uint8_t kBreakMaskPlain = 1;
constexpr uint8_t kBreakMaskHyphens = 13;
// Hyphenation kinds of a mark: discretionary, the "ck" rule, asked of the linguistic service.
constexpr int32_t kHyphenDiscretionary = 1;
constexpr int32_t kHyphenCK = 2;
constexpr int32_t kHyphenLinguistic = 3;
// The hyphenation language whose diaeresis falls after a "ck" break.
constexpr int16_t kHyphenLanguageGerman = 10;

// Composer results.
constexpr int32_t kComposePlaced = 0x01;
constexpr int32_t kComposeNoFit = 0x02;
constexpr int32_t kComposeNothingPlaced = 0x400;

// The text's flag: the space between two paragraphs is the new paragraph's alone.
constexpr uint32_t kTextFlagOwnSpacing = 0x4;
// The text's flag: of the free spans of a line's band only the widest takes text.
constexpr uint32_t kTextFlagWidestSegment = 0x100;
// The text's flag: lay out on whole points (not for vertical text).
constexpr uint32_t kTextFlagWholePoints = 0x800;
// The text's flag: footnotes are numbered per box (unless they are collected at the end).
constexpr uint32_t kTextFlagFootnotesPerBox = 0x10;
// A footnote reference shows at most this many characters of its symbol.
constexpr int32_t kMaxFootnoteMark = 16;
// FillSpan's answer: compose the span again, placing at least one character.
constexpr int32_t kForceSpan = static_cast<int32_t>(0x80000000);

// Tab kinds as the composer handles them.
constexpr int16_t kPendingTabFill = 5;

// A chunk: where it starts, how many characters and its flags.
struct TChunk {
    int32_t position = 0;
    int32_t count = 0;
    uint32_t flags = 0;
};

// A free span of a line's band.
struct TBandSpan {
    Fixed left = 0;
    Fixed right = 0;
};

// The height of a line as its pieces build it (all 16.16 points).
struct TLineHeight {
    Fixed ascent = 0;      // the largest ascent with half the free height and the raise
    Fixed descent = 0;     // the largest descent with half the free height
    Fixed baseline = 0;    // the largest distance from the line's top to the baseline
    Fixed extra = 0;       // the line's extra spacing: the largest of at least 1 point
    Fixed extraAscent = 0; // what the last piece's extra spacing took above the line
    // Adds a piece's metrics (`metric` included whole): on whole-point layout they are rounded
    // first; with exact line spacing the extra spacing does not grow the height.
    void Add(const TPieceMetric& metric, bool wholePoints, bool exactSpacing);
};

// What the composer placed, for the reflow and the tests: the pieces' x and width, and the
// paragraph facts of the line.
struct TPlacedPiece {
    int32_t position = 0;
    int32_t count = 0;
    Fixed x = 0;
    Fixed width = 0;      // visible: trailing white space left out
    Fixed spaceShare = 0; // justification width given to the piece
    int32_t span = 0;
    bool tab = false;
};
struct TComposeInfo {
    bool startsParagraph = false;
    bool endsParagraph = false;
    bool lineBreak = false;
    // A justified line: the word spacing it was composed with and the paragraph's least,
    // normal and largest word spacing.
    // How far the line must move down to sit on the baseline grid (0: it sits there).
    Fixed gridShift = 0;
    bool spacingApplied = false;
    Fixed spacing = 0x10000;
    Fixed minSpacing = 0x10000;
    Fixed normalSpacing = 0x10000;
    Fixed maxSpacing = 0x10000;
    int32_t result = 0;
    int32_t hyphenKind = 0;
    // The width the line's text uses from its span's start, the indent included (before it
    // was aligned).
    Fixed usedWidth = 0;
    std::vector<TPlacedPiece> pieces;
};

class TLineComposer {
public:
    explicit TLineComposer(CTextReflow* reflow);
    ~TLineComposer();
    TLineComposer(const TLineComposer&) = delete;
    TLineComposer& operator=(const TLineComposer&) = delete;

    // Composes the line that starts at `position` (before `limit`) into the column at `top`:
    // a new line (the caller stores it) and the position behind it in `behind`.
    TComposedLine* ComposeLine(int32_t position, int32_t limit, const TRect& column, Fixed top,
                               const TComposedLine* previous, int32_t* behind,
                               TComposeInfo* info = nullptr);
    // The word spacing of the next justified lines (16.16); kNormalWordSpacing asks for the
    // paragraph's normal word spacing.
    void SetWordSpacing(Fixed spacing) { requestedSpacing = spacing; }
    // The next lines are a drop cap's: measured in its style, the text's enlarged by `scale`
    // (16.16; 0 for plain lines).
    void SetDropCapScale(Fixed scale) { dropCapScale = scale; }
    // The number of characters of `chars` that the first line holds at `width`.
    static int32_t BreakAt(const char16_t* chars, int32_t count, const Fixed* boundaries,
                           Fixed width, bool* ended);
    // A hook told of every line composed (tests count them); answers the one it replaces.
    using TComposeHook = void (*)(int32_t position);
    static TComposeHook SetComposeHook(TComposeHook hook);
    // Reads the chunk at `position` for a line that holds `onLine` characters, before `limit`.
    TChunk ReadChunk(int32_t position, int32_t limit, int32_t onLine);
    // Spreads `width` over pieces of counts[i] stretchable characters: each takes its share,
    // rounded down, and what is left carries on; the shares sum to `width`.
    static void Spread(Fixed width, const int32_t* counts, int32_t pieces, Fixed* shares);
    // What a footnote reference shows: the entry of the comma-separated symbol list that the
    // number picks (cyclically, the last for a remainder of 0), or the number in decimal.
    static std::u16string FootnoteMark(int32_t number, const std::u16string& symbols);
    // The x of the next tab stop behind `x` in a span of `width` (from the area's left edge);
    // false when no stop remains.
    static bool NextTabStop(const TRParaProp& para, bool firstLine, Fixed x, Fixed width,
                            Fixed* stop, int16_t* kind, int16_t* fill);

private:
    struct TPiece;
    struct TSpanState;
    // Lays the line's characters into one span from `at`; answers the position behind it.
    int32_t FillSpan(TSpanState& span, int32_t at, int32_t limit, bool lastSpan, bool forced);
    // Whether the text at `at` breaks within a span from `left` to `right` (the line's whole
    // width) though it found no break in the narrower `span`.
    bool WordFitsWidth(const TSpanState& span, int32_t at, int32_t limit, Fixed left, Fixed right);
    bool BreakBefore(int32_t position, uint8_t mask, int32_t* kind);
    void ResolveTab(TSpanState& span);
    void Align(TSpanState& span, bool lastLine);
    // The shift of a line's text that ends at `end` in the span from `left` to `right` for its
    // paragraph's alignment (within the common line width, when the text keeps one), with the
    // width the line uses and the room left in it.
    Fixed AlignShift(Fixed left, Fixed right, Fixed end, Fixed* used, Fixed* remaining) const;
    // Applies the line's word spacing to every space of the measured boundaries; answers what
    // it added to one space.
    Fixed WidenSpaces(const char16_t* text, int32_t n, Fixed* bounds) const;
    char16_t DecimalCharacter() const;
    // Measures a piece's characters; small capitals in the small-capitals style.
    void MeasurePiece(int32_t position, const char16_t* text, int32_t count, Fixed* bounds,
                      bool smallCaps) const;
    // The text a footnote reference at the position shows; false when none stands there.
    bool FootnoteMarkAt(int32_t position, std::u16string* mark);
    // Marks a line whose text from..to references footnotes and hands them to the foot of
    // the container.
    void NoteLineFootnotes(TComposedLine* line, int32_t from, int32_t to);

    CTextReflow* reflow;
    CTextBlockList* blocks;
    const TRParaProp* para = nullptr;
    bool firstLine = false;
    Fixed wordSpacing = 0x10000;
    Fixed requestedSpacing = kNormalWordSpacing;
    std::vector<char16_t> chars;
    std::vector<Fixed> boundaries;
    std::vector<TPiece>* pieces = nullptr;
    TComposeInfo* info = nullptr;
    std::vector<TPiece> pieceStore;
    // The number of the first footnote of the box, for footnotes numbered per box (0: not
    // looked for yet).
    int32_t boxFirstFootnote = 0;
    Fixed dropCapScale = 0;
};
