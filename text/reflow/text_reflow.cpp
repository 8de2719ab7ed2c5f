#include "text/reflow/text_reflow.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "storage/documents/document.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/layout_rules/jap_vert_text_rules.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/styles/para_style.h"

#include <algorithm>
#include <exception>
#include <unordered_set>
#include <vector>

TClass CTextReflow::sClass(kCTextReflowClassTag, kCObjectClassTag, 1, &CTextReflow::RegisterClass);
TClass CFootnoteReflow::sClass(kCFootnoteReflowClassTag, kCTextReflowClassTag, 0,
                               &CFootnoteReflow::RegisterClass);

namespace {

// The most reflows a walk along a pipeline or a container chain visits: element indexes are
// 16-bit, so a longer walk is going round in a circle.
constexpr int32_t kMaxReflowWalk = 0x8000;

// While positive (inside ReflowContainerNow), a whole layout hands the text on to the container
// behind it through the reflow thread instead of laying that container out in the same call.
// One count for the program: while raised, every whole layout queues its hand-on, that of any
// other chain or document included (the reflow thread's too, if the call waits for it).
int32_t sHandOnQueued = 0;

// Keeps a reflow's busy count raised for the length of an operation.
class TBusy {
public:
    explicit TBusy(CTextReflow* r) : reflow(r) { reflow->Enter(); }
    ~TBusy() { reflow->Leave(); }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    CTextReflow* reflow;
};

bool EndsParagraphOrLine(char16_t c) {
    return c == 11 || c == 13 || c == 0xE834 || c == 0xE835;
}

bool IsSpecialPipe(uint16_t pipe) {
    return pipe == kPipeOwnWindow || pipe == kPipeOtherKind || pipe == kPipeNoKind;
}

bool EndsParagraph(char16_t c) {
    return c == 13 || c == 0xE834 || c == 0xE835;
}

// Whether the line's last stored character ends its paragraph.
bool LineEndsParagraph(const TComposedLine* line) {
    if (!line || line->runCount < 1) return false;
    const TComposedRun& run = line->Run(line->runCount - 1);
    const char16_t* chars = run.Chars();
    return chars && run.storedCount > 0 && EndsParagraph(chars[run.storedCount - 1]);
}

// The dispatcher options of the extend-pipeline request: it runs while a modal window is open.
constexpr uint16_t kExtendPostFlags = kPostWhileModal;

uintptr_t MsgExtendPipeline(CObject* self, TMessage*) {
    static_cast<CTextReflow*>(self)->ExtendPipelineNow();
    return 0;
}

} // namespace

void CTextReflow::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CTextReflow), &Make);
    gClassList->AddField(c, kFldReflowText, kTypeWordContentsRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CTextReflow, text));
    gClassList->AddField(c, kFldReflowContainerSlot, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CTextReflow, containerSlot));
    gClassList->AddField(c, kFldReflowFlags, kTypeUInt16, 0, VL_FIELD_OFFSET(CTextReflow, flags));
    gClassList->AddField(c, kFldReflowPipeIndex, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CTextReflow, pipeIndex));
    gClassList->AddField(c, kFldReflowPartFlags, kTypeUInt16, 0,
                         VL_FIELD_OFFSET(CTextReflow, partFlags));
    gClassList->AddField(c, kFldReflowArea, kTypeRect, 0, VL_FIELD_OFFSET(CTextReflow, area));
    gClassList->AddField(c, kFldReflowCurrentArea, kTypeRect, 0,
                         VL_FIELD_OFFSET(CTextReflow, currentArea));
    gClassList->AddField(c, kFldReflowPrevious, kTypeTextReflowRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CTextReflow, previous));
    gClassList->AddField(c, kFldReflowNext, kTypeTextReflowRef, 0,
                         VL_FIELD_OFFSET(CTextReflow, next));
    gClassList->AddField(c, kFldReflowFootnotes, kTypeFootnoteReflowRef, 0,
                         VL_FIELD_OFFSET(CTextReflow, footnotes));
    gClassList->AddField(c, kFldReflowFirstTP, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CTextReflow, firstTP));
    gClassList->AddField(c, kFldReflowLastTP, kTypeIndex, 0, VL_FIELD_OFFSET(CTextReflow, lastTP));
    gClassList->AddField(c, kFldReflowFootnoteLimit, kTypeFixed, 0,
                         VL_FIELD_OFFSET(CTextReflow, footnoteLimit));
    gClassList->AddField(c, kFldReflowFootnoteEnd, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CTextReflow, footnoteEnd));
    gClassList->AddField(c, kFldReflowLineCount, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CTextReflow, lineCount));
    RegisterMessageMethod(&sClass, kMsgExtendPipeline, &MsgExtendPipeline);
}

CObject* CTextReflow::Make(const RItem& item, TClassInstanceSize size) {
    return new CTextReflow(item, size);
}

CTextReflow::CTextReflow(CObject* owner, int32_t slot, uint16_t pipe, CTextReflow* above)
    : CObject(owner), text(owner), containerSlot(slot) {
    if (text) text->AddRef();
    if (pipe == kPipeOwnWindow)
        flags |= kReflowOwnWindow;
    else if (pipe == kPipeOtherKind)
        flags |= kReflowOtherKind;
    pipeIndex = IsSpecialPipe(pipe) ? 0 : pipe;
    if (ITextContents* contents = Contents())
        if ((contents->TextFlags() & kTextFlagVertical) && pipe != kPipeOwnWindow)
            flags |= kReflowVertical;
    if (above) {
        previous = above;
        previous->AddRef();
    }
    TPoint extent;
    bool extentFlag = false;
    ITextFlow* flow = Flow();
    if (!above && containerSlot && pipeIndex && flow &&
        flow->ContainerExtent(containerSlot, static_cast<int16_t>(pipeIndex), &extent,
                              &extentFlag)) {
        SetFlags(extentFlag ? kReflowAreaSet : 0, kReflowAreaSet);
        if (flags & kReflowVertical) std::swap(extent.x, extent.y);
        area = TRect(0, 0, extent.x, extent.y);
        currentArea = area;
    } else {
        SetArea(above ? &above->area : nullptr);
    }
}

CTextReflow::CTextReflow(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}

CTextReflow::~CTextReflow() {
    ++busy;
    CReflowThread::Restart(text, this);
    if (CReflowThread* thread = CReflowThread::Get(false)) thread->RemoveEntries(text, this);
    pending.reset();
    if (next) {
        if (next->previous == this) next->previous = nullptr;
        next->Release();
    }
    if (footnotes) {
        footnotes->chainHead = nullptr;
        footnotes->Release();
    }
    if (lines) {
        // The lines' pointers go back to a living text; without one they go with it.
        lines->Clear();
        lines->ForgetOwner();
    }
    CTextBlockList* blocks = Blocks();
    if (blocks) {
        FreeTP(&firstTP);
        FreeTP(&lastTP);
        FreeTP(&stopTP);
    }
    if (previous) {
        if (previous->next == this) previous->next = nullptr;
        previous->Release();
    }
    if (text) text->Release();
}

void CTextReflow::DetachText(const CObject* going) {
    for (CTextReflow* r = this; r; r = r->next) {
        if (r->footnotes) r->footnotes->DetachText(going);
        // A reflow whose reference was already cut names no text and touches none.
        if (r->text != going) continue;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->RemoveEntries(going, r);
        r->ClearLines();
        r->lines.reset();
        r->FreeTP(&r->firstTP);
        r->FreeTP(&r->lastTP);
        r->FreeTP(&r->stopTP);
        // The count this reference held is the text's own to give back: it is dying.
        r->text = nullptr;
    }
}

void CTextReflow::Resolve() const {
    if (resolvedFor == text) return;
    contents = dynamic_cast<ITextContents*>(text);
    flow = dynamic_cast<ITextFlow*>(text);
    resolvedFor = text;
}

ITextContents* CTextReflow::Contents() const {
    Resolve();
    return contents;
}

ITextFlow* CTextReflow::Flow() const {
    Resolve();
    return flow;
}

CTextBlockList* CTextReflow::Blocks() const {
    ITextContents* contents = Contents();
    return contents ? contents->TextBlocks() : nullptr;
}

void CTextReflow::InitRunTime() {
    sizeState = -1;
    invalidRect = kEmptyInvalidRect;
    stopBottom = -1;
    active = false;
    foreground = false;
}

void CTextReflow::FlattenExtra(int16_t phase, void* parameterBlock) {
    CObject::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) {
        InitRunTime();
        CheckStored();
        if (footnotes) footnotes->chainHead = this;
        SetFlags(0, kReflowAfterLoading | kReflowQueued);
        SetFlags(!previous && !next ? kReflowDeriveStop : 0, kReflowDeriveStop);
        // The run-time counts are not stored.
        lineCount = 0;
        chainOrder = 0;
    } else if (phase == kFlattenTakenOut) {
        if (!previous) {
            ClearFrom(next);
            ResetChain(true);
        }
        ClearLines();
        lines.reset();
        DisposeFirstTP();
        DisposeLastTP();
    }
}

void CTextReflow::CheckStoredPointers() {
    CTextBlockList* blocks = Blocks();
    CTPList* list = blocks ? blocks->TPList() : nullptr;
    for (CTextReflow* r = this; r; r = r->next) {
        for (int32_t* tp : {&r->firstTP, &r->lastTP})
            if (*tp && (!list || *tp < 1 || *tp > list->Count() || !list->GetTP(*tp).IsLive()))
                *tp = 0;
        if (r->footnotes) r->footnotes->CheckStoredPointers();
    }
}

void CTextReflow::AddHeldPointers(std::vector<int32_t>* into) const {
    for (const CTextReflow* r = this; r; r = r->next) {
        for (int32_t tp : {r->firstTP, r->lastTP})
            if (tp != 0) into->push_back(tp);
        if (r->footnotes) r->footnotes->AddHeldPointers(into);
    }
}

void CTextReflow::CheckStored() {
    // The stored links must describe one container chain of this text: the reflow below
    // names this one above it, none of them belongs to another text, and the chain ends.
    if (!text) ThrowError(kStatusBadCluster);
    if (pipeIndex > 0x7FFF) ThrowError(kStatusBadCluster);
    std::unordered_set<const CTextReflow*> seen{this};
    for (const CTextReflow* r = this; r->next; r = r->next) {
        if (!seen.insert(r->next).second) ThrowError(kStatusBadCluster);
        if (r->next->text != text || r->next->previous != r) ThrowError(kStatusBadCluster);
    }
    seen = {this};
    for (const CTextReflow* r = this; r->previous; r = r->previous) {
        if (!seen.insert(r->previous).second) ThrowError(kStatusBadCluster);
        if (r->previous->text != text || r->previous->next != r) ThrowError(kStatusBadCluster);
    }
    if (footnotes && (footnotes->text != text || static_cast<CTextReflow*>(footnotes) == this))
        ThrowError(kStatusBadCluster);
}

bool CTextReflow::SetContainerSlot(int32_t slot) {
    if (slot == containerSlot) return false;
    containerSlot = slot;
    chainOrder = 0;
    SetClusterDirty();
    return true;
}

bool CTextReflow::SetPipeIndex(uint16_t index) {
    if (index == pipeIndex) return false;
    pipeIndex = index;
    chainOrder = 0;
    SetClusterDirty();
    return true;
}

// ---- area ----

void CTextReflow::SetArea(const TRect* rect) {
    if (rect) {
        area = *rect;
    } else {
        area = TRect(0, 0, kDefaultAreaWidth, kDefaultAreaHeight);
        SetFlags(0, kReflowAreaSet);
    }
    currentArea = area;
    if (lines) lines->InvalidateExtent();
}

