// COpenWordView: a text opened in a window of its own.
#include "word/views/open_word_view.h"

#include "core/kernel/exception.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/point_to_pixel.h"
#include "runtime/application/actors/targeteer.h"
#include "storage/documents/item_document.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "ui/desktop/desktop.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_hit_test.h"
#include "word/views/word_scroll_synchronizer.h"
#include "word/views/word_view_controller.h"
#include "word/word_contents.h"
#include "word/word_print_handler.h"

#include <algorithm>
#include <cmath>
#include <functional>

TClass COpenWordView::sClass(kCOpenWordViewClassTag, kCWordViewClassTag, 0,
                             &COpenWordView::RegisterClass);

namespace {

// The view's own background (bit 0x80 of the clip-flag word).
constexpr uint16_t kOwnBackground = 0x0080;
// The drawing the view declares: it draws, before and after its sub-views.
constexpr uint16_t kOpenViewDrawNeeds = 0x7;
// A size change posted to the view's layout.
constexpr uint16_t kDeltaSizeChange = 1;

CObject* RuntimeHomeOf(CTextReflow* reflow) {
    CObject* text = reflow ? reflow->Text() : nullptr;
    CDocument* document = text ? text->Document() : nullptr;
    return CObject::IsA(document, kCItemDocumentClassTag)
               ? static_cast<CItemDocument*>(document)->RuntimeOnlyHome()
               : nullptr;
}

const TComposedLine* LineOf(const TReflowLines* lines, int32_t index) {
    return lines ? lines->LineAt(LinePosition(1, index)) : nullptr;
}

int32_t StartOf(CTextBlockList* blocks, const TComposedLine* line) {
    return line && line->runCount && line->Run(0).start ? blocks->PosOfTP(line->Run(0).start) : 0;
}

// The reveal shape comes as the polygon a selection's reveal sends (the text selection list
// encodes the position in the bottom of its bounds for open views); the flags are optional.
uintptr_t RevealHandler(CObject* self, const TPolygon* shape, uint16_t flags) {
    if (!shape || shape->count < 1 || (flags & kRevealNothing)) return 0;
    TRect bounds{};
    shape->Bounds(&bounds);
    static_cast<COpenWordView*>(self)->RevealPosition(bounds.bottom, flags);
    return 0;
}

} // namespace

void COpenWordView::RegisterClass() {
    const int32_t at = RegisterMethod(&sClass, kMsgScrollIntoView, &RevealHandler);
    AddParameter(&sClass, at, kElemScrollPolygon, kTypeScrollPolygon, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemRevealFlags, kTypeRevealFlags, kParamOptional, sizeof(uint16_t),
                 0);
}

CView* MakeOpenWordView(CTextReflow* reflow, const TRect* rect) {
    return new COpenWordView(nullptr, rect, reflow, static_cast<int16_t>(reflow->ContainerSlot()),
                             static_cast<int16_t>(reflow->PipeIndex()), nullptr);
}

COpenWordView::COpenWordView(CView* superView, const TRect* frame, CTextReflow* shown,
                             int16_t containerIndex, int16_t part,
                             XWordViewController* viewController)
    : CWordView(RuntimeHomeOf(shown), nullptr, frame, shown, containerIndex, part,
                kOpenWordViewFlags),
      controller(viewController) {
    if (controller) controller->AddRef();
    // The view draws its lines (the contents pass) and its handles after the sub-views.
    DeclareHINeeds(kOpenViewDrawNeeds, 0);
    SetCoordUnit(1);
    SetInk(kWhiteInk);
    SetMivoViewFlags(kOwnBackground, true);
    if (CWordContents* text = Text()) {
        measure = new CTextReflow(text, kPrivateReflowSlot, 0);
        measure->SetMeasuresOnly();
        text->SetOpenViewCount(text->OpenViewCount() + 1);
    }
    if (shown) {
        // The reflow covers the view and a little more below it.
        const TRect area{0, 0, Size().x, Size().y + kOpenViewSlack};
        if (Size().x > 0) shown->SetArea(&area);
    }
    UpdateScrollMetrics(false);
    if (controller) controller->RegisterOpenView(this);
    if (superView) superView->AddSubView(this, nullptr, 0);
}

void COpenWordView::SetController(XWordViewController* viewController) {
    if (viewController == controller) return;
    if (viewController) viewController->AddRef();
    if (controller) {
        controller->ForgetOpenView(this);
        controller->Release();
    }
    controller = viewController;
    if (controller) controller->RegisterOpenView(this);
}

