// CTextReflow: the layout of a text in one container, and CFootnoteReflow, the layout of the
// footnotes of a container chain. A reflow lays its share of the text out into composed lines
// inside the container's area, column by column, keeps them in its line table, knows the first
// and last text pointer of its share and hands the rest of the text to the reflow of the next
// container of the text's pipeline. When a container changes its column settings part-way, a
// reflow stacked below in the same container takes the rest of its area; the reflows of one
// container form a container chain whose first member is the chain head.
#pragma once

#include "core/kernel/object.h"
#include "core/numeric/fixed_geometry.h"
#include "text/engine/text_contents.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

class CFootnoteReflow;
class CTextBlockList;
class TDirectColor;
class CTextReflow;
class TReflowLines;
class TLineComposer;
struct TComposeInfo;

// The callback of queued reflow work (kind 5, posted by the line composer).
using TReflowCallback = void (*)(CTextReflow*);
struct TBandSpan;
struct TTwoSides;
struct TComposedLine;
struct TRParaProp;

constexpr uint32_t kCTextReflowClassTag = 0x15E8842;
constexpr uint32_t kCFootnoteReflowClassTag = 0x15E9042;
constexpr uint32_t kTypeTextReflowRef = 0x15E8852;
constexpr uint32_t kTypeFootnoteReflowRef = 0x15E9052;
constexpr uint32_t kTypeWordContentsRef = 0x15E0852;
constexpr uint32_t kMsgExtendPipeline = 0x15E8814;

// Persistent fields, in their registration order.
constexpr uint32_t kFldReflowText = 0x15E8815;
constexpr uint32_t kFldReflowContainerSlot = 0x15E8825;
constexpr uint32_t kFldReflowFlags = 0x15E8835;
constexpr uint32_t kFldReflowPipeIndex = 0x15E8845;
constexpr uint32_t kFldReflowPartFlags = 0x15E8855;
constexpr uint32_t kFldReflowArea = 0x15E8865;
constexpr uint32_t kFldReflowCurrentArea = 0x15E8875;
constexpr uint32_t kFldReflowPrevious = 0x15E8885;
constexpr uint32_t kFldReflowNext = 0x15E8895;
constexpr uint32_t kFldReflowFootnotes = 0x15E88A5;
constexpr uint32_t kFldReflowFirstTP = 0x15E88B5;
constexpr uint32_t kFldReflowLastTP = 0x15E88C5;
constexpr uint32_t kFldReflowFootnoteLimit = 0x15E88D5;
constexpr uint32_t kFldReflowFootnoteEnd = 0x15E88E5;
constexpr uint32_t kFldReflowLineCount = 0x15E88F5;

// Reflow flags.
constexpr uint16_t kReflowAreaSet = 0x0001;     // the container's extent is flagged
constexpr uint16_t kReflowInFlow = 0x0002;      // takes part in the text flow
constexpr uint16_t kReflowIsFootnotes = 0x0004; // (as the own-window kind)
constexpr uint16_t kReflowOwnWindow = 0x0004;
constexpr uint16_t kReflowOutOfChain = 0x0008; // empty: the text ended before it
constexpr uint16_t kReflowEmpty = 0x0008;
constexpr uint16_t kReflowComplete = 0x0010;
constexpr uint16_t kReflowDiscarded = 0x0020; // taken out of the text's list while busy
constexpr uint16_t kReflowWasReset = 0x0040;
constexpr uint16_t kReflowOtherKind = 0x0100;
constexpr uint16_t kReflowEndsAtColumnEnd = 0x0200;
constexpr uint16_t kReflowFullReset = 0x0400; // has entries in the thread's queue
constexpr uint16_t kReflowQueued = 0x0400;
constexpr uint16_t kReflowDeriveStop = 0x0800;
constexpr uint16_t kReflowAfterLoading = 0x1000;
constexpr uint16_t kReflowVertical = 0x2000;
constexpr uint16_t kReflowRangeShown = 0x4000;
constexpr uint16_t kNewReflowFlags = kReflowComplete | kReflowInFlow;

// Special pipe indexes of reflows outside any pipeline (stored as 0).
constexpr uint16_t kPipeOwnWindow = 0x7FFF;
constexpr uint16_t kPipeOtherKind = 0x7FFD;
constexpr uint16_t kPipeNoKind = 0x7FFE;

// The most lines a drop cap spans, the most characters it holds and the largest scale of its
// style; the bottom of no drop cap.
constexpr int32_t kMaxDropCapLines = 100;
constexpr int32_t kMaxDropCapChars = 64;
constexpr Fixed kMaxDropCapScale = kMaxDropCapLines << 16;
constexpr Fixed kNoDropCap = static_cast<Fixed>(0x80000000);
// The largest common line width; the composer's job lays out with it to find the widest line.
constexpr Fixed kCommonWidthUnbounded = 0x10000000;
// The text's flag that turns new reflows vertical.
constexpr uint32_t kTextFlagVertical = 0x100000;

// Break codes of a paragraph: next container, next page, next odd page, next even page.
constexpr uint32_t kBreakNextContainer = 0x6E787443; // "nxtC"
constexpr uint32_t kBreakNextPage = 0x6E787450;      // "nxtP"
constexpr uint32_t kBreakNextOdd = 0x6E78744F;       // "nxtO"
constexpr uint32_t kBreakNextEven = 0x6E787445;      // "nxtE"
bool HasBreakCode(uint32_t code);
// The text's flag that balances the columns of the container the text ends in.
constexpr uint32_t kTextFlagBalanceColumns = 0x2;

// Results of a pass.
constexpr int32_t kPassContainerFull = 0x02;  // column or container full
constexpr int32_t kPassSectionChange = 0x08;  // a paragraph with other column settings begins
constexpr int32_t kPassTextEnded = 0x10;      // end of text or the stop pointer reached
constexpr int32_t kPassContainerBreak = 0x20; // a break code ended the container
constexpr int32_t kPassMoreToDo = 0x80;
constexpr int32_t kPassSectionNoProgress = 0x800; // a section change where the range began
// Who runs a pass: a full synchronous layout, the user's thread (one line, the rest queued) or
// the reflow thread (until the lines meet unchanged ones).
constexpr int32_t kPassFull = 0;
constexpr int32_t kPassForeground = 1;
constexpr int32_t kPassBackground = 2;