void CTextReflow::SetColumnSettings(int32_t count, Fixed gutter) {
    columnSetting = std::clamp(count, 1, kMaxReflowBoxes);
    gutterSetting = std::max<Fixed>(gutter, 0);
}

bool CTextReflow::UpdateBottom(bool current) {
    Fixed bottom = current ? currentArea.bottom : area.bottom;
    CTextReflow* head = ChainHead();
    if (head->footnoteLimit > 0 && head->footnoteLimit < bottom) bottom = head->footnoteLimit;
    TRect now = area;
    if (previous) {
        const Fixed top = previous->UsedBottom();
        if (currentArea.top == top && currentArea.bottom == bottom) return false;
        now.top = top;
    } else if (currentArea.bottom == bottom) {
        return false;
    }
    now.bottom = bottom;
    currentArea = now;
    if (lines) lines->InvalidateExtent();
    return true;
}

Fixed CTextReflow::UsedBottom() const {
    Fixed bottom = currentArea.top;
    for (int32_t box = 1; lines && box <= lines->ColumnCount(); ++box)
        if (lines->LineCount(box)) bottom = std::max(bottom, lines->BoxBottom(box));
    return bottom;
}

void CTextReflow::SetContainerArea(const TPoint* size, bool extentFlag, bool keepViews) {
    TBusy busyNow(this);
    SetStopTP(0);
    footnoteLimit = 0;
    SetFlags(extentFlag ? kReflowAreaSet : 0, kReflowAreaSet);
    active = true;
    DoReflow(1, nullptr);
    if (size) {
        TPoint extent = *size;
        if (flags & kReflowVertical) std::swap(extent.x, extent.y);
        area.right = area.left + extent.x;
        area.bottom = area.top + extent.y;
        currentArea = area;
        if (lines) lines->InvalidateExtent();
    }
    ClearFrom(next);
    ResetChain(true);
    if (!PreviousReflow()) DisposeFirstTP();
    ScheduleLines(kFirstLinePosition, 0, false);
    if (!keepViews) InvalidateViews(nullptr);
}

// ---- the container chain and the pipeline ----

void CTextReflow::SetNext(CTextReflow* below) {
    if (next == below) return;
    if (next) {
        if (next->previous == this) {
            next->previous = nullptr;
            Release();
        }
        next->Release();
    }
    next = below;
    if (next && next->previous != this) {
        if (next->previous) next->previous->Release();
        next->previous = this;
        AddRef();
    }
}

CTextReflow* CTextReflow::ChainHead() {
    CTextReflow* head = this;
    for (int32_t steps = 0; head->previous && steps < kMaxReflowWalk; ++steps)
        head = head->previous;
    return head;
}

CTextReflow* CTextReflow::NextReflow(bool inPipelineOnly) const {
    if (IsA(kCFootnoteReflowClassTag)) return nullptr;
    if (!inPipelineOnly && next && !next->IsEmptyReflow()) return next;
    const CTextReflow* head = this;
    for (int32_t steps = 0; head->previous && steps < kMaxReflowWalk; ++steps)
        head = head->previous;
    ITextFlow* flow = Flow();
    if (!flow || !head->pipeIndex || !head->containerSlot) return nullptr;
    const auto element = static_cast<int16_t>(head->pipeIndex);
    const int16_t after = flow->NextPipeElement(head->containerSlot, element);
    if (after <= 0 || after == element) return nullptr;
    return flow->ReflowOfElement(head->containerSlot, after);
}

CTextReflow* CTextReflow::PreviousReflow() const {
    if (IsA(kCFootnoteReflowClassTag)) return nullptr;
    if (previous && !previous->IsEmptyReflow()) return previous;
    const CTextReflow* head = this;
    for (int32_t steps = 0; head->previous && steps < kMaxReflowWalk; ++steps)
        head = head->previous;
    ITextFlow* flow = Flow();
    if (!flow || !head->pipeIndex || !head->containerSlot) return nullptr;
    const auto element = static_cast<int16_t>(head->pipeIndex);
    const int16_t before = flow->PreviousPipeElement(head->containerSlot, element);
    if (before <= 0 || before == element) return nullptr;
    CTextReflow* r = flow->ReflowOfElement(head->containerSlot, before);
    for (int32_t steps = 0; r && r->next && !r->next->IsEmptyReflow() && steps < kMaxReflowWalk;
         ++steps)
        r = r->next;
    return r;
}

int16_t CTextReflow::ChainOrder() {
    CTextReflow* head = ChainHead();
    if (head->chainOrder) return head->chainOrder;
    ITextFlow* flow = Flow();
    if (!flow || !head->pipeIndex || !head->containerSlot) {
        head->chainOrder = kFirstChainOrder;
        return head->chainOrder;
    }
    // Back to the pipeline's first element, then every chain head numbered forward.
    const int32_t slot = head->containerSlot;
    auto element = static_cast<int16_t>(head->pipeIndex);
    std::unordered_set<int16_t> seen{element};
    for (int16_t before; (before = flow->PreviousPipeElement(slot, element)) > 0;) {
        if (!seen.insert(before).second) break;
        element = before;
    }
    seen.clear();
    int32_t order = static_cast<uint16_t>(kFirstChainOrder);
    for (; element > 0 && seen.insert(element).second;
         element = flow->NextPipeElement(slot, element), ++order)
        if (CTextReflow* r = flow->ReflowOfElement(slot, element))
            r->chainOrder = static_cast<int16_t>(order);
    if (!head->chainOrder) head->chainOrder = kFirstChainOrder;
    return head->chainOrder;
}

int32_t CTextReflow::ChainDepth() const {
    if (IsA(kCFootnoteReflowClassTag)) return kFootnoteChainDepth;
    int32_t depth = 0;
    for (const CTextReflow* r = previous; r && depth < kMaxReflowWalk; r = r->previous)
        ++depth;
    return depth;
}

void CTextReflow::SetFootnoteReflow(CFootnoteReflow* reflow) {
    if (footnotes == reflow) return;
    if (footnotes) {
        footnotes->chainHead = nullptr;
        footnotes->Release();
    }
    footnotes = reflow;
    if (footnotes) footnotes->chainHead = this;
}

bool CTextReflow::ChainInUse() {
    for (CTextReflow* r = ChainHead(); r; r = r->next)
        if (r->busy) return true;
    return false;
}

// ---- share boundaries ----

void CTextReflow::FreeTP(int32_t* slot) {
    if (!*slot) return;
    if (CTextBlockList* blocks = Blocks()) blocks->DisposeTP(slot);
    *slot = 0;
}

int32_t CTextReflow::CopyTP(int32_t tp, uint8_t bits, uint8_t mask) {
    CTextBlockList* blocks = Blocks();
    if (!tp || !blocks) return 0;
    return blocks->TPList()->CloneTP(tp, bits, mask);
}

int32_t CTextReflow::Position(int32_t tp) const {
    CTextBlockList* blocks = Blocks();
    return tp && blocks ? blocks->PosOfTP(tp) : 0;
}

void CTextReflow::DisposeFirstTP() {
    FreeTP(&firstTP);
}

void CTextReflow::DisposeLastTP() {
    FreeTP(&lastTP);
}

int32_t CTextReflow::FirstTP(bool compute) {
    if (firstTP || !compute) return firstTP;
    CTextBlockList* blocks = Blocks();
    if (!blocks) return 0;
    CTPList* list = blocks->TPList();
    int32_t tp = 0;
    if (lines && !lines->IsEmpty()) {
        for (int32_t box = 1; box <= lines->ColumnCount() && !tp; ++box)
            if (const TComposedLine* line = lines->LineAt(LinePosition(box, 1)))
                tp = line->NewStartTP(blocks);
        // The previous share's end wins.
        CTextReflow* before = PreviousReflow();
        if (tp && before && before->lines && !before->lines->IsEmpty() && before->lastTP &&
            list->CompareTPs(before->lastTP, tp) != 1) {
            blocks->DisposeTP(&tp);
            tp = CopyTP(before->lastTP, 0, 0);
        }
    }
    if (!tp) {
        CTextReflow* before = PreviousReflow();
        const int32_t end = before && before != this ? before->LastTP() : 0;
        tp = end ? CopyTP(end, 0, 0)
                 : blocks->NewTPAt(std::clamp(headStart, 0, blocks->TextLength()), 0);
    }
    list->SetTPFlags(tp, 0, kTPAfter);
    firstTP = tp;
    return firstTP;
}

void CTextReflow::SetHeadStart(int32_t position) {
    headStart = std::max(position, 0);
    ClearLines();
    DisposeFirstTP();
    DisposeLastTP();
}

int32_t CTextReflow::LastTP() {
    if (lastTP) return lastTP;
    CTextBlockList* blocks = Blocks();
    if (!blocks) return 0;
    CTPList* list = blocks->TPList();
    int32_t tp = 0;
    const TComposedLine* last = nullptr;
    if (lines)
        for (int32_t box = lines->ColumnCount(); box >= 1 && !tp; --box)
            if (const int32_t n = lines->LineCount(box))
                if ((last = lines->LineAt(LinePosition(box, n))))
                    tp = last->NewEndTP(blocks, kTPAfter);
    if (!tp) {
        const int32_t first = FirstTP();
        if (!first) return 0;
        tp = CopyTP(first, kTPAfter, kTPAfter);
    }
    int32_t end = EndTP();
    if (end && blocks->PosOfTP(tp) > blocks->PosOfTP(end)) {
        blocks->DisposeTP(&tp);
        tp = CopyTP(end, kTPAfter, kTPAfter);
    }
    blocks->DisposeTP(&end);
    // Text typed at a paragraph's or line's start belongs to the following share.
    const int32_t at = blocks->PosOfTP(tp);
    bool clearAfter = at == 0;
    if (!clearAfter) {
        TBlockCursor cursor(blocks, at);
        clearAfter = EndsParagraphOrLine(cursor.PrevChar());
    }
    // An empty last line (the text's last paragraph in front of the notes' texts) starts
    // there itself: what is typed there goes into it.
    if (clearAfter && IsEmptyLineAt(last, at)) clearAfter = false;
    if (clearAfter) list->SetTPFlags(tp, 0, kTPAfter);
    if (next && next->firstTP && list->CompareTPs(next->firstTP, tp) != 1) next->DisposeFirstTP();
    lastTP = tp;
    return lastTP;
}

int32_t CTextReflow::EndTP() {
    CTextBlockList* blocks = Blocks();
    if (!blocks) return 0;
    if (const int32_t stop = StopTP()) return CopyTP(stop, 0, 0);
    return blocks->NewTPAt(OwnTextEnd(), 0);
}

int32_t CTextReflow::EmptyParagraphAtEnd(int32_t end, int32_t limit) {
    CTextBlockList* blocks = Blocks();
    if (!blocks || IsA(kCFootnoteReflowClassTag) || end <= 0 || end > limit ||
        end >= blocks->TextLength())
        return -1;
    TBlockCursor cursor(blocks, end);
    if (!EndsParagraphOrLine(cursor.PrevChar())) return -1;
    // A share that starts behind the empty line an earlier container placed has it already.
    CTextReflow* before = nullptr;
    if (const int32_t last = PreviousChainLastLine(&before); last && before)
        if (before->IsEmptyLineAt(before->LineAt(last), end)) return -1;
    return end;
}

