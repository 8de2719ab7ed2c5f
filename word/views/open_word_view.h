// COpenWordView: the view of a text opened in a window of its own, one continuous column
// without pages. It scrolls by character position rather than by pixel: its reflow always
// starts at the top line, and a private reflow measures single paragraphs into line tables
// (the end offset and the height of each line) so that scrolling back, a page up and the
// scroll range need no layout of the whole text.
#pragma once

#include "word/views/word_view.h"

#include <cstdint>
#include <functional>
#include <vector>

class XWordScrollSynchronizer;
struct TComposedLine;
class XWordViewController;
struct TLayoutPB;

// The container index of the private measuring reflow.
constexpr int32_t kPrivateReflowSlot = 32767;
// The view flags an open view is made with.
constexpr uint16_t kOpenWordViewFlags = 0x118;
// The feature that makes the view the target of bringing things into view.
constexpr uint32_t kFeatureScrollIntoView = 0xFD842;
// Properties an open view refuses.
constexpr uint32_t kPropOpenViewRefusedA = 0xFD83A;
constexpr uint32_t kPropOpenViewRefusedB = 0x10581A;
// The size of an open view without a print handler's page: 500 by 400 points.
constexpr Fixed kOpenViewDefaultWidth = 0x1F40000;
constexpr Fixed kOpenViewDefaultHeight = 0x1900000;
// Below the view the reflow lays out 96 points more, so that a line step finds its line.
constexpr Fixed kOpenViewSlack = 0x600000;
// The measuring reflow's area is this deep below its top.
constexpr Fixed kMeasureDepth = 0x7D000000;
// A position in a note is brought into view in at most this many shifts of the view.
constexpr int32_t kMaxNotesShiftSteps = 4096;
// Bringing a position into view with this flag does nothing.
constexpr uint32_t kRevealNothing = 0x20;

// One line of a paragraph's table: the offset of its end from the paragraph's start, its
// height (16.16 points), and the room above it when it stands at the view's top (the space
// before its paragraph, for the paragraph's first line). The table ends with (-1, 0, 0).
struct TLinePair {
    int32_t end = -1;
    Fixed height = 0;
    Fixed above = 0;
};

class COpenWordView : public CWordView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The view of the reflow in the window; the controller (may be null) is referenced and
    // learns of the view when it shows none yet.
    COpenWordView(CView* superView, const TRect* frame, CTextReflow* reflow, int16_t containerIndex,
                  int16_t part, XWordViewController* controller);
    ~COpenWordView() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    bool HasFeature(uint32_t feature) override;
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    void DesiredSizeSelf(TLayoutPB* request) override;
    void ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) override;
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    void FlushLineCache() override;
    void TextInvalidated(int32_t end) override;

    // Scrolls so that the line holding the position is the top line; answers the distance the
    // contents moved, in whole device pixels (positive: up), 0 when nothing moved. A position
    // past TextLength() counts the steps into the notes below the text's last line (see
    // NotesSteps).
    int32_t ScrollToPosition(int32_t position);
    // ScrollToPosition and the redrawing it asks for; false when nothing moved.
    bool ScrollTo(int32_t position);
    // The start of the line that holds the position, by the line tables; its pair in `entry`.
    int32_t LineAt(int32_t position, TLinePair* entry = nullptr);
    // The index of the paragraph's table (made when missing) among the tables.
    int32_t LineTableIndex(int32_t paragraphStart);
    const std::vector<TLinePair>& LineTable(int32_t index) const;
    int32_t LineTableCount() const { return static_cast<int32_t>(tables.size()); }
    // The top position after a step: a line (page false) or a page, forward for a positive
    // direction; `lines` gets the lines stepped (negative backwards). 0 for direction 0. A line
    // back goes to the start of the line before the top's; from the text's last line at the top
    // the steps go on into the notes below it (a position past TextLength()).
    int32_t ScrollStep(int32_t direction, bool page, int32_t* lines);
    // Counts the laid-out lines in the view: the average line length, the text's length and
    // the scroll range; the synchroniser hears of range and visible lines. With notes below the
    // text's last line the range goes on by the steps into them and a view's height, so that
    // the bar's end (the range less the visible lines) is the notes' end. Without `layOut`
    // only lines already laid out count (a view just made lays nothing out before it is drawn,
    // resized or scrolled).
    void UpdateScrollMetrics(bool layOut = true);
    // The top line starts at the position (the line start there is not looked for).
    void SetTop(int32_t position);
    int32_t TopPosition() const;
    // How far the view is scrolled below its top line (16.16 points, 0 or more): only with the
    // text's last line at the top, so that notes taller than the room below it come into view.
    Fixed NotesShift() const { return notesShift; }
    // Bringing a position into view: nothing when it already shows, else a scroll to it whose
    // value the synchroniser takes without scrolling the views again. A position near the
    // text's end is shown with the text's last lines filling the view, not alone at its top.
    void RevealPosition(int32_t position, uint32_t flags);
    // The lowest top at which the text's last lines still fill the view, by the line tables.
    int32_t LastPageTop();

    // The length the window scrolls through: the text's own lines, without the footnotes'
    // texts that follow them below the last line.
    int32_t TextLength() const { return textLength; }
    // The scroll value with the text's last line at the top (the range of the text's own lines).
    int32_t TextScrollRange() const { return textRange; }
    // The line steps from there into the notes below the last line, each showing one more of
    // their lines at the view's foot, to their last line at the foot; 0 while they fit.
    int32_t NotesSteps() const { return notesSteps; }
    // The steps the view now stands in the notes (0 when not shifted into them).
    int32_t NotesStep();
    int32_t ScrollRange() const { return scrollRange; }
    int32_t VisibleLines() const { return visibleLines; }
    float AverageLineLength() const { return averageLineLength; }
    bool PartialLine() const { return partialLine; }

    XWordScrollSynchronizer* Synchronizer() const { return synchronizer; }
    void SetSynchronizer(XWordScrollSynchronizer* sync) { synchronizer = sync; }
    XWordViewController* Controller() const { return controller; }
    // The window's controller, for a view made through the text's view maker (referenced; the
    // controller learns of the view when it shows none yet).
    void SetController(XWordViewController* viewController);
    // The reflow that measures single paragraphs.
    CTextReflow* MeasuringReflow() const { return measure; }

