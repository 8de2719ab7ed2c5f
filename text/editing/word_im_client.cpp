#include "text/editing/word_im_client.h"

#include "core/kernel/temp_ref.h"
#include "core/numeric/platform_wrappers.h"
#include "core/services/service_registry.h"
#include "graphics/focus/focus_views.h"
#include "graphics/shapes/shape.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/typing_text.h"
#include "text/editing/undo_word.h"
#include "text/engine/text_block_list.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_contents.h"
#include "text/engine/tp_list.h"
#include "text/reflow/text_reflow.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <utility>

namespace {

// The hit test that answers the final position under the point.
constexpr uint32_t kHitTestFinal = 1;

TIMPointCalls sPointCalls;

// The context a service of the registry makes for the client, or null.
Sorvex::IIMContext* ContextFrom(const TGUID& serviceId, Sorvex::IIMClient* client,
                                Sorvex::IIMContext* previous) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    TempRef<Sorvex::IIMService> service(static_cast<Sorvex::IIMService*>(
        registry->AcquireService(serviceId, Sorvex::IID_IIMService)));
    return service ? service->CreateContext(client, previous) : nullptr;
}

} // namespace

TIMPointCalls SetIMPointCalls(const TIMPointCalls& calls) {
    const TIMPointCalls before = sPointCalls;
    sPointCalls = calls;
    return before;
}

XWordIMClient::XWordIMClient(CTextSelList* selection, CView* view_)
    : owner(selection), view(view_) {
    context = ContextFrom(Sorvex::kInputMethodServiceId, this, nullptr);
}

XWordIMClient::~XWordIMClient() {
    if (context) context->Release();
}

IVLUnknown* XWordIMClient::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IVLUnknown) && !(iid == Sorvex::IID_IIMClient)) return nullptr;
    AddRef();
    return this;
}

int32_t XWordIMClient::Release() {
    const int32_t left = --refCount;
    if (left == 0) delete this;
    return left;
}

CView* XWordIMClient::AcquireView() {
    if (!owner || !view) return nullptr;
    if (gFocusViews)
        if (CObject* object = gFocusViews->ViewObject(view)) object->AddRef();
    return view;
}

void XWordIMClient::FreeRange(TTextSelection* range) {
    CTPList* tps = owner ? owner->TPs() : nullptr;
    for (int32_t p : {range->range.start, range->range.end})
        if (tps && tps->IsLiveTP(p)) tps->DisposeTP(p);
    *range = TTextSelection();
}

void XWordIMClient::StartComposition() {
    CTPList* tps = owner->TPs();
    CMivoWordSelection* records = owner->WordSelection();
    if (!tps || !records) return;
    TTextSelection first;
    if (records->Count() > 0) {
        first = records->RecordAt(1);
        composition = first;
        composition.range.start = tps->CloneTP(first.range.start, 0, 0);
        composition.range.end = tps->CloneTP(first.range.end, kTPAfter, 0);
    }
    owner->RemoveAllSelections();
    if (!CompositionActive()) return;
    records->UpdateTypingStyleIfUnset();
    const TTextRange range{composition.range.start, composition.range.end, 0};
    if (auto* typing = dynamic_cast<ITypingText*>(owner->Component()))
        typing->BeginTypingUndo(kUndoKindTyping, true, &range);
    // Composing over a selected range deletes it first.
    if (tps->CompareTPs(range.start, range.end) != 1)
        if (auto* text = dynamic_cast<ITextElementOwner*>(owner->Component()))
            text->ReplaceElementText(range, nullptr, nullptr, 0, 0);
}