COpenWordView::~COpenWordView() {
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (top && blocks) blocks->FreeTP(top);
    top = 0;
    if (text) text->SetOpenViewCount(std::max(text->OpenViewCount() - 1, 0));
    if (synchronizer) synchronizer->RemoveView(this);
    synchronizer = nullptr;
    if (controller) controller->ForgetOpenView(this);
    FlushLineCache();
    // The view's own container goes with it; the view lets the reflow go first, so that the
    // text forgets the view before the reflow dies.
    CTextReflow* shown = Reflow();
    const int32_t slot = shown ? shown->ContainerSlot() : 0;
    AttachReflow(nullptr, false);
    if (text && slot > 0 && CContainers::ReadContFlag(text->Containers(), slot, kContViewSlot)) {
        const TAddress address = text->Containers()->SlotAddress(slot);
        try {
            text->ContainerRemoved(&address, 0, false);
        } catch (CException* e) {
            // Closing never fails for it.
            e->Release();
        }
    }
    if (measure) measure->Release();
    measure = nullptr;
    if (controller) controller->Release();
    controller = nullptr;
}

// ---- properties, features, size ----

int32_t COpenWordView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropOpenViewRefusedA || tag == kPropOpenViewRefusedB) return kStatusPropertyRefused;
    return CWordView::GetProperty(tag, out, parameter, flag);
}

int32_t COpenWordView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropOpenViewRefusedA || tag == kPropOpenViewRefusedB) return kStatusPropertyRefused;
    return CView::SetProperty(tag, value, parameter);
}

bool COpenWordView::HasFeature(uint32_t feature) {
    if (feature == kFeatureScrollIntoView) return true;
    return CWordView::HasFeature(feature);
}

void COpenWordView::DesiredSizeSelf(TLayoutPB* request) {
    if (!request || (request->desired.x > 0 && request->desired.y > 0)) return;
    TPoint page{kOpenViewDefaultWidth, kOpenViewDefaultHeight};
    if (CWordContents* text = Text())
        if (auto* handler =
                static_cast<CWordPrintHandler*>(text->FindBehavior(kCWordPrintHandlerClassTag))) {
            TPoint printable;
            if (handler->PrintablePageSize(&printable)) page = printable;
        }
    if (request->desired.x <= 0) request->desired.x = page.x;
    if (request->desired.y <= 0) request->desired.y = page.y;
}

void COpenWordView::ResizeSelf(Fixed left, Fixed top_, Fixed right, Fixed bottom, uint16_t flags) {
    CWordView::ResizeSelf(left, top_, right, bottom, flags);
    InvalidateFoci();
    if (synchronizer) synchronizer->SetRange(scrollRange, visibleLines);
}

bool COpenWordView::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    if (test && test->message == kHitTestMouseDown && test->point.x >= 0 && test->point.y >= 0 &&
        test->point.x < Size().x && test->point.y < Size().y)
        gScrollerTargeteer.SetTargetPiece(this, nullptr);
    return CWordView::DoHitTest(test, hit, goOn);
}

void COpenWordView::Draw(IFocus* focus, uint16_t pass) {
    if (focus && (pass & kWordViewPhaseContents) && !focus->IsPrinting()) {
        TRect all{0, 0, Size().x, Size().y};
        RShape background(kShapeRect, &all, kShapeCopy);
        background.SetInk(kInkWindowBackground.Record());
        focus->DrawShape(background);
    }
    CWordView::Draw(focus, pass);
    // The lines just drawn are the text as it now stands: the window's scroll bar follows an
    // edit that added or took away lines.
    if (focus && (pass & kWordViewPhaseContents) && !focus->IsPrinting() && synchronizer)
        UpdateScrollMetrics(false);
}

uint16_t COpenWordView::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    if (changed && changed != this && changed->SuperView() == this) UpdateScrollMetrics();
    const uint16_t answer = CWordView::DeltaNotification(changed, delta, layouter);
    CTextReflow* shown = Reflow();
    if ((delta & kDeltaSizeChange) && changed == this && shown) {
        const TRect& area = shown->Area();
        if (area.right - area.left != Size().x || area.bottom - area.top != Size().y) {
            const TRect next{area.left, area.top, area.left + Size().x, Size().y + kOpenViewSlack};
            shown->SetArea(&next);
            shown->ClearLines();
            FlushLineCache();
            UpdateScrollMetrics();
        }
    }
    return answer;
}

// ---- line tables ----

void COpenWordView::FlushLineCache() {
    FlushLineTables();
    noteBottoms.clear();
    notesMeasured = false;
}

void COpenWordView::FlushLineTables() {
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    for (TLineTable& table : tables)
        if (blocks && table.start) blocks->FreeTP(table.start);
    tables.clear();
    tablesChanged = false;
}

void COpenWordView::TextInvalidated(int32_t end) {
    // Only marked here (this may come while a table is being measured): a change that keeps
    // the text's length (a style, a character typed over) changes lines all the same, and the
    // notes are looked at again with the tables (KeepPrivateReflow).
    tablesChanged = true;
    // The notes begin at the text's own end: a change behind it reaches into them.
    CTextReflow* shown = Reflow();
    if (end < 0 || !shown || end > shown->OwnTextEnd()) notesChanged = true;
}