// An empty invalid rectangle.
constexpr TRect kEmptyInvalidRect{0x7FFFFFFF, 0x7FFFFFFF, static_cast<Fixed>(0x80000000),
                                  static_cast<Fixed>(0x80000000)};
// The area of a reflow without a container: 768 by 1024 points.
constexpr Fixed kDefaultAreaWidth = 768 << 16;
// A line where no character fits moves down by this much.
constexpr Fixed kLineStepDown = 4 << 16;
constexpr Fixed kDefaultAreaHeight = 1024 << 16;
// The first chain order along a pipeline, and the depth a footnote reflow answers.
constexpr int16_t kFirstChainOrder = static_cast<int16_t>(0x8000);
constexpr int32_t kFootnoteChainDepth = 1965;
// A full reflow gives up after this many attempts that each gave the layout up.
constexpr int32_t kMaxReflowAttempts = 14;
// Dropping the lines gives back their size and this much for the line table.
constexpr int32_t kReflowLinesOverhead = 214;

// What a reflow asks of its text beyond the characters: the pipeline its container slot holds
// (the word-processing contents answer through the page layout's chains) and the column
// settings. A text without a pipeline answers 0 and null.
class ITextFlow {
public:
    // The chain head of pipeline element `element` of the slot; null for none.
    virtual CTextReflow* ReflowOfElement(int32_t slot, int16_t element) = 0;
    // The element after / before `element` along the flow; 0 at either end.
    virtual int16_t NextPipeElement(int32_t slot, int16_t element) = 0;
    virtual int16_t PreviousPipeElement(int32_t slot, int16_t element) = 0;
    // Whether the element is one of the slot's pipeline.
    virtual bool PipeElementValid(int32_t slot, int16_t element) = 0;
    // The container's extent and its flag; false when the slot holds no such container.
    virtual bool ContainerExtent(int32_t slot, int16_t element, TPoint* extent, bool* flag) = 0;
    // The line style of the rules between columns; 0 none.
    virtual int16_t ColumnRuleStyle() { return 0; }
    // A new chain head for an element that has none (the text keeps it); null when the text
    // makes none.
    virtual CTextReflow* NewPipelineReflow(int32_t, int16_t) { return nullptr; }
    // The first element of the slot's pipeline; 0 without one.
    virtual int16_t FirstPipeElement(int32_t) { return 0; }
    // The element keeps the reflow that is its chain head (the entry of the text's reflow
    // list is written into it).
    virtual void NoteElementReflow(int32_t, int16_t, CTextReflow*) {}
    // The element's filled mark: set while the text reaches its container, cleared when the
    // text ends before it.
    virtual void SetElementFilled(int32_t, int16_t, bool) {}
    // Asks the layout for another container behind the element; true while it is asked.
    virtual bool ExtendPipeline(int32_t, int16_t) { return false; }
    // The element a page-break code ("nxtP", "nxtO", "nxtE") sends the text to from
    // `element`: the first of a later page (of odd or even number); 0 when there is none yet.
    virtual int16_t NextPipeIndex(int32_t, int16_t, uint32_t) { return 0; }
    // The unique id of the page that holds the element's container; 0 when it has none.
    virtual int16_t ContainerUniqueId(int32_t, int16_t) { return 0; }
    // The footnote whose reference (U+E824) stands at the position, or whose own text the
    // U+E824 there opens: its number and the comma-separated symbol list it is shown with
    // (empty: its number); false for none.
    virtual bool FootnoteReference(int32_t /*position*/, int32_t* /*number*/,
                                   std::u16string* /*symbols*/) {
        return false;
    }
    // The looks of the characters from the position on (their fill style, underline, link);
    // false when the text gives none (plain black text).
    virtual bool RunLooksAt(int32_t /*position*/, struct TRunLooks* /*out*/) { return false; }
    // The floating object anchored at the position: its element index (0 when no object in
    // use is anchored there), its width in the line and its line metric.
    virtual int32_t InlineObjectAt(int32_t /*position*/, Fixed* /*width*/,
                                   struct TPieceMetric* /*metric*/) {
        return 0;
    }
    // The document's link setting `tag` (a boolean, or for the link colour tags a colour);
    // false when the document keeps none.
    virtual bool LinkSetting(uint32_t /*tag*/, bool* /*on*/, TDirectColor* /*colour*/) {
        return false;
    }
    // Half the width of the line that separates the footnotes from the text above them.
    virtual Fixed HalfSeparatorWidth() { return 0; }
    // The footnote separator line: its length as a 16.16 factor of the footnote area's
    // width, and the line style it is drawn with (0: none).
    virtual Fixed SeparatorLengthFactor() { return 0; }
    virtual int16_t SeparatorRuleStyle() { return 0; }
    // How many footnotes the text's footnote list holds; -1 when the text keeps no list.
    virtual int32_t FootnoteCount() { return -1; }
    // The text range (positions) of footnote `number`'s text; false when the list does not
    // know it.
    virtual bool FootnoteTextRange(int32_t /*number*/, int32_t* /*start*/, int32_t* /*end*/) {
        return false;
    }
    // The views of the text that show the reflow invalidate the rectangle (the whole view for
    // null).
    virtual void InvalidateReflowViews(CTextReflow*, const TRect*) {}
    // The column count and gutter of the paragraph that holds the position; false when the
    // text keeps none (the reflow's own settings hold).
    virtual bool ParagraphColumns(int32_t, int32_t*, Fixed*) { return false; }
    // The lines the drop cap of the paragraph that holds the position spans; below 2 none.
    virtual int32_t DropCapLines(int32_t) { return 0; }
    // The characters the drop cap holds, and how much its style enlarges the text's (16.16;
    // by default it grows to span its lines).
    virtual int32_t DropCapCharacters(int32_t) { return 1; }
    virtual Fixed DropCapScale(int32_t position) {
        const int32_t lines = DropCapLines(position);
        return lines > 1 ? static_cast<Fixed>(std::min(lines, 0x7FFF) << 16) : 0;
    }
    // The resolved properties of the paragraph that holds the position; null for a text
    // without paragraph styles (the plain paragraph holds).
    virtual const TRParaProp* ParagraphPropAt(int32_t) { return nullptr; }
    // The distance from line to line in that paragraph for a line of `lineHeight`.
    virtual Fixed LineSpacing(int32_t, Fixed lineHeight) { return lineHeight; }
    // The free spans of the band of a line of the reflow that flows around other objects (the
    // container's irregular section), at most `most` into `spans`; -1 when the whole band is
    // free. The container may move the band down to where it has room: `band` comes back
    // where the spans lie. `mayStayEmpty` tells that an obstacle met the band, so that a line
    // whose text fits none of its spans may leave it empty. A vertical text's band is asked
    // turned by a quarter (`quarterTurn`), as its lines run down the page.
    virtual int32_t BandSpans(CTextReflow* /*reflow*/, TTwoSides* /*band*/, TBandSpan* /*spans*/,
                              int32_t /*most*/, bool /*quarterTurn*/, bool* /*mayStayEmpty*/) {
        return -1;
    }
    // The horizontal scale (16.16) of the small capitals of the character style at the
    // position; 0 when the style shows no small capitals.
    virtual Fixed SmallCapsScale(int32_t) { return 0; }
    // The hyphenation language of the character style at the position; 0 none.
    virtual int16_t HyphenLanguage(int32_t) { return 0; }
    // The container's baseline grid: how far a line whose baseline lies at `baseline` must
    // move down to sit on the grid; 0 (or less) where it sits there or there is no grid.
    virtual Fixed BaselineGridInfo(CTextReflow*, Fixed /*baseline*/) { return 0; }
    // The reflow that lays out the position in the slot (from the pipeline element on, 0 its
    // first), `atEnd` taking the earlier container where one ends and the next starts and
    // `limit` the end of what is laid out; null when the text does not know.
    virtual CTextReflow* ReflowAtPosition(int32_t /*position*/, bool /*atEnd*/, int32_t /*slot*/,
                                          int32_t /*limit*/, int16_t /*element*/) {
        return nullptr;
    }

protected:
    ~ITextFlow() = default;
};

