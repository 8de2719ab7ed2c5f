// The reflow's answers to its views: where a point lies in the text, the line above or below
// a caret, the overflow mark, and the drawing of its lines.
#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "storage/documents/mivo_document.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/line_drawing.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/reflow_views.h"
#include "text/reflow/text_reflow.h"
#include "text/styles/para_style.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr Fixed kOnePoint = 0x10000;
// How far the enclosing frame is drawn around an overflowing line.
constexpr Fixed kFrameMargin = 10 * kOnePoint;
// Null until SetReflowViews installs a host, so each use here checks it first. The pointer is
// borrowed and not released here.
IReflowViews* gViews = nullptr;
// A one-shot switch: SetHiliteSingleCharacter sets it and the next HiliteRange call reads and
// clears it, even when that call draws nothing.
bool gHiliteSingleCharacter = false;
// The query mode whose answer LineInfoAt passes on.
constexpr int kLineInfoMode = 2;
// The flags that say the text is handed on: complete, or ends at the column's end.
constexpr uint16_t kHandedOnFlags = kReflowComplete | kReflowEndsAtColumnEnd;
// These three counters only go up, and they are shared by all reflows. A caller that wants the
// number for one drawing compares the values before and after.
int32_t gOverflowMarks = 0;
int32_t gColumnRules = 0;
int32_t gSeparatorsDrawn = 0;

// Pairs Enter with Leave on every way out, including early returns and exceptions. The reflow has
// to outlive the guard, which holds a plain pointer to it.
class TQueryBusy {
public:
    explicit TQueryBusy(CTextReflow* r) : reflow(r) { reflow->Enter(); }
    ~TQueryBusy() { reflow->Leave(); }
    TQueryBusy(const TQueryBusy&) = delete;
    TQueryBusy& operator=(const TQueryBusy&) = delete;

private:
    CTextReflow* reflow;
};

bool EndsParagraph(char16_t c) {
    return c == 13 || c == 0xE834 || c == 0xE835;
}

// Takes in the characters of EndsParagraph plus tab, vertical tab and space, so a paragraph end
// that gets added there belongs here too.
bool Invisible(char16_t c) {
    return c == 9 || c == 11 || c == 13 || c == 32 || c == 0xE834 || c == 0xE835;
}

// The position behind the line's visible characters.
int32_t VisibleEnd(const TComposedLine* line, CTextBlockList* blocks) {
    // The line must have at least one run. A line starting at 10 with two letters, two spaces and
    // a return has length 5; the end steps back from 15 to 12. A line of blanks alone ends at its
    // own start.
    const int32_t start = blocks->PosOfTP(line->Run(0).start);
    int32_t end = start + line->Length();
    TBlockCursor cursor(blocks, end);
    while (end > start && Invisible(cursor.PrevChar()))
        --end;
    if (end < start + line->Length()) {
        TBlockCursor check(blocks, end);
        if (!Invisible(check.NextChar())) ++end;
    }
    return end;
}

} // namespace

// The wide inset takes 3 points off the left and the right, the narrow one 1 point; with both
// flags set the wide one wins. Top and bottom stay as they are.
void CTextReflow::InsetColumnRect(uint16_t kindFlags, TRect* rect) {
    Fixed inset = 0;
    if (kindFlags & kInsetWide)
        inset = 3 * kOnePoint;
    else if (kindFlags & kInsetNarrow)
        inset = kOnePoint;
    rect->left += inset;
    rect->right -= inset;
}

// With used set the answer covers the laid-out text instead of the area, but an empty line table
// falls back to the area.
TRect CTextReflow::Bounds(bool used) {
    if (!used) return currentArea;
    if (!lines || lines->IsEmpty()) return currentArea;
    return lines->Extent();
}

// Answers the bounds of the last reflow in the chain that is not empty, not a union over the
// chain. The head stands in when all the reflows behind it are empty.
TRect CTextReflow::ChainBounds(bool used) {
    CTextReflow* last = ChainHead();
    int32_t steps = 0;
    // The limit of 0x8000 steps ends the walk even if the next pointers ever form a ring. The
    // other chain walks here carry the same limit.
    for (CTextReflow* r = last->next; r && steps < 0x8000; r = r->next, ++steps)
        if (!r->IsEmptyReflow()) last = r;
    return last->Bounds(used);
}

