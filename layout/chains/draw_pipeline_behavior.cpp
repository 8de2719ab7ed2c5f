#include "layout/chains/draw_pipeline_behavior.h"

#include "components/commands/mouse_command.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "components/kernel/containers.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "layout/chains/pipe_command.h"
#include "layout/chains/pipe_view.h"
#include "layout/chains/pipeline.h"
#include "text/reflow/text_reflow.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/view_iterator.h"
#include "word/views/word_view.h"
#include "word/word_contents.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

TClass CDrawPipelineBehavior::sClass(kCDrawPipelineBehaviorClassTag, kCViewBehaviorClassTag, 0,
                                     &CDrawPipelineBehavior::RegisterClass);

namespace {

// The windows' walk makes the behaviour through this.
const struct TPipelineBehaviorInstaller {
    TPipelineBehaviorInstaller() {
        SetPipelineBehaviorMaker(
            [](CView* view) -> CViewBehavior* { return new CDrawPipelineBehavior(view); });
    }
} sPipelineBehaviorInstaller;

// The behaviour draws in this pass of its view, over what the view draws.
constexpr uint16_t kDrawOverPass = CView::kPassAfter;
// The stubs reach this far from a frame's centre; the thick part is this wide (points).
constexpr int32_t kAnchorDistance = 10;
constexpr int32_t kStubWidth = 5;
// How near a click must come to a link.
constexpr int32_t kHitSlop = 3;

// The frames shown inside the view, by chain and element, with their centres in the view.
using TCentres = std::map<std::pair<CPipeline*, int16_t>, TPoint>;

// The chain and element whose container the text view shows: the text's container slot holds
// the chain, and the view's reflow lays the text out in the element.
void ChainShownBy(CWordView* view, CPipeline** chain, int16_t* element) {
    CTextReflow* reflow = view->Reflow();
    CWordContents* text = view->Text();
    if (!reflow || !text || reflow->Previous() || reflow->PipeIndex() == 0) return;
    CContainers* slots = text->Containers();
    const int32_t slot = reflow->ContainerSlot();
    if (!slots || !slots->ElementValid(slot)) return;
    TAddress host;
    slots->GetAt(slot, &host, nullptr, nullptr, 0, nullptr);
    CObject* object = host.IsEmpty() ? nullptr : host.Object();
    if (!CObject::IsA(object, kCPipelineClassTag)) return;
    *chain = static_cast<CPipeline*>(object);
    *element = static_cast<int16_t>(reflow->PipeIndex());
}

TCentres FindCentres(CView* own) {
    TCentres centres;
    if (!own) return centres;
    TViewHierIter views(own, kHierIterAllLevels, 0);
    CView* v = nullptr;
    while (views.PlusPlus(&v)) {
        CPipeline* chain = nullptr;
        int16_t element = 0;
        if (auto* place = dynamic_cast<CPipeView*>(v)) {
            chain = place->Chain();
            element = place->Element();
        } else if (auto* words = dynamic_cast<CWordView*>(v)) {
            // A frame of a chain that holds a text shows the text's view of its element.
            ChainShownBy(words, &chain, &element);
        }
        if (!chain || element <= 0) continue;
        TPoint centre(v->Size().x / 2, v->Size().y / 2);
        v->TransformPoints(&centre, own, 1);
        centres[{chain, element}] = centre;
    }
    return centres;
}

TPoint Offset(const TPoint& p, int32_t dx, int32_t dy) {
    return TPoint(p.x + IntToFixed(dx), p.y + IntToFixed(dy));
}

void DrawLine(IFocus* focus, const TPoint& a, const TPoint& b) {
    TLine line{a.x, a.y, b.x, b.y};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    focus->DrawShape(shape);
}

// A thick stub from the anchor `from` outward by one anchor distance, as a filled bar.
void DrawStub(IFocus* focus, const TPoint& from, bool hori, int sign) {
    const Fixed half = IntToFixed(kStubWidth) / 2;
    const Fixed reach = IntToFixed(kAnchorDistance) * sign;
    TRect bar;
    if (hori)
        bar = TRect(std::min(from.x, from.x + reach), from.y - half,
                    std::max(from.x, from.x + reach), from.y + half);
    else
        bar = TRect(from.x - half, std::min(from.y, from.y + reach), from.x + half,
                    std::max(from.y, from.y + reach));
    RShape shape(kShapeRect, &bar, kShapeCopy);
    focus->DrawShape(shape);
}

double Length(const TPoint& a, const TPoint& b) {
    const double dx = (b.x - a.x) / 65536.0, dy = (b.y - a.y) / 65536.0;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

CDrawPipelineBehavior::CDrawPipelineBehavior(CObject* view) : CViewBehavior(view, kDrawOverPass) {}

void CDrawPipelineBehavior::Collect() {
    records.clear();
    const TCentres centres = FindCentres(View());
    for (const auto& [key, centre] : centres) {
        auto [chain, element] = key;
        TPipeElement e;
        if (!chain->GetAt(element, nullptr, &e, true) || e.prev <= 0) continue;
        auto from = centres.find({chain, e.prev});
        if (from == centres.end()) continue;
        const bool hori = chain->IsHoriSuccessor(element, &e);
        // The link leaves its first frame below (to the right) and enters the next from above
        // (the left).
        const TPoint start = hori ? Offset(from->second, kAnchorDistance, 0)
                                  : Offset(from->second, 0, kAnchorDistance);
        const TPoint end =
            hori ? Offset(centre, -kAnchorDistance, 0) : Offset(centre, 0, -kAnchorDistance);
        records.push_back({chain, e.prev, element, start, end, int16_t(hori ? 3 : 2)});
        records.push_back({chain, element, e.prev, end, start, 1});
    }
}

void CDrawPipelineBehavior::Draw(IFocus* focus, uint16_t) {
    Collect();
    if (!focus) return;
    for (const THitRecord& r : records) {
        if (r.kind == 1) continue;
        const bool hori = r.kind == 3;
        DrawStub(focus,
                 hori ? Offset(r.start, -kAnchorDistance, 0) : Offset(r.start, 0, -kAnchorDistance),
                 hori, 1);
        DrawStub(focus, r.end, hori, 1);
        DrawLine(focus,
                 hori ? Offset(r.start, kAnchorDistance, 0) : Offset(r.start, 0, kAnchorDistance),
                 r.end);
    }
}

const CDrawPipelineBehavior::THitRecord* CDrawPipelineBehavior::SegmentHit(const TPoint& p) const {
    for (const THitRecord& r : records) {
        if (r.kind == 1) continue;
        const Fixed slop = IntToFixed(kHitSlop);
        if (p.x < std::min(r.start.x, r.end.x) - slop ||
            p.x > std::max(r.start.x, r.end.x) + slop ||
            p.y < std::min(r.start.y, r.end.y) - slop || p.y > std::max(r.start.y, r.end.y) + slop)
            continue;
        const double len = Length(r.start, r.end);
        if (len == 0) return &r;
        const double cross = ((r.end.x - r.start.x) / 65536.0) * ((p.y - r.start.y) / 65536.0) -
                             ((r.end.y - r.start.y) / 65536.0) * ((p.x - r.start.x) / 65536.0);
        if (std::fabs(cross) / len <= kHitSlop) return &r;
    }
    return nullptr;
}

const CDrawPipelineBehavior::THitRecord* CDrawPipelineBehavior::EndHit(const TPoint& p) const {
    for (const THitRecord& r : records)
        if (r.kind != 0 && Length(r.start, p) <= kHitSlop) return &r;
    return nullptr;
}

bool CDrawPipelineBehavior::DoHitTest(TViewHitTest* test, bool* isHit, bool* goOn, bool* inside) {
    if (!test->tool || (test->message != kHitMouseDown && test->message != kHitCursor))
        return false;
    const bool cutting = test->tool->identity == kCCutPipeCommandClassTag;
    const THitRecord* hit = cutting ? SegmentHit(test->point) : EndHit(test->point);
    if (!hit) return false;
    *isHit = true;
    *inside = true;
    *goOn = false;
    test->tool->accepted = true;
    if (test->message == kHitCursor)
        test->tool->answer.Set(kTypeCursorTag, cutting ? kCursorChainCut : kCursorChainLink);
    if (test->rect) *test->rect = TRect(test->point.x, test->point.y, test->point.x, test->point.y);
    return true;
}

int32_t CDrawPipelineBehavior::HandleMouseDown(int32_t, const TPoint& where, uint32_t, uint8_t,
                                               int16_t, int32_t extra, CMouseCommand* command,
                                               TEventData*) {
    if (static_cast<uint32_t>(extra) == kCCutPipeCommandClassTag) {
        const THitRecord* hit = SegmentHit(where);
        if (!hit) return 0;
        // The link into the second frame is cut at its first frame.
        TPipeElement a;
        hit->chain->GetAt(hit->a, nullptr, &a, true);
        CPipeline* chain = hit->chain;
        const int16_t from = hit->a;
        const bool hori = hit->kind == 3;
        const TPipeTokenData data{kPipeKindElement, from};
        uint32_t payload = 0;
        std::memcpy(&payload, &data, sizeof payload);
        TempRef<TValue> part(new TValue(kPipeTokenDataType, payload));
        TToken element(chain, part.Get());
        TValue yes(kTypeBoolean, 1u);
        TMessage cut(kMsgCutPipeline, nullptr, 0, 2, kElemDirectObject, kEncodeCopy, &element,
                     hori ? kElemCutHoriSuccessor : kElemCutSuccessor, kEncodeCopy, &yes);
        const int32_t status = chain->Message(&cut);
        if (CView* view = View()) view->InvalidateView(nullptr);
        // Going back to the standard tool hides the links: this behaviour goes with them, so
        // nothing of it is touched afterwards.
        if (command) command->SwitchTo(nullptr, 0);
        return status < 0 ? 0 : 1;
    }
    const THitRecord* hit = EndHit(where);
    if (!hit) return 0;
    // A click on a link's end selects the frame at its other end.
    TAddress container;
    if (!hit->chain->GetAt(static_cast<int16_t>(std::abs(hit->b)), &container, nullptr, true) ||
        container.IsEmpty() || !container.Object())
        return 1;
    TToken token;
    if (!hit->chain->GetContainerToken(container, &token)) return 1;
    TMessage select(kMsgSelect, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &token);
    container.Object()->Message(&select);
    return 1;
}