// The range of lines still to be laid out in the background.
struct TPendingLines {
    int32_t start = 0;
    int32_t end = 0;
};

class CJapVertTextRules;
class RShape;
class CView;
class IFocus;

// What a hit test found: a new text pointer (the caller frees it), its side and the line.
struct THitResult {
    int32_t tp = 0;
    uint8_t side = 0;
    int32_t line = 0;
};
// A caret move to the line above or below: the mode goes in and out, the pointer is the
// caret's; the answer is a new pointer, or 0 when there is no line to go to.
// The modes of a caret position where one line ends and the next starts: it belongs to the
// following line, or to the line before.
constexpr int16_t kModeLineAfter = 0;
constexpr int16_t kModeLineBefore = 1;
struct TLineUpDown {
    int16_t mode = kModeLineAfter;
    int32_t tp = 0;
    bool up = false;
};
// The insets of a column rectangle for the reflow's kind flags.
constexpr uint16_t kInsetWide = 0x0004;
constexpr uint16_t kInsetNarrow = 0x0100;
// The line a share without lines hands out.
constexpr int32_t kBeforeFirstLine = 0x10001;
// Options of drawing a reflow: the owner of the text selection whose selections colour the
// lines (null: none) and the ink of selected text.
struct TReflowDrawOptions {
    bool skipObjects = false;
    const struct TSelectionPaint* selection = nullptr;
};

// The unset value of a footnote reflow's sizing state.
constexpr Fixed kSizingUnset = -1;
// The sizing search gives up after this many attempts.
constexpr int32_t kMaxSizingAttempts = 48;
// Persistent fields of a footnote reflow, in their registration order.
constexpr uint32_t kFldFootnoteFirst = 0x15E9015;
constexpr uint32_t kFldFootnoteCount = 0x15E9025;
constexpr uint32_t kFldFootnoteGoodTop = 0x15E9035;
constexpr uint32_t kFldFootnoteGoodHeight = 0x15E9045;
constexpr uint32_t kFldFootnoteTrialTop = 0x15E9055;
constexpr uint32_t kFldFootnoteTarget = 0x15E9065;
constexpr uint32_t kFldFootnoteReserved = 0x15E9075;
// Part flags of a footnote reflow.
constexpr uint16_t kFootnotePartFlags = 0x800;