int32_t CTextReflow::LastLinePos(CTextReflow** reflow) {
    if (reflow) *reflow = nullptr;
    int32_t found = 0;
    int32_t steps = 0;
    // Goes through the whole chain and lets each later reflow with lines overwrite the answer. The
    // break leaves only the loop over boxes, which runs from the last box so the first hit is that
    // reflow's last line.
    for (CTextReflow* r = ChainHead(); r && steps < 0x8000; r = r->next, ++steps) {
        if (!r->lines) continue;
        for (int32_t box = r->lines->BoxCount(); box >= 1; --box)
            if (const int32_t n = r->lines->LineCount(box)) {
                // The position means nothing without its reflow, since every reflow numbers its
                // boxes from 1. The result is 0 when no reflow has a line.
                found = LinePosition(box, n);
                if (reflow) *reflow = r;
                break;
            }
    }
    return found;
}

CTextReflow* CTextReflow::ReflowAtPoint(TPoint point, bool includeFootnotes) {
    // The test point lies one unit to the right, and the rectangles include their left and top
    // edges but not the right and bottom ones. For an area from 100 to 200, x = 99 is inside and x
    // = 199 is outside.
    const TPoint p(point.x + 1, point.y);
    auto holds = [&](const CTextReflow* r) {
        const TRect& a = r->currentArea;
        return p.x >= a.left && p.x < a.right && p.y >= a.top && p.y < a.bottom;
    };
    CTextReflow* head = ChainHead();
    // A footnote reflow asked without footnotes answers for itself alone and does not search the
    // chain.
    if (IsA(kCFootnoteReflowClassTag) && !includeFootnotes) return holds(this) ? this : nullptr;
    // The footnote area lies over the foot of the chain head's area (whose current area keeps
    // its full height until the footnote limit cuts it): a point in it is the notes'.
    CFootnoteReflow* notes = includeFootnotes ? head->footnotes : nullptr;
    if (notes && notes->InUse() && notes->IsActive() && holds(notes)) return notes;
    int32_t steps = 0;
    for (CTextReflow* r = head; r && steps < 0x8000; r = r->next, ++steps)
        if (!r->IsEmptyReflow() && holds(r)) return r;
    // Second chance for notes that are not in use or not active: they take the point only when no
    // reflow of the chain holds it.
    if (notes && holds(notes)) return notes;
    return nullptr;
}

// Gives the TP where the text after this reflow begins. When no later reflow offers a first TP,
// the last TP of the chain's last reflow with content marks the end instead.
int32_t CTextReflow::FollowingTP() {
    if (CTextReflow* after = NextReflow(true))
        if (const int32_t tp = after->FirstTP()) return tp;
    CTextReflow* last = ChainHead();
    int32_t steps = 0;
    for (CTextReflow* r = last->next; r && steps < 0x8000; r = r->next, ++steps)
        if (!r->IsEmptyReflow()) last = r;
    return last->LastTP();
}

int32_t CTextReflow::TPBeforeLine(int32_t position) {
    CTextBlockList* blocks = Blocks();
    if (!blocks) return 0;
    if (lines)
        for (int32_t box = BoxOf(position); box >= 1; --box) {
            const int32_t n = lines->LineCount(box);
            int32_t i = box == BoxOf(position) ? std::min(LineOf(position) - 1, n) : n;
            for (; i >= 1; --i)
                if (const TComposedLine* line = lines->LineAt(LinePosition(box, i)))
                    return line->NewEndTP(blocks, 0);
        }
    const int32_t first = FirstTP();
    // No line stands before the position, so the start of the reflow's text is given. It is copied
    // so that the caller does not get hold of the reflow's own first TP.
    return first ? CopyTP(first, 0, 0) : 0;
}

