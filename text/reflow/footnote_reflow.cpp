// CFootnoteReflow: the footnotes of a container chain, laid out at the foot of the chain head's
// area, and the chain head's side of them (adding references, finding the line of a reference,
// the footnote end).
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace {

constexpr Fixed kOnePoint = 0x10000;
// The most containers a walk along the pipeline visits.
constexpr int32_t kMaxPipelineWalk = 0x8000;
// In a text's own window, which has no page foot, the space between the text's last line and
// the separator above its notes.
constexpr Fixed kGapBelowText = 12 * kOnePoint;

// Cut to whole points (towards minus infinity, as the search steps down the page).
Fixed WholePoints(Fixed value) {
    return static_cast<Fixed>(static_cast<uint32_t>(value) & 0xFFFF0000u);
}

bool Intersect(const TRect& a, const TRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Restores the reflow's busy count when an operation ends, also by an exception.
class TFootnoteBusy {
public:
    explicit TFootnoteBusy(CTextReflow* r) : reflow(r) { reflow->Enter(); }
    ~TFootnoteBusy() { reflow->Leave(); }
    TFootnoteBusy(const TFootnoteBusy&) = delete;
    TFootnoteBusy& operator=(const TFootnoteBusy&) = delete;

private:
    CTextReflow* reflow;
};

} // namespace

// ---- the chain head's side ----

void CTextReflow::AddFootnotes(int32_t first, int32_t last) {
    if (first < 1 || last < first) return;
    CTextReflow* head = ChainHead();
    if (head->IsA(kCFootnoteReflowClassTag) || head->measuresOnly) return;
    CFootnoteReflow* notes = head->footnotes;
    bool widenedOnly = false;
    if (!notes) {
        notes = new CFootnoteReflow(head->text, head->containerSlot, head);
        head->SetFootnoteReflow(notes);
        notes->SetWindow(first, last - first + 1);
        notes->TakeIntoUse(head);
    } else if (!notes->InUse() || notes->NumberCount() < 1) {
        // An empty window takes the new footnotes alone (merged, it would start at 0).
        notes->TakeIntoUse(head);
        notes->SetWindow(first, last - first + 1);
    } else {
        const int32_t oldFirst = notes->FirstNumber();
        const int32_t oldLast = oldFirst + notes->NumberCount() - 1;
        const bool startMoved = first < oldFirst;
        const bool endGrew = last > oldLast;
        const int32_t newFirst = std::min(first, oldFirst);
        const int32_t newLast = std::max(last, oldLast);
        if (startMoved || endGrew) notes->SetWindow(newFirst, newLast - newFirst + 1);
        if (endGrew) footnoteEnd = 0;
        widenedOnly = endGrew && !startMoved;
    }
    notes->ClearLines();
    notes->Post(kReflowWorkFootnotes);
    if (widenedOnly) return;
    // Later containers let the footnotes from `first` on go.
    ITextFlow* f = Flow();
    if (!f || !head->pipeIndex || !head->containerSlot) return;
    std::unordered_set<const CTextReflow*> seen{head};
    auto element = static_cast<int16_t>(head->pipeIndex);
    for (int32_t steps = 0; steps < kMaxPipelineWalk; ++steps) {
        element = f->NextPipeElement(head->containerSlot, element);
        if (element <= 0) break;
        CTextReflow* later = f->ReflowOfElement(head->containerSlot, element);
        if (!later || !seen.insert(later).second) break;
        if (later->footnotes && later->footnotes->DropFrom(first)) {
            later->Post(kReflowWorkRestart);
            later->ResetChain(true);
        }
    }
}

bool CTextReflow::FootnoteRefRect(int32_t number, TRect* rect, int32_t* first) {
    ITextFlow* f = Flow();
    CTextBlockList* blocks = Blocks();
    if (lines && f && blocks) {
        for (int32_t box = lines->BoxCount(); box >= 1; --box)
            for (int32_t i = lines->LineCount(box); i >= 1; --i) {
                const TComposedLine* line = lines->LineAt(LinePosition(box, i));
                if (!line || !(line->flags & kLineFootnoteRefs) || line->runCount < 1) continue;
                const int32_t start = blocks->PosOfTP(line->Run(0).start);
                bool firstFound = false;
                bool holds = false;
                for (int32_t p = start; p < start + line->Length(); ++p) {
                    int32_t n = 0;
                    std::u16string symbols;
                    if (!f->FootnoteReference(p, &n, &symbols)) continue;
                    if (!firstFound) {
                        *first = n;
                        firstFound = true;
                    }
                    holds = holds || n == number;
                }
                if (holds) {
                    *rect = line->bounds;
                    return true;
                }
            }
    }
    *first = number;
    TRect r = UsedBounds();
    r.top = r.bottom;
    r.bottom = area.bottom;
    *rect = r;
    return false;
}

int32_t CTextReflow::FootnoteEnd() {
    CTextReflow* head = ChainHead();
    if (head->footnoteEnd < 0 && head->footnotes && !head->footnotes->IsActive()) {
        const int32_t end = head->footnotes->FirstNumber() + head->footnotes->NumberCount();
        head->footnoteEnd = end < 2 ? 0 : end;
    }
    return head->footnoteEnd;
}

bool CTextReflow::RunQueuedFootnoteLayout() {
    if (!RemoveQueued(kReflowWorkFootnotes)) return false;
    const bool was = foreground;
    foreground = true;
    try {
        LayoutFootnotes();
    } catch (...) {
        foreground = was;
        throw;
    }
    foreground = was;
    return true;
}

bool CTextReflow::HasFootnoteArea() {
    CFootnoteReflow* notes = ChainHead()->footnotes;
    return notes && notes->InUse() && notes->IsActive();
}

void CTextReflow::NotesFollowText() {
    // The window shows the whole text: its notes are all of the text's footnotes, also those
    // whose references lie above the lines laid out now (the view scrolled past them).
    ITextFlow* f = Flow();
    ITextContents* contents = Contents();
    const int32_t count = f ? f->FootnoteCount() : 0;
    if (contents && (contents->TextFlags() & kTextFlagNotesAtEnd)) return;
    if (count < 1) {
        // The last footnote went: no notes, and no separator, stand below the text, and the
        // place where they stood is drawn anew. A renumbering after a deletion draws every
        // view anew already; this serves the paths that reach here without one.
        if (footnotes && footnotes->InUse()) {
            TRect was = footnotes->CurrentArea();
            was.top -= kGapBelowText;
            footnotes->MakeUnused();
            InvalidateViews(&was);
        }
        return;
    }
    if (!footnotes || !footnotes->InUse() || footnotes->FirstNumber() != 1 ||
        footnotes->NumberCount() < std::min(count, kMaxFootnoteWindow))
        AddFootnotes(1, count);
    else if (footnotes->NumberCount() > count && footnotes->DropFrom(count + 1))
        // A footnote went with its reference: the window keeps only those left.
        footnotes->Post(kReflowWorkFootnotes);
    else if (!footnotes->StandsBelowText(this))
        footnotes->Post(kReflowWorkFootnotes);
}

// ---- CFootnoteReflow ----

void CFootnoteReflow::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CFootnoteReflow), &Make);
    gClassList->AddField(c, kFldFootnoteFirst, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CFootnoteReflow, firstNumber));
    gClassList->AddField(c, kFldFootnoteCount, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CFootnoteReflow, numberCount));
    gClassList->AddField(c, kFldFootnoteGoodTop, kTypeFixed, 0,
                         VL_FIELD_OFFSET(CFootnoteReflow, lastGoodTop));
    gClassList->AddField(c, kFldFootnoteGoodHeight, kTypeFixed, 0,
                         VL_FIELD_OFFSET(CFootnoteReflow, lastGoodHeight));
    gClassList->AddField(c, kFldFootnoteTrialTop, kTypeFixed, 0,
                         VL_FIELD_OFFSET(CFootnoteReflow, trialTop));
    gClassList->AddField(c, kFldFootnoteTarget, kTypeFixed, 0,
                         VL_FIELD_OFFSET(CFootnoteReflow, target));
    gClassList->AddField(c, kFldFootnoteReserved, kTypeInt32, 0,
                         VL_FIELD_OFFSET(CFootnoteReflow, reservedCount));
}