const std::vector<TLinePair>& COpenWordView::LineTable(int32_t index) const {
    static const std::vector<TLinePair> none{TLinePair{}};
    return index >= 0 && index < LineTableCount() ? tables[static_cast<size_t>(index)].pairs : none;
}

void COpenWordView::KeepPrivateReflow() {
    CTextReflow* shown = Reflow();
    CWordContents* text = Text();
    if (!shown || !measure || !text || !text->TextBlocks()) return;
    const Fixed width = shown->Area().right - shown->Area().left;
    const int32_t length = text->TextBlocks()->TextLength();
    // A new width or direction changes every line, the notes' among them.
    if (width != measuredWidth || shown->Vertical() != measuredVertical) {
        FlushLineCache();
        measuredWidth = width;
        measuredVertical = shown->Vertical();
        measuredLength = length;
        measure->SetFlags(shown->Flags() & kReflowVertical, kReflowVertical);
    }
    // Any edit may change the lines of a paragraph: the tables are measured again, and the
    // notes looked at again.
    if (length != measuredLength || tablesChanged) {
        FlushLineTables();
        measuredLength = length;
        notesToCheck = true;
    }
}

void COpenWordView::HandOverMeasuring() {
    // The measuring was done here: whatever it left for the reflow thread is taken off it,
    // and the reflow gives its lines back.
    measure->SetStopTP(0);
    CReflowThread::Restart(measure->Text(), measure);
    measure->ClearLines();
}

int32_t COpenWordView::LineTableIndex(int32_t paragraphStart) {
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks || !measure) return -1;
    KeepPrivateReflow();
    // Binary search over the paragraphs' start positions.
    auto at = std::lower_bound(
        tables.begin(), tables.end(), paragraphStart,
        [blocks](const TLineTable& t, int32_t p) { return blocks->PosOfTP(t.start) < p; });
    if (at != tables.end() && blocks->PosOfTP(at->start) == paragraphStart)
        return static_cast<int32_t>(at - tables.begin());
    TBlockCursor cursor(blocks, paragraphStart);
    // The text's last paragraph ends at the text's own end, as the window lays it out: the
    // notes' texts behind it (which follow without a separator) are laid out apart, below it,
    // and are not read for its end either.
    CTextReflow* shown = Reflow();
    const int32_t paragraphEnd = cursor.ParagraphEndWithin(
        paragraphStart, shown ? shown->OwnTextEnd() : blocks->TextLength());
    TLineTable table;
    // The paragraph alone.
    MeasureLines(paragraphStart, paragraphEnd, [&](const TComposedLine* line, int32_t start) {
        if (start >= paragraphEnd && !table.pairs.empty()) return false;
        // Measured from the area's top, the first line stands below its paragraph's space
        // before, as it does at the view's top.
        table.pairs.push_back(TLinePair{
            start + line->Length() - paragraphStart, line->bounds.bottom - line->bounds.top,
            table.pairs.empty() ? std::max<Fixed>(line->bounds.top, 0) : 0});
        return start + line->Length() < paragraphEnd;
    });
    table.pairs.push_back(TLinePair{});
    table.start = blocks->NewTPAt(paragraphStart, kTPTemporary);
    at = tables.insert(at, std::move(table));
    return static_cast<int32_t>(at - tables.begin());
}

int32_t COpenWordView::LineAt(int32_t position, TLinePair* entry) {
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks) return 0;
    KeepPrivateReflow();
    position = std::clamp(position, 0, blocks->TextLength());
    TBlockCursor cursor(blocks, position);
    const int32_t paragraph = cursor.ParagraphStart(position);
    const int32_t index = LineTableIndex(paragraph);
    const std::vector<TLinePair>& pairs = LineTable(index);
    // The empty end behind the text's last separator has no line: the last line holds it.
    if (pairs.size() < 2 && paragraph > 0 && paragraph == blocks->TextLength())
        return LineAt(paragraph - 1, entry);
    const int32_t offset = position - paragraph;
    int32_t previousEnd = 0;
    size_t k = 0;
    // The first line whose end lies beyond the offset; at the paragraph's end its last line.
    for (; k + 1 < pairs.size(); ++k) {
        if (pairs[k].end > offset || k + 2 == pairs.size()) break;
        previousEnd = pairs[k].end;
    }
    if (entry) *entry = pairs[k];
    return paragraph + previousEnd;
}

