#include "word/small_reflow.h"

#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/calculated_text.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_views.h"
#include "ui/component_views/mivo_view.h"
#include "ui/views/view.h"
#include "graphics/values/matrix.h"
#include "word/small_text.h"
#include "word/views/small_text_view.h"

#include <algorithm>
#include <cstring>

TClass CSmallReflow::sClass(kCSmallReflowClassTag, kCTextReflowClassTag, 0,
                            &CSmallReflow::RegisterClass);

namespace {

int32_t sLiveSmallReflows = 0;
int32_t sMadeSmallReflows = 0;

// The most lines a measure reports.
constexpr int32_t kMaxMeasuredLines = 0x7FFF;

TRect Exchanged(const TRect& r) {
    return TRect(r.top, r.left, r.bottom, r.right);
}

bool Maps(const TTransformData* transform) {
    return transform && transform->mapping.complexity != kMatrixIdentity;
}

// The quarter turn of a vertical part, about the centre of a square as wide as the part.
TSMatrix QuarterTurnAbout(Fixed about) {
    TSMatrix quarter;
    const TPoint centre(about / 2, about / 2);
    quarter.Rotate(kQuarterTurn, &centre);
    return quarter;
}

// The notification hold of a small text for the length of a call, released on every way out.
class TNotificationHold {
public:
    explicit TNotificationHold(CSmallText* text) : text(text) { text->SuspendUpdates(); }
    ~TNotificationHold() { text->ResumeUpdates(); }
    TNotificationHold(const TNotificationHold&) = delete;
    TNotificationHold& operator=(const TNotificationHold&) = delete;

private:
    CSmallText* text;
};

// The focus of a call: the one given, else the view's own (released at the end); its state is
// saved and restored on every way out.
class TCallFocus {
public:
    TCallFocus(IFocus* given, CView* view) : focus(given) {
        if (!focus && view) {
            focus = view->Focus(0);
            own = focus != nullptr;
        }
        if (focus) focus->SaveState();
    }
    ~TCallFocus() {
        if (!focus) return;
        focus->RestoreState();
        if (own) focus->Release();
    }
    TCallFocus(const TCallFocus&) = delete;
    TCallFocus& operator=(const TCallFocus&) = delete;
    IFocus* Get() const { return focus; }

private:
    IFocus* focus = nullptr;
    bool own = false;
};

// Two new pointers of a one-character range at the position, disposed on every way out.
class TCharRange {
public:
    TCharRange(CTextBlockList* blocks, int32_t position) : blocks(blocks) {
        range.start = blocks->NewTPAt(position, 0);
        range.end = blocks->NewTPAt(std::min(position + 1, blocks->TextLength()), kTPAfter);
    }
    ~TCharRange() {
        blocks->DisposeTP(&range.start);
        blocks->DisposeTP(&range.end);
    }
    TCharRange(const TCharRange&) = delete;
    TCharRange& operator=(const TCharRange&) = delete;
    TTextRange range;

private:
    CTextBlockList* blocks;
};

} // namespace

uint16_t DrawnStyleParts(uint16_t partFlags) {
    return (partFlags & kPartRealWhiteSpace) ? kSmallStylePartsRealWhite
                                             : kSmallStylePartsPrivateWhite;
}