// True means a line took the point. False can still come with a usable TP, the nearest place
// found, so callers that only want a position may read the result either way.
bool CTextReflow::HitTest(int32_t position, TPoint point, THitResult* result, uint32_t, IFocus*) {
    *result = THitResult();
    // Layout is brought up to date before the first and last TP are read, because both depend on
    // which lines this reflow holds.
    ReflowNow(false);
    TQueryBusy busyNow(this);
    CTextBlockList* blocks = Blocks();
    if (!blocks) return false;
    const int32_t length = blocks->TextLength();
    const int32_t startTP = FirstTP();
    const int32_t lastTP = LastTP();
    int32_t shareStart = startTP ? blocks->PosOfTP(startTP) : 0;
    int32_t shareEnd = lastTP ? blocks->PosOfTP(lastTP) : length;
    // The last TP can lie one position behind the text's end; the share is cut back so that no hit
    // is placed there.
    if (shareEnd == length + 1) --shareEnd;
    // A footnote reflow's share starts one character before the footnote's own text.
    if (IsA(kCFootnoteReflowClassTag)) shareStart = std::min(shareStart + 1, shareEnd);
    auto clampInto = [&](int32_t at) {
        // std::clamp needs its lower bound not above its upper one, so the upper bound is raised
        // to shareStart if the share is ever reversed.
        return std::clamp(at, shareStart, std::max(shareStart, shareEnd));
    };
    auto give = [&](int32_t at, int32_t line) {
        result->tp = blocks->NewTPAt(clampInto(at), 0);
        result->line = line;
    };
    // A line named by the caller is tried first, whatever column the point is in. If it gives no
    // hit, the search by column below takes over.
    if (position) {
        if (const TComposedLine* line = LineAt(position)) {
            int32_t tp = 0;
            uint8_t side = 0;
            if (line->HitTest(false, this, blocks, point, &tp, &side, true)) {
                const int32_t at = blocks->PosOfTP(tp);
                // The line's TP serves only to read the position. It is disposed and give makes a
                // fresh one, held inside this reflow's share.
                blocks->DisposeTP(&tp);
                give(at, position);
                result->side = side;
                return true;
            }
        }
    }
    if (!lines || lines->IsEmpty()) {
        result->tp = TPBeforeLine(kBeforeFirstLine);
        return false;
    }
    int32_t column = lines->ColumnAt(point);
    // ColumnAt goes by geometry, so its answer is checked against the boxes before it is used to
    // fetch lines.
    if (column < 1 || column > lines->BoxCount()) column = 1;
    const TRect* rect = lines->ColumnRectAt(column);
    const int32_t n = lines->LineCount(column);
    int32_t lastTested = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const TComposedLine* line = lines->LineAt(LinePosition(column, i));
        if (!line || line->runCount < 1) continue;
        // Lines lying wholly left or right of the column's rectangle do not count as candidates.
        if (rect && (line->bounds.right < rect->left || line->bounds.left > rect->right)) continue;
        lastTested = LinePosition(column, i);
        // A point below the last line is not put to that line's hit test. The loop ends with the
        // line in lastTested, and the answer becomes the end of its visible text.
        const bool below = i == n && point.y > line->bounds.bottom;
        if (below) break;
        int32_t tp = 0;
        uint8_t side = 0;
        if (line->HitTest(false, this, blocks, point, &tp, &side, false)) {
            const int32_t at = blocks->PosOfTP(tp);
            blocks->DisposeTP(&tp);
            give(at, lastTested);
            result->side = side;
            return true;
        }
        // Lines run downward, so once the point is above this line's top no later line can hold
        // it. A point between two lines therefore ends up with the lower one.
        if (point.y < line->bounds.top) break;
    }
    if (!lastTested) {
        result->tp = TPBeforeLine(kBeforeFirstLine);
        return false;
    }
    const TComposedLine* line = lines->LineAt(lastTested);
    // Uses the end of the visible characters rather than the line's length, so the position does
    // not land behind trailing spaces or the return.
    give(VisibleEnd(line, blocks), lastTested);
    return false;
}