const std::vector<Fixed>& COpenWordView::NoteLineBottoms() {
    KeepPrivateReflow();
    if (notesMeasured && !notesToCheck) return noteBottoms;
    CTextReflow* shown = Reflow();
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!shown || !blocks || !measure) return noteBottoms;
    const bool measured = notesMeasured && !notesChanged;
    notesMeasured = notesToCheck = notesChanged = false;
    // Notes not yet taken into use below the text are measured once they are.
    CFootnoteReflow* notes = shown->ChainHead()->FootnoteReflow();
    if (!notes || !notes->InUse()) {
        noteBottoms.clear();
        return noteBottoms;
    }
    const int32_t end = shown->OwnTextEnd();
    const int32_t count = text->FootnoteCount();
    int32_t first = 0;
    int32_t last = 0;
    // The notes' text runs from the text's end to behind the last note's separator.
    const int32_t notesEnd =
        count < 1 || end >= blocks->TextLength() || !text->FootnoteTextRange(count, &first, &last)
            ? end
            : std::min(last + 1, blocks->TextLength());
    if (notesEnd <= end) {
        noteBottoms.clear();
        // No notes below the text: nothing measured is kept for them.
        notesLength = 0;
        notesMeasured = true;
        return noteBottoms;
    }
    // The text's last line: an empty last paragraph has one of its own at the end.
    TLinePair lastLine;
    if (end > 0) LineAt(end, &lastLine);
    // The notes stand below the last line as the view shows it at its top: below the space
    // before its paragraph too when it is the paragraph's first line.
    Fixed bottom = notes->TopBelow(std::max<Fixed>(lastLine.above + lastLine.height, 0));
    // A change only in the text before the notes (as many notes, of as many characters, and
    // no change behind the text's end) leaves their lines as they were: they move with the
    // room the text's last line now takes above them.
    if (measured && count == notesCount && notesEnd - end == notesLength) {
        if (bottom != notesTop)
            for (Fixed& b : noteBottoms)
                b += bottom - notesTop;
        notesTop = bottom;
        notesMeasured = true;
        return noteBottoms;
    }
    noteBottoms.clear();
    notesTop = bottom;
    notesCount = count;
    notesLength = notesEnd - end;
    // The notes laid out at once, as the window lays them out below the text (notes deeper
    // than the measuring area count only as far as it reaches). A measuring that fails leaves
    // them to be measured again.
    try {
        MeasureLines(end, notesEnd, [&](const TComposedLine* line, int32_t start) {
            if (start >= notesEnd) return false;
            // The text's empty last paragraph, laid out first from its position, is the text's
            // last line above, not a note's.
            if (start == end && line->Length() == 0) return true;
            bottom += line->bounds.bottom - line->bounds.top;
            noteBottoms.push_back(bottom);
            return true;
        });
    } catch (...) {
        noteBottoms.clear();
        throw;
    }
    notesMeasured = true;
    return noteBottoms;
}

void COpenWordView::MeasureLines(int32_t from, int32_t to,
                                 const std::function<bool(const TComposedLine*, int32_t)>& take) {
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks || !measure) return;
    measure->SetHeadStart(from);
    measure->SetStopTP(blocks->NewTPAt(to, kTPTemporary));
    const TRect area{0, 0, measuredWidth > 0 ? measuredWidth : kOpenViewDefaultWidth,
                     kMeasureDepth};
    measure->SetArea(&area);
    try {
        measure->ReflowNow(false);
        const TReflowLines* lines = measure->Lines();
        const int32_t count = lines ? lines->LineCount(1) : 0;
        for (int32_t i = 1; i <= count; ++i) {
            const TComposedLine* line = LineOf(lines, i);
            if (!line) continue;
            const int32_t start = StartOf(blocks, line);
            if (start < from) continue;
            if (!take(line, start)) break;
        }
    } catch (...) {
        HandOverMeasuring();
        throw;
    }
    HandOverMeasuring();
}

int32_t COpenWordView::CountNotesSteps() {
    // A step for each line whose bottom lies below the foot.
    const std::vector<Fixed>& bottoms = NoteLineBottoms();
    return static_cast<int32_t>(bottoms.end() -
                                std::upper_bound(bottoms.begin(), bottoms.end(), Size().y));
}

Fixed COpenWordView::NotesStepShift(int32_t step, int32_t steps) {
    // The lines below the foot are the last ones; the step-th of them comes up to the foot.
    step = std::clamp(step, 0, steps);
    const std::vector<Fixed>& bottoms = NoteLineBottoms();
    const size_t at = bottoms.size() - static_cast<size_t>(steps - step) - 1;
    return step > 0 && at < bottoms.size() ? bottoms[at] - Size().y : 0;
}

int32_t COpenWordView::NotesStep() {
    if (notesShift <= 0) return 0;
    const std::vector<Fixed>& bottoms = NoteLineBottoms();
    // The lines the shift brought up whole past the foot.
    const auto from = std::upper_bound(bottoms.begin(), bottoms.end(), Size().y);
    const auto to = std::upper_bound(from, bottoms.end(), Size().y + notesShift);
    return static_cast<int32_t>(to - from);
}