CObject* CFootnoteReflow::Make(const RItem& item, TClassInstanceSize size) {
    return new CFootnoteReflow(item, size);
}

CFootnoteReflow::CFootnoteReflow(CObject* owner, int32_t slot, CTextReflow* head)
    : CTextReflow(owner, slot, 0), chainHead(head) {
    SetFlags(kReflowIsFootnotes, kReflowIsFootnotes | kReflowInFlow);
    SetPartFlags(kFootnotePartFlags);
    // The footnotes lie in the chain head's area.
    if (head) {
        const TRect a = head->Area();
        SetArea(&a);
        SetCurrentArea(a);
    }
    ResetSizing();
}

CFootnoteReflow::CFootnoteReflow(const RItem& item, TClassInstanceSize size)
    : CTextReflow(item, size) {}

void CFootnoteReflow::FlattenExtra(int16_t phase, void* parameterBlock) {
    CTextReflow::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra) return;
    sizingAttempts = 0;
    reservedCount = 0;
    const bool valid = StoredSizingValid();
    // Footnotes the list does not hold cannot be laid out: the window keeps only those it
    // knows.
    ITextFlow* f = Flow();
    const int32_t known = f ? f->FootnoteCount() : -1;
    if (numberCount < 0 || firstNumber < 0 || (numberCount > 0 && firstNumber < 1) ||
        (known >= 0 && firstNumber > known)) {
        firstNumber = 0;
        numberCount = 0;
    } else if (known >= 0 && numberCount > known - firstNumber + 1) {
        numberCount = static_cast<int16_t>(known - firstNumber + 1);
    }
    if (!valid) ResetSizing();
}