// Moves a caret one line up or down and answers a new TP, or 0 when there is nowhere to go.
// record->mode is read as the caret's side and written back as the side for the new TP, so the
// caller has to keep both together.
int32_t CTextReflow::LineUpDown(TLineUpDown* record) {
    ReflowNow(false);
    CTextBlockList* blocks = Blocks();
    if (!blocks || !lines || !record->tp) return 0;
    TQueryBusy busyNow(this);
    // The mode matters where one line ends and the next begins at the same position: it decides
    // which of the two the caret leaves from.
    const int32_t at = FindLine(record->tp, kFirstLinePosition, record->mode);
    if (!at) return 0;
    const int32_t box = BoxOf(at);
    const int32_t index = LineOf(at);
    CTextReflow* target = this;
    int32_t to = 0;
    if (record->up && index > 1) {
        to = LinePosition(box, index - 1);
    } else if (!record->up && index < lines->LineCount(box)) {
        to = LinePosition(box, index + 1);
    } else {
        // Another column, or another reflow.
        if (record->up) {
            // Empty columns are passed over in both directions until one with lines turns up.
            for (int32_t b = box - 1; b >= 1 && !to; --b)
                if (const int32_t n = lines->LineCount(b)) to = LinePosition(b, n);
        } else {
            for (int32_t b = box + 1; b <= lines->BoxCount() && !to; ++b)
                if (lines->LineCount(b)) to = LinePosition(b, 1);
        }
        if (!to) {
            target = record->up ? PreviousReflow() : NextReflow(false);
            if (!target || target == this) return 0;
            // The neighbour may not be laid out yet, and its lines are read next.
            target->ReflowNow(false);
            TReflowLines* other = target->Lines();
            if (!other) return 0;
            if (record->up) {
                for (int32_t b = other->BoxCount(); b >= 1 && !to; --b)
                    if (const int32_t n = other->LineCount(b)) to = LinePosition(b, n);
            } else {
                for (int32_t b = 1; b <= other->BoxCount() && !to; ++b)
                    if (other->LineCount(b)) to = LinePosition(b, 1);
            }
            if (!to) return 0;
        }
        // From here to the end of the block the caret has left its column, so its x is not carried
        // over; only moves within a column keep it.
        const TComposedLine* line = target->LineAt(to);
        if (!line || line->runCount < 1) return 0;
        // Down lands at the line's start, which belongs to it; up at the line's end, which
        // belongs to the line before when the next column or container starts there.
        record->mode = record->up ? kModeLineBefore : kModeLineAfter;
        if (!record->up) return line->NewStartTP(blocks);
        int32_t end = blocks->PosOfTP(line->Run(0).start) + line->Length();
        TBlockCursor cursor(blocks, end);
        // The caret must stand before the paragraph's end character: a line starting at 20 with 8
        // characters, the last a return, gives 27 rather than 28.
        if (end > 0 && EndsParagraph(cursor.PrevChar())) --end;
        const TTextRange range = target->TextRange();
        int32_t tp = blocks->NewTPAt(end, 0);
        // Keeps the new TP within the target's own text when both ends of its range are known.
        if (range.start && range.end) blocks->ClampTPInto(range, tp);
        return tp;
    }
    // The same column: the caret's x on the target line.
    const TComposedLine* here = LineAt(at);
    const TComposedLine* line = LineAt(to);
    if (!here || !line) return 0;
    TRect caret;
    uint8_t side = 0;
    here->PositionShape(false, nullptr, &side, this, blocks, record->tp, record->mode, &caret);
    // The point combines the caret's left edge with the target line's baseline (top plus ascent),
    // which lies inside the line's height however tall the line is.
    const TPoint point(caret.left, line->bounds.top + line->ascent);
    int32_t tp = 0;
    uint8_t hitSide = 0;
    // Set before the hit test so that the fallback to the line's start also goes out with the
    // matching side.
    record->mode = kModeLineAfter;
    if (!line->HitTest(false, this, blocks, point, &tp, &hitSide, true)) {
        return line->NewStartTP(blocks);
    }
    // A hit at the very end of a line without trailing characters stays on that line.
    if (blocks->PosOfTP(tp) == blocks->PosOfTP(line->Run(0).start) + line->Length())
        record->mode = kModeLineBefore;
    return tp;
}

void CTextReflow::SetHiliteSingleCharacter(bool on) {
    gHiliteSingleCharacter = on;
}

bool CTextReflow::HiliteSingleCharacter() {
    return gHiliteSingleCharacter;
}

bool CTextReflow::HiliteRange(IFocus* focus, int32_t from, int32_t to, int16_t kind,
                              uint16_t kindFlags, int16_t mode, RShape* shape) {
    // The option holds for this call only.
    const bool single = gHiliteSingleCharacter;
    gHiliteSingleCharacter = false;
    // With the option on, only ranges of exactly one character pass: 7 to 8 or 8 to 7 go on, while
    // a caret at 7 or a range 7 to 9 answers false.
    if (single && std::abs(to - from) != 1) return false;
    if (!shape || IsEmptyReflow()) return false;
    ReflowNow(false);
    CTextBlockList* blocks = Blocks();
    if (!active || !lines || !blocks) return false;
    TQueryBusy busyNow(this);
    if (from > to) std::swap(from, to);
    const int32_t firstTP = FirstTP();
    const int32_t lastTP = LastTP();
    const int32_t shareStart = firstTP ? blocks->PosOfTP(firstTP) : 0;
    const int32_t shareEnd = lastTP ? blocks->PosOfTP(lastTP) : blocks->TextLength();
    // A range that merely touches an end of the share is kept, since a caret may stand at either
    // end.
    if (to < shareStart || from > shareEnd) return false;
    const int32_t a = std::max(from, shareStart);
    const int32_t z = std::min(to, shareEnd);
    // Tests the caller's range, not the clipped one: a longer range cut down to a single position
    // still goes through the line loop below.
    if (from == to) {
        // A caret: the line the caret's side gives it, the same line the keys act on.
        if (!ShowsCaretAt(a, mode)) return false;
        // The temporary TP is needed just for FindLine and is freed at once, before any of the
        // early returns below.
        const int32_t tp = blocks->NewTPAt(a, kTPTemporary);
        const int32_t at = FindLine(tp, kFirstLinePosition, mode);
        blocks->FreeTP(tp);
        const TComposedLine* line = LineAt(at);
        if (!line) return false;
        const TRect* rect = lines->ColumnRectAt(BoxOf(at));
        TRect column = rect ? *rect : currentArea;
        InsetColumnRect(kindFlags, &column);
        return LineHiliteShape(false, shape, focus, this, line, a, z, kind, column, nullptr);
    }
    bool any = false;
    // Works from the last line to the first. For a range 12 to 30 and lines starting at 0, 10, 20,
    // 30 and 40, the line at 40 is skipped, those at 30, 20 and 10 are handed on, and the loop
    // stops at 10 because it holds the range's start.
    for (int32_t box = lines->BoxCount(); box >= 1; --box) {
        const TRect* rect = lines->ColumnRectAt(box);
        TRect column = rect ? *rect : currentArea;
        InsetColumnRect(kindFlags, &column);
        for (int32_t i = lines->LineCount(box); i >= 1; --i) {
            const TComposedLine* line = lines->LineAt(LinePosition(box, i));
            if (!line || line->runCount < 1 || !line->Run(0).start) continue;
            const int32_t lineStart = blocks->PosOfTP(line->Run(0).start);
            if (lineStart > z) continue;
            if (LineHiliteShape(false, shape, focus, this, line, a, z, kind, column, nullptr))
                any = true;
            // The range's start is reached.
            if (lineStart <= a) return any;
        }
    }
    return any;
}