// ---- scrolling ----

int32_t COpenWordView::Pixels(Fixed points) {
    const Fixed factor = gPointToPixel.y ? gPointToPixel.y : 0x10000;
    const double device = static_cast<double>(points) / 65536.0 * (factor / 65536.0);
    return static_cast<int32_t>(std::lround(device));
}

int32_t COpenWordView::TopPosition() const {
    CWordContents* text = Text();
    return top && text && text->TextBlocks() ? text->TextBlocks()->PosOfTP(top) : 0;
}

void COpenWordView::SetTop(int32_t position) {
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    CTextReflow* shown = Reflow();
    if (!blocks || !shown) return;
    position = std::clamp(position, 0, blocks->TextLength());
    SetNotesShift(0);
    if (top) blocks->FreeTP(top);
    top = blocks->NewTPAt(position, kTPTemporary);
    shown->SetHeadStart(position);
}

void COpenWordView::LayOut() {
    CTextReflow* shown = Reflow();
    if (!shown) return;
    if (!top) SetTop(0);
    shown->ReflowNow(false);
}

bool COpenWordView::SetNotesShift(Fixed shift) {
    shift = std::max<Fixed>(shift, 0);
    CTextReflow* shown = Reflow();
    if (!shown || shift == notesShift) return false;
    notesShift = shift;
    const TRect& area = shown->Area();
    const TRect next{area.left, -shift, area.right, Size().y + kOpenViewSlack};
    shown->SetArea(&next);
    shown->ClearLines();
    // The notes lie in the same area: they follow the lines up.
    if (CFootnoteReflow* notes = shown->ChainHead()->FootnoteReflow(); notes && notes->InUse())
        notes->SetArea(&next);
    return true;
}

void COpenWordView::RevealInNotes(int32_t position) {
    CTextReflow* shown = Reflow();
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!shown || !blocks) return;
    const Fixed before = notesShift;
    // Each step lays the notes out again below the shifted lines (they are laid out no deeper
    // than a little below the view) and moves on by what of them lies below the view's foot.
    for (int32_t step = 0; step < kMaxNotesShiftSteps; ++step) {
        CFootnoteReflow* notes = shown->ChainHead()->FootnoteReflow();
        if (!notes || !notes->InUse() || !notes->IsActive()) break;
        const TReflowLines* lines = notes->Lines();
        const int32_t count = lines ? lines->LineCount(1) : 0;
        const TComposedLine* found = nullptr;
        const TComposedLine* last = nullptr;
        for (int32_t i = 1; i <= count; ++i) {
            const TComposedLine* line = LineOf(lines, i);
            if (!line) continue;
            last = line;
            const int32_t s = StartOf(blocks, line);
            const int32_t e = s + line->Length();
            if (!found && position >= s && (position < e || (i == count && position == e)))
                found = line;
        }
        Fixed by = 0;
        if (found) {
            if (found->bounds.top >= 0 && found->bounds.bottom <= Size().y) break;
            by = found->bounds.bottom - Size().y;
        } else {
            // All of the notes laid out and the position in none of them: nothing to show.
            if (!last || (notes->Flags() & kReflowComplete) || last->bounds.bottom <= Size().y)
                break;
            by = std::max(last->bounds.bottom - Size().y, Size().y / 2);
        }
        if (!SetNotesShift(notesShift + by)) break;
        LayOutScrolled();
    }
    if (notesShift == before) return;
    InvalidateView(nullptr);
    WithdrawHilite();
    Changed(0, false);
}

void COpenWordView::LayOutScrolled() {
    LayOut();
    // The notes follow the text's last line: where the scroll brought it into the view, they
    // are laid out there before the view is drawn again whole.
    if (CTextReflow* shown = Reflow())
        if (CFootnoteReflow* notes = shown->ChainHead()->FootnoteReflow())
            notes->LayOutBeforeRedraw();
}