int32_t CTextReflow::OwnTextEnd() {
    CTextBlockList* blocks = Blocks();
    if (!blocks) return 0;
    // The footnotes' own texts stand behind the text's own range: the text ends before them,
    // unless the notes are collected at its end, where they follow its last line.
    int32_t end = blocks->TextLength();
    ITextFlow* f = Flow();
    ITextContents* text = f && f->FootnoteCount() > 0 ? Contents() : nullptr;
    if (text && (text->TextFlags() & kTextFlagNotesAtEnd)) text = nullptr;
    if (const int32_t bodyEnd = text ? text->BodyRange().end : 0)
        end = std::min(end, blocks->PosOfTP(bodyEnd));
    return end;
}

void CTextReflow::SetStopTP(int32_t tp) {
    if (stopTP != tp) FreeTP(&stopTP);
    stopTP = tp;
    if (tp) {
        if (CTextBlockList* blocks = Blocks())
            blocks->TPList()->SetTPFlags(tp, kTPTemporary, kTPTemporary);
        SetFlags(kReflowDeriveStop, kReflowDeriveStop);
        stopBottom = lines ? lines->Extent().bottom : currentArea.bottom;
    } else {
        SetFlags(0, kReflowDeriveStop);
        stopBottom = -1;
    }
}

int32_t CTextReflow::StopTP() {
    if (!stopTP && (flags & kReflowDeriveStop) && lastTP) {
        stopTP = CopyTP(lastTP, kTPTemporary, kTPTemporary);
        stopBottom = -1;
    } else if (!stopTP) {
        SetFlags(0, kReflowDeriveStop);
    }
    if (stopTP && firstTP && Blocks() && Blocks()->TPList()->CompareTPs(stopTP, firstTP) == 2)
        FreeTP(&stopTP);
    return stopTP;
}

bool CTextReflow::CheckStopTP(int32_t position, bool afterFill) {
    CTextBlockList* blocks = Blocks();
    if (!stopTP || !blocks || !lines || !NextReflow(false)) return false;
    const int32_t box = std::max(BoxOf(position), 1);
    const int32_t index = std::max(LineOf(position), 1);
    // Where the line at the position starts (or the line before it ends).
    int32_t at = -1;
    if (const TComposedLine* line = lines->LineAt(LinePosition(box, index));
        line && line->runCount && line->Run(0).start) {
        at = blocks->PosOfTP(line->Run(0).start);
    } else if (const TComposedLine* before = lines->LineAt(LinePosition(box, index - 1));
               before && before->runCount && before->Run(0).start) {
        at = blocks->PosOfTP(before->Run(0).start) + before->Length();
    }
    bool dropped = false;
    if (at >= 0 && at >= blocks->PosOfTP(stopTP)) {
        // The lines from the position on lie behind the stop: they are the next share's.
        int32_t freed = 0;
        lines->DeleteLinesAfter(box, index - 1, false, &freed);
        ForgetLineCount();
        stopBottom = UsedBottom();
    } else if (at < 0 && UsedBottom() != stopBottom) {
        FreeTP(&stopTP);
        SetFlags(0, kReflowDeriveStop);
        stopBottom = -1;
        dropped = true;
    }
    if (afterFill) LinesChanged();
    return dropped;
}

void CTextReflow::ReflowLastParagraph() {
    TBusy busyNow(this);
    int32_t from = lines && active ? FindLine(LastTP(), kFirstLinePosition, kModeLineAfter) : 0;
    if (!from) from = kFirstLinePosition;
    InvalidateLines(from, from);
    TPendingLines range{from, from};
    RunPass(&range, kPassBackground);
}

void CTextReflow::AfterTextEnded() {
    if (!stopTP) return;
    const Fixed used = UsedBottom();
    if (stopBottom == -1)
        stopBottom = used;
    else if (used < stopBottom)
        ReleaseStops();
}

void CTextReflow::ReleaseStops() {
    std::unordered_set<const CTextReflow*> seen;
    for (CTextReflow* r = this; r && seen.insert(r).second; r = r->PreviousReflow()) {
        const bool hadStop = r->stopTP != 0;
        const bool laidOut = r->lines && !r->lines->IsEmpty();
        if (!laidOut || hadStop) {
            r->SetStopTP(0);
            r->Post(kReflowWorkLastParagraph);
        }
        if (laidOut) break;
    }
}

// ---- laying out ----

void CTextReflow::EnsureLines() {
    if (!lines) {
        lines = std::make_unique<TReflowLines>();
        lines->Init(this);
    }
}

bool CTextReflow::TakesPartInFlow() const {
    return (flags & kReflowInFlow) != 0;
}

void CTextReflow::RecordDamage(const TRect& r) {
    invalidRect.left = std::min(invalidRect.left, r.left);
    invalidRect.top = std::min(invalidRect.top, r.top);
    invalidRect.right = std::max(invalidRect.right, r.right);
    invalidRect.bottom = std::max(invalidRect.bottom, r.bottom);
}

void CTextReflow::InvalidateViews(const TRect* rect) {
    if (ITextFlow* flow = Flow()) flow->InvalidateReflowViews(ChainHead(), rect);
}

void CTextReflow::FinishDamage() {
    const TRect damage = invalidRect;
    invalidRect = kEmptyInvalidRect;
    if (damage.left <= damage.right && damage.top <= damage.bottom) InvalidateViews(&damage);
}

bool CTextReflow::DoReflow(int16_t mode, const TTextRange* range, bool shown, bool extendEnd) {
    TBusy busyNow(this);
    ++doReflows;
    fullAttempts = 0;
    if (!(active && range)) return FullReflow(mode, shown);
    ITextContents* contents = Contents();
    if (contents && (contents->TextFlags() & kTextFlagLayoutOff)) return false;
    CTextBlockList* blocks = Blocks();
    if (!blocks || !lines || lines->IsEmpty() || !FirstTP()) return false;
    CTPList* list = blocks->TPList();
    int32_t start = FindLine(range->start, kFirstLinePosition, kModeLineAfter);
    int32_t end =
        range->start == range->end || blocks->PosOfTP(range->start) == blocks->PosOfTP(range->end)
            ? start
            : FindLine(range->end, start ? start : kFirstLinePosition, kModeLineAfter);
    // A change that ends behind the laid-out lines (several characters typed at the text's
    // end in one go) reaches the last line: every line from its start on is laid out anew.
    if (!end && start)
        for (int32_t box = lines->BoxCount(); box >= 1 && !end; --box)
            if (const int32_t n = lines->LineCount(box)) end = LinePosition(box, n);
    if (extendEnd && (flags & kReflowComplete) && end) ++end;
    if (!start) start = kFirstLinePosition;
    const TComposedLine* startLine = LineAt(start);
    const int32_t lineStart = startLine && startLine->runCount ? startLine->Run(0).start : 0;
    bool earlier = !lineStart || mode == 1;
    if (!earlier) {
        int32_t paragraph = blocks->NewTPAtParagraphStart(range->start);
        const int32_t order = list->CompareTPs(paragraph, lineStart);
        blocks->DisposeTP(&paragraph);
        earlier = order == 1 || order == 2;
    }
    if (earlier) {
        const int32_t box = BoxOf(start);
        if (LineOf(start) > 1) {
            --start;
        } else if (box > 1) {
            // The last line of the nearest earlier column that has lines.
            int32_t c = box - 1;
            while (c >= 1 && lines->LineCount(c) == 0)
                --c;
            if (c >= 1) start = LinePosition(c, lines->LineCount(c));
        } else {
            CTextReflow* before = nullptr;
            const int32_t last = PreviousChainLastLine(&before);
            if (before && last && before->NextReflow(false) == this) {
                before->ScheduleLines(last, last, shown);
            } else if (before) {
                // Every reflow from that one up to this one lays out anew.
                CTextReflow* r = before;
                for (int32_t steps = 0; r && r != this && steps < kMaxReflowWalk; ++steps) {
                    CTextReflow* following = r->NextReflow(false);
                    r->DoReflow(1, nullptr);
                    r = following;
                }
            }
        }
    }
    if (start) ScheduleLines(start, std::max(end, start), shown);
    return false;
}

bool CTextReflow::FullReflow(int16_t mode, bool shown) {
    footnoteLimit = 0;
    if (!previous) {
        currentArea = area;
        if (lines) lines->InvalidateExtent();
    }
    if (active && (mode & 0xFF) == 0) InvalidateViews(nullptr);
    const int32_t first = FirstTP() ? CopyTP(firstTP, kTPSourceFlags, 0xFF) : 0;
    LastTP();
    ClearLines();
    ScheduleLines(kFirstLinePosition, 0, shown);
    if (first) {
        FreeTP(&firstTP);
        firstTP = first;
    }
    return true;
}

void CTextReflow::RestartReflow() {
    TBusy busyNow(this);
    if (fullAttempts >= kMaxReflowAttempts) return;
    FullReflow(1, false);
}

void CTextReflow::ScheduleLines(int32_t start, int32_t end, bool shown) {
    if (BoxOf(start) == 0) start = LinePosition(1, LineOf(start));
    if (LineOf(end) == 0 || BoxOf(end) == 0) end = start;
    if (LineOf(start) <= 1 && BoxOf(start) == 1) DisposeFirstTP();
    InvalidateLines(start, end);
    if (shown) {
        // The caller shows the text: the first changed line is laid out at once, the rest
        // goes to the reflow thread.
        TPendingLines range{start, end};
        const int32_t result = RunPass(&range, kPassForeground);
        if (!(result & kPassMoreToDo) || !range.start) {
            FinishDamage();
            return;
        }
        start = range.start;
        end = std::max(end, start);
        InvalidateLines(start, end);
    }
    const bool work =
        LineOf(start) >= 1 && end >= start && (active || (firstTP && lastTP) || !IsEmptyReflow());
    if (work) {
        if (!pending) pending = std::make_unique<TPendingLines>(TPendingLines{start, end});
        pending->start = std::min(pending->start, start);
        pending->end = std::max(pending->end, end);
        Post(kReflowWorkPending);
        return;
    }
    FinishDamage();
}

bool CTextReflow::TakePending(TPendingLines* out) {
    if (!pending) return false;
    *out = *pending;
    pending.reset();
    return true;
}

bool CTextReflow::LayOutPendingNow() {
    if (!pending) return false;
    // The reflow thread waits (idle or at a pause point) while the lines are laid out here.
    TReflowPause pause;
    if (!pending) return false;
    if (const CReflowThread* thread = CReflowThread::Get(false))
        for (CTextReflow* r = ChainHead(); r; r = r->next)
            if (r == thread->CurrentReflow()) return false;
    TPendingLines range;
    if (!TakePending(&range)) return false;
    // The thread's entry stood for the range taken here: it would wake for nothing.
    RemoveQueued(kReflowWorkPending);
    // Off the reflow thread the pass takes no pause: it lays out every line still invalid.
    const int32_t result = RunPass(&range, kPassBackground);
    if ((result & kPassMoreToDo) && range.start && !(flags & kReflowDiscarded))
        ScheduleLines(range.start, std::max(range.end, range.start), false);
    return true;
}

bool CTextReflow::InvalidateLines(int32_t start, int32_t end) {
    if (!lines) return false;
    for (int32_t p = start; BoxOf(p) <= BoxOf(end) && BoxOf(p) <= kMaxReflowBoxes;) {
        TComposedLine* line = lines->LineAt(p);
        if (!line) {
            if (BoxOf(p) >= BoxOf(end)) break;
            p = LinePosition(BoxOf(p) + 1, 1);
            continue;
        }
        line->flags &= ~kLineValid;
        if (p >= end) break;
        ++p;
    }
    const int32_t box = BoxOf(start);
    return LineOf(start) == lines->LineCount(box) + 1;
}