// Where two reflows meet, the same position is the end of one share and the start of the next. The
// caret's mode picks one of them, so the caret does not appear twice.
bool CTextReflow::ShowsCaretAt(int32_t position, int16_t mode) {
    CTextBlockList* blocks = Blocks();
    if (!blocks) return false;
    const int32_t firstTP = FirstTP();
    const int32_t lastTP = LastTP();
    const int32_t shareStart = firstTP ? blocks->PosOfTP(firstTP) : 0;
    const int32_t shareEnd = lastTP ? blocks->PosOfTP(lastTP) : blocks->TextLength();
    if (position < shareStart || position > shareEnd) return false;
    // The neighbour on the caret's side takes a caret where the two shares meet when it lays
    // out lines of its own there.
    auto meetsAt = [&](CTextReflow* other, int32_t tp) {
        // A neighbour without lines cannot show the caret, so in that case this reflow keeps it.
        return other && other != this && !other->IsEmptyReflow() && tp &&
               blocks->PosOfTP(tp) == position && other->LineCount() > 0;
    };
    if (mode == kModeLineAfter && lastTP && position == shareEnd)
        if (CTextReflow* after = NextReflow(); after && meetsAt(after, after->FirstTP()))
            return false;
    // Position 0 is exempt, as there is no text before it for an earlier reflow to hold.
    if (mode == kModeLineBefore && firstTP && position == shareStart && position > 0)
        if (CTextReflow* before = PreviousReflow(); before && meetsAt(before, before->LastTP()))
            return false;
    return true;
}

// Passes on the flags PositionShape answers in the line info mode; the rectangle is thrown away.
// The result is 0 when the pointer is null or its line cannot be found.
int32_t CTextReflow::LineInfoAt(int32_t pointer) {
    CTextBlockList* blocks = Blocks();
    if (!pointer || !blocks) return 0;
    ReflowNow(false);
    const TComposedLine* line = LineAt(FindLine(pointer, kFirstLinePosition, kModeLineAfter));
    if (!line) return 0;
    uint8_t side = 0;
    TRect unused;
    return line->PositionShape(false, nullptr, &side, this, blocks, pointer, kLineInfoMode,
                               &unused);
}

RShape CTextReflow::LineShapeAt(int32_t pointer, int mode) {
    CTextBlockList* blocks = Blocks();
    if (!pointer || !blocks) return RShape();
    ReflowNow(false);
    const int32_t at = FindLine(pointer, kFirstLinePosition, static_cast<int16_t>(mode));
    if (!at || !lines) return RShape();
    const int32_t box = BoxOf(at);
    // Starts at the line found and tries earlier lines of the same box until one reports
    // kCaretFound. It does not go on into the box before, and an empty shape is the answer when no
    // line reports it.
    for (int32_t i = LineOf(at); i >= 1; --i) {
        const TComposedLine* line = lines->LineAt(LinePosition(box, i));
        if (!line) continue;
        TRect caret;
        uint8_t side = 0;
        if (line->PositionShape(false, nullptr, &side, this, blocks, pointer, mode, &caret) &
            kCaretFound)
            return RShape(kShapeRect, &caret, kShapeCopy);
    }
    return RShape();
}