void COpenWordView::UpdateScrollMetrics(bool layOut) {
    CTextReflow* shown = Reflow();
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!shown || !blocks) return;
    if (layOut) LayOut();
    // The steps into the notes, worked out once for the shift and the range.
    const int32_t steps = CountNotesSteps();
    // Notes shrunk under a view shifted into them: the view comes back to their new end rather
    // than showing empty room below it (notes not yet taken into use are not measured: the
    // shift stays for them).
    if (notesShift > 0 && (notesMeasured || text->FootnoteCount() < 1)) {
        if (const Fixed most = NotesStepShift(steps, steps);
            notesShift > most && SetNotesShift(most)) {
            LayOutScrolled();
            InvalidateView(nullptr);
            WithdrawHilite();
        }
    }
    const TReflowLines* lines = shown->Lines();
    const int32_t count = lines ? lines->LineCount(1) : 0;
    int64_t sum = 0;
    int32_t shownLines = 0;
    for (int32_t i = 1; i <= count; ++i) {
        const TComposedLine* line = LineOf(lines, i);
        if (!line) continue;
        if (line->bounds.top >= Size().y) break;
        if (line->bounds.bottom > 0) {
            ++shownLines;
            sum += line->Length();
        }
    }
    visibleLines = shownLines;
    // Shifted into the notes, the view stands at the text's end: the text's part of the range
    // stays as it was there.
    if (notesShift == 0) {
        textLength = shown->OwnTextEnd();
        // The text ends inside the view below a top past its start (scrolled to its end): the
        // lines above the top that would fill the rest of the view count for the average, so
        // that a short or empty last line alone does not make every line of the text look as
        // short and the range many times what it is.
        const TComposedLine* last = shownLines ? LineOf(lines, count) : nullptr;
        if (last && last->bounds.bottom < Size().y && TopPosition() > 0 &&
            StartOf(blocks, last) + last->Length() >= textLength) {
            int32_t before = 0;
            int32_t chars = 0;
            LinesBefore(TopPosition(), Size().y - last->bounds.bottom, false, &before, &chars);
            shownLines += before;
            sum += chars;
        }
        // Without a visible line there is nothing to average: no range.
        averageLineLength =
            shownLines ? static_cast<float>(sum) / static_cast<float>(shownLines) : 0;
        textRange = averageLineLength > 0
                        ? static_cast<int32_t>(std::ceil(textLength / averageLineLength))
                        : 0;
    }
    // The notes below the text's last line: their lines in view count as visible, and the
    // range goes on by the steps into them and by what is visible, so that the bar's end (the
    // range less the visible lines) is the last step, the notes' last line at the foot.
    notesSteps = steps;
    scrollRange = textRange;
    if (!NoteLineBottoms().empty()) {
        CFootnoteReflow* notes = shown->ChainHead()->FootnoteReflow();
        const TReflowLines* noteLines = notes && notes->InUse() ? notes->Lines() : nullptr;
        const int32_t noteCount = noteLines ? noteLines->LineCount(1) : 0;
        for (int32_t i = 1; i <= noteCount; ++i)
            if (const TComposedLine* line = LineOf(noteLines, i);
                line && line->bounds.top < Size().y && line->bounds.bottom > 0)
                ++visibleLines;
        scrollRange = textRange + notesSteps + visibleLines;
    }
    if (synchronizer) synchronizer->SetRange(scrollRange, visibleLines);
    // At the text's end, or shifted into the notes (which may have changed under the view),
    // the value follows the range and the steps the view shows.
    if (synchronizer && (notesShift > 0 || synchronizer->Position() >= textLength)) {
        const int32_t step = NotesStep();
        synchronizer->SetValueOnly(textRange + step, textLength + step);
    }
}

int32_t COpenWordView::ScrollToPosition(int32_t position) {
    CTextReflow* shown = Reflow();
    const int32_t end = shown ? shown->OwnTextEnd() : 0;
    const Fixed shifted = notesShift;
    // Past the text's own end the position counts the steps into the notes below its last line.
    const Fixed into = position > end ? NotesStepShift(position - end) : 0;
    if (into == 0) {
        // A view shifted into the notes comes back to its top line first: the contents move
        // down. Staying on that line, the notes are laid out again here, before the redraw.
        const bool unshifted = SetNotesShift(0);
        const int32_t moved = ScrollToLine(position);
        if (moved != 0 || !unshifted) return moved;
        LayOutScrolled();
        return -std::max(Pixels(shifted), 1);
    }
    // The text's last line at the top (a shifted view has it there), then the shift.
    const int32_t moved = shifted > 0 ? 0 : ScrollToLine(end);
    if (!SetNotesShift(into)) return moved;
    LayOutScrolled();
    const int32_t by = Pixels(into - shifted);
    return moved + (by != 0 ? by : (into > shifted ? 1 : -1));
}