bool CFootnoteReflow::StoredSizingValid() {
    if (numberCount < 0 || firstNumber < 0) return false;
    if (numberCount > 0 && firstNumber < 1) return false;
    if (ITextFlow* f = Flow()) {
        const int32_t known = f->FootnoteCount();
        if (known >= 0 && firstNumber > known) return false;
    }
    const TRect& a = Area();
    auto inside = [&](Fixed v) { return v == kSizingUnset || (v >= a.top && v <= a.bottom); };
    if (!inside(lastGoodTop) || !inside(trialTop) || !inside(target)) return false;
    const int64_t height = static_cast<int64_t>(a.bottom) - a.top;
    if (lastGoodHeight != kSizingUnset && (lastGoodHeight < 0 || lastGoodHeight > height))
        return false;
    return true;
}

void CFootnoteReflow::SetWindow(int32_t first, int32_t count) {
    count = std::clamp(count, 0, kMaxFootnoteWindow);
    firstNumber = count > 0 ? std::max(first, 0) : (first > 0 ? first : 0);
    numberCount = static_cast<int16_t>(count);
}

bool CFootnoteReflow::DropUpTo(int32_t number) {
    bool changed = false;
    while (numberCount > 0 && firstNumber <= number) {
        ++firstNumber;
        --numberCount;
        changed = true;
    }
    if (numberCount == 0 && changed) firstNumber = 0;
    if (changed) SetClusterDirty();
    return changed;
}

bool CFootnoteReflow::DropFrom(int32_t number) {
    bool changed = false;
    while (numberCount > 0 && firstNumber + numberCount - 1 >= number) {
        --numberCount;
        changed = true;
    }
    if (numberCount == 0 && changed) firstNumber = 0;
    if (changed) SetClusterDirty();
    return changed;
}

bool CFootnoteReflow::Renumber(int32_t delta) {
    if (numberCount < 1 || delta == 0) return false;
    firstNumber = std::max(firstNumber + delta, 1);
    SetClusterDirty();
    return true;
}