// Measures the lines as they stand, with no reflow first. The height is the greatest BoxBottom of
// the filled boxes. With areaWidth the width is simply the area's and the lines are not measured.
TPoint CTextReflow::ContentExtent(bool areaWidth, int32_t skip) {
    TQueryBusy busyNow(this);
    Fixed height = 0;
    Fixed width = areaWidth ? currentArea.right - currentArea.left : 0;
    if (!lines) return TPoint(width, height);
    for (int32_t box = 1; box <= lines->BoxCount(); ++box)
        if (lines->LineCount(box)) height = std::max(height, lines->BoxBottom(box));
    if (areaWidth) return TPoint(width, height);
    CTextBlockList* blocks = Blocks();
    ITextFlow* f = Flow();
    for (int32_t box = 1; box <= lines->BoxCount(); ++box)
        for (int32_t i = 1; i <= lines->LineCount(box); ++i) {
            // The skipped line is left out of the width only; its box still counts for the height.
            // Boxes start at 1, so a skip of 0 matches no line.
            if (LinePosition(box, i) == skip) continue;
            const TComposedLine* line = lines->LineAt(LinePosition(box, i));
            if (!line || line->runCount < 1) continue;
            int64_t w = line->EndX(this);
            if ((line->Run(0).flags & kRunSpaceExtra) && blocks && f && line->Run(0).start) {
                const int32_t start = blocks->PosOfTP(line->Run(0).start);
                if (const TRParaProp* para = f->ParagraphPropAt(start)) {
                    // The indent that applies to the line against the paragraph's other one.
                    TBlockCursor cursor(blocks, start);
                    const bool first = start == 0 || EndsParagraph(cursor.PrevChar());
                    const int64_t own = first ? para->firstIndent : para->leftIndent;
                    const int64_t other = first ? para->leftIndent : para->firstIndent;
                    // Adds the distance between the two indents: with 20 and 5 points the line is
                    // counted 15 points wider.
                    w += std::abs(own - other);
                }
            }
            // A flagged area gets 2 points more on every line.
            if (flags & kReflowAreaSet) w += 2 * kOnePoint;
            width =
                static_cast<Fixed>(std::clamp<int64_t>(std::max<int64_t>(width, w), 0, INT32_MAX));
        }
    return TPoint(width, height);
}

// Places the rule above the footnote area and writes it to *line. The answer is false when there
// is no footnote area, no flow or no length to draw.
bool CTextReflow::SeparatorLine(TLine* line) {
    if (!line || IsEmptyReflow() || !HasFootnoteArea()) return false;
    ITextFlow* f = Flow();
    if (!f) return false;
    // The footnote reflow hangs on the chain's head, and the HasFootnoteArea test above has to
    // pass before it is used.
    const TRect area = ChainHead()->footnotes->CurrentArea();
    const int64_t width = static_cast<int64_t>(area.right) - area.left;
    // The factor is a 16.16 fraction of the area's width, and 0x8000 rounds to the nearest unit. A
    // width of 200 points with factor 0x4000 gives 50 points. The product needs 64 bits.
    const int64_t length = (width * f->SeparatorLengthFactor() + 0x8000) >> 16;
    // Half the rule's width above the area's top, so that a rule drawn centred on y ends where the
    // notes begin.
    const Fixed y = static_cast<Fixed>(std::clamp<int64_t>(
        static_cast<int64_t>(area.top) - f->HalfSeparatorWidth(), INT32_MIN, INT32_MAX));
    const Fixed right = static_cast<Fixed>(std::clamp<int64_t>(
        area.left + std::clamp<int64_t>(length, 0, width), INT32_MIN, INT32_MAX));
    *line = TLine{area.left, y, right, y};
    // The line has been written even when this is false, so callers go by the answer and not by
    // the line's contents.
    return right > area.left;
}

RShape CTextReflow::OutlineFootnoteSeparator() {
    TLine line;
    if (!SeparatorLine(&line)) return RShape();
    return RShape(&line, kShapeCopy);
}

void CTextReflow::DrawFootnoteSeparator(IFocus* focus) {
    TLine line;
    ITextFlow* f = Flow();
    if (!focus || !f || !SeparatorLine(&line)) return;
    CDrawStyleList* styles = text ? DrawStyleListOf(text) : nullptr;
    const int16_t style = f->SeparatorRuleStyle();
    RShape shape(&line, kShapeCopy);
    // Without a style list or a rule style the plain line is drawn, so a text with a footnote area
    // still gets its separator.
    if (styles && style)
        styles->Draw(style, shape, kFillOpenFrame, focus);
    else
        focus->DrawShape(shape);
    ++gSeparatorsDrawn;
}