int32_t COpenWordView::ScrollToLine(int32_t position) {
    CTextReflow* shown = Reflow();
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!shown || !blocks) return 0;
    // The top stays in the text's own lines: the notes follow its last line.
    const int32_t end = shown->OwnTextEnd();
    position = std::clamp(position, 0, end);
    LayOut();
    const TReflowLines* lines = shown->Lines();
    const int32_t count = lines ? lines->LineCount(1) : 0;
    const TComposedLine* first = LineOf(lines, 1);
    const int32_t firstStart = first ? StartOf(blocks, first) : TopPosition();
    // The laid-out line that holds the position.
    int32_t target = 0;
    if (first && position >= firstStart)
        for (int32_t i = 1; i <= count && !target; ++i) {
            const TComposedLine* line = LineOf(lines, i);
            if (!line) continue;
            const int32_t s = StartOf(blocks, line);
            const int32_t e = s + line->Length();
            if (position >= s && (position < e || (i == count && position == e && position == end)))
                target = i;
        }
    if (target) {
        const TComposedLine* line = LineOf(lines, target);
        if (target == 1 && line->bounds.top > 0) return 0;
        const Fixed g = line->bounds.top - first->bounds.top;
        if (g > 0) {
            SetTop(StartOf(blocks, line));
            LayOutScrolled();
            return Pixels(g);
        }
        // The first line itself: when it does not begin a line of its paragraph (the top was
        // placed inside one), the top goes back to that line's start.
        if (firstStart > 0) {
            TLinePair entry;
            const int32_t start = LineAt(firstStart, &entry);
            if (start != firstStart) {
                SetTop(start);
                LayOutScrolled();
                partialLine = true;
                return -Pixels(entry.height);
            }
        }
        return 0;
    }
    // Outside the laid-out lines: the line tables say where the line starts.
    TLinePair entry;
    const int32_t start = LineAt(position, &entry);
    if (start == TopPosition() && first) return 0;
    SetTop(start);
    LayOutScrolled();
    if (position > firstStart) {
        InvalidateView(nullptr);
        WithdrawHilite();
        return 0;
    }
    partialLine = true;
    return -Pixels(entry.height);
}

bool COpenWordView::ScrollTo(int32_t position) {
    const int32_t distance = ScrollToPosition(position);
    if (distance == 0) return false;
    InvalidateView(nullptr);
    // The stored hilite no longer lies where the text is: it is drawn again.
    WithdrawHilite();
    partialLine = false;
    Changed(0, false);
    return true;
}

int32_t COpenWordView::ScrollStep(int32_t direction, bool page, int32_t* lines) {
    int32_t stepped = 0;
    int32_t answer = 0;
    CTextReflow* shown = Reflow();
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (direction == 0 || !shown || !blocks) {
        if (lines) *lines = 0;
        return 0;
    }
    LayOut();
    const TReflowLines* laid = shown->Lines();
    const int32_t count = laid ? laid->LineCount(1) : 0;
    const Fixed height = Size().y;
    // The text's last line at the top (or the view shifted below it): a step forward goes on
    // into the notes below it, and one back within them.
    if (const int32_t end = shown->OwnTextEnd(); !NoteLineBottoms().empty()) {
        const TComposedLine* first = FirstShownLine();
        const bool atLast =
            notesShift > 0 || (first && StartOf(blocks, first) + first->Length() >= end);
        const int32_t step = NotesStep();
        const int32_t steps = CountNotesSteps();
        if (atLast && (direction > 0 || step > 0)) {
            int32_t next = std::clamp(step + (direction > 0 ? 1 : -1), 0, steps);
            // A page: as many steps as bring the notes on by at most the view's height (at
            // least one).
            const Fixed from = NotesStepShift(step, steps);
            if (page && direction > 0)
                while (next < steps && NotesStepShift(next + 1, steps) <= from + height)
                    ++next;
            else if (page)
                while (next > 0 && NotesStepShift(next - 1, steps) >= from - height)
                    --next;
            if (lines) *lines = next - step;
            return end + next;
        }
    }
    if (page && direction > 0) {
        int32_t i = 1;
        for (; i <= count; ++i) {
            const TComposedLine* line = LineOf(laid, i);
            if (!line || line->bounds.bottom > height) break;
            ++stepped;
        }
        // A line taller than the view still moves on by itself.
        if (stepped == 0 && count > 1) {
            stepped = 1;
            i = 2;
        }
        const TComposedLine* next = LineOf(laid, std::min(i, count));
        answer = next ? StartOf(blocks, next) : TopPosition();
        if (i > count && next) {
            // Every line shows: the last line becomes the top.
            stepped = std::max(stepped - 1, 0);
        }
    } else if (page) {
        int32_t from = TopPosition();
        for (int32_t i = 1; i <= count; ++i)
            if (const TComposedLine* line = LineOf(laid, i);
                line && line->bounds.bottom >= 0x10000) {
                from = StartOf(blocks, line);
                break;
            }
        // A view of whole units back, and at least one line even when it is taller.
        const Fixed room = static_cast<Fixed>(static_cast<uint32_t>(height) & 0xFFFF0000u);
        int32_t back = 0;
        answer = LinesBefore(from, room, true, &back, nullptr);
        stepped = -back;
    } else {
        const TComposedLine* first = FirstShownLine();
        const int32_t start = first ? StartOf(blocks, first) : TopPosition();
        if (direction > 0) {
            const int32_t length = first ? first->Length() : 0;
            answer = start + length;
            stepped = length > 0 ? 1 : 0;
        } else {
            // The line before the top's, by the line tables.
            int32_t back = 0;
            answer = LinesBefore(start, 0, true, &back, nullptr);
            stepped = -back;
        }
    }
    if (lines) *lines = stepped;
    return answer;
}