class CTextReflow : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A reflow of the text (a CObject with the text contents' face) for pipe index `pipe` of
    // the container slot, stacked below `previous` (null for a chain head).
    CTextReflow(CObject* text, int32_t containerSlot, uint16_t pipe,
                CTextReflow* previous = nullptr);
    // The empty reflow a cluster fills.
    CTextReflow(const RItem& item, TClassInstanceSize size);
    // Leaves the reflow thread first; the stacked reflows and the footnote reflow go with it.
    ~CTextReflow() override;
    // Reading sets the run-time state and checks the stored links; leaving the document lets
    // the lines and text pointers go.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    CObject* Text() const { return text; }
    // Once the text is read: stored share pointers that name no live pointer of the text are
    // dropped (computed again when asked), for the reflows stacked below and the footnotes too.
    void CheckStoredPointers();
    // Adds the share pointers of the reflow, those stacked below it and their footnotes.
    void AddHeldPointers(std::vector<int32_t>* into) const;
    // The text is going (its destructor runs): the reflow, the reflows stacked below it and
    // its footnote reflow let their lines and pointers go and forget the text.
    void DetachText(const CObject* going);
    ITextContents* Contents() const;
    ITextFlow* Flow() const;
    CTextBlockList* Blocks() const;
    int32_t ContainerSlot() const { return containerSlot; }
    uint16_t PipeIndex() const { return pipeIndex; }
    bool SetContainerSlot(int32_t slot);
    bool SetPipeIndex(uint16_t index);
    uint16_t Flags() const { return flags; }
    void SetFlags(uint16_t bits, uint16_t mask) { flags = (flags & ~mask) | (bits & mask); }
    bool IsInChain() const { return !(flags & kReflowOutOfChain); }
    bool IsEmptyReflow() const { return (flags & kReflowEmpty) != 0; }
    uint16_t PartFlags() const { return partFlags; }
    void SetPartFlags(uint16_t bits) { partFlags = bits; }
    int32_t SizeState() const { return sizeState; }
    const TRect& InvalidRect() const { return invalidRect; }
    Fixed FootnoteLimit() const { return footnoteLimit; }

    // ---- area ----
    const TRect& Area() const { return area; }
    const TRect& CurrentArea() const { return currentArea; }
    // The rectangle, or 768 by 1024 points with the extent flag cleared.
    void SetArea(const TRect* rect);
    // The container was resized: the reflow lays out anew and the following reflows are told.
    void SetContainerArea(const TPoint* size, bool extentFlag, bool keepViews);
    virtual bool UpdateBottom(bool current);
    // The bottom of the lines laid out (the current area's top without lines).
    Fixed UsedBottom() const;
    // The column settings the reflow lays out with (1 to 9 columns).
    void SetColumnSettings(int32_t count, Fixed gutter);
    int32_t ColumnSetting() const { return columnSetting; }

    // ---- the container chain and the pipeline ----
    CTextReflow* Next() const { return next; }         // stacked below, owned
    CTextReflow* Previous() const { return previous; } // stacked above
    void SetNext(CTextReflow* below);
    CTextReflow* ChainHead();
    // The reflow that continues the text: the stacked one in use, else the next container's
    // chain head along the pipeline.
    CTextReflow* NextReflow(bool inPipelineOnly = false) const;
    CTextReflow* PreviousReflow() const;
    int16_t ChainOrder();
    int32_t ChainDepth() const;
    CFootnoteReflow* FootnoteReflow() const { return footnotes; }
    // The column settings change inside the container: the rest of the text goes on in the
    // reflow stacked below, which is made when missing; answers it.
    CTextReflow* ContinueBelow();
    // A chain head in a pipeline marks its element filled unless its share is empty.
    void UpdateFilledState();
    // The text ran out of containers: the chain head is asked (posted) to extend the pipeline.
    void RequestExtension();
    // The extend-pipeline request: the layout adds a container after the chain head's element
    // when it has none behind it.
    void ExtendPipelineNow();
    // Whether the chain head's request for another container is posted and not yet handed on.
    bool ExtensionAsked() const { return extensionAsked; }
    void SetFootnoteReflow(CFootnoteReflow* reflow);

    // The common line width of the container's lines (0 to kCommonWidthUnbounded; negative:
    // none): the lines align within it rather than within their spans, and it follows the
    // widest line.
    Fixed CommonLineWidth() const { return commonWidth; }
    void SetCommonLineWidth(Fixed width) { commonWidth = std::min(width, kCommonWidthUnbounded); }
    // The widest line the reflow holds: its text's width without alignment, indent included.
    Fixed WidestLineWidth() const;
    // The composer's job when the common width changed: the container is laid out without
    // bound, then again within its widest line.
    static void AlignToCommonWidth(CTextReflow* reflow);

    // ---- share boundaries ----
    virtual int32_t FirstTP(bool compute = true);
    virtual int32_t LastTP();
    // A new pointer at which composing stops.
    virtual int32_t EndTP();
    // The position where the text's own lines end: before the footnotes' texts, unless the
    // notes are collected at the end, where they follow the text's last line.
    int32_t OwnTextEnd();
    int32_t StoredFirstTP() const { return firstTP; }
    // A chain head's share starts at the character position (0, the default: the text's
    // start), so that a range can be laid out piece by piece; the share is laid out anew.
    void SetHeadStart(int32_t position);
    int32_t HeadStart() const { return headStart; }
    // A view's private reflow that only measures the lines of paragraphs: it takes no
    // footnotes (their layout would damage the views that show the text).
    void SetMeasuresOnly() { measuresOnly = true; }
    int32_t StoredLastTP() const { return lastTP; }
    void DisposeFirstTP();
    void DisposeLastTP();
    void SetStopTP(int32_t tp);
    int32_t StopTP();
    Fixed StopBottom() const { return stopBottom; }
    // The lines from `position` on that reach the stop pointer go; true when the stop was
    // dropped and the caller lays out from the position again.
    bool CheckStopTP(int32_t position, bool afterFill);
    // The text no longer fills the container down to where it stopped: this reflow and the
    // earlier ones let their stops go and lay their last paragraph out again.
    void ReleaseStops();
    // Lays the line of the last text pointer out again and what follows from it.
    void ReflowLastParagraph();
    // The text changed at the position, in the share this reflow shows: a reflow without
    // lines, or whose stop the changed paragraph reaches, lets its stops go and answers true.
    // Otherwise the footnote areas the change may touch are sized or laid out again (with
    // `checkFootnotes` also the previous container's, for a change in its last footnote), and
    // the answer is false.
    bool NoteTextChange(int32_t position, bool checkFootnotes);

    // ---- laying out ----
    // The entry for a changed range: true when the whole share was scheduled anew. With
    // foreground the caller shows the text and the first lines are composed at once.
    virtual bool DoReflow(int16_t mode, const TTextRange* range, bool foreground = false,
                          bool extendEnd = false);
    void ScheduleLines(int32_t start, int32_t end, bool foreground);
    bool InvalidateLines(int32_t start, int32_t end);
    // The position of the first line from `from` on without the valid mark; 0 when every
    // line is valid.
    int32_t FirstInvalidLine(int32_t from) const;
    // Adds the runs of valid lines from `from` up to the line `to` (0: to the end) to the
    // invalid rectangle, each widened to the lines around it.
    void RecordLineDamage(int32_t from, int32_t to);
    // One pass over the range by kPassFull, kPassForeground or kPassBackground; the range's
    // start becomes the position where the pass stopped (0 when nothing is left).
    int32_t RunPass(TPendingLines* range, int32_t thread);
    int32_t ReflowLines(TPendingLines* range, int32_t thread);
    int32_t FillLines(int32_t* position, int32_t thread);
    // How far the spaces of a line stretch against their width at the word spacing (16.16):
    // the mean over the line's runs of (space + extra per space) / (space × word spacing);
    // 1.0 for a line without stretched spaces.
    static Fixed SpaceStretchRatio(const TComposedLine* line, const CTextReflow* reflow,
                                   Fixed wordSpacing);
    // The layout rules of vertical text: one object for the whole program, made on first use
    // and kept.
    static CJapVertTextRules* JapVertTextRules();
    bool Vertical() const { return (flags & kReflowVertical) != 0; }
    void ReflowAll();
    // Lays the share out at once when it is not laid out; answers whether it was.
    virtual bool ReflowNow(bool keepFootnotes);
    // As ReflowNow (which first lays out the containers before this one that are not laid
    // out), but no container behind it is laid out in the call: they take the text it hands
    // on from the reflow thread, one entry each, so that a change that moves the share's end
    // does not lay out the rest of a long chain at once.
    bool ReflowContainerNow();
    int32_t ClearLines();
    void ClearFrom(CTextReflow* reflow);
    // Every reflow of the chain starts again from nothing; full also drops their lines.
    bool ResetChain(bool clearFootnoteLimit);
    int32_t PurgeLines();
    // What the layout rules do at a container's end: hand the rest on, keep lines together,
    // balance the columns.
    virtual bool PassToNext(bool check);
    // At a full container the keep rules may end the share earlier: keep with next, the
    // minimum lines at a paragraph's start and at its end. (box, index) is the last line kept
    // and `at` the position behind it; true when they moved.
    virtual bool ApplyKeepRules(int32_t* box, int32_t* index, int32_t* at, int32_t limit);
    // False when a keep rule moved the text to another container: the fill gives its layout
    // up and the full reflow tries again.
    virtual bool KeepLines() { return true; }
    // A text that ended in a container of several columns: the area's bottom is searched (in
    // at most the full reflow's attempts) for the lowest at which the text still ends here.
    virtual void BalanceColumns(bool final);
    // A paragraph's break code ends the container: the text goes on in the next container,
    // and a page break with no page after it asks the layout for another container.
    void BreakToNext(uint32_t code);
    // At a share's first line: whether a page-break code must still move the paragraph (the
    // container lies on a page of the wrong number, or the text before ends on its page).
    bool BreakStillNeeded(uint32_t code);
    // Whether the reflow below, with the columns of the one above and no break code at its
    // first paragraph, should merge into it (kind 2 is posted for the one above).
    bool CheckSectionMerge();
    virtual void LinesChanged() {}
    // No operation is in progress on the reflow any more (see Leave).
    virtual void BecameIdle() {}
    // After the layout changed the slot's pipeline: every element's chain head takes its slot,
    // index and extent, elements without one get one when `create`, and the reflows from the
    // first new one on lay out anew (scheduled with `restart`, else at once).
    static void ReflowPipelineContainers(CObject* text, int32_t slot, bool create, bool restart);
    // Lays out what is not laid out up to this reflow, then lets the queued work run unless
    // the reflow thread is paused; true when no entry of this reflow is left.
    bool WaitForReflow();
    // The union of column 1's lines, the text range a text reflow is limited to (none).
    TRect LinesBounds() const;
    // The extent of the lines, or the current area's top edge (no height) without lines.
    TRect UsedBounds() const;
    virtual TTextRange TextRange() const { return {}; }
    // Queues work for the reflow on the reflow thread.
    void Post(int32_t kind, TReflowCallback callback = nullptr);
    // The queued entry of the kind loses this reflow; true when there was one.
    bool RemoveQueued(int32_t kind);
    // The callback of the queued entry of the kind, or null.
    TReflowCallback QueuedCallback(int32_t kind) const;
    // Sizes and lays out the container's footnotes (the chain head hands it to its footnote
    // reflow); answers how many it laid out.
    virtual int32_t LayoutFootnotes();
    // A composed line references footnotes first..last: the chain head's footnote reflow
    // takes them, and later containers let them go.
    void AddFootnotes(int32_t first, int32_t last);
    // The line of this reflow that holds the reference of footnote `number`: its rectangle and
    // the first footnote it references; without one, the rectangle from the used bottom to
    // the area's bottom and `number`. True when a line holds it.
    bool FootnoteRefRect(int32_t number, TRect* rect, int32_t* first);
    // The chain head's footnote end (one behind the last footnote it shows), computed when
    // not kept.
    int32_t FootnoteEnd();
    void SetFootnoteEnd(int32_t end) { footnoteEnd = end; }
    void SetFootnoteLimit(Fixed limit) { footnoteLimit = limit; }
    // A queued footnote layout of the reflow runs now; true when there was one.
    bool RunQueuedFootnoteLayout();
    // The chain head's footnote reflow exists, is in use and laid out.
    bool HasFootnoteArea();
    // In a text's own window, once its lines are laid out: the notes take every footnote of
    // the text and are laid out again below the last line (or the area the text fills) when
    // they do not stand there.
    void NotesFollowText();
    bool InBackgroundReflow() const { return active && !foreground; }
    bool IsActive() const { return active; }
    void InvalidateViews(const TRect* rect);
    // A reflow some operation is in is marked empty instead; answers whether it went.
    bool DeleteReflow();

    // ---- lines ----
    TReflowLines* Lines() const { return lines.get(); }
    // The lines of all columns.
    int32_t LineCount();
    void ForgetLineCount() { lineCount = 0; }
    TComposedLine* LineAt(int32_t position) const;
    // The line that holds the pointer, searching from `from`; 0 when none. Where one line
    // ends and the next starts, `mode` (kModeLineAfter, kModeLineBefore) says which it is;
    // any other side (an end reached backward while extending) is the later line's start.
    int32_t FindLine(int32_t pointer, int32_t from, int16_t mode) const;
    // ---- queries and drawing ----
    // Where the point lies in the share: tests the line at `position` when given, else the
    // lines of the column under the point; false when no line takes the hit (the result is
    // then the end of the nearest line, or the share's start without lines).
    bool HitTest(int32_t position, TPoint point, THitResult* result, uint32_t flags, IFocus* focus);
    int32_t LineUpDown(TLineUpDown* record);
    // The end of the last line before the position, else the share's start: a new pointer.
    virtual int32_t TPBeforeLine(int32_t position);
    static void InsetColumnRect(uint16_t kindFlags, TRect* rect);
    // What the line holding the pointer reports for query mode 2; 0 without such a line.
    int32_t LineInfoAt(int32_t pointer);
    // The caret outline of the pointer in the line that holds it, asking the lines of its
    // column from that line backwards until one answers; a null shape when none does.
    RShape LineShapeAt(int32_t pointer, int mode);
    // The extent of the content: the lowest column bottom as y; as x the area's width, or
    // without `areaWidth` the widest line but the one at `skip` (a line opened by a space
    // extra widened by the distance between its paragraph's indents, and 2 points more when
    // the container's extent is flagged).
    TPoint ContentExtent(bool areaWidth, int32_t skip);
    // Adds the hilite of the selection from..to (text positions, either order) of `kind` to
    // `shape`, line by line from the range's end backwards, each line within its column inset
    // for the kind flags; false when no line of the share shows any of it.
    // A caret (an empty range) is drawn on the one line that `mode` (the caret's side, as for
    // FindLine) gives it, so that it shows where the next key acts: where one line ends and the
    // next starts, at the end of the earlier line in kModeLineBefore, else at the later one's
    // start.
    // With the single-character option set for the call, only a range of exactly one
    // character is hilited; the option is cleared when the call ends.
    // A caret where two shares meet is drawn only by the reflow that ShowsCaretAt gives it, as
    // where two lines meet: on the line-after side at the next share's start when the reflow
    // that continues the text lays it out (an empty last line after a paragraph end, typed at
    // the foot of a frame, is in the next frame), on the line-before side at the end of the
    // previous share.
    bool HiliteRange(IFocus* focus, int32_t from, int32_t to, int16_t kind, uint16_t kindFlags,
                     int16_t mode, RShape* shape);
    // Whether this reflow shows a caret at the position on the side `mode` gives it (as for
    // FindLine): the position is in its share, and where two shares meet the caret's side
    // chooses: kModeLineAfter gives it to the reflow whose share starts there, kModeLineBefore to
    // the one whose share ends there, each when that reflow lays out lines; a share that runs to
    // the text's end, or starts at the text's start, keeps its end.
    bool ShowsCaretAt(int32_t position, int16_t mode);
    static void SetHiliteSingleCharacter(bool on);
    static bool HiliteSingleCharacter();
    // The current area, or with `used` the extent of the lines (the current area without).
    TRect Bounds(bool used);
    // Bounds of the last stacked reflow of the container that is in use.
    TRect ChainBounds(bool used);
    // The last line of the container chain that has lines, with its reflow; 0 when none.
    int32_t LastLinePos(CTextReflow** reflow);
    // The first reflow of the container whose current area holds the point (moved one unit
    // right): the stacked ones, and with `includeFootnotes` the footnote reflow after them.
    CTextReflow* ReflowAtPoint(TPoint point, bool includeFootnotes);
    // The first text pointer of the next container, else the last of the container's last
    // stacked reflow in use (the reflow's own pointer, not a copy).
    int32_t FollowingTP();
    // Whether the overflow mark shows on the focus: the text runs past the container without
    // being handed on, on screen when the document does not show as printed.
    bool OverflowMarkApplies(IFocus* focus);
    // The first view of the chain in the window (any window for null) that its enclosing
    // views do not hide; when every one is hidden, the last one looked at; null without views.
    CView* FindView(void* window);
    // A new view of the reflow over the rectangle (the caller's reference), made by the word
    // views' maker with the data; null without a maker.
    virtual CView* MakeView(const TRect* rect, uint32_t data);
    // Whether a view of the chain has the context target.
    bool HasViewInContext(void* target);
    // Draws the lines from `start` on and those of the stacked and footnote reflows; those
    // that are empty afterwards are freed. Before the first line that overflows its box in
    // horizontal text, the view's enclosing frame draws around it.
    void Draw(CView* view, int32_t start, IFocus* focus, const TReflowDrawOptions& options);
    // The overflow mark's shape was drawn (for the views that count what is drawn).
    static int32_t OverflowMarksDrawn();
    // The footnote separator line at the top of the chain head's active footnote area, half
    // the separator's width above it; false when there is none or it has no length.
    bool SeparatorLine(TLine* line);
    // Draws the separator with the text's separator line style.
    void DrawFootnoteSeparator(IFocus* focus);
    // Draws the separator into the focus's hit testing and answers whether it was hit; a
    // focus without hit testing throws.
    bool HitFootnoteSeparator(IFocus* focus);
    // The separator's shape for a hiliter's outline (a null shape without one).
    RShape OutlineFootnoteSeparator();
    // The rules between the columns, the overflow mark and the footnote separator.
    void DrawDecorations(IFocus* focus, CView* view);
    // The column rules drawn so far (for the views that count what is drawn).
    static int32_t ColumnRulesDrawn();
    // The last line of the previous container's share, with its reflow.
    int32_t PreviousChainLastLine(CTextReflow** reflow) const;
    const TPendingLines* PendingRange() const { return pending.get(); }
    int32_t FullAttempts() const { return fullAttempts; }

    // What the text asked the reflow to lay out again: the count and the last flags.
    void NoteInvalidation(uint16_t invalidationFlags);
    int32_t Invalidations() const { return invalidations; }
    uint16_t LastInvalidation() const { return lastInvalidation; }
    int32_t DoReflows() const { return doReflows; }
    int32_t ChainResets() const { return chainResets; }
    // The reflow thread's restart: laid out anew without counting as a change.
    void RestartReflow();
    // The pending range, taken by the thread.
    bool TakePending(TPendingLines* out);
    // Lays the pending range out at once, on the caller's thread, for one who must know where
    // the lines lie now (a view bringing a position into sight after a paste), and takes the
    // thread's queued entry for them. Nothing while a pass of the reflow thread is inside the
    // chain (it may be paused there): that pass finishes the lines, and until it does the
    // caller still sees the old ones. True when lines were laid out.
    bool LayOutPendingNow();

    // Operations in progress on the reflow and its queue entries.
    int32_t BusyCount() const { return busy; }
    void Enter() { ++busy; }
    // The last operation in progress ending (and no exception passing) lets the reflow do
    // what it put off until its lines were no longer being laid out.
    void Leave();
    bool ChainInUse();
    int16_t QueuedCount() const { return queued; }
    void Queued() { ++queued; }
    void Dequeued() {
        if (queued > 0) --queued;
    }

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size);
    void InitRunTime();
    void CheckStored();
    // The text's faces, looked up once per text.
    void Resolve() const;
    void EnsureLines();
    void FreeTP(int32_t* slot);
    int32_t CopyTP(int32_t tp, uint8_t flags, uint8_t mask);
    int32_t Position(int32_t tp) const;
    bool TakesPartInFlow() const;
    void RecordDamage(const TRect& rect);
    // The damage collected goes to the views and the invalid rectangle is empty again.
    void FinishDamage();
    void ClearFollowing();
    // A chain head's walk over its stacked sections after a complete layout.
    void LayOutSections();
    void HandOn(bool synchronous);
    // A container a page break passes over: it holds none of the text.
    void EmptyForBreak();
    bool FullReflow(int16_t mode, bool foreground);
    // The justified line composed again with the least word spacing, when that holds more.
    TComposedLine* ComposeTighter(TLineComposer& composer, TComposedLine* line,
                                  const TComposeInfo& info, int32_t at, int32_t limit,
                                  const TRect& column, Fixed y, const TComposedLine* previousLine,
                                  int32_t* behind);
    // The text position a line at (box, index) starts at and the top it is placed at; false
    // when the index lies more than one behind the box's last line.
    bool StartOfLine(int32_t box, int32_t index, const TRect& column, int32_t* at, Fixed* top);
    // After a fill that reached the end of the text: the stop pointer's bottom is recorded or
    // the stops are released.
    void AfterTextEnded();
    // The line before (box, index) in the share: false at its first line.
    bool LineBefore(int32_t* box, int32_t* index) const;
    bool LineStartsParagraph(const TComposedLine* line) const;
    // Whether the line is the empty line of the text's last paragraph, starting at `at` (in
    // front of the notes' texts, which start there too).
    bool IsEmptyLineAt(const TComposedLine* line, int32_t at) const;
    // Where the text's last paragraph stands empty at `end` (the body's end, in front of the
    // notes' texts, behind a paragraph end or a line break) and gets an empty line of this
    // share, whose lines end at `limit`; -1 for none.
    int32_t EmptyParagraphAtEnd(int32_t end, int32_t limit);
    // A line of `width` was placed: the common width grows to it, or (with shrink: where the
    // other lines are held) shrinks to the widest line held; true when it changed.
    bool UpdateCommonWidth(Fixed width, bool shrink);
    const TRParaProp* ParagraphAt(int32_t position) const;
    // Column settings of the paragraph at the position; false when the text keeps none.
    bool ColumnsAt(int32_t position, int32_t* count, Fixed* gutter);
    // The lines the drop cap at the position spans, and those of the drop cap before the line
    // at (box, index) that are still to come.
    int32_t DropCapLinesAt(int32_t position);
    // The drop cap that the line at (box, index) lies beside: its right edge and bottom; false
    // when none.
    bool DropCapBefore(int32_t box, int32_t index, Fixed* right, Fixed* bottom);
    int32_t DropCapCharsAt(int32_t position);
    Fixed DropCapScaleAt(int32_t position);