int32_t CTextReflow::RunPass(TPendingLines* range, int32_t thread) {
    TBusy busyNow(this);
    if (thread != kPassFull && range && range->start && active && lines && !lines->IsEmpty()) {
        // Lines of the start column that are still valid are skipped; a start line still
        // valid after that leaves nothing to do.
        const int32_t box = std::max(BoxOf(range->start), 1);
        int32_t index = std::max(LineOf(range->start), 1);
        const int32_t last = lines->LineCount(box);
        const int32_t end = std::max(range->end, range->start);
        auto valid = [&](int32_t i) {
            const TComposedLine* line = lines->LineAt(LinePosition(box, i));
            return line && (line->flags & kLineValid);
        };
        while (index < last && LinePosition(box, index) < end && valid(index))
            ++index;
        if (valid(index)) {
            range->start = 0;
            if (thread == kPassBackground && !pending) FinishDamage();
            return 0;
        }
        range->start = LinePosition(box, index);
    }
    std::vector<Fixed> oldBottoms;
    if (lines)
        for (int32_t b = 1; b <= lines->BoxCount(); ++b)
            oldBottoms.push_back(lines->LineCount(b) ? lines->BoxBottom(b) : 0);
    const int32_t passStart = range && range->start ? range->start : kFirstLinePosition;
    fillStop = 0;
    int32_t result = ReflowLines(range, thread);
    if (thread != kPassFull) RecordLineDamage(passStart, fillStop);
    if (thread == kPassBackground) {
        // Queued edits merge their ranges by line position while earlier passes move the
        // lines, and a pass ends where the lines meet old ones: lines still invalid elsewhere
        // are laid out until none is left. Each round validates at least the line it starts
        // at, so the table's size bounds the rounds.
        int32_t last = 0;
        const int32_t bound = LineCount() + 1;
        for (int32_t rounds = 0; active && lines && rounds <= bound && !(result & kPassMoreToDo);
             ++rounds) {
            const int32_t first = FirstInvalidLine(kFirstLinePosition);
            if (!first || first == last) break;
            last = first;
            TPendingLines rest{first, first};
            fillStop = 0;
            result |= ReflowLines(&rest, thread);
            RecordLineDamage(first, fillStop);
            if (range) range->start = rest.start;
        }
        if (range && !(result & kPassMoreToDo)) range->start = 0;
    }
    if (lines && thread == kPassFull) RecordDamage(lines->Extent());
    if (lines && thread != kPassFull) {
        // Columns whose lines now end higher leave their old bottom strip to be redrawn.
        for (int32_t b = 1; b <= lines->BoxCount() && b <= static_cast<int32_t>(oldBottoms.size());
             ++b) {
            const Fixed old = oldBottoms[static_cast<size_t>(b - 1)];
            const Fixed now = lines->LineCount(b) ? lines->BoxBottom(b) : currentArea.top;
            if (now >= old) continue;
            TRect column;
            ColumnRect(currentArea, b, gutterSetting, columnSetting, &column);
            RecordDamage(TRect(column.left, now, column.right, old));
        }
    }
    if (thread == kPassBackground && !pending) FinishDamage();
    return result;
}

void CTextReflow::RecordLineDamage(int32_t from, int32_t to) {
    if (!lines || lines->IsEmpty()) return;
    const int32_t fromBox = std::max(BoxOf(from), 1);
    const int32_t toBox = to && BoxOf(to) ? BoxOf(to) : lines->BoxCount();
    for (int32_t box = fromBox; box <= toBox && box <= lines->BoxCount(); ++box) {
        const int32_t count = lines->LineCount(box);
        if (count == 0) continue;
        const int32_t first = box == fromBox ? std::clamp(LineOf(from), 1, count) : 1;
        // At least one line, up to the line behind the stop.
        const int32_t last = box == toBox && to ? std::clamp(LineOf(to), first, count) : count;
        auto lineAt = [&](int32_t i) { return lines->LineAt(LinePosition(box, i)); };
        for (int32_t i = first; i <= last;) {
            const TComposedLine* line = lineAt(i);
            if (!line || !(line->flags & kLineValid)) {
                ++i;
                continue;
            }
            // A run of valid lines, widened to the lines around it.
            int32_t j = i;
            while (j < last && lineAt(j + 1) && (lineAt(j + 1)->flags & kLineValid))
                ++j;
            TRect r(line->bounds.left, line->bounds.top, lineAt(j)->bounds.right,
                    lineAt(j)->bounds.bottom);
            if (const TComposedLine* before = i > 1 ? lineAt(i - 1) : nullptr)
                r.top = std::min(r.top, before->bounds.bottom);
            if (const TComposedLine* after = j < count ? lineAt(j + 1) : nullptr)
                r.bottom = std::max(r.bottom, after->bounds.top);
            RecordDamage(r);
            i = j + 1;
        }
    }
}

int32_t CTextReflow::FirstInvalidLine(int32_t from) const {
    if (!lines) return 0;
    for (int32_t box = std::max(BoxOf(from), 1); box <= lines->BoxCount(); ++box) {
        const int32_t count = lines->LineCount(box);
        for (int32_t i = box == BoxOf(from) ? std::max(LineOf(from), 1) : 1; i <= count; ++i) {
            const TComposedLine* line = lines->LineAt(LinePosition(box, i));
            if (line && !(line->flags & kLineValid)) return LinePosition(box, i);
        }
    }
    return 0;
}

int32_t CTextReflow::ReflowLines(TPendingLines* range, int32_t thread) {
    TBusy busyNow(this);
    if (IsEmptyReflow() || (flags & kReflowDiscarded)) {
        active = false;
        return 0;
    }
    int32_t position = range && range->start ? range->start : kFirstLinePosition;
    if (!active || !lines) position = kFirstLinePosition;
    EnsureLines();
    active = true;
    const int32_t started = position;
    int32_t result = FillLines(&position, thread);
    if (!active) {
        // The layout was given up: what follows starts again with the restart.
        ClearFollowing();
        UpdateBottom(false);
        ++fullAttempts;
        if (fullAttempts < kMaxReflowAttempts && thread != kPassFull) Post(kReflowWorkRestart);
        ClearLines();
        DisposeFirstTP();
        if (range) range->start = 0;
        return result;
    }
    if (result & kPassSectionChange) {
        // The section below takes the rest (handed on below); a change at the very start of
        // the range made no progress here.
        if (position == started) result |= kPassSectionNoProgress;
        result &= ~kPassMoreToDo;
        position = 0;
    }
    if (handOnPending) HandOn(thread == kPassFull);
    if (range) range->start = position;
    return result;
}

int32_t CTextReflow::DropCapLinesAt(int32_t position) {
    ITextFlow* flow = Flow();
    return flow ? std::clamp(flow->DropCapLines(position), 0, kMaxDropCapLines) : 0;
}

bool CTextReflow::DropCapBefore(int32_t box, int32_t index, Fixed* right, Fixed* bottom) {
    // Back through the column over the lines beside a drop cap to its own line.
    for (int32_t i = index - 1; i >= 1 && index - i <= kMaxDropCapLines; --i) {
        const TComposedLine* line = lines->LineAt(LinePosition(box, i));
        if (!line) return false;
        if (line->flags & kLineDropCap) {
            Fixed width = 0;
            Fixed height = 0;
            if (line->runCount < 1 || !line->DropCapInfo(this, &width, &height, nullptr))
                return false;
            *right = line->bounds.left + line->Run(0).x + width;
            *bottom = line->bounds.top + height;
            return true;
        }
        if (!(line->flags & kLineBesideDropCap)) return false;
    }
    return false;
}

int32_t CTextReflow::DropCapCharsAt(int32_t position) {
    ITextFlow* flow = Flow();
    return flow ? std::clamp(flow->DropCapCharacters(position), 1, kMaxDropCapChars) : 1;
}

Fixed CTextReflow::DropCapScaleAt(int32_t position) {
    ITextFlow* flow = Flow();
    return flow ? std::clamp<Fixed>(flow->DropCapScale(position), 0, kMaxDropCapScale) : 0;
}

bool CTextReflow::ColumnsAt(int32_t position, int32_t* count, Fixed* gutter) {
    ITextFlow* flow = Flow();
    if (!flow || !flow->ParagraphColumns(position, count, gutter)) return false;
    // Below two columns a paragraph has one; more than a line table holds are never balanced.
    tooManyColumns = *count > kMaxReflowBoxes;
    *count = std::clamp(*count, 1, kMaxReflowBoxes);
    *gutter = std::max<Fixed>(*gutter, 0);
    return true;
}

bool CTextReflow::StartOfLine(int32_t box, int32_t index, const TRect& column, int32_t* at,
                              Fixed* top) {
    CTextBlockList* blocks = Blocks();
    if (index > lines->LineCount(box) + 1) return false;
    auto end = [&](const TComposedLine* line) {
        return blocks->PosOfTP(line->Run(0).start) + line->Length();
    };
    if (index > 1) {
        const TComposedLine* before = lines->LineAt(LinePosition(box, index - 1));
        if (!before || before->runCount < 1 || !before->Run(0).start) return false;
        *at = end(before);
        // The line after a drop cap's own line lies beside it, at its top.
        *top = (before->flags & kLineDropCap) ? before->bounds.top : before->bounds.bottom;
        return true;
    }
    *top = column.top;
    // A column's first line goes on behind the last line of the nearest earlier column.
    for (int32_t b = box - 1; b >= 1; --b) {
        const int32_t n = lines->LineCount(b);
        const TComposedLine* last = n ? lines->LineAt(LinePosition(b, n)) : nullptr;
        if (!last) continue;
        if (last->runCount < 1 || !last->Run(0).start) return false;
        *at = end(last);
        return true;
    }
    const int32_t first = FirstTP();
    *at = first ? blocks->PosOfTP(first) : 0;
    return true;
}