const TComposedLine* COpenWordView::FirstShownLine() const {
    CTextReflow* shown = Reflow();
    const TReflowLines* lines = shown ? shown->Lines() : nullptr;
    const int32_t count = lines ? lines->LineCount(1) : 0;
    for (int32_t i = 1; i <= count; ++i)
        if (const TComposedLine* line = LineOf(lines, i); line && line->bounds.bottom > 0)
            return line;
    return nullptr;
}

int32_t COpenWordView::LinesBefore(int32_t from, Fixed room, bool atLeastOne, int32_t* lines,
                                   int32_t* chars) {
    int32_t taken = 0;
    int32_t length = 0;
    Fixed used = 0;
    while (from > 0) {
        TLinePair entry;
        const int32_t start = LineAt(from - 1, &entry);
        if (start >= from || ((taken > 0 || !atLeastOne) && used + entry.height > room)) break;
        used += entry.height;
        length += from - start;
        from = start;
        ++taken;
    }
    if (lines) *lines = taken;
    if (chars) *chars = length;
    return from;
}

int32_t COpenWordView::LastPageTop() {
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks) return 0;
    CTextReflow* shown = Reflow();
    const int32_t end = shown ? shown->OwnTextEnd() : blocks->TextLength();
    // The text's last paragraph, empty in front of the notes, has a line of its own there.
    Fixed room = Size().y;
    TLinePair last;
    if (end > 0 && LineAt(end, &last) == end) room -= last.height;
    return LinesBefore(end, room, false, nullptr, nullptr);
}

void COpenWordView::RevealPosition(int32_t position, uint32_t flags) {
    if (flags & kRevealNothing) return;
    CTextReflow* shown = Reflow();
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!shown || !blocks) return;
    LayOut();
    // Lines still waiting for the reflow thread (the rest of a paste) are laid out first:
    // until then the position's line is not where it will be shown.
    shown->LayOutPendingNow();
    // The line holding the position is shown whole.
    auto shows = [&](const TReflowLines* lines) {
        const int32_t count = lines ? lines->LineCount(1) : 0;
        for (int32_t i = 1; i <= count; ++i) {
            const TComposedLine* line = LineOf(lines, i);
            if (!line) continue;
            const int32_t s = StartOf(blocks, line);
            const int32_t e = s + line->Length();
            if (position >= s && (position < e || (i == count && position == e)) &&
                line->bounds.top >= 0 && line->bounds.bottom <= Size().y)
                return true;
        }
        return false;
    };
    if (shows(shown->Lines())) return;
    // A position in a note: the notes follow the text's last line, so the view scrolls to
    // that line, which brings them up below it (the view's top always lies in the text), and
    // on into the notes when the position's line lies below the view's foot.
    const int32_t asked = position;
    const TTextRange body = text->BodyRange();
    CFootnoteReflow* notes = shown->ChainHead()->FootnoteReflow();
    const bool inNote = body.end && position > blocks->PosOfTP(body.end) && notes &&
                        notes->InUse() && notes->IsActive();
    if (inNote) {
        if (shows(notes->Lines())) return;
        position = blocks->PosOfTP(body.end);
    }
    if (!inNote || notesShift == 0) ScrollTo(position);
    if (inNote) RevealInNotes(asked);
    // Near the text's end the view shows its last lines whole: the top goes no further than
    // where they fill the view, and the position's line is still among them. Only a text that
    // now ends inside the view is measured back from its end. A note keeps the text's last
    // line at the top, so that the notes below it are in view.
    LayOut();
    const TReflowLines* laid = shown->Lines();
    const int32_t count = laid ? laid->LineCount(1) : 0;
    const TComposedLine* last = count > 0 && !inNote ? LineOf(laid, count) : nullptr;
    if (last && last->bounds.bottom < Size().y &&
        StartOf(blocks, last) + last->Length() >= shown->OwnTextEnd()) {
        const int32_t lastPage = LastPageTop();
        if (lastPage < LineAt(position, nullptr)) ScrollTo(lastPage);
    }
    if (synchronizer) UpdateScrollMetrics(false);
    // In a note the value counts the steps the view stands in the notes.
    if (synchronizer && inNote) {
        const int32_t step = NotesStep();
        synchronizer->SetValueOnly(textRange + step, textLength + step);
    } else if (synchronizer && averageLineLength > 0) {
        synchronizer->SetValueOnly(static_cast<int32_t>(position / averageLineLength),
                                   TopPosition());
    }
}