protected:
    void CountDoReflow() { ++doReflows; }
    void SetCurrentArea(const TRect& rect) { currentArea = rect; }
    void SetStoredFirstTP(int32_t tp) { firstTP = tp; }
    void SetStoredLastTP(int32_t tp) { lastTP = tp; }

private:
    // Stored (in this order).
    CObject* text = nullptr; // a counted reference, not owned
    int32_t containerSlot = 0;
    uint16_t flags = kNewReflowFlags;
    uint16_t pipeIndex = 0;
    uint16_t partFlags = 0;
    TRect area;
    TRect currentArea;
    CTextReflow* previous = nullptr;      // a counted reference, not owned
    CTextReflow* next = nullptr;          // owned
    CFootnoteReflow* footnotes = nullptr; // owned
    int32_t firstTP = 0;
    int32_t lastTP = 0;
    Fixed footnoteLimit = 0;
    int32_t footnoteEnd = 0;
    int32_t lineCount = 0;

    // Run time.
    int32_t headStart = 0;
    int32_t sizeState = -1;
    std::unique_ptr<TReflowLines> lines;
    int32_t stopTP = 0;
    Fixed stopBottom = -1;
    std::unique_ptr<TPendingLines> pending;
    TRect invalidRect = kEmptyInvalidRect;
    bool active = false;
    bool foreground = false;
    int16_t queued = 0;
    int16_t chainOrder = 0;
    int32_t busy = 0;
    int32_t columnSetting = 1;
    Fixed gutterSetting = 0;
    int32_t fullAttempts = 0;
    bool handOnPending = false;  // the rest of the text waits for the next reflow
    bool extensionAsked = false; // a request for another container is posted (chain head)
    // The reflow a page break hands the text to past the next one; null for the next.
    CTextReflow* breakTarget = nullptr;
    bool balancing = false;      // trial fills: no hand-over, no request for containers
    bool measuresOnly = false;   // a view's private reflow that measures lines: no footnotes
    bool tooManyColumns = false; // the paragraph asked for more columns than a table holds
    int32_t lastResult = 0;
    Fixed commonWidth = -1;
    int32_t fillStop = 0; // the line behind the last one the latest fill kept or placed
    mutable const CObject* resolvedFor = nullptr;
    mutable ITextContents* contents = nullptr;
    mutable ITextFlow* flow = nullptr;
    int32_t invalidations = 0;
    uint16_t lastInvalidation = 0;
    int32_t doReflows = 0;
    int32_t chainResets = 0;
};