int32_t CTextReflow::FillLines(int32_t* position, int32_t thread) {
    CTextBlockList* blocks = Blocks();
    if (!blocks) {
        active = false;
        return 0;
    }
    EnsureLines();
    handOnPending = false;
    breakTarget = nullptr;
    int32_t stop = EndTP();
    const int32_t limit = std::min(blocks->PosOfTP(stop), blocks->TextLength());
    blocks->DisposeTP(&stop);
    // Notes collected at the end start on a line of their own below the text's last line.
    int32_t notesAt = -1;
    if (ITextContents* contents = Contents();
        contents && (contents->TextFlags() & kTextFlagNotesAtEnd) && contents->BodyRange().end) {
        ITextFlow* f = Flow();
        if (f && f->FootnoteCount() > 0) notesAt = blocks->PosOfTP(contents->BodyRange().end);
    }
    // The text's last paragraph, left empty behind a paragraph end or a line break in front of
    // the notes' texts, holds no character (without notes the end mark stands there): it gets
    // an empty line of its own all the same, where the caret shows and typing goes on.
    int32_t emptyEnd = EmptyParagraphAtEnd(notesAt >= 0 ? notesAt : OwnTextEnd(), limit);
    int32_t box = std::max(BoxOf(*position), 1);
    int32_t index = std::max(LineOf(*position), 1);
    int32_t at = 0;
    Fixed y = currentArea.top;
    TRect column;
    int32_t count = 0;
    Fixed gutter = 0;
    // An incremental pass keeps the lines before the position and ends where the new lines
    // meet unchanged ones; a full pass lays the whole share out from its start.
    bool incremental = thread != kPassFull && !lines->IsEmpty() && box <= columnSetting &&
                       lines->ColumnCount() == columnSetting &&
                       currentArea.bottom > currentArea.top;
    if (incremental) {
        ColumnRect(currentArea, box, gutterSetting, columnSetting, &column);
        if (!StartOfLine(box, index, column, &at, &y)) {
            *position = 0;
            return 0;
        }
        // A pass that starts behind the empty last line, in this column or an earlier one,
        // keeps that line: the notes' lines at its position follow it.
        int32_t beforeBox = box;
        int32_t beforeIndex = index;
        if (emptyEnd >= 0 && LineBefore(&beforeBox, &beforeIndex) &&
            IsEmptyLineAt(lines->LineAt(LinePosition(beforeBox, beforeIndex)), emptyEnd))
            emptyEnd = -1;
        // Other columns for the share's first paragraph lay the container out anew.
        if (box == 1 && index == 1 && ColumnsAt(at, &count, &gutter) &&
            (count != columnSetting || gutter != gutterSetting))
            incremental = false;
    }
    if (!incremental) {
        box = 1;
        index = 1;
        const int32_t first = FirstTP();
        at = first ? blocks->PosOfTP(first) : 0;
        // The paragraph at the start gives the columns.
        if (ColumnsAt(at, &count, &gutter)) SetColumnSettings(count, gutter);
        lines->Clear();
        lines->SetGutter(gutterSetting);
        lines->SetColumns(1, columnSetting);
    }
    lines->SetHold(true);
    DisposeLastTP();
    int32_t result = 0;
    int32_t placed = 0;
    // The last line kept or placed.
    int32_t lastBox = box;
    int32_t lastIndex = index - 1;
    bool converged = false;
    bool interrupted = false;
    bool sectionChange = false;
    uint32_t breakCode = 0;
    bool paragraphStart = at == 0;
    if (!paragraphStart) {
        TBlockCursor cursor(blocks, at);
        paragraphStart = EndsParagraph(cursor.PrevChar());
    }
    TLineComposer composer(this);
    bool steppedDown = false;
    const TComposedLine* previousLine =
        incremental && index > 1 ? lines->LineAt(LinePosition(box, index - 1)) : nullptr;
    // The drop cap that lines of its paragraph lie beside: its right edge and bottom.
    Fixed dropRight = 0;
    Fixed dropBottom = kNoDropCap;
    if (!paragraphStart) DropCapBefore(box, index, &dropRight, &dropBottom);
    try {
        if (currentArea.bottom - currentArea.top <= 0) {
            // No room at all: no line here, and nothing of the text reaches the reflows after.
            result = kPassTextEnded;
            at = limit;
            emptyEnd = -1;
        }
        for (; (at < limit || at == emptyEnd) && box <= columnSetting;) {
            // The empty last paragraph has the properties of the paragraph in front of it: a
            // paragraph run at its position is the first note's.
            const int32_t propertiesAt = at == emptyEnd ? at - 1 : at;
            ColumnRect(currentArea, box, gutterSetting, columnSetting, &column);
            lines->SetColumns(box, columnSetting);
            lines->SetColumnRect(column, box);
            if (index == 1 && !steppedDown) y = column.top;
            steppedDown = false;
            if (static_cast<int64_t>(y) + kComposedLineHeight > column.bottom) {
                // The column is full.
                ++box;
                index = 1;
                continue;
            }
            // A paragraph with other columns begins a section: it goes on below.
            if (paragraphStart && LinePosition(box, index) != kFirstLinePosition &&
                ColumnsAt(propertiesAt, &count, &gutter) && count != columnSetting) {
                sectionChange = true;
                break;
            }
            // A paragraph with a break code begins in the next container; at the share's first
            // line only a page break that has not yet reached its page still moves.
            if (paragraphStart) {
                const TRParaProp* para = ParagraphAt(propertiesAt);
                const uint32_t code = para ? para->breakBefore : 0;
                if (HasBreakCode(code) &&
                    (LinePosition(box, index) != kFirstLinePosition || BreakStillNeeded(code))) {
                    breakCode = code;
                    break;
                }
            }
            int32_t behind = at;
            // A paragraph with a drop cap composes its first characters in the drop cap's
            // style as a line of their own; the lines of the paragraph whose top lies above
            // the drop cap's bottom start right of it. A new paragraph begins below it.
            if (index == 1 && !steppedDown) dropBottom = kNoDropCap;
            if (paragraphStart && y < dropBottom) {
                y = dropBottom;
                dropBottom = kNoDropCap;
                continue;
            }
            const int32_t dropLines = paragraphStart && at != emptyEnd ? DropCapLinesAt(at) : 0;
            const bool dropCap = dropLines > 1;
            const bool beside = !dropCap && !paragraphStart && y < dropBottom;
            TRect lineColumn = column;
            if (beside) lineColumn.left = std::clamp(dropRight, column.left, column.right);
            int32_t lineLimit = dropCap ? std::min(limit, at + DropCapCharsAt(at)) : limit;
            if (notesAt > at) lineLimit = std::min(lineLimit, notesAt);
            if (at == emptyEnd) lineLimit = at;
            composer.SetDropCapScale(dropCap ? DropCapScaleAt(at) : 0);
            TComposeInfo info;
            composer.SetWordSpacing(kNormalWordSpacing);
            TComposedLine* line =
                composer.ComposeLine(at, lineLimit, lineColumn, y, previousLine, &behind, &info);
            composer.SetDropCapScale(0);
            if (info.result & kComposeNoFit) {
                // The objects the text flows around leave no room in the rest of the column.
                TComposedLine::Dispose(line, blocks);
                ++box;
                index = 1;
                continue;
            }
            if (info.result & kComposeNothingPlaced) {
                // No character fits at this height: the line moves down a little, until the
                // column is full.
                TComposedLine::Dispose(line, blocks);
                y += kLineStepDown;
                steppedDown = true;
                continue;
            }
            if (info.gridShift > 0) {
                // Off the baseline grid: placed again lower down, where it sits on it.
                TComposedLine::Dispose(line, blocks);
                y += info.gridShift;
                steppedDown = true;
                continue;
            }
            if (info.spacingApplied && info.minSpacing < info.normalSpacing &&
                info.minSpacing < info.maxSpacing)
                line = ComposeTighter(composer, line, info, at, lineLimit, lineColumn, y,
                                      previousLine, &behind);
            // Above the container's notes a line stands whole: one that would reach down into
            // their separator goes on to the next column, and from the last one to the next
            // container (a container without notes keeps its lines as they fit). The
            // container's first line stays, whichever line this pass began with.
            if (const Fixed notesTop = ChainHead()->footnoteLimit;
                notesTop > 0 && column.bottom >= notesTop && line->bounds.bottom > notesTop &&
                LinePosition(box, index) != kFirstLinePosition && NextReflow(false)) {
                TComposedLine::Dispose(line, blocks);
                ++box;
                index = 1;
                continue;
            }
            if (dropCap) {
                line->flags |= kLineDropCap;
                Fixed width = 0;
                Fixed height = 0;
                if (line->DropCapInfo(this, &width, &height, nullptr) && line->runCount) {
                    dropRight = line->bounds.left + line->Run(0).x + width;
                    dropBottom = line->bounds.top + height;
                }
            } else if (beside) {
                line->flags |= kLineBesideDropCap;
            }
            const int32_t changes = lines->StoreLine(LinePosition(box, index), line, false);
            previousLine = line;
            ++placed;
            y = dropCap ? line->bounds.top : line->bounds.bottom;
            // A common line width follows the widest line; lines laid out before a change of
            // it are aligned again by the composer's job on the reflow thread.
            if (commonWidth >= 0 && UpdateCommonWidth(info.usedWidth, thread != kPassFull) &&
                LinePosition(box, index) != kFirstLinePosition && thread == kPassBackground &&
                !QueuedCallback(kReflowWorkComposer))
                Post(kReflowWorkComposer, &CTextReflow::AlignToCommonWidth);
            const bool placedEmpty = at == emptyEnd;
            at = behind;
            paragraphStart = LineEndsParagraph(line);
            if (placedEmpty) {
                // Notes collected at the end begin their own paragraph behind it.
                emptyEnd = -1;
                paragraphStart = true;
            }
            lastBox = box;
            lastIndex = index;
            ++index;
            if (thread == kPassFull) continue;
            // The new line equals the old one and the next is still valid: the rest of the
            // share is unchanged.
            const TComposedLine* after = lines->LineAt(LinePosition(box, index));
            if (changes == 0 && after && (after->flags & kLineValid) && after->runCount &&
                after->Run(0).start && blocks->PosOfTP(after->Run(0).start) == at) {
                converged = true;
                break;
            }
            // The user's thread composes up to the first line that changed; the reflow thread
            // does the rest.
            if (thread == kPassForeground && changes != 0 && at < limit) {
                interrupted = true;
                break;
            }
            // The reflow thread paused or yielded: the text may have changed meanwhile, so the
            // rest goes back to the queue.
            if (thread == kPassBackground && at < limit && CReflowThread::PausePoint(false, true)) {
                interrupted = true;
                break;
            }
        }
    } catch (...) {
        lines->SetHold(false);
        throw;
    }
    lines->SetHold(false);
    // A full container lets the keep rules end its share earlier.
    const bool full = !converged && !interrupted && !sectionChange && !breakCode &&
                      (at < limit || at == emptyEnd) && placed > 0 && NextReflow(false);
    if (!KeepLines()) {
        active = false;
        return result;
    }
    if (full && ApplyKeepRules(&lastBox, &lastIndex, &at, limit)) {
        box = lastBox;
        index = lastIndex + 1;
    }
    DisposeFirstTP();
    FirstTP();
    DisposeLastTP();
    lineCount = 0;
    if (converged || interrupted) {
        LastTP();
        if (interrupted) result |= kPassMoreToDo;
        *position = interrupted ? LinePosition(box, index) : 0;
        fillStop = LinePosition(lastBox, lastIndex + 1);
        if (!previous) UpdateFilledState();
        LinesChanged();
        return result;
    }
    // The lines behind the last one placed are no longer the share's.
    int32_t freed = 0;
    lines->DeleteLinesAfter(lastBox, lastIndex, false, &freed);
    for (int32_t b = lastBox + 1; b <= lines->BoxCount(); ++b)
        lines->DeleteLinesAfter(b, 0, false, &freed);
    DisposeLastTP();
    if (sectionChange) {
        result |= kPassSectionChange;
        LastTP();
        ContinueBelow();
        SetFlags(kReflowComplete, kReflowComplete | kReflowEndsAtColumnEnd);
        handOnPending = true;
    } else if (breakCode) {
        result |= kPassContainerBreak;
        SetFlags(0, kReflowComplete | kReflowEndsAtColumnEnd);
        LastTP();
        BreakToNext(breakCode);
    } else if (at >= limit && at != emptyEnd) {
        result |= kPassTextEnded;
        SetFlags(kReflowComplete, kReflowComplete | kReflowEndsAtColumnEnd);
        // Ended exactly at the end of the last column: no room for another line there.
        if (placed > 0 && box >= columnSetting &&
            (box > columnSetting || static_cast<int64_t>(y) + kComposedLineHeight > column.bottom))
            SetFlags(kReflowEndsAtColumnEnd, kReflowEndsAtColumnEnd);
        LastTP();
        // A share that ends at its stop hands the rest of the text on as it was.
        if (!stopTP || at >= blocks->TextLength()) ClearFollowing();
        AfterTextEnded();
        if (incremental && IsA(kCFootnoteReflowClassTag))
            static_cast<CFootnoteReflow*>(this)->NotesEnded();
        const int32_t behind = LinePosition(lastBox, lastIndex + 1);
        if (incremental && paragraphStart && CheckStopTP(behind, true))
            ScheduleLines(behind, 0, false);
    } else {
        result |= kPassContainerFull;
        SetFlags(0, kReflowComplete | kReflowEndsAtColumnEnd);
        LastTP();
        if (incremental && next && !next->IsEmptyReflow()) {
            // The section below has lost its room: the container lays out anew.
            Post(kReflowWorkRestart);
        } else {
            // The container is full: the reflows stacked below get no room.
            ClearFrom(next);
            if (incremental && IsA(kCFootnoteReflowClassTag)) {
                // A note grew past the foot of its area: the footnote area is sized again.
                PassToNext(false);
            } else if (NextReflow(false)) {
                SetFlags(kReflowComplete, kReflowComplete);
                handOnPending = true;
            } else if ((thread == kPassFull && !balancing) || (thread != kPassFull && placed > 0)) {
                RequestExtension();
            }
        }
    }
    // A text's own window: the notes follow the text's last line, or stand below the area the
    // text fills.
    if (!previous && (flags & kReflowOwnWindow) && (result & (kPassTextEnded | kPassContainerFull)))
        NotesFollowText();
    *position = LinePosition(std::min(box, columnSetting), index);
    fillStop = LinePosition(lastBox, lastIndex + 1);
    if (!previous) UpdateFilledState();
    LinesChanged();
    lastResult = result;
    return result;
}