TRect AutoSizedFrame(const TRect& frame, TPoint extent, uint8_t alignment) {
    const int64_t growth = static_cast<int64_t>(extent.x) - (frame.right - frame.left);
    int64_t left = frame.left;
    if (alignment == kSmallAlignCentre)
        left -= growth / 2;
    else if (alignment == kSmallAlignRight)
        left -= growth;
    const auto clamp = [](int64_t v) {
        return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return TRect(clamp(left), frame.top, clamp(left + extent.x),
                 clamp(int64_t{frame.top} + extent.y));
}

TRect AutoSizedViewFrame(CView* view, const TRect& frame, TPoint extent, uint8_t alignment) {
    TRect sized = AutoSizedFrame(frame, extent, alignment);
    if (sized.left == frame.left || !CObject::IsA(view, kCMivoViewClassTag)) return sized;
    const TSMatrix& mapping = static_cast<CMivoView*>(view)->Mapping();
    if (mapping.complexity <= kMatrixScale) return sized;
    // The shift along the view's own top edge, in the superview's coordinates.
    TPoint ends[2] = {TPoint(0, 0), TPoint(sized.left - frame.left, 0)};
    mapping.TransformPoints(2, ends);
    sized = TRect(frame.left, frame.top, frame.left + (sized.right - sized.left),
                  frame.top + (sized.bottom - sized.top));
    sized.Offset(ends[1].x - ends[0].x, ends[1].y - ends[0].y);
    return sized;
}

// ---- CSmallReflow ----

void CSmallReflow::RegisterClass() {
    // Only the reflow's own stored fields: a small reflow is made anew for its part.
    gClassList->RegisterClass(&sClass, 0, sizeof(CSmallReflow), &Make);
    // The lasting reflows of parts (views and edit sessions) are small reflows.
    TPartReflowCalls calls;
    calls.make = [](CSmallText* text, int32_t slot, uint16_t pipe) -> CTextReflow* {
        return new CSmallReflow(text, slot, pipe);
    };
    calls.setPart = [](CTextReflow* reflow, uint32_t part, uint16_t styleFlags, const TRect& area) {
        auto* small = static_cast<CSmallReflow*>(reflow);
        return small->SetPart(part, styleFlags, area, small->SmallText());
    };
    calls.partOf = [](const CTextReflow* reflow) -> uint32_t {
        return CObject::IsA(reflow, kCSmallReflowClassTag)
                   ? static_cast<const CSmallReflow*>(reflow)->Part()
                   : 0;
    };
    calls.afterReflow = [](CTextReflow* reflow) {
        if (CObject::IsA(reflow, kCSmallReflowClassTag))
            static_cast<CSmallReflow*>(reflow)->LinesChanged();
    };
    SetPartReflowCalls(calls);
}

CObject* CSmallReflow::Make(const RItem& item, TClassInstanceSize size) {
    return new CSmallReflow(item, size);
}

CSmallReflow::CSmallReflow(CSmallText* text, int32_t containerSlot, uint16_t pipe)
    : CTextReflow(text, containerSlot, pipe) {
    ++sLiveSmallReflows;
    ++sMadeSmallReflows;
    // A part is laid out on its own, never as a piece of a text flow.
    SetFlags(0, kReflowInFlow);
}

CSmallReflow::CSmallReflow(const RItem& item, TClassInstanceSize size) : CTextReflow(item, size) {
    ++sLiveSmallReflows;
}

CSmallReflow::~CSmallReflow() {
    --sLiveSmallReflows;
}

int32_t CSmallReflow::LiveCount() {
    return sLiveSmallReflows;
}

int32_t CSmallReflow::MadeCount() {
    return sMadeSmallReflows;
}

CSmallText* CSmallReflow::SmallText() const {
    CObject* owner = Text();
    return CObject::IsA(owner, kCSmallTextClassTag) ? static_cast<CSmallText*>(owner) : nullptr;
}

TTextRange CSmallReflow::PartRange() const {
    CSmallText* text = SmallText();
    TTextElemRecord record;
    if (!text || !part || !text->Partitions() || !text->Partitions()->GetTextElem(part, &record) ||
        !record.head.Valid())
        return {};
    return record.head.Range();
}

TTextRange CSmallReflow::TextRange() const {
    return PartRange();
}

int32_t CSmallReflow::FirstTP(bool compute) {
    if (StoredFirstTP() || !compute) return StoredFirstTP();
    const TTextRange range = PartRange();
    CTextBlockList* blocks = Blocks();
    if (!range.start || !blocks) return 0;
    const int32_t tp = blocks->TPList()->CloneTP(range.start, 0, 0);
    SetStoredFirstTP(tp);
    return tp;
}

int32_t CSmallReflow::LastTP() {
    if (StoredLastTP()) return StoredLastTP();
    const TTextRange range = PartRange();
    CTextBlockList* blocks = Blocks();
    if (!range.end || !blocks) return 0;
    const int32_t tp = blocks->TPList()->CloneTP(range.end, kTPAfter, 0);
    SetStoredLastTP(tp);
    return tp;
}

int32_t CSmallReflow::EndTP() {
    CTextBlockList* blocks = Blocks();
    const int32_t last = LastTP();
    if (!blocks || !last) return 0;
    // Behind the part's separator.
    const int32_t end = blocks->TPList()->CloneTP(last, 0, 0);
    if (blocks->PosOfTP(end) < blocks->TextLength()) blocks->TPList()->MoveTP(end, 1);
    return end;
}

bool CSmallReflow::ReflowNow(bool keepFootnotes) {
    if (!PartRange().start) return false;
    const bool was = CTextReflow::ReflowNow(keepFootnotes);
    if (!was) AutoSize(false);
    return was;
}

bool CSmallReflow::SetArea(const TRect& rect) {
    const TRect r = Vertical() ? Exchanged(rect) : rect;
    if (r == Area() && r == CurrentArea()) return false;
    CTextReflow::SetArea(&r);
    // Laid out anew when next asked.
    ClearLines();
    DisposeFirstTP();
    DisposeLastTP();
    return true;
}

bool CSmallReflow::SetAreaWidth(Fixed width) {
    TRect shown = Vertical() ? Exchanged(Area()) : Area();
    shown.right =
        static_cast<Fixed>(std::clamp<int64_t>(int64_t{shown.left} + width, INT32_MIN, INT32_MAX));
    return SetArea(shown);
}

bool CSmallReflow::SetHeight(Fixed height) {
    const TRect area = Area();
    if (area.bottom - area.top == height && area == CurrentArea()) return false;
    TRect r = area;
    r.bottom =
        static_cast<Fixed>(std::clamp<int64_t>(int64_t{r.top} + height, INT32_MIN, INT32_MAX));
    CTextReflow::SetArea(&r);
    ClearLines();
    return true;
}

void CSmallReflow::SetTransform(const TTransformData* data) {
    transform.Reset();
    if (!data) return;
    transform.Init();
    transform.SetMapping(data->mapping);
}

bool CSmallReflow::HasMapping() const {
    return Maps(transform.Record());
}

bool CSmallReflow::SetPart(uint32_t newPart, uint16_t styleParts, const TRect& rect,
                           CSmallText* text) {
    if (!text || text != SmallText()) return false;
    const bool samePart = newPart == part;
    SetPartFlags(styleParts);
    part = newPart;
    DisposeLastTP();
    DisposeFirstTP();
    const TTextRange range = PartRange();
    if (range.start && SetArea(rect)) return true;
    if (samePart && range.start) {
        ClearLines();
        ReflowNow(false);
    }
    return !samePart;
}

void CSmallReflow::AttachView(CView* view, bool freeStanding) {
    attachedView = view;
    ownerSized = view && freeStanding;
}

void CSmallReflow::AutoSize(bool force) {
    if (!autoSize && !force) return;
    const Fixed limit = CommonLineWidth();
    if (!force && (limit < 0 || limit >= kSmallTextUnbounded)) return;
    const TPoint extent = ContentExtent(false, 0);
    if (!force && extent.x == lastFrame.x && extent.y == lastFrame.y) return;
    const TPoint was = lastFrame;
    TRect frame;
    if (IReflowViews* host = ReflowViews())
        for (CView* view : host->ChainViews(this)) {
            if (!view) continue;
            const TRect old(view->Location().x, view->Location().y,
                            view->Location().x + view->Size().x,
                            view->Location().y + view->Size().y);
            frame = AutoSizedViewFrame(view, old, extent, alignment);
            view->Resize(frame.left, frame.top, frame.right, frame.bottom, 0);
        }
    lastFrame = Vertical() ? TPoint(extent.y, extent.x) : extent;
    if (frame.Empty()) {
        const TRect area = CurrentArea();
        frame = AutoSizedFrame(TRect(area.left, area.top, area.left + was.x, area.top + was.y),
                               extent, alignment);
    }
    // The owner learns the new frame and how it grows.
    if (CSmallText* text = SmallText()) TellOwnerOfPartFrame(text, part, frame, alignment);
    SetCommonLineWidth(extent.x);
}

void TellOwnerOfPartFrame(CSmallText* text, uint32_t part, const TRect& frame, uint8_t alignment) {
    const uint32_t address = text->GetAddrDataPart(part);
    if (!text->Owner() || text->UpdateSuspension() != 0 || !address) return;
    uint8_t record[kSmallTextFrameBytes] = {};
    const int32_t sides[4] = {frame.left, frame.top, frame.right, frame.bottom};
    std::memcpy(record, sides, sizeof(sides));
    record[sizeof(sides)] = alignment;
    TValue value(kTypeSmallTextFrame, record, kSmallTextFrameBytes, false);
    TValue parameter(kTypeAddressPart, uintptr_t{address});
    text->Owner()->SetProperty(kSmallTextPartMoved, &value, &parameter);
}

void CSmallReflow::LinesChanged() {
    CTextReflow::LinesChanged();
    if (inAfterReflow || !SmallText()) return;
    inAfterReflow = true;
    try {
        AfterReflow();
    } catch (...) {
        inAfterReflow = false;
        throw;
    }
    inAfterReflow = false;
}

void CSmallReflow::AfterReflow() {
    CSmallText* text = SmallText();
    // An edit session's view follows its text (the session keeps its own frame and alignment).
    const bool force = TakePartAutoSizeForce();
    if (autoSize)
        AutoSize(force);
    else
        text->PartReflowed(this, force);
    // Whether the part's text is complete (fits) is the fill's verdict: setting the flag here
    // would hide text that runs past the bottom of the area. A size it is given below that
    // is narrower or lower than the text only clears it.
    if (CommonLineWidth() >= 0) return;
    const TRect current = CurrentArea();
    // The lines' widths are their own; their bottom lies where the part is drawn, below the
    // area's top.
    const TPoint reached = ContentExtent(false, 0);
    const TPoint extent(reached.x, reached.y - current.top);
    if (extent.x == current.right - current.left && extent.y == current.bottom - current.top)
        return;
    if (ownerSized) {
        // The view decides the size: it refits itself to the text once the lines are no
        // longer being laid out, since refitting lays them out anew.
        if (text->UpdateSuspension() == 0) viewResizePending = true;
        if (!(Area() == current)) SetCurrentArea(Area());
        return;
    }
    text->NotifyOwner(kSmallTextPartResized, part);
    TPoint size;
    text->CalcAreaSize(part, &size);
    if (Vertical()) std::swap(size.x, size.y);
    // Text wider or taller than the part's area runs past it (and shows the overflow mark).
    if (extent.x > size.x || extent.y > size.y) SetFlags(0, kReflowComplete);
    const TRect area(
        current.left, current.top,
        static_cast<Fixed>(std::min<int64_t>(int64_t{current.left} + size.x, INT32_MAX)),
        static_cast<Fixed>(std::min<int64_t>(int64_t{current.top} + size.y, INT32_MAX)));
    if (!(area == current)) SetCurrentArea(area);
    // The reflow lays out in the part's area from now on, and its session's view, keeping no
    // frame of its own, takes the area's size where it stands.
    if (area == Area()) return;
    CTextReflow::SetArea(&area);
    // The view of an edit session of the part (a reflow of a session has its slot).
    CView* view = text->EditView(ContainerSlot());
    if (!view || !CObject::IsA(view, kCWordViewClassTag) ||
        (static_cast<CWordView*>(view)->WordViewFlags() & kSmallViewOwnFrame))
        return;
    const TPoint shown = Vertical() ? TPoint(size.y, size.x) : size;
    const TPoint at = view->Location();
    view->Resize(at.x, at.y,
                 static_cast<Fixed>(std::min<int64_t>(int64_t{at.x} + shown.x, INT32_MAX)),
                 static_cast<Fixed>(std::min<int64_t>(int64_t{at.y} + shown.y, INT32_MAX)), 0);
}

void CSmallReflow::BecameIdle() {
    if (!viewResizePending) return;
    viewResizePending = false;
    CSmallText* text = SmallText();
    CView* view = attachedView ? attachedView : FindView(nullptr);
    if (text && view) text->NotifyOwner(kSmallTextPartResized, part, view);
}

// ---- drawing, hit testing and measuring parts of a small text ----

void CSmallText::CalcAreaSize(uint32_t part, TPoint* size) const {
    *size = TPoint(0, 0);
    TTextElemRecord record;
    if (!PartRecord(part, &record)) return;
    TSmallTextInfo info;
    if (!pieces->GetArea(record, &info)) return;
    size->x = info.width > 0 ? info.width : kSmallTextUnbounded;
    size->y = info.height > 0 ? info.height : kSmallTextUnbounded;
}

CSmallReflow* CSmallText::AcquireReflow(uint32_t part, TPoint origin, IFocus* focus,
                                        const TTransformData* transform) {
    if (!PartExists(part)) return nullptr;
    TPoint size;
    CalcAreaSize(part, &size);
    TempRef<CSmallReflow> reflow(new CSmallReflow(this, 0, kSmallReflowPipe));
    const uint16_t flags = PartFlags(part);
    const bool vertical = (flags & kPartVertical) != 0;
    TRect area(0, 0, size.x, size.y);
    // A vertical part is laid out turned: the focus is moved to the origin and turned a
    // quarter about the centre of the part's width.
    const auto turn = [&](Fixed about) {
        if (!focus) return;
        if (Maps(transform)) focus->ConcatMatrix(transform->mapping);
        TSMatrix move;
        move.MoveTo(origin.x, origin.y);
        focus->ConcatMatrix(move);
        focus->ConcatMatrix(QuarterTurnAbout(about));
    };
    if (vertical) {
        reflow->SetFlags(kReflowVertical, kReflowVertical);
        if (size.x < kSmallTextUnbounded) turn(size.x);
    } else {
        area = TRect(origin.x, origin.y,
                     static_cast<Fixed>(std::min<int64_t>(int64_t{origin.x} + size.x, INT32_MAX)),
                     static_cast<Fixed>(std::min<int64_t>(int64_t{origin.y} + size.y, INT32_MAX)));
        reflow->SetTransform(transform);
    }
    reflow->SetPart(part, DrawnStyleParts(flags), area, this);
    if (size.x >= kSmallTextUnbounded) {
        // Lines align within the widest line of the part.
        TSmallTextMetrics measured;
        SmallTextMetrics(part, &measured, kSmallTextUnbounded, kSmallTextUnbounded, false);
        reflow->SetCommonLineWidth(measured.width);
        if (vertical) turn(measured.height);
    }
    reflow->ReflowNow(false);
    return reflow.Forget();
}

Fixed CSmallText::TurnAbout(uint32_t part) {
    TPoint size;
    CalcAreaSize(part, &size);
    if (size.x < kSmallTextUnbounded) return size.x;
    TSmallTextMetrics measured;
    SmallTextMetrics(part, &measured, kSmallTextUnbounded, kSmallTextUnbounded, false);
    return measured.height;
}

void CSmallText::DrawSmallText(uint32_t part, TPoint origin, CView* view, IFocus* focus,
                               const TTransformData* transform) {
    if (!PartExists(part)) return;
    TCallFocus drawn(focus, view);
    if (!drawn.Get()) return;
    const TNotificationHold hold(this);
    TempRef<CSmallReflow> reflow(AcquireReflow(part, origin, drawn.Get(), transform));
    if (!reflow) return;
    if (reflow->HasMapping()) drawn.Get()->ConcatMatrix(reflow->Transform().Record()->mapping);
    reflow->Draw(view, kBeforeFirstLine, drawn.Get(), TReflowDrawOptions{});
    // Printing and export note the named markers the part shows.
    if (drawn.Get()->IsPrinting() || (drawn.Get()->GetFlags() & kFocusPrinting)) {
        TTextElemRecord record;
        if (PartRecord(part, &record)) CollectPageReferences(record.head.Range(), drawn.Get());
    }
}

bool CSmallText::HyperlinkHit(TPoint point, uint32_t part, TPoint origin, CView* view,
                              IFocus* focus, const TTransformData* transform, uint32_t* link) {
    *link = 0;
    // Only hyperlinks answer clicks: without them no reflow is made.
    CCalculatedText* links = AnyTenants(ElementCode(kElemKindHyperLink, 1));
    if (!links || links->ValidCount() == 0 || !PartExists(part)) return false;
    TCallFocus tested(focus, view);
    if (!tested.Get()) return false;
    const TNotificationHold hold(this);
    TempRef<CSmallReflow> reflow(AcquireReflow(part, origin, tested.Get(), transform));
    if (!reflow) return false;
    if (Maps(transform)) {
        const TSMatrix back = transform->mapping.Invert();
        back.TransformPoints(1, &point);
    }
    // A vertical part is laid out at the origin and drawn turned: the point is turned back
    // into the part's own space.
    if (PartFlags(part) & kPartVertical) {
        point = TPoint(point.x - origin.x, point.y - origin.y) / QuarterTurnAbout(TurnAbout(part));
    }
    if (!reflow->CurrentArea().Contains(point)) return false;
    CTextBlockList* blocks = TextBlocks();
    THitResult hit;
    reflow->HitTest(0, point, &hit, 0, tested.Get());
    int32_t position = 0;
    if (hit.tp) {
        position = blocks->PosOfTP(hit.tp);
        blocks->DisposeTP(&hit.tp);
    } else {
        const int32_t last = reflow->LastTP();
        position = last ? blocks->PosOfTP(last) : 0;
        if (position == blocks->TextLength() - 1) --position;
    }
    const TCharRange clicked(blocks, std::max(position, 0));
    TTextElemIter walk(links);
    TTextElemRecord record;
    while (walk.NextValid(&record))
        if (blocks->CompareRanges(clicked.range, record.head.Range()) & kRangeCompareInside) {
            *link = walk.CurrentCode();
            return true;
        }
    return false;
}

bool CSmallText::HitTestSmallText(TPoint point, uint32_t part, TPoint origin, CView* view,
                                  IFocus* focus, const TTransformData* transform) {
    uint32_t link = 0;
    return HyperlinkHit(point, part, origin, view, focus, transform, &link);
}

bool CSmallText::MouseDownSmallText(TPoint point, uint32_t part, TPoint origin, CView* view,
                                    IFocus* focus, const TTransformData* transform) {
    uint32_t link = 0;
    if (!HyperlinkHit(point, part, origin, view, focus, transform, &link)) return false;
    HandleCalculatedTextClick(ElementCode(kElemKindHyperLink, 0) | (link & kElementIndexMask));
    return true;
}

bool CSmallText::NeedHitTestSmallText(uint32_t part) {
    TTextElemRecord partRecord;
    if (!PartRecord(part, &partRecord)) return false;
    CCalculatedText* links = AnyTenants(ElementCode(kElemKindHyperLink, 1));
    if (!links) return false;
    CTextBlockList* blocks = TextBlocks();
    TTextElemIter walk(links);
    TTextElemRecord record;
    while (walk.NextValid(&record))
        if (blocks->CompareRanges(record.head.Range(), partRecord.head.Range()) &
            kRangeCompareInside)
            return true;
    return false;
}

TSmallTextMetrics* CSmallText::SmallTextMetrics(uint32_t part, TSmallTextMetrics* out, Fixed width,
                                                Fixed height, bool viewForm) {
    *out = TSmallTextMetrics{};
    if (width < 1 || height < 1) {
        TPoint size;
        CalcAreaSize(part, &size);
        if (width < 1) width = size.x;
        if (height < 1) height = size.y;
    }
    if (!PartExists(part)) return out;
    std::vector<TMetricsEntry>& cache = metricsCache[viewForm ? 1 : 0];
    const size_t index = part & kElementIndexMask;
    if (index < cache.size() && cache[index].valid && cache[index].width == width &&
        cache[index].height == height) {
        *out = cache[index].metrics;
        return out;
    }
    {
        const TNotificationHold hold(this);
        TempRef<CSmallReflow> reflow(
            new CSmallReflow(this, 0, viewForm ? kSmallViewReflowPipe : kSmallReflowPipe));
        const uint16_t flags = PartFlags(part);
        if (!viewForm && (flags & kPartVertical))
            reflow->SetFlags(kReflowVertical, kReflowVertical);
        reflow->SetPart(part, viewForm ? kSmallStylePartsView : DrawnStyleParts(flags),
                        TRect(0, 0, width, height), this);
        reflow->SetFlags(kReflowComplete, kReflowComplete);
        reflow->ReflowNow(false);
        reflow->SetFlags(0, kReflowComplete);
        const TPoint extent = reflow->ContentExtent(false, 0);
        out->width = extent.x;
        out->height = extent.y;
        if (const TComposedLine* first = reflow->LineAt(kBeforeFirstLine))
            out->firstBaseline = first->ascent;
        else
            out->firstBaseline = out->height - out->height / 3;
        int32_t lines = 0;
        if (const TReflowLines* table = reflow->Lines())
            for (int32_t box = 1; box <= table->BoxCount(); ++box)
                lines += table->LineCount(box);
        out->lineCount = std::min(lines, kMaxMeasuredLines);
        // A part measured without bound grows as its edit session aligns it.
        if (width >= kSmallTextUnbounded)
            for (int32_t i = 1; i <= ReflowCount(); ++i) {
                CTextReflow* r = ReflowAt(i);
                if (!CObject::IsA(r, kCSmallReflowClassTag) || !r->ContainerSlot()) continue;
                auto* session = static_cast<CSmallReflow*>(r);
                if (session->Part() != part) continue;
                out->alignment = session->Alignment();
                break;
            }
    }
    if (cache.size() <= index) cache.resize(index + 1);
    cache[index] = TMetricsEntry{true, *out, width, height};
    return out;
}

void CSmallText::ClearPartMetrics(uint32_t part) {
    const size_t index = part & kElementIndexMask;
    for (std::vector<TMetricsEntry>& cache : metricsCache)
        if (index < cache.size()) cache[index].valid = false;
    // The part as it was read keeps the revision it had then.
    PartRevision(part);
    partRevisions[index] = NextPartRevision();
}

int64_t CSmallText::NextPartRevision() {
    // One count for the parts of every text, so that no two parts (nor one part before and
    // after a change) ever answer the same revision.
    static int64_t sLastRevision = 0;
    return ++sLastRevision;
}

int64_t CSmallText::PartRevision(uint32_t part) const {
    const size_t index = part & kElementIndexMask;
    if (index >= partRevisions.size()) partRevisions.resize(index + 1, 0);
    // A part unchanged since the text was read gets its revision when first asked, and that
    // is the revision it had as read.
    if (partRevisions[index] == 0) {
        partRevisions[index] = NextPartRevision();
        if (index >= readRevisions.size()) readRevisions.resize(index + 1, 0);
        readRevisions[index] = partRevisions[index];
    }
    return partRevisions[index];
}

int64_t CSmallText::PartReadRevision(uint32_t part) const {
    PartRevision(part);
    const size_t index = part & kElementIndexMask;
    return index < readRevisions.size() ? readRevisions[index] : 0;
}

int64_t CSmallText::PartCopiedAt(uint32_t part) const {
    const size_t index = part & kElementIndexMask;
    return index < partCopiedAt.size() ? partCopiedAt[index] : -1;
}

void CSmallText::SetPartCopiedAt(uint32_t part, int64_t revision) {
    const size_t index = part & kElementIndexMask;
    if (index >= partCopiedAt.size()) {
        if (revision < 0) return;
        partCopiedAt.resize(index + 1, -1);
    }
    partCopiedAt[index] = revision;
}

void CSmallText::BroadcastChangeNotification(const TTextRange& range, bool flag) {
    // A change in a session's part is the session's: the owner takes it in when it ends.
    if (suspension == 0 && MarkTouchedSessions(range)) {
        CWordContents::BroadcastChangeNotification(range, flag);
        return;
    }
    CTextBlockList* blocks = TextBlocks();
    if (pieces && blocks && range.start && range.end) {
        const bool caret = blocks->TPList()->CompareTPs(range.start, range.end) == 1;
        const int32_t from = std::min(blocks->PosOfTP(range.start), blocks->PosOfTP(range.end));
        const int32_t to = std::max(blocks->PosOfTP(range.start), blocks->PosOfTP(range.end));
        const auto touched = [&](uint32_t code, const TTextElemRecord& record) {
            const int32_t relation = blocks->CompareRanges(record.head.Range(), range);
            if (!(relation & 0x13) && !(caret && (relation & 0x08))) return;
            ClearPartMetrics(code);
            NotifyOwner(flag ? kSmallTextPartChangedFlagged : kSmallTextPartChanged, code);
        };
        // Parts do not overlap: a change inside one part touches no other. The part changed
        // last is tried first, then the parts from the newest on. A change that also takes the
        // separator behind the part (a paragraph's range) touches no other either: the next
        // part starts behind that separator, and only an empty range notices a part it abuts.
        const auto holds = [&](const TTextElemRecord& record) {
            const int32_t a = std::min(blocks->PosOfTP(record.head.range.start),
                                       blocks->PosOfTP(record.head.range.end));
            const int32_t z = std::max(blocks->PosOfTP(record.head.range.start),
                                       blocks->PosOfTP(record.head.range.end));
            if (a > from) return false;
            if (to <= z) return true;
            if (caret || to != z + 1) return false;
            TBlockCursor cursor(blocks, z);
            return cursor.CurrentChar() == kPartSeparator;
        };
        TTextElemRecord record;
        if (PartRecord(changedPart, &record) && holds(record)) {
            touched(changedPart, record);
        } else {
            TTextElemIter walk(pieces, true);
            while (walk.NextValid(&record)) {
                const uint32_t code = walk.CurrentCode();
                if (holds(record)) {
                    changedPart = code;
                    touched(code, record);
                    break;
                }
                touched(code, record);
            }
        }
    }
    CWordContents::BroadcastChangeNotification(range, flag);
}