void XWordIMClient::ApplyReplacements(const Sorvex::TIMReplacement* replacements, int32_t n,
                                      TSimpleTextSelection* region) {
    auto* text = dynamic_cast<ITextElementOwner*>(owner->Component());
    CTPList* tps = owner->TPs();
    ITextContents* contents = owner->Text();
    if (!text || !tps || !contents) return;
    CTextStyles* styles = contents->TextStyles();
    CMivoWordSelection* records = owner->WordSelection();
    CStyle* style = nullptr;
    if (styles && records && records->TypingStyle() > 0)
        style = styles->TextStyleAt(records->TypingStyle(), kCCharStyleClassTag);
    const int32_t length = tps->Distance(composition.range.end, composition.range.start, 0);
    int32_t firstStart = -1;
    for (int32_t i = n - 1; i >= 0; --i) {
        const Sorvex::TIMReplacement& r = replacements[i];
        const int32_t from = std::clamp(std::min(r.startOffset, r.endOffset), 0, length);
        const int32_t to = std::clamp(std::max(r.startOffset, r.endOffset), 0, length);
        if (r.count < 0 || (r.count > 0 && !r.chars)) continue;
        const int32_t a = tps->CloneTP(composition.range.start, 0, 0);
        const int32_t b = tps->CloneTP(composition.range.start, kTPAfter, 0);
        tps->MoveTP(a, from);
        tps->MoveTP(b, to);
        const int32_t answer = text->ReplaceElementText({a, b, 0}, style, r.chars, r.count, 0);
        if (answer >= 0) {
            if (region->end == 0) region->end = tps->CloneTP(b, 0, 0);
            firstStart = from;
        }
        tps->DisposeTP(a);
        tps->DisposeTP(b);
    }
    if (firstStart >= 0) {
        region->start = tps->CloneTP(composition.range.start, 0, 0);
        tps->MoveTP(region->start, firstStart);
    }
}

bool XWordIMClient::UpdateComposition(const Sorvex::TIMReplacement* replacements, int32_t n,
                                      int32_t committed) {
    if (!Usable()) return false;
    // A composition starting over a range from the body into a note, or over several ranges,
    // is refused with a beep as typing is: it would delete the notes' numbers and paragraph
    // ends with the body's text, or compose over the first range and drop the others.
    if (!CompositionActive()) {
        if (owner->BeepWhereTypingIsRefused()) return false;
        if (owner->Count() > 1) {
            VHBeep();
            return false;
        }
    }
    if (!CompositionActive()) StartComposition();
    CTPList* tps = owner->TPs();
    ITextContents* contents = owner->Text();
    if (!CompositionActive() || !tps || !contents) return false;
    TSimpleTextSelection region;
    if (n > 0 && replacements) ApplyReplacements(replacements, n, &region);
    int32_t c = tps->Distance(composition.range.end, composition.range.start, 0);
    CTextBlockList* blocks = contents->TextBlocks();
    if (committed < c) {
        if (committed > 0) {
            tps->MoveTP(composition.range.start, committed);
            c -= committed;
        }
        if (c > 0) {
            int32_t start = 0, end = 0, attribute = 0;
            for (int32_t i = 0; context->ClauseInfo(i, &start, &end, &attribute); ++i) {
                if (i == 0) owner->RemoveAllSelections();
                TTextSelection clause;
                clause.range.start = tps->CloneTP(composition.range.start, 0, 0);
                clause.range.end = tps->CloneTP(composition.range.start, 0, 0);
                tps->MoveTP(clause.range.start, std::clamp(start, 0, c));
                tps->MoveTP(clause.range.end, std::clamp(end, 0, c));
                clause.range.kind =
                    attribute >= 1 && attribute <= 8 ? kClauseKinds[attribute - 1] : 0;
                owner->WordSelection()->InsertSelection(clause);
            }
            const int32_t cursor = context->CursorOffset();
            if (cursor >= 0) {
                TTextSelection caret;
                caret.range.start = tps->CloneTP(composition.range.start, 0, 0);
                tps->MoveTP(caret.range.start, std::min(cursor, c));
                caret.range.end = tps->CloneTP(caret.range.start, 0, 0);
                caret.range.kind = kCompositionCursorKind;
                owner->WordSelection()->InsertSelection(caret);
            }
            owner->FreeStyleCaches();
        }
    } else {
        TTextRange changed = region.start
                                 ? TTextRange{region.start, region.end, 0}
                                 : TTextRange{composition.range.start, composition.range.end, 0};
        if (blocks) blocks->InvalidateRange(&changed, 9);
        for (int32_t p : {region.start, region.end})
            if (p && tps->IsLiveTP(p)) tps->DisposeTP(p);
        region = TSimpleTextSelection();
        EndComposition();
    }
    if (region.start) {
        TTextRange changed{region.start, region.end, 0};
        if (blocks) blocks->InvalidateRange(&changed, 13);
    }
    for (int32_t p : {region.start, region.end})
        if (p && tps->IsLiveTP(p)) tps->DisposeTP(p);
    if (owner && owner->Text()) {
        owner->SyncContainer(false);
        owner->ScheduleHilite(0);
    }
    return true;
}