// Finds a hit by drawing the separator into a hit-testing focus and asking whether anything was
// touched. This goes through DrawFootnoteSeparator, so it raises gSeparatorsDrawn as well.
bool CTextReflow::HitFootnoteSeparator(IFocus* focus) {
    if (!focus) Sorvex::IHThrowNIL();
    TempRef<Sorvex::IFocusHitTest> hits(focus, Sorvex::kIID_IFocusHitTest);
    DrawFootnoteSeparator(focus);
    return hits->HasHit();
}

// Answers the host before, so that a caller can put it back afterwards. A null host makes FindView
// and HasViewInContext answer that there is no view.
IReflowViews* SetReflowViews(IReflowViews* host) {
    IReflowViews* old = gViews;
    gViews = host;
    return old;
}

IReflowViews* ReflowViews() {
    return gViews;
}

namespace {
IInlineObjectViews* gObjectViews = nullptr;
} // namespace

// Swaps like SetReflowViews: the old host comes back to the caller, and neither one is released
// here.
IInlineObjectViews* SetInlineObjectViews(IInlineObjectViews* host) {
    IInlineObjectViews* old = gObjectViews;
    gObjectViews = host;
    return old;
}

IInlineObjectViews* InlineObjectViews() {
    return gObjectViews;
}

namespace {
TReflowViewMaker gViewMaker = nullptr;
} // namespace

// With no maker installed MakeView answers null, so a program without views can still lay out
// text.
TReflowViewMaker SetReflowViewMaker(TReflowViewMaker maker) {
    TReflowViewMaker old = gViewMaker;
    gViewMaker = maker;
    return old;
}

CView* CTextReflow::MakeView(const TRect* rect, uint32_t data) {
    return gViewMaker ? gViewMaker(this, rect, data) : nullptr;
}

// Prefers a view that its enclosing view shows. If none is shown, the last view that fits the
// window is the answer. A null window accepts the views of every window.
CView* CTextReflow::FindView(void* window) {
    if (!gViews) return nullptr;
    CView* last = nullptr;
    for (CView* view : gViews->ChainViews(this)) {
        if (!view || (window && !gViews->InWindow(view, window))) continue;
        last = view;
        if (gViews->ShownByEnclosing(view)) return view;
    }
    return last;
}

bool CTextReflow::HasViewInContext(void* target) {
    if (!gViews) return false;
    for (CView* view : gViews->ChainViews(this))
        if (view && gViews->ContextTarget(view) == target) return true;
    return false;
}

// Counts rules rather than drawings: one pass over three columns adds 2.
int32_t CTextReflow::ColumnRulesDrawn() {
    return gColumnRules;
}

// The frame comes first, since drawing it later could cover the mark, the column rules and the
// separator that lie on it.
void CTextReflow::DrawDecorations(IFocus* focus, CView* view) {
    if (!focus || !lines) return;
    ITextFlow* f = Flow();
    const int16_t ruleStyle = f ? f->ColumnRuleStyle() : 0;
    // Rules stand between the columns of a text that asks for them.
    const int32_t rules = lines->ColumnRuleCount(ruleStyle);
    const bool overflow = OverflowMarkApplies(focus);
    // Only the chain's head draws the separator; otherwise each reflow behind it would draw the
    // same line again.
    const bool footnoteArea = !previous && HasFootnoteArea();
    // The enclosing frame of a flagged container draws first when anything lies on it.
    if ((flags & kReflowAreaSet) && (rules > 0 || footnoteArea || overflow) && view && gViews)
        if (IReflowFrame* frame = gViews->EnclosingFrame(view)) {
            focus->SaveState();
            try {
                frame->DrawFrame(focus, view, nullptr);
            } catch (...) {
                // The focus gets its state back before the exception travels on, so what is drawn
                // next does not inherit the frame's settings.
                focus->RestoreState();
                throw;
            }
            focus->RestoreState();
        }
    if (overflow) {
        // "v" at the area's bottom right corner.
        const char16_t mark = u'v';
        // The mark stands 8 points in from the right edge and 2 points above the bottom of the
        // current area.
        const TPoint at(currentArea.right - 8 * kOnePoint, currentArea.bottom - 2 * kOnePoint);
        RShape shape(static_cast<int16_t>(0x8000), 2, &mark, &at, kShapeCopy);
        focus->DrawShape(shape);
        ++gOverflowMarks;
    }
    if (rules > 0) {
        CDrawStyleList* styles = text ? DrawStyleListOf(text) : nullptr;
        for (int32_t k = 1; k <= rules; ++k) {
            TPoint from;
            TPoint to;
            lines->ColumnRuleLine(k, &from, &to);
            TLine rule{from.x, from.y, to.x, to.y};
            RShape shape(&rule, kShapeCopy);
            if (styles)
                styles->Draw(ruleStyle, shape, kFillOpenFrame, focus);
            else
                focus->DrawShape(shape);
            ++gColumnRules;
        }
    }
    if (footnoteArea) DrawFootnoteSeparator(focus);
}