void CFootnoteReflow::ResetSizing() {
    lastGoodTop = kSizingUnset;
    lastGoodHeight = kSizingUnset;
    trialTop = kSizingUnset;
    target = kSizingUnset;
    reservedCount = 0;
    fittedTop = kSizingUnset;
    fittedHeight = kSizingUnset;
}

void CFootnoteReflow::TakeIntoUse(CTextReflow* head) {
    chainHead = head ? head : chainHead;
    if (chainHead) {
        const TRect a = chainHead->Area();
        SetArea(&a);
    }
    SetFlags(0, kReflowEmpty);
    ClearLines();
    DisposeFirstTP();
    DisposeLastTP();
    SetStopTP(0);
    placedBelowText = false;
    if (chainHead) SetFlags(chainHead->Flags() & kReflowAreaSet, kReflowAreaSet);
    ResetSizing();
}

void CFootnoteReflow::MakeUnused() {
    SetFlags(kReflowEmpty, kReflowEmpty);
    ClearLines();
    DisposeFirstTP();
    DisposeLastTP();
}

CTextReflow* CFootnoteReflow::Head() const {
    return chainHead;
}

bool CFootnoteReflow::ApplyTrial() {
    TRect now = Area();
    if (trialTop != kSizingUnset) now.top = std::clamp(trialTop, now.top, now.bottom);
    if (now == CurrentArea()) return false;
    SetCurrentArea(now);
    if (Lines()) Lines()->InvalidateExtent();
    return true;
}

bool CFootnoteReflow::UpdateBottom(bool) {
    CTextReflow* head = Head();
    if (trialTop == kSizingUnset && head && firstNumber >= 1) {
        TRect line;
        int32_t first = 0;
        head->FootnoteRefRect(firstNumber, &line, &first);
        trialTop = WholePoints(std::clamp(line.bottom, Area().top, Area().bottom) + kOnePoint);
        trialTop = std::clamp(trialTop, Area().top, Area().bottom);
        target = head->Area().bottom;
    }
    return ApplyTrial();
}

void CFootnoteReflow::NotesEnded() {
    CTextReflow* head = Head();
    if (!head || !IsActive() || !InUse()) return;
    const Fixed bottom = head->Area().bottom;
    if (std::abs(static_cast<int64_t>(UsedBounds().bottom) - bottom) <= kOnePoint) return;
    target = bottom;
    head->SetFootnoteEnd(0);
    Post(kReflowWorkFootnotes);
}

bool CFootnoteReflow::PassToNext(bool) {
    if (IsActive()) Post(kReflowWorkFootnotes);
    SetFlags(0, kReflowComplete);
    return false;
}

int32_t CFootnoteReflow::NewPointerAt(int32_t position) {
    CTextBlockList* blocks = Blocks();
    if (!blocks) return 0;
    return blocks->NewTPAt(std::clamp(position, 0, blocks->TextLength()), 0);
}

int32_t CFootnoteReflow::FirstTP(bool compute) {
    if (StoredFirstTP() || !compute) return CTextReflow::FirstTP(false);
    if (firstNumber < 1) {
        MakeUnused();
        return 0;
    }
    ITextFlow* f = Flow();
    int32_t start = 0;
    int32_t end = 0;
    if (f && f->FootnoteTextRange(firstNumber, &start, &end)) {
        // At the note's number: what is typed there, at the body's end in front of the notes,
        // is the body's and stays in front of the pointer.
        CTextBlockList* blocks = Blocks();
        const int32_t tp =
            blocks ? blocks->NewTPAt(std::clamp(start - 1, 0, blocks->TextLength()), kTPAfter) : 0;
        SetStoredFirstTP(tp);
        return tp;
    }
    // Not kept: the footnote may still come.
    return EndTP();
}

int32_t CFootnoteReflow::LastTP() {
    if (StoredLastTP()) return StoredLastTP();
    if (firstNumber < 1) {
        MakeUnused();
        return 0;
    }
    return CTextReflow::LastTP();
}