void XWordIMClient::EndComposition() {
    if (!owner) return;
    CTPList* tps = owner->TPs();
    owner->RemoveAllSelections();
    if (tps && CompositionActive()) {
        TTextSelection caret = composition;
        caret.range.start = tps->CloneTP(composition.range.end, kTPAfter, 0);
        caret.range.end = tps->CloneTP(composition.range.end, kTPAfter, 0);
        caret.range.kind = 0;
        owner->AddSelection(caret, true);
    }
    FreeRange(&composition);
    FreeRange(&revealRange);
    owner->SelectionChanged();
}

void XWordIMClient::SetRevealRange(int32_t a, int32_t b) {
    if (!Usable() || !CompositionActive()) return;
    CTPList* tps = owner->TPs();
    if (!tps) return;
    FreeRange(&revealRange);
    const int32_t length = tps->Distance(composition.range.end, composition.range.start, 0);
    revealRange.range.end = tps->CloneTP(composition.range.start, 0, 0);
    revealRange.range.start = tps->CloneTP(composition.range.start, 0, 0);
    tps->MoveTP(revealRange.range.end, std::clamp(a, 0, length));
    tps->MoveTP(revealRange.range.start, std::clamp(b, 0, length));
    owner->ScheduleHilite(0);
}

CObject* XWordIMClient::ReflowAt(int32_t offset, int32_t* tp) {
    *tp = 0;
    ITextContents* contents = owner ? owner->Text() : nullptr;
    CTextBlockList* blocks = contents ? contents->TextBlocks() : nullptr;
    if (!blocks) return nullptr;
    if (CompositionActive()) {
        *tp = blocks->TPList()->CloneTP(composition.range.start, 0, 0);
        blocks->TPList()->MoveTP(*tp, std::max(0, offset));
    } else {
        if (offset < 0 || offset >= blocks->TextLength()) return nullptr;
        *tp = blocks->NewTPAt(offset, 0);
    }
    CObject* flow = owner->Reflow();
    return CObject::TestZombie(flow) ? flow : nullptr;
}

void XWordIMClient::StyleAt(RStyle* out, int32_t offset) {
    if (!out) return;
    *out = RStyle();
    if (!Usable()) return;
    int32_t tp = 0;
    auto* flow = dynamic_cast<CTextReflow*>(ReflowAt(offset, &tp));
    CTPList* tps = owner->TPs();
    ITextContents* contents = owner->Text();
    CStyleRunsList* runs = contents ? contents->StyleRuns() : nullptr;
    // The drawing style of the run's character style at the position, as the reflow that lays
    // it out draws its part.
    if (flow && tp && runs && runs->Runs() > 0) {
        TFoundRun found;
        runs->FindRun(tp, &found);
        if (CCharStyle* style = found.run ? runs->RunCharStyle(found.run) : nullptr)
            if (const TRCharProp* prop = style->GetStyleInfo(flow->PartFlags())) *out = prop->style;
    }
    if (tp && tps && tps->IsLiveTP(tp)) tps->DisposeTP(tp);
}