private:
    struct TLineTable {
        int32_t start = 0; // text pointer at the paragraph's start
        std::vector<TLinePair> pairs;
    };
    // The private reflow follows the view's width; a change of width or text flushes.
    void KeepPrivateReflow();
    // The paragraphs' line tables go; the notes' measure stays (see NoteLineBottoms).
    void FlushLineTables();
    // After measuring: the private reflow leaves the reflow thread and lets its lines go.
    void HandOverMeasuring();
    // The view's reflow laid out from the top.
    void LayOut();
    // The view's reflow starts the shift above the view (its area's top), so that the lines
    // and the notes below them move up by it; true when the shift changed.
    bool SetNotesShift(Fixed shift);
    // A position in a note below the view's foot: the view is shifted into the notes until
    // the position's line shows whole.
    void RevealInNotes(int32_t position);
    // The same after a scroll to a new top, with the notes below the text's last line: the
    // view is drawn whole next.
    void LayOutScrolled();
    // ScrollToPosition for a view not shifted into the notes.
    int32_t ScrollToLine(int32_t position);
    // 16.16 points to whole device pixels, rounded.
    static int32_t Pixels(Fixed points);
    // With the text's last line at the top and no shift, the bottom of each line of the notes
    // below it (measured once for the text as it stands); empty without notes below the text.
    // A change of the text before the notes keeps their lines: only the room the text's last
    // line takes above them is looked at again.
    const std::vector<Fixed>& NoteLineBottoms();
    // The steps into the notes from the text's last line at the top: their lines below the foot.
    int32_t CountNotesSteps();
    // The shift that shows the notes' line `step` steps below the view's foot at the foot;
    // `steps` is CountNotesSteps().
    Fixed NotesStepShift(int32_t step, int32_t steps);
    Fixed NotesStepShift(int32_t step) { return NotesStepShift(step, CountNotesSteps()); }
    // Lays [from, to) out at once in the private reflow, over an area deep enough for all of
    // it, and hands each line from `from` on and its start to `take` until it answers false.
    void MeasureLines(int32_t from, int32_t to,
                      const std::function<bool(const TComposedLine*, int32_t)>& take);
    // The view's first laid-out line that shows (its bottom below the view's top), or null.
    const TComposedLine* FirstShownLine() const;
    // The lines before `from` that fit into `room`, taken back one by one by the line tables:
    // answers the start of the earliest; `lines` and `chars` get their number and length.
    // `atLeastOne` takes the line just before `from` even when it is taller than the room.
    int32_t LinesBefore(int32_t from, Fixed room, bool atLeastOne, int32_t* lines, int32_t* chars);

    XWordViewController* controller = nullptr;       // counted
    XWordScrollSynchronizer* synchronizer = nullptr; // not counted: it leaves the view itself
    std::vector<TLineTable> tables;                  // sorted by text position
    std::vector<Fixed> noteBottoms;                  // see NoteLineBottoms
    // noteBottoms were measured: they stand for the text as it is unless notesToCheck is set
    // (the text changed since; the notes' lines may have stayed, and only the room above them
    // is looked at again) or notesChanged (a change reached into them: measured again).
    bool notesMeasured = false;
    bool notesToCheck = false;
    bool notesChanged = false;
    bool tablesChanged = false;     // a change of the same length: the line tables go
    Fixed notesTop = 0;             // the notes' top below the last line when measured
    int32_t notesLength = 0;        // the notes' characters when measured
    int32_t notesCount = 0;         // and the footnotes
    CTextReflow* measure = nullptr; // counted
    Fixed measuredWidth = -1;
    bool measuredVertical = false;
    int32_t measuredLength = -1;
    bool partialLine = false;
    int32_t top = 0; // text pointer
    Fixed notesShift = 0;
    int32_t textLength = 0;
    int32_t scrollRange = 0;
    int32_t textRange = 0;
    int32_t notesSteps = 0;
    int32_t visibleLines = 0;
    float averageLineLength = 0;
};

// The view a reflow of a window of its own makes of itself.
CView* MakeOpenWordView(CTextReflow* reflow, const TRect* rect);