TComposedLine* CTextReflow::ComposeTighter(TLineComposer& composer, TComposedLine* line,
                                           const TComposeInfo& info, int32_t at, int32_t limit,
                                           const TRect& column, Fixed y,
                                           const TComposedLine* previousLine, int32_t* behind) {
    // A justified line composed again with the least word spacing stays when it holds more
    // characters and its spaces stretch no further from their width than the first's.
    auto deviation = [&](const TComposedLine* l, Fixed spacing, Fixed largest) {
        const Fixed ratio = SpaceStretchRatio(l, this, spacing);
        if (ratio > largest) return static_cast<int64_t>(INT32_MAX); // unbounded
        return std::abs(static_cast<int64_t>(ratio) - 0x10000);
    };
    const int32_t firstCount = *behind - at;
    const int64_t firstDeviation = deviation(line, info.normalSpacing, info.maxSpacing);
    int32_t tighterBehind = at;
    composer.SetWordSpacing(info.minSpacing);
    TComposedLine* tighter = nullptr;
    try {
        tighter = composer.ComposeLine(at, limit, column, y, previousLine, &tighterBehind, nullptr);
    } catch (...) {
        composer.SetWordSpacing(kNormalWordSpacing);
        TComposedLine::Dispose(line, Blocks());
        throw;
    }
    composer.SetWordSpacing(kNormalWordSpacing);
    if (tighterBehind - at > firstCount &&
        deviation(tighter, info.minSpacing, info.maxSpacing) <= firstDeviation) {
        TComposedLine::Dispose(line, Blocks());
        *behind = tighterBehind;
        return tighter;
    }
    TComposedLine::Dispose(tighter, Blocks());
    return line;
}

Fixed CTextReflow::SpaceStretchRatio(const TComposedLine* line, const CTextReflow* reflow,
                                     Fixed wordSpacing) {
    if (!line || line->runCount == 0) return 0x10000;
    CTextBlockList* blocks = reflow ? reflow->Blocks() : nullptr;
    int64_t sum = 0;
    const char16_t space = u' ';
    for (int32_t i = 0; i < line->runCount; ++i) {
        const TComposedRun& run = line->Run(i);
        const Fixed extra = run.SpaceExtra();
        if (!extra || !run.start || !blocks) continue;
        Fixed b[2] = {0, 0};
        TComposedLine::MeasureChars(reflow, blocks->PosOfTP(run.start), &space, 1, b);
        const int64_t scaled = (static_cast<int64_t>(b[1]) * wordSpacing) >> 16;
        if (scaled <= 0) continue;
        sum += ((static_cast<int64_t>(b[1]) + extra) << 16) / scaled;
    }
    if (sum == 0) return 0x10000;
    return static_cast<Fixed>(std::min<int64_t>(sum / line->runCount, INT32_MAX));
}

CJapVertTextRules* CTextReflow::JapVertTextRules() {
    // Kept for the rest of the run: every vertical style holds a reference to it.
    static CJapVertTextRules* const rules = new CJapVertTextRules(nullptr);
    return rules;
}

bool CTextReflow::PassToNext(bool) {
    CTextReflow* following = NextReflow(false);
    if (!following) return false;
    following->SetFlags(0, kReflowEmpty);
    following->DisposeFirstTP();
    following->DisposeLastTP();
    return true;
}

void CTextReflow::HandOn(bool synchronous) {
    handOnPending = false;
    CTextReflow* following = breakTarget;
    breakTarget = nullptr;
    if (following) {
        // A page break: the page's first container begins where this share ends.
        following->SetFlags(0, kReflowEmpty);
        following->DisposeFirstTP();
        following->DisposeLastTP();
        if (const int32_t end = LastTP()) following->firstTP = following->CopyTP(end, 0, 0);
    } else {
        if (!PassToNext(false)) return;
        following = NextReflow(false);
    }
    if (!following || following == this) return;
    if (synchronous) {
        if (CReflowThread* thread = CReflowThread::Get(false))
            thread->RemoveEntries(following->text, following);
        following->active = false;
        following->ReflowAll();
    } else {
        following->active = false;
        following->DoReflow(1, nullptr);
    }
}

void CTextReflow::ClearFollowing() {
    ClearFrom(next);
    // Along the pipeline: every reflow after this one has no share of the text.
    std::unordered_set<const CTextReflow*> seen{this};
    for (CTextReflow* r = NextReflow(true); r && seen.insert(r).second; r = r->NextReflow(true)) {
        for (CTextReflow* s = r; s && seen.size() < static_cast<size_t>(kMaxReflowWalk);
             s = s->next) {
            s->SetFlags(kReflowEmpty, kReflowEmpty);
            s->ClearLines();
            s->DisposeFirstTP();
            s->DisposeLastTP();
            s->FreeTP(&s->stopTP);
            seen.insert(s);
        }
        r->UpdateFilledState();
    }
}

void CTextReflow::ReflowAll() {
    if ((active && lines) || IsEmptyReflow()) return;
    TBusy busyNow(this);
    pending.reset();
    // A chain head lays out over its whole area; the sections below take what it leaves.
    if (!previous) currentArea = area;
    UpdateBottom(true);
    for (fullAttempts = 0; fullAttempts < kMaxReflowAttempts;) {
        const bool wasForeground = foreground;
        EnsureLines();
        lines->Clear();
        active = true;
        foreground = true;
        int32_t position = kFirstLinePosition;
        try {
            if (FirstTP()) FillLines(&position, false);
        } catch (...) {
            foreground = wasForeground;
            throw;
        }
        foreground = wasForeground;
        if (active) break;
        ++fullAttempts;
        ClearLines();
        DisposeFirstTP();
    }
    if (!active) {
        ClearFollowing();
        return;
    }
    if ((lastResult & kPassTextEnded) && Contents() &&
        (Contents()->TextFlags() & kTextFlagBalanceColumns))
        BalanceColumns(true);
    // The columns take the whole current area.
    for (int32_t box = 1; box <= columnSetting; ++box) {
        TRect r;
        ColumnRect(currentArea, box, gutterSetting, columnSetting, &r);
        if (box < columnSetting) r.right += gutterSetting;
        lines->SetColumnRect(r, box);
    }
    if (handOnPending) HandOn(sHandOnQueued == 0);
    if (!previous) LayOutSections();
    SetClusterDirty();
}

void CTextReflow::LayOutSections() {
    // Every section stacked below continues where the one above it ends; one without a share
    // of the text ends the walk, and it and the sections after it are cleared.
    std::unordered_set<const CTextReflow*> seen{this};
    for (CTextReflow* below = next; below && !below->IsEmptyReflow() && seen.insert(below).second;
         below = below->next) {
        CTextReflow* above = below->previous;
        if (!above) break;
        above->ContinueBelow();
        if (below->currentArea.bottom > below->currentArea.top)
            below->ReflowAll();
        else
            below->DoReflow(1, nullptr);
        const int32_t first = below->firstTP;
        const int32_t last = below->lastTP;
        if (!below->active || !first || !last || Position(first) == Position(last)) {
            above->ClearFrom(below);
            break;
        }
        above->currentArea.bottom = above->UsedBottom();
    }
}

CTextReflow* CTextReflow::ContinueBelow() {
    if (!next) {
        const bool ownKind = (flags & (kReflowOwnWindow | kReflowOtherKind)) != 0;
        auto* below = new CTextReflow(text, containerSlot, ownKind ? kPipeOwnWindow : 0, this);
        below->SetFlags(kReflowEmpty, kReflowEmpty);
        SetNext(below);
    }
    CTextReflow* below = next;
    below->SetFlags(flags & kReflowAreaSet, kReflowAreaSet);
    below->SetClusterDirty();
    const Fixed used = UsedBottom();
    currentArea.bottom = used;
    if (!below->IsEmptyReflow() && below->currentArea.top != used) {
        // The section above ends elsewhere now: the one below starts there.
        below->currentArea.top = used;
        if (below->lines) below->lines->InvalidateExtent();
    }
    if (below->IsEmptyReflow()) {
        below->area = area;
        below->currentArea = area;
        below->currentArea.top = used;
        if (below->lines) below->lines->InvalidateExtent();
        stopBottom = -1;
        below->SetFlags(0, kReflowEmpty);
        if (below->flags & kReflowDeriveStop) SetFlags(kReflowDeriveStop, kReflowDeriveStop);
        if (InBackgroundReflow()) below->Post(kReflowWorkRefreshViews);
    }
    return below;
}

void CTextReflow::UpdateFilledState() {
    if (previous || !pipeIndex || !containerSlot || IsA(kCFootnoteReflowClassTag)) return;
    ITextFlow* flow = Flow();
    CTextBlockList* blocks = Blocks();
    if (!flow || !blocks) return;
    bool filled = false;
    if (!IsEmptyReflow() && active) {
        const int32_t first = FirstTP();
        LastTP();
        // A share that starts at the text's end holds nothing.
        filled = first && blocks->PosOfTP(first) < blocks->TextLength();
    }
    flow->SetElementFilled(containerSlot, static_cast<int16_t>(pipeIndex), filled);
}

void CTextReflow::RequestExtension() {
    if (IsA(kCFootnoteReflowClassTag)) return;
    CTextReflow* head = ChainHead();
    if (!head->containerSlot || !head->pipeIndex) return;
    TempRef<TMessage> request(new TMessage(kMsgExtendPipeline, head));
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (dispatcher && dispatcher->Started()) {
        head->extensionAsked = true;
        dispatcher->PostMessage(request.Get(), head, nullptr, kExtendPostFlags);
    } else
        // Where no dispatcher runs the request is handled at once.
        head->Message(request.Get());
}

void CTextReflow::ExtendPipelineNow() {
    CTextReflow* head = ChainHead();
    head->extensionAsked = false;
    ITextFlow* flow = Flow();
    if (!flow || !head->containerSlot || !head->pipeIndex) return;
    const int32_t slot = head->containerSlot;
    const auto element = static_cast<int16_t>(head->pipeIndex);
    if (!flow->PipeElementValid(slot, element) || flow->NextPipeElement(slot, element) > 0) return;
    flow->ExtendPipeline(slot, element);
}

void CTextReflow::Leave() {
    if (busy <= 0) return;
    if (--busy == 0 && std::uncaught_exceptions() == 0) BecameIdle();
}