int32_t CFootnoteReflow::EndTP() {
    ITextFlow* f = Flow();
    CTextBlockList* blocks = Blocks();
    if (!blocks) return 0;
    int32_t start = 0;
    int32_t end = 0;
    for (int32_t n = firstNumber + numberCount - 1; f && n >= firstNumber && n >= 1; --n)
        if (f->FootnoteTextRange(n, &start, &end)) return NewPointerAt(end + 1);
    return NewPointerAt(blocks->TextLength());
}

TTextRange CFootnoteReflow::TextRange() const {
    return {};
}

bool CFootnoteReflow::SizeStep() {
    CTextReflow* head = Head();
    if (!head) return false;
    const TRect used = UsedBounds();
    const Fixed usedHeight = used.bottom - used.top;
    const Fixed trial = trialTop == kSizingUnset ? CurrentArea().top : trialTop;
    const Fixed aim = target;
    const Fixed bottom = head->Area().bottom;
    if (Flags() & kReflowComplete) {
        const int64_t raw = aim == bottom ? static_cast<int64_t>(bottom) - trial - usedHeight
                                          : (static_cast<int64_t>(aim) - trial) / 2;
        const Fixed step =
            WholePoints(static_cast<Fixed>(std::clamp<int64_t>(raw, INT32_MIN, INT32_MAX)));
        if (step <= kOnePoint) {
            lastGoodTop = trial;
            lastGoodHeight = usedHeight;
            target = trial;
            return false;
        }
        lastGoodTop = trial;
        lastGoodHeight = usedHeight;
        fittedTop = trial;
        fittedHeight = usedHeight;
        trialTop = trial + step;
        const bool changed = ApplyTrial();
        if (aim == bottom && !(Flags() & kReflowAreaSet)) {
            lastGoodHeight = trialTop;
            lastGoodTop = trialTop;
            target = trialTop;
        }
        if (head->InBackgroundReflow()) Post(kReflowWorkRefreshViews);
        return changed;
    }
    if (lastGoodTop == kSizingUnset) return false;
    // The jump to the foot took its own top as the last good one before trying it; when the
    // footnotes do not fit there after all, the search goes back towards the top that held
    // them instead of starting again, which would only repeat the same jump.
    if (trial <= lastGoodTop && fittedTop != kSizingUnset && fittedTop < trial) {
        lastGoodTop = fittedTop;
        lastGoodHeight = fittedHeight;
    }
    if (trial <= lastGoodTop) {
        ResetSizing();
        ApplyTrial();
        return true;
    }
    target = trial;
    trialTop = WholePoints(lastGoodTop + (trial - lastGoodTop) / 2);
    ApplyTrial();
    return true;
}

int32_t CFootnoteReflow::Layout() {
    TFootnoteBusy busyNow(this);
    sizingAttempts = 0;
    if (!InUse()) {
        SetCurrentArea(Area());
        UpdateBottom(false);
        SetFlags(0, kReflowEmpty);
    }
    CTextReflow* head = Head();
    if (firstNumber < 1 || !head) return 2;
    head->ReflowNow(true);
    // In a text's own window the notes follow the text's last line, wherever their references
    // are: those may lie above the lines laid out now, the view scrolled past them.
    if (head->Flags() & kReflowOwnWindow) return LayoutBelowText(head);
    CTextReflow* holder = nullptr;
    TRect refLine;
    int32_t lineFirst = 0;
    std::unordered_set<const CTextReflow*> seen;
    for (CTextReflow* r = head; r && seen.insert(r).second; r = r->Next())
        if (r->FootnoteRefRect(firstNumber, &refLine, &lineFirst)) {
            holder = r;
            break;
        }
    if (!holder) return 2;
    for (;;) {
        ++sizingAttempts;
        ClearLines();
        ReflowAll();
        if (sizingAttempts >= kMaxSizingAttempts) {
            ClearLines();
            return 2;
        }
        if (!SizeStep()) break;
    }
    if (!(Flags() & kReflowComplete)) return 2;
    TRect notes = UsedBounds();
    ITextFlow* flow = Flow();
    notes.top -= 2 * (flow ? flow->HalfSeparatorWidth() : 0);
    seen.clear();
    for (CTextReflow* r = holder; r && seen.insert(r).second; r = r->Next()) {
        if (r != holder && !r->IsActive()) continue;
        if (!Intersect(r->UsedBounds(), notes)) continue;
        TRect lastLine;
        int32_t unused = 0;
        if (head->FootnoteRefRect(firstNumber + numberCount - 1, &lastLine, &unused) &&
            Intersect(lastLine, notes))
            return 2;
        const bool same = head->FootnoteLimit() == notes.top;
        head->SetFootnoteLimit(notes.top);
        head->SetFootnoteEnd(firstNumber + numberCount);
        return same ? 0 : 1;
    }
    if (notes.top == head->FootnoteLimit()) return 0;
    head->SetFootnoteLimit(notes.top);
    holder->UpdateBottom(false);
    TRect below = head->Area();
    below.top = holder->UsedBottom();
    head->InvalidateViews(&below);
    return 1;
}