// The most footnotes a window of them holds: its count is stored in 16 bits.
constexpr int32_t kMaxFootnoteWindow = 0x7FFF;

// The layout of the footnotes a container chain references, at the foot of the chain head's
// area below a separator line. The size of its area is found by a bounded search whose state
// is stored with it.
class CFootnoteReflow : public CTextReflow {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A footnote reflow of the chain head (its previous reflow), with the sizing state reset.
    CFootnoteReflow(CObject* text, int32_t containerSlot, CTextReflow* chainHead = nullptr);
    CFootnoteReflow(const RItem& item, TClassInstanceSize size);
    // Reading checks the stored sizing state: one the footnote list or the area cannot hold
    // sizes again from the start.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    bool PassToNext(bool check) override;
    bool KeepLines() override { return true; }
    void BalanceColumns(bool) override {}
    bool UpdateBottom(bool current) override;
    int32_t FirstTP(bool compute = true) override;
    int32_t LastTP() override;
    int32_t EndTP() override;
    TTextRange TextRange() const override;
    int32_t LayoutFootnotes() override;

    // The numbers of the footnotes it lays out: the first (0: none) and how many.
    int32_t FirstNumber() const { return firstNumber; }
    int32_t NumberCount() const { return numberCount; }
    void SetWindow(int32_t first, int32_t count);
    bool Contains(int32_t number) const {
        return numberCount > 0 && number >= firstNumber && number <= firstNumber + numberCount - 1;
    }
    // Footnotes leave from the front while the first is at most `number` / from the end while
    // the last is at least `number`; true when any left.
    bool DropUpTo(int32_t number);
    bool DropFrom(int32_t number);
    // Footnotes were inserted or deleted before the range.
    bool Renumber(int32_t delta);