int32_t XWordIMClient::CaretGeometry(int32_t offset, float* x, float* y, float* height,
                                     float* ascent, float* angle) {
    if (x) *x = 0;
    if (y) *y = 0;
    if (height) *height = 0;
    if (ascent) *ascent = 0;
    if (angle) *angle = 90;
    if (!Usable()) return -1;
    int32_t tp = 0;
    auto* flow = dynamic_cast<CTextReflow*>(ReflowAt(offset, &tp));
    CTPList* tps = owner->TPs();
    int32_t answer = -2;
    if (flow) {
        const RShape shape = flow->LineShapeAt(tp, 0);
        TRect bounds;
        if (shape.Type() != kShapeEmpty && shape.LocalBounds(&bounds) &&
            bounds.bottom > bounds.top) {
            const int32_t h = (bounds.bottom - bounds.top) / 65536;
            if (height) *height = static_cast<float>(h);
            if (ascent) *ascent = static_cast<float>(h - h / 3);
            if (x) *x = static_cast<float>(bounds.right) / 65536.0f;
            if (y) *y = static_cast<float>(bounds.bottom) / 65536.0f;
            if (angle) *angle = flow->Vertical() ? 180 : 90;
            answer = 0;
        }
    }
    if (tp && tps && tps->IsLiveTP(tp)) tps->DisposeTP(tp);
    return answer;
}

int32_t XWordIMClient::OffsetFromPoint(float x, float y, bool clamp, int32_t* offset,
                                       int32_t* second) {
    if (offset) *offset = 0;
    if (second) *second = 0;
    if (!Usable()) return 2;
    ITextContents* contents = owner->Text();
    CTextBlockList* blocks = contents ? contents->TextBlocks() : nullptr;
    const bool composing = CompositionActive();
    if (!blocks || (!composing && owner->Count() != 1)) return 2;
    auto* flow = dynamic_cast<CTextReflow*>(CObject::TestZombie(owner->Reflow()));
    if (!flow || !sPointCalls.viewAt || !sPointCalls.toFlow) return 2;
    // Only a point over the view that shows the record's flow is over this text.
    CView* under = sPointCalls.viewAt(x, y);
    CView* shows = sPointCalls.flowView ? sPointCalls.flowView(flow) : flow->FindView(nullptr);
    if (!under || under != shows) return 2;
    TPoint local;
    if (!sPointCalls.toFlow(under, x, y, &local)) return 2;
    THitResult hit;
    flow->HitTest(0, local, &hit, kHitTestFinal, nullptr);
    if (!hit.tp) return 2;
    const int32_t p = blocks->PosOfTP(hit.tp);
    blocks->FreeTP(hit.tp);
    if (!composing) {
        if (offset) *offset = p;
        return 1;
    }
    const int32_t s = blocks->PosOfTP(composition.range.start);
    const int32_t e = blocks->PosOfTP(composition.range.end);
    int32_t at = p;
    if (p < s || p > e) {
        if (!clamp) {
            if (offset) *offset = p;
            return 1;
        }
        at = p < s ? s : e;
    }
    if (offset) *offset = at - s;
    return 0;
}

void XWordIMClient::SetContext(Sorvex::IIMContext* given) {
    if (given) given->AddRef();
    if (context) context->Release();
    context = given;
    quickTyping = false;
}

void XWordIMClient::UseQuickTyper() {
    if (quickTyping || !owner) return;
    Sorvex::IIMContext* made = ContextFrom(Sorvex::kQuickTyperServiceId, this, context);
    if (!made) return;
    if (context) context->Release();
    context = made;
    context->Activate();
    quickTyping = true;
}

void XWordIMClient::Activate() {
    if (Usable()) context->Activate();
}

void XWordIMClient::CompleteComposition() {
    if (Usable() && CompositionActive()) context->EndComposition(false);
}

void XWordIMClient::CancelComposition() {
    if (Usable() && CompositionActive()) context->EndComposition(true);
}

void XWordIMClient::CloseCandidateList() {
    if (Usable()) context->CloseCandidateList();
}

void XWordIMClient::Detach() {
    if (owner && owner->Text()) {
        FreeRange(&composition);
        FreeRange(&revealRange);
    }
    composition = revealRange = TTextSelection();
    owner = nullptr;
    view = nullptr;
    if (context) std::exchange(context, nullptr)->Release();
}