Fixed CFootnoteReflow::TopBelowText(CTextReflow* head) {
    Fixed bottom = head->CurrentArea().top;
    std::unordered_set<const CTextReflow*> seen;
    for (CTextReflow* r = head; r && seen.insert(r).second; r = r->Next())
        if (r->IsActive() && r->LineCount() > 0) bottom = std::max(bottom, r->UsedBottom());
    return TopBelow(bottom);
}

Fixed CFootnoteReflow::TopBelow(Fixed bottom) {
    ITextFlow* flow = Flow();
    const Fixed separator = 2 * std::max<Fixed>(flow ? flow->HalfSeparatorWidth() : 0, 0);
    const int64_t top = static_cast<int64_t>(bottom) + kGapBelowText + separator;
    return WholePoints(static_cast<Fixed>(std::clamp<int64_t>(top, Area().top, Area().bottom)));
}

bool CFootnoteReflow::StandsBelowText(CTextReflow* head) {
    // Notes without lines yet are laid out where their area is when they are drawn: the area
    // itself has to stand there.
    return !InUse() || CurrentArea().top == TopBelowText(head);
}

int32_t CFootnoteReflow::LayoutBelowText(CTextReflow* head) {
    const TRect before = CurrentArea();
    const Fixed heightBefore = lastGoodHeight;
    const Fixed top = TopBelowText(head);
    // The body is never cut for its notes here: the window grows with the text.
    head->SetFootnoteLimit(0);
    SetSizing(top, 0, top, top);
    ApplyTrial();
    ClearLines();
    ReflowAll();
    lastGoodHeight = UsedBounds().bottom - UsedBounds().top;
    head->SetFootnoteEnd(firstNumber + numberCount);
    // Notes just taken into use were not drawn where their area was; with no line below the
    // text either (the text fills the container) nothing on the screen changes, and the views
    // are left alone (each damage brings the selections' hilites, and the caret, back into
    // view). Notes that grew or shrank where they stand (a note taken in behind the others)
    // are drawn anew as notes that moved are.
    const bool wasShown = placedBelowText;
    placedBelowText = true;
    const bool changed = before.top != top || lastGoodHeight != heightBefore;
    if (changed && (wasShown || LineCount() > 0) && !viewsRedrawn) {
        // Where the notes and their separator were, and where they are now.
        TRect moved = CurrentArea();
        moved.top = std::min(before.top, top) - kGapBelowText;
        moved.bottom = std::max(before.bottom, moved.bottom);
        head->InvalidateViews(&moved);
    }
    return 0;
}