    // ---- sizing ----
    void ResetSizing();
    Fixed LastGoodTop() const { return lastGoodTop; }
    Fixed LastGoodHeight() const { return lastGoodHeight; }
    Fixed TrialTop() const { return trialTop; }
    Fixed Target() const { return target; }
    void SetSizing(Fixed goodTop, Fixed goodHeight, Fixed trial, Fixed aim) {
        lastGoodTop = goodTop;
        lastGoodHeight = goodHeight;
        trialTop = trial;
        target = aim;
    }
    // One step of the search for the top of the footnote area; false ends the search.
    bool SizeStep();
    // Sizes the area: 0 nothing changed, 1 the chain head's footnote limit changed, 2 the
    // footnotes do not fit.
    int32_t Layout();
    // In a text's own window, whose container reaches far below the text and has no page
    // foot, the notes stand right below the text's last line: the top they take there, whether
    // they stand there now, and their layout there (the body is never cut for them).
    Fixed TopBelowText(CTextReflow* head);
    // The top the notes take below a text whose lines end at `bottom`.
    Fixed TopBelow(Fixed bottom);
    bool StandsBelowText(CTextReflow* head);
    int32_t LayoutBelowText(CTextReflow* head);
    // For a view of the text's own window that scrolled and is drawn whole next: a queued
    // layout of the notes runs now, before that drawing, and damages no view (a damage brings
    // the caret back into view, which would undo the scroll). True when one ran.
    bool LayOutBeforeRedraw();
    // The footnotes from the one the line of the last reference starts with move on to the
    // next container, and the main text ends above that line.
    void TrimToFit();
    // The attempts the latest sizing search took.
    int32_t SizingAttempts() const { return sizingAttempts; }
    // After a fill of the lines that changed reached the notes' end: notes that no longer
    // reach the foot of the container (one got shorter) have their area sized again.
    void NotesEnded();
    // Whether it lays footnotes out (flag 0x0008 clear).
    bool InUse() const { return !(Flags() & kReflowEmpty); }
    void TakeIntoUse(CTextReflow* head);
    void MakeUnused();

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size);
    CTextReflow* Head() const;
    // The area with its top at the trial top; true when it changed.
    bool ApplyTrial();
    bool StoredSizingValid();
    int32_t NewPointerAt(int32_t position);

    // Stored (in this order).
    int32_t firstNumber = 0;
    int16_t numberCount = 0;
    Fixed lastGoodTop = kSizingUnset;
    Fixed lastGoodHeight = kSizingUnset;
    Fixed trialTop = kSizingUnset;
    Fixed target = kSizingUnset;
    int32_t reservedCount = 0;
    // Run time.
    int32_t sizingAttempts = 0;
    // The top of the latest trial that really held all footnotes in this search, kept apart
    // from the last good top that a jump to the foot assumes before it is tried.
    Fixed fittedTop = kSizingUnset;
    Fixed fittedHeight = kSizingUnset;
    // Whether the notes were laid out below the text since they were last taken into use.
    bool placedBelowText = false;
    // Set while they are laid out for a view that is drawn whole next.
    bool viewsRedrawn = false;
    CTextReflow* chainHead = nullptr; // the owner, not counted
    friend class CTextReflow;
};