// The mark is a help on screen: it is left out when printing, when the text is complete or ends at
// the column's end, and when the document is shown as printed. A text without such a document
// still gets it, and a null focus counts as not printing.
bool CTextReflow::OverflowMarkApplies(IFocus* focus) {
    if (focus && focus->IsPrinting()) return false;
    if (flags & kHandedOnFlags) return false;
    auto* document = text ? dynamic_cast<CMivoDocument*>(text->Document()) : nullptr;
    return !(document && document->ShowAsPrinted());
}

int32_t CTextReflow::OverflowMarksDrawn() {
    return gOverflowMarks;
}

// Draws this reflow's lines and decorations, then the rest of the chain, then the footnotes. A
// start of 0 means the first line, and the start applies to this reflow only.
void CTextReflow::Draw(CView* view, int32_t start, IFocus* focus,
                       const TReflowDrawOptions& options) {
    if (IsEmptyReflow() || !focus) return;
    {
        // The guard and the pause live in this inner block so that both have ended before the
        // chain is changed below.
        TQueryBusy busyNow(this);
        // Drawing keeps the reflow thread off the lines.
        TReflowPause pause;
        ReflowNow(false);
        if (active && lines) {
            bool framed = false;
            const int32_t from = start ? start : kFirstLinePosition;
            for (int32_t box = std::max(BoxOf(from), 1); box <= lines->BoxCount(); ++box) {
                const int32_t first = box == BoxOf(from) ? std::max(LineOf(from), 1) : 1;
                for (int32_t i = first; i <= lines->LineCount(box); ++i) {
                    TComposedLine* line = lines->LineAt(LinePosition(box, i));
                    if (!line) continue;
                    if (!framed && (line->flags & kLineOverflow) && !Vertical() && view && gViews) {
                        // The enclosing frame shows where the text runs over, once.
                        framed = true;
                        if (IReflowFrame* frame = gViews->EnclosingFrame(view)) {
                            TRect around = line->bounds;
                            // A negative inset grows the rectangle, here by 10 points on each side
                            // of the line.
                            around.Inset(-kFrameMargin, -kFrameMargin);
                            frame->DrawFrame(focus, view, &around);
                        }
                    }
                    DrawComposedLine(line, focus, this, view, options.skipObjects,
                                     options.selection);
                }
            }
            DrawDecorations(focus, view);
        }
        // Each reflow draws the one after it, so this single call covers the chain. Footnotes hang
        // on the head, which draws them once the text is done.
        if (next) next->Draw(view, kFirstLinePosition, focus, options);
        if (!previous && footnotes) {
            // In a text's own window the notes follow the text's last line: a text that grew
            // or shrank has them laid out again there. Notes that do not stand there yet (also
            // notes just taken into use again, as after a scroll back to their reference's
            // line, whose area is still the whole container's) are not drawn over the text:
            // their layout below it shows them.
            bool shown = true;
            if (flags & kReflowOwnWindow) {
                shown = footnotes->StandsBelowText(this);
                // The notes are queued for layout instead of being laid out in the middle of
                // drawing, and appear with a later draw.
                if (!shown) footnotes->Post(kReflowWorkFootnotes);
            }
            if (shown) footnotes->Draw(view, kFirstLinePosition, focus, options);
        }
    }
    // Stacked reflows left empty go.
    if (next && next->IsEmptyReflow() && next->busy == 0) {
        // Reached only when the empty reflow is not busy, since something still working in it
        // would lose it. One reflow goes per call: with A, B and C in a row and B empty, A is
        // joined to C.
        CTextReflow* empty = next;
        // Both references are taken before the links change, because SetNext may give up the last
        // one. Without them the empty reflow, or the rest of the chain behind it, could be gone
        // before it is joined on again.
        empty->AddRef();
        CTextReflow* after = empty->next;
        if (after) after->AddRef();
        empty->SetNext(nullptr);
        SetNext(after);
        if (after) after->Release();
        empty->Release();
    }
}