bool CFootnoteReflow::LayOutBeforeRedraw() {
    CTextReflow* head = Head();
    if (!head || !(head->Flags() & kReflowOwnWindow) || !InUse()) return false;
    // The reflow thread waits (idle or at a pause point) while the notes are laid out here.
    TReflowPause pause;
    // Not while the thread stands inside a pass of this chain (its lines are not all laid
    // out, and the notes would be placed below a part of the text) or of these notes.
    if (const CReflowThread* thread = CReflowThread::Get(false)) {
        if (thread->CurrentReflow() == this) return false;
        for (CTextReflow* r = head; r; r = r->Next())
            if (r == thread->CurrentReflow()) return false;
    }
    const bool was = viewsRedrawn;
    viewsRedrawn = true;
    bool ran = false;
    try {
        ran = RunQueuedFootnoteLayout();
    } catch (...) {
        viewsRedrawn = was;
        throw;
    }
    viewsRedrawn = was;
    return ran;
}

void CFootnoteReflow::TrimToFit() {
    CTextReflow* head = Head();
    if (numberCount < 1 || !head) return;
    const int32_t last = firstNumber + numberCount - 1;
    TRect line;
    int32_t lineFirst = firstNumber;
    head->FootnoteRefRect(last, &line, &lineFirst);
    if (numberCount == 1) lineFirst = firstNumber;
    const int32_t kept = std::clamp(lineFirst - firstNumber, 0, numberCount - 1);
    numberCount = static_cast<int16_t>(kept);
    if (numberCount == 0) {
        firstNumber = 0;
        // The first note's own line leaves it no room: that line goes on to the next container
        // with its notes, unless it is the container's first line, which stays, or no
        // container follows.
        head->SetFootnoteLimit(line.top > head->Area().top && head->NextReflow(false) ? line.top
                                                                                      : 0);
        head->SetFootnoteEnd(0);
    } else {
        head->SetFootnoteLimit(line.top);
        ResetSizing();
        head->SetFootnoteEnd(firstNumber + numberCount);
    }
    SetClusterDirty();
}

int32_t CFootnoteReflow::LayoutFootnotes() {
    CTextReflow* head = Head();
    if (!InUse() || !head) return 0;
    // Each round that does not fit lays out fewer footnotes; the rounds are bounded as the
    // search is, each being a whole layout of the container (the containers behind it take
    // what it hands on from the reflow thread).
    // The limit a round that no longer fitted set above the first note left out (0: none).
    Fixed trimmedAt = 0;
    for (int32_t round = 0; round < kMaxSizingAttempts; ++round) {
        const int32_t result = Layout();
        if (result == 2) {
            TrimToFit();
            // The container lays out again above the line of the first note it no longer
            // shows: the limit that line gives outlasts the relayout, which clears it.
            const Fixed limit = head->FootnoteLimit();
            trimmedAt = limit;
            head->ClearFrom(head->Next());
            head->DoReflow(InBackgroundReflow() ? 0 : 1, nullptr);
            head->SetFootnoteLimit(limit);
            DoReflow(1, nullptr);
            head->ReflowContainerNow();
            head->Post(kReflowWorkRefreshViews);
            if (head->FootnoteReflow() == this && numberCount > 0) {
                RemoveQueued(kReflowWorkFootnotes);
                continue;
            }
            return numberCount;
        }
        if (result == 1) {
            const Fixed limit = head->FootnoteLimit();
            if (trimmedAt > 0 && limit > trimmedAt) {
                // The notes left stand lower than the line of the note left out: laid out
                // again down to them, the text would take that line and its note back in. The
                // text keeps the limit above that line, the notes stand where they were laid
                // out. The text's area ends at that limit again (the round lowered it).
                head->SetFootnoteLimit(trimmedAt);
                head->UpdateBottom(false);
                break;
            }
            head->ClearFrom(head->Next());
            head->DoReflow(1, nullptr);
            head->SetFootnoteLimit(limit);
            head->ReflowContainerNow();
            head->Post(kReflowWorkRefreshViews);
            // Laid out again, the container took its notes anew and cleared their lines; the
            // layout it asked for would be lost while this one runs, so it runs here.
            if (head->FootnoteReflow() == this && numberCount > 0 &&
                !(IsActive() && LineCount() > 0)) {
                RemoveQueued(kReflowWorkFootnotes);
                continue;
            }
        }
        break;
    }
    // Later containers let the footnotes shown here go.
    const int32_t last = firstNumber + numberCount - 1;
    ITextFlow* f = Flow();
    if (last < 1 || !f || !head->PipeIndex() || !head->ContainerSlot()) return numberCount;
    auto element = static_cast<int16_t>(head->PipeIndex());
    for (int32_t steps = 0; steps < kMaxPipelineWalk; ++steps) {
        element = f->NextPipeElement(head->ContainerSlot(), element);
        if (element <= 0) break;
        CTextReflow* later = f->ReflowOfElement(head->ContainerSlot(), element);
        if (!later || later == head) break;
        if (CFootnoteReflow* notes = later->FootnoteReflow()) {
            if (notes->DropUpTo(last)) {
                later->Post(kReflowWorkRestart);
                later->ResetChain(true);
            }
            break;
        }
    }
    return numberCount;
}