bool CTextReflow::ReflowNow(bool) {
    const bool was = active;
    if ((active && lines) || IsEmptyReflow()) return was;
    TBusy busyNow(this);
    // Back to the earliest reflow of the pipeline that is not laid out.
    CTextReflow* earliest = this;
    std::unordered_set<const CTextReflow*> seen{this};
    for (CTextReflow* r = PreviousReflow(); r && seen.insert(r).second; r = r->PreviousReflow()) {
        if (r->active && r->lines) break;
        earliest = r;
    }
    if (CReflowThread* thread = CReflowThread::Get(false)) thread->RemoveEntries(text, earliest);
    earliest->ReflowAll();
    earliest->UpdateFilledState();
    if (!active) ReflowAll();
    UpdateFilledState();
    return was;
}

bool CTextReflow::ReflowContainerNow() {
    // While it lays out, a whole layout's hand-on queues the container behind it.
    struct THandOnQueued {
        THandOnQueued() { ++sHandOnQueued; }
        ~THandOnQueued() { --sHandOnQueued; }
    } queued;
    return ReflowNow(false);
}

int32_t CTextReflow::ClearLines() {
    active = false;
    lineCount = 0;
    return lines ? lines->Clear() : 0;
}

void CTextReflow::ClearFrom(CTextReflow* from) {
    bool follows = false;
    for (CTextReflow* r = next; r && !follows; r = r->next)
        follows = r == from;
    if (!follows) return;
    for (CTextReflow* r = from; r; r = r->next) {
        r->SetFlags(kReflowEmpty, kReflowEmpty);
        r->ClearLines();
        r->DisposeFirstTP();
        r->DisposeLastTP();
        r->FreeTP(&r->stopTP);
    }
}

bool CTextReflow::ResetChain(bool clearFootnoteLimit) {
    ++chainResets;
    CTextReflow* head = ChainHead();
    for (CTextReflow* r = head; r; r = r->next)
        r->SetFlags(kReflowWasReset, kReflowWasReset);
    if (head != this) return false;
    if (footnotes) {
        footnotes->InvalidateViews(&footnotes->CurrentArea());
        footnotes->ClearLines();
    }
    if (clearFootnoteLimit) {
        footnoteLimit = 0;
        footnoteEnd = 0;
    }
    return true;
}

int32_t CTextReflow::PurgeLines() {
    if (!lines) return 0;
    FirstTP();
    LastTP();
    int32_t freed = lines->Clear() + kReflowLinesOverhead;
    lines.reset();
    pending.reset();
    active = false;
    foreground = false;
    lineCount = 0;
    return freed;
}

void CTextReflow::ReflowPipelineContainers(CObject* owner, int32_t slot, bool create,
                                           bool restart) {
    ITextFlow* flow = dynamic_cast<ITextFlow*>(owner);
    if (!flow) return;
    std::vector<CTextReflow*> walked;
    CTextReflow* firstNew = nullptr;
    std::unordered_set<int16_t> seen;
    int32_t order = static_cast<uint16_t>(kFirstChainOrder);
    for (int16_t e = flow->FirstPipeElement(slot); e > 0 && seen.insert(e).second;
         e = flow->NextPipeElement(slot, e), ++order) {
        CTextReflow* reflow = flow->ReflowOfElement(slot, e);
        if (reflow) {
            const bool moved = reflow->SetContainerSlot(slot);
            const bool renumbered = reflow->SetPipeIndex(static_cast<uint16_t>(e));
            if (moved || renumbered) {
                TPoint extent;
                bool flag = false;
                if (flow->ContainerExtent(slot, e, &extent, &flag))
                    reflow->SetContainerArea(&extent, flag, false);
            }
        } else if (create && (reflow = flow->NewPipelineReflow(slot, e)) != nullptr) {
            if (!firstNew) firstNew = reflow;
        }
        if (!reflow) continue;
        // The element keeps the entry of its reflow.
        flow->NoteElementReflow(slot, e, reflow);
        reflow->chainOrder = static_cast<int16_t>(order);
        walked.push_back(reflow);
    }
    if (!firstNew) return;
    bool after = false;
    for (size_t k = 0; k < walked.size(); ++k) {
        CTextReflow* reflow = walked[k];
        if (reflow == firstNew) {
            after = true;
            // A full container before the new one, still waiting for room, hands its rest on
            // now: laid out again, it is complete and shows no overflow mark.
            CTextReflow* before = k > 0 ? walked[k - 1] : nullptr;
            if (before && before->active && !(before->flags & kReflowComplete)) {
                before->ClearLines();
                before->ReflowAll();
            }
        }
        if (!after) continue;
        reflow->ClearFrom(reflow->next);
        reflow->ResetChain(true);
        reflow->FreeTP(&reflow->firstTP);
        reflow->FreeTP(&reflow->lastTP);
        if (restart)
            reflow->ScheduleLines(kFirstLinePosition, 0, false);
        else
            reflow->ReflowNow(false);
    }
}

bool CTextReflow::WaitForReflow() {
    ReflowNow(false);
    CReflowThread* thread = CReflowThread::Get(false);
    if (!thread || thread->Paused() || thread->IsCurrentThread()) return queued == 0;
    if (!thread->OnLoom()) {
        thread->RunAll();
        return queued == 0;
    }
    // A thread that holds the document's semaphore would wait for work that waits for it.
    CThread* self = gLoom ? gLoom->ThisThread() : nullptr;
    CDocument* document = text ? text->Document() : nullptr;
    if (!self || (document && document->Semaphore() && document->Semaphore()->Holder() == self))
        return queued == 0;
    // Waiting on the thread as a signal waits until all reflow work is done.
    thread->AddRef();
    try {
        self->Wait(thread, kWaitInterruptible);
    } catch (...) {
        thread->Release();
        throw;
    }
    thread->Release();
    return queued == 0;
}

TRect CTextReflow::UsedBounds() const {
    if (!lines || lines->IsEmpty())
        return TRect(currentArea.left, currentArea.top, currentArea.right, currentArea.top);
    TRect bounds = currentArea;
    bounds.bottom = UsedBottom();
    return bounds;
}

TRect CTextReflow::LinesBounds() const {
    TRect bounds;
    bool any = false;
    for (int32_t i = 1; lines && i <= lines->LineCount(1); ++i) {
        const TComposedLine* line = lines->LineAt(LinePosition(1, i));
        if (!line) continue;
        if (!any) {
            bounds = line->bounds;
            any = true;
            continue;
        }
        bounds.left = std::min(bounds.left, line->bounds.left);
        bounds.top = std::min(bounds.top, line->bounds.top);
        bounds.right = std::max(bounds.right, line->bounds.right);
        bounds.bottom = std::max(bounds.bottom, line->bounds.bottom);
    }
    return bounds;
}

void CTextReflow::Post(int32_t kind, TReflowCallback callback) {
    CReflowThread::Get(true)->Enqueue(this, kind, callback);
}

bool CTextReflow::RemoveQueued(int32_t kind) {
    CReflowThread* thread = CReflowThread::Get(false);
    return thread && thread->RemoveEntry(this, kind);
}

TReflowCallback CTextReflow::QueuedCallback(int32_t kind) const {
    CReflowThread* thread = CReflowThread::Get(false);
    return thread ? thread->FindCallback(this, kind) : nullptr;
}

int32_t CTextReflow::LayoutFootnotes() {
    // The chain head hands the work to its footnote reflow.
    return footnotes ? footnotes->LayoutFootnotes() : 0;
}

bool CTextReflow::DeleteReflow() {
    if (busy > 0) {
        SetFlags(kReflowEmpty, kReflowEmpty);
        return false;
    }
    ClearFrom(next);
    ClearLines();
    DisposeFirstTP();
    DisposeLastTP();
    FreeTP(&stopTP);
    Release();
    return true;
}

// ---- lines ----

int32_t CTextReflow::LineCount() {
    if (!lines) return 0;
    if (!lineCount) {
        int32_t n = 0;
        for (int32_t box = 1; box <= lines->BoxCount(); ++box)
            n += lines->LineCount(box);
        lineCount = n + 1;
    }
    return lineCount - 1;
}

TComposedLine* CTextReflow::LineAt(int32_t position) const {
    return lines ? lines->LineAt(position) : nullptr;
}

int32_t CTextReflow::FindLine(int32_t pointer, int32_t from, int16_t mode) const {
    CTextBlockList* blocks = Blocks();
    if (!lines || !pointer || !blocks) return 0;
    const int32_t at = blocks->PosOfTP(pointer);
    auto startOf = [&](int32_t box, int32_t i) {
        const TComposedLine* line = lines->LineAt(LinePosition(box, i));
        return line && line->runCount >= 1 && line->Run(0).start
                   ? blocks->PosOfTP(line->Run(0).start)
                   : -1;
    };
    // A position where one line ends and the next starts is found on the later line; with
    // the line-before mode the earlier line (searched from `from` on, in this or an earlier
    // column) keeps it, unless a paragraph end or a line break stands before it, which
    // always puts it on the next line.
    const int32_t firstBox = std::max(BoxOf(from), 1);
    const int32_t firstLine = BoxOf(from) >= 1 ? std::max(LineOf(from), 1) : 1;
    auto withMode = [&](int32_t position) {
        if (mode != kModeLineBefore || at <= 0 || startOf(BoxOf(position), LineOf(position)) != at)
            return position;
        int32_t box = BoxOf(position);
        int32_t index = LineOf(position);
        while (LineBefore(&box, &index) &&
               (box > firstBox || (box == firstBox && index >= firstLine))) {
            const int32_t start = startOf(box, index);
            if (start < 0) continue;
            const TComposedLine* line = lines->LineAt(LinePosition(box, index));
            if (start + line->Length() != at) return position;
            TBlockCursor cursor(blocks, at);
            return EndsParagraphOrLine(cursor.PrevChar()) ? position : LinePosition(box, index);
        }
        return position;
    };
    int32_t found = 0;
    int32_t end = 0;
    for (int32_t box = firstBox; box <= lines->BoxCount(); ++box) {
        const int32_t n = lines->LineCount(box);
        int32_t low = box == firstBox ? firstLine : 1;
        if (low > n) continue;
        // The lines of a box stand in text order: the last one that starts at or before the
        // position is searched by halves (a line without a start is stepped over).
        int32_t first = low;
        while (first <= n && startOf(box, first) < 0)
            ++first;
        if (first > n) continue;
        if (startOf(box, first) > at) return found;
        int32_t lowIndex = first;
        int32_t high = n;
        while (lowIndex < high) {
            int32_t mid = lowIndex + (high - lowIndex + 1) / 2;
            int32_t probe = mid;
            int32_t start = startOf(box, probe);
            while (start < 0 && probe < high)
                start = startOf(box, ++probe);
            if (start >= 0 && start <= at)
                lowIndex = probe;
            else
                high = mid - 1;
        }
        const TComposedLine* line = lines->LineAt(LinePosition(box, lowIndex));
        found = LinePosition(box, lowIndex);
        end = startOf(box, lowIndex) + line->Length();
        if (at < end || lowIndex < n) return withMode(found);
    }
    // Only the very end of the share belongs to its last line.
    return at == end ? found : 0;
}

int32_t CTextReflow::PreviousChainLastLine(CTextReflow** reflow) const {
    CTextReflow* before = PreviousReflow();
    if (reflow) *reflow = before;
    if (!before || !before->lines) return 0;
    for (int32_t box = before->lines->BoxCount(); box >= 1; --box)
        if (const int32_t n = before->lines->LineCount(box)) return LinePosition(box, n);
    return 0;
}

void CTextReflow::NoteInvalidation(uint16_t invalidationFlags) {
    ++invalidations;
    lastInvalidation = invalidationFlags;
}

// ---- layout rules ----

bool HasBreakCode(uint32_t code) {
    return code == kBreakNextContainer || code == kBreakNextPage || code == kBreakNextOdd ||
           code == kBreakNextEven;
}

const TRParaProp* CTextReflow::ParagraphAt(int32_t position) const {
    ITextFlow* f = Flow();
    return f ? f->ParagraphPropAt(position) : nullptr;
}

bool CTextReflow::LineBefore(int32_t* box, int32_t* index) const {
    if (*index > 1) {
        --*index;
        return true;
    }
    for (int32_t b = *box - 1; b >= 1; --b)
        if (const int32_t n = lines->LineCount(b)) {
            *box = b;
            *index = n;
            return true;
        }
    return false;
}

bool CTextReflow::UpdateCommonWidth(Fixed width, bool shrink) {
    const Fixed before = commonWidth;
    if (width > commonWidth)
        commonWidth = std::min(width, kCommonWidthUnbounded);
    else if (width < commonWidth && shrink)
        commonWidth = std::max(width, WidestLineWidth());
    return commonWidth != before;
}

Fixed CTextReflow::WidestLineWidth() const {
    CTextBlockList* blocks = Blocks();
    if (!lines || !blocks) return 0;
    Fixed widest = 0;
    for (int32_t box = 1; box <= lines->BoxCount(); ++box)
        for (int32_t i = 1; i <= lines->LineCount(box); ++i) {
            const TComposedLine* line = lines->LineAt(LinePosition(box, i));
            if (!line || line->runCount < 1 || !line->Run(0).start) continue;
            // The text's width without the shift of its alignment, and the indent before it.
            const TRParaProp* para = ParagraphAt(blocks->PosOfTP(line->Run(0).start));
            const Fixed indent =
                para ? (LineStartsParagraph(line) ? para->firstIndent : para->leftIndent) : 0;
            const int64_t used = static_cast<int64_t>(line->EndX(this)) - line->Run(0).x +
                                 std::max<Fixed>(indent, 0);
            widest = static_cast<Fixed>(std::clamp<int64_t>(used, widest, kCommonWidthUnbounded));
        }
    return widest;
}

void CTextReflow::AlignToCommonWidth(CTextReflow* reflow) {
    if (!reflow || reflow->commonWidth < 0) return;
    // Laid out once without bound to find the widest line, then again within it.
    reflow->commonWidth = kCommonWidthUnbounded;
    reflow->active = false;
    reflow->ReflowAll();
    reflow->commonWidth = reflow->WidestLineWidth();
    reflow->active = false;
    reflow->ReflowAll();
    reflow->InvalidateViews(nullptr);
}

bool CTextReflow::LineStartsParagraph(const TComposedLine* line) const {
    CTextBlockList* blocks = Blocks();
    if (!line || line->runCount < 1 || !line->Run(0).start || !blocks) return false;
    const int32_t start = blocks->PosOfTP(line->Run(0).start);
    if (start == 0) return true;
    TBlockCursor cursor(blocks, start);
    return EndsParagraph(cursor.PrevChar());
}

bool CTextReflow::IsEmptyLineAt(const TComposedLine* line, int32_t at) const {
    CTextBlockList* blocks = Blocks();
    return blocks && line && line->Length() == 0 && line->runCount && line->Run(0).start &&
           blocks->PosOfTP(line->Run(0).start) == at;
}

bool CTextReflow::ApplyKeepRules(int32_t* box, int32_t* index, int32_t* at, int32_t limit) {
    CTextBlockList* blocks = Blocks();
    const TComposedLine* last = lines->LineAt(LinePosition(*box, *index));
    if (!blocks || !last || last->runCount < 1 || !last->Run(0).start) return false;
    // The paragraph of the last line: its first line here and how many lines it has here.
    int32_t firstBox = *box;
    int32_t firstIndex = *index;
    int32_t here = 1;
    const TComposedLine* first = last;
    while (!LineStartsParagraph(first)) {
        int32_t b = firstBox;
        int32_t i = firstIndex;
        if (!LineBefore(&b, &i)) break;
        firstBox = b;
        firstIndex = i;
        first = lines->LineAt(LinePosition(b, i));
        ++here;
    }
    // The empty last line has the paragraph in front of it (the first note's starts there).
    const int32_t lastStart = blocks->PosOfTP(last->Run(0).start);
    const TRParaProp* para =
        ParagraphAt(lastStart > 0 && IsEmptyLineAt(last, lastStart) ? lastStart - 1 : lastStart);
    if (!para) return false;
    const bool startsHere = LineStartsParagraph(first);
    const bool atShareStart = LinePosition(firstBox, firstIndex) == kFirstLinePosition;
    int32_t keep = here; // lines of the paragraph that stay
    if (LineEndsParagraph(last)) {
        // Keep with next: the paragraph goes along with the one after it.
        if (para->keepWithNext && startsHere && !atShareStart) keep = 0;
    } else if (startsHere && here < para->linesAtEnd && !atShareStart) {
        // Too few lines at the paragraph's start: it moves whole.
        keep = 0;
    } else if (para->linesCarried > 1 && here > 1) {
        // Too few lines would go on: lines of this container go with them.
        TRect column;
        ColumnRect(currentArea, *box, gutterSetting, columnSetting, &column);
        TLineComposer composer(this);
        int32_t behind = *at;
        int32_t ahead = 0;
        for (int32_t position = *at; position < limit && ahead < para->linesCarried; ++ahead) {
            TComposedLine* line =
                composer.ComposeLine(position, limit, column, 0, nullptr, &behind);
            const bool ends = LineEndsParagraph(line);
            TComposedLine::Dispose(line, blocks);
            position = behind;
            if (ends) {
                ++ahead;
                break;
            }
        }
        if (ahead < para->linesCarried) {
            const int32_t least = startsHere ? std::max<int32_t>(para->linesAtEnd, 1) : 1;
            keep = std::max(here - (para->linesCarried - ahead), least);
            if (keep >= here) return false;
        }
    }
    if (keep >= here) return false;
    // The share ends before the first line that goes.
    int32_t b = firstBox;
    int32_t i = firstIndex;
    for (int32_t k = 0; k < keep; ++k) {
        if (i < lines->LineCount(b)) {
            ++i;
        } else {
            ++b;
            i = 1;
        }
    }
    const TComposedLine* goes = lines->LineAt(LinePosition(b, i));
    if (!goes || !goes->Run(0).start) return false;
    int32_t lastBox = b;
    int32_t lastIndex = i;
    if (!LineBefore(&lastBox, &lastIndex)) return false;
    *at = blocks->PosOfTP(goes->Run(0).start);
    *box = lastBox;
    *index = lastIndex;
    return true;
}

void CTextReflow::BalanceColumns(bool) {
    if (!active || !lines || columnSetting < 2 || tooManyColumns) return;
    // The lowest bottom at which the text still ends in this container, searched by halves on
    // whole points within the attempts the full reflow has left.
    const Fixed top = currentArea.top;
    const Fixed full = currentArea.bottom;
    Fixed low = top;
    Fixed high = full;
    auto fill = [&](Fixed bottom) {
        currentArea.bottom = bottom;
        lines->Clear();
        active = true;
        int32_t position = kFirstLinePosition;
        if (FirstTP()) FillLines(&position, kPassFull);
        return active && (lastResult & kPassTextEnded);
    };
    balancing = true;
    try {
        for (; fullAttempts < kMaxReflowAttempts && high - low > 0x10000; ++fullAttempts) {
            const Fixed trial = low + (((high - low) / 2) & ~0xFFFF);
            if (trial <= low) break;
            if (fill(trial))
                high = trial;
            else
                low = trial;
        }
    } catch (...) {
        balancing = false;
        currentArea.bottom = full;
        throw;
    }
    balancing = false;
    if (!fill(high)) fill(full);
    handOnPending = false;
}

void CTextReflow::BreakToNext(uint32_t code) {
    CTextReflow* head = ChainHead();
    ITextFlow* flow = Flow();
    if (!head->containerSlot || !head->pipeIndex || !flow) return;
    ClearFrom(next);
    breakTarget = nullptr;
    CTextReflow* target = nullptr;
    if (code == kBreakNextContainer) {
        target = NextReflow(true);
    } else {
        const int16_t element =
            flow->NextPipeIndex(head->containerSlot, static_cast<int16_t>(head->pipeIndex), code);
        if (element > 0) {
            // The page's first container takes the text; the containers on the way hold none.
            CTextReflow* at = flow->ReflowOfElement(head->containerSlot, element);
            std::vector<CTextReflow*> passed;
            std::unordered_set<const CTextReflow*> seen{head};
            CTextReflow* r = head->NextReflow(true);
            for (; r && r != at && seen.insert(r).second; r = r->NextReflow(true))
                passed.push_back(r);
            if (!at || r != at) return;
            for (CTextReflow* p : passed)
                p->EmptyForBreak();
            target = at;
        }
    }
    if (!target) {
        // No container or page to go to: the layout is asked for another behind the last one,
        // and the text waits in the next container meanwhile.
        std::unordered_set<const CTextReflow*> seen{head};
        CTextReflow* lastOne = head;
        for (CTextReflow* r = head->NextReflow(true); r && seen.insert(r).second;
             r = r->NextReflow(true))
            lastOne = r;
        if (!balancing) lastOne->RequestExtension();
        target = head->NextReflow(true);
    }
    if (!target || target == this) return;
    if (target != NextReflow(false)) breakTarget = target;
    SetFlags(kReflowComplete, kReflowComplete);
    handOnPending = true;
}

void CTextReflow::EmptyForBreak() {
    ClearFrom(next);
    ResetChain(true);
    ClearLines();
    DisposeFirstTP();
    DisposeLastTP();
    FreeTP(&stopTP);
    SetFlags(kReflowEmpty, kReflowEmpty);
    InvalidateViews(nullptr);
    UpdateFilledState();
}

bool CTextReflow::BreakStillNeeded(uint32_t code) {
    if (code != kBreakNextPage && code != kBreakNextOdd && code != kBreakNextEven) return false;
    CTextReflow* head = ChainHead();
    ITextFlow* flow = Flow();
    if (!flow || !head->containerSlot || !head->pipeIndex) return false;
    const int16_t id =
        flow->ContainerUniqueId(head->containerSlot, static_cast<int16_t>(head->pipeIndex));
    // A container on no page has no page to move to.
    if (id == 0) return false;
    if (code == kBreakNextOdd && id % 2 == 0) return true;
    if (code == kBreakNextEven && id % 2 != 0) return true;
    // On the right page already, unless the text before ends on this same page.
    CTextReflow* before = PreviousReflow();
    if (!before || before == this) return false;
    CTextReflow* beforeHead = before->ChainHead();
    return flow->ContainerUniqueId(beforeHead->containerSlot,
                                   static_cast<int16_t>(beforeHead->pipeIndex)) == id;
}

bool CTextReflow::CheckSectionMerge() {
    if (next && !next->IsEmptyReflow()) return false;
    CTextBlockList* blocks = Blocks();
    if (!blocks) return false;
    for (CTextReflow* r = ChainHead(); r && r->next; r = r->next) {
        CTextReflow* below = r->next;
        if (below->IsEmptyReflow() || !below->lines || !r->lines) continue;
        if (below->lines->ColumnCount() != r->lines->ColumnCount()) continue;
        const int32_t first = below->FirstTP();
        if (!first) continue;
        const TRParaProp* para = ParagraphAt(blocks->PosOfTP(first));
        if (para && HasBreakCode(para->breakBefore)) continue;
        // Two sections of equal columns without a break merge again.
        r->Post(kReflowWorkRestart);
        return true;
    }
    return false;
}