namespace {

// The start of the paragraph that holds the position.
int32_t ParagraphStartOf(CTextBlockList* blocks, int32_t position) {
    const int32_t at = blocks->NewTPAt(position, kTPTemporary);
    const int32_t start = blocks->NewTPAtParagraphStart(at);
    const int32_t result = start ? blocks->PosOfTP(start) : position;
    if (start) blocks->FreeTP(start);
    blocks->FreeTP(at);
    return result;
}

// The footnote `number` is gone from the text, or the position lies in its text.
bool FootnoteGoneOrHolds(ITextFlow* flow, int32_t number, int32_t position, int32_t* start) {
    int32_t from = 0;
    int32_t to = 0;
    if (!flow || !flow->FootnoteTextRange(number, &from, &to)) return true;
    if (start) *start = from;
    return position >= from && position < to;
}

} // namespace

bool CTextReflow::NoteTextChange(int32_t position, bool checkFootnotes) {
    CTextBlockList* blocks = Blocks();
    if (!blocks) return false;
    position = std::clamp(position, 0, blocks->TextLength());
    // Stops: the changed paragraph reaches where composing stopped.
    const bool noLines = !lines || LineCount() == 0;
    if (noLines || (stopTP && ParagraphStartOf(blocks, position) <= blocks->PosOfTP(stopTP))) {
        ReleaseStops();
        return true;
    }
    CTextReflow* head = ChainHead();
    if (!head) return false;
    ITextFlow* flow = Flow();
    if (IsA(kCFootnoteReflowClassTag)) {
        auto* self = static_cast<CFootnoteReflow*>(this);
        if (!active || !self->InUse()) return false;
        // The foot of the container, not the bottom the footnote limit gives the text above.
        const Fixed bottom = head->Area().bottom;
        if (std::abs(static_cast<int64_t>(UsedBounds().bottom) - bottom) > kOnePoint) {
            // The footnotes no longer reach the foot: size the area again.
            self->target = bottom;
            Post(kReflowWorkFootnotes);
        } else if (checkFootnotes) {
            CTextReflow* before = head->PreviousReflow();
            CTextReflow* other = before ? before->ChainHead() : nullptr;
            if (other && other != head && other->footnoteEnd > 0 &&
                FootnoteGoneOrHolds(flow, other->footnoteEnd, position, nullptr)) {
                other->footnoteEnd = 0;
                other->footnoteLimit = 0;
                other->Post(kReflowWorkRestart);
            }
        }
        return false;
    }
    if (head->footnoteEnd > 0) {
        int32_t start = -1;
        bool gone = FootnoteGoneOrHolds(flow, head->footnoteEnd, -1, &start);
        if (!gone && start >= position) {
            const int32_t last = LastTP();
            gone = last && blocks->PosOfTP(last) >= ParagraphStartOf(blocks, position);
        }
        if (gone) {
            head->footnoteEnd = 0;
            head->footnoteLimit = 0;
            head->Post(kReflowWorkRestart);
        }
    }
    return false;
}
