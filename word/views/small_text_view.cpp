#include "word/views/small_text_view.h"

#include <algorithm>
#include <utility>

#include "components/kernel/containers.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "runtime/application/actors/context_target.h"
#include "storage/item_addresses/address.h"
#include "text/editing/text_sel_list.h"
#include "ui/views/layout/layouter.h"
#include "text/editing/text_view_kinds.h"
#include "text/reflow/text_reflow.h"
#include "word/small_reflow.h"
#include "word/small_text.h"
#include "word/small_text_session.h"
#include "ui/views/window_target_hold.h"

TClass CSmallTextView::sClass(kCSmallTextViewClassTag, kCWordViewClassTag, 0,
                              &CSmallTextView::RegisterClass);

namespace {

// The parameters of the registered constructor: the object shown, the parent view, the frame,
// the view's tag and its view flags.
struct TSmallViewParameter {
    uint32_t tag;
    uint32_t type;
    uint8_t flags;
    uint8_t size;
};
constexpr TSmallViewParameter kSmallViewParameters[] = {
    {0x3C037, 0x3C052, 0, 4}, {0x65027, 0x65052, 2, 4}, {0x6501A, 0x74850, 2, 4},
    {0x6506A, 0x3E800, 2, 4}, {0x65037, 0x34080, 2, 2},
};
// The default style whose line a free-standing view is at least as high as.
constexpr int32_t kSmallViewLineStyle = 15;
// The flags of the question that asks a vertical part's owner for the part's height.
constexpr uint16_t kOwnerAskFlags = 2;

// The width a free-standing view asks of a layout that leaves it free.
constexpr Fixed kSmallViewDesiredWidth = 130 * 0x10000;

// A length made whole units (rounded).
Fixed WholeUnits(Fixed height) {
    return static_cast<Fixed>((int64_t{height} + 0x8000) & ~int64_t{0xFFFF});
}

// How far beyond its frame the view of an edit session lets its caret be drawn.
constexpr Fixed kSessionCaretRoom = 2 * 0x10000;

// The view flag every small-text view adds to those it is given.
constexpr uint16_t kSmallViewViewFlags = 0x100;

CObject* MakeFreeStandingView(uintptr_t owner, uintptr_t superView, uintptr_t frame, uintptr_t tag,
                              uintptr_t viewFlags) {
    return new CSmallTextView(reinterpret_cast<CObject*>(owner),
                              reinterpret_cast<CView*>(superView),
                              reinterpret_cast<const TRect*>(frame), nullptr,
                              static_cast<uint32_t>(tag), static_cast<uint16_t>(viewFlags), true);
}

// The view of an edit session, shown in the session's frame.
CView* MakeSessionView(CTextReflow* reflow, const TRect& frame, uint16_t viewFlags) {
    return new CSmallTextView(nullptr, nullptr, &frame, reflow, 0, viewFlags, false);
}

} // namespace

void CSmallTextView::RegisterClass() {
    CSmallText::SetEditViewMaker(&MakeSessionView);
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kCSmallTextViewClassTag, &MakeFreeStandingView);
    for (const TSmallViewParameter& p : kSmallViewParameters)
        gConstructorList->AddParameter(maker, p.tag, p.type, p.flags, p.size, 0);
}

CSmallTextView::CSmallTextView(const CObject* owner, CView* superView, const TRect* frame,
                               CTextReflow* reflow, uint32_t tag, uint16_t viewFlags,
                               bool freeStanding)
    : CWordView(
          owner, nullptr, frame, reflow, 0, static_cast<int16_t>(kSmallViewReflowPipe),
          static_cast<uint16_t>(kWordViewSmallText |
                                (freeStanding ? kSmallViewOwnFrame | kSmallViewFreeStanding : 0))) {
    SetViewFlags(static_cast<uint16_t>(viewFlags | kSmallViewViewFlags), true);
    SetTag(tag ? tag : kCSmallTextViewClassTag);
    TCharStyleMetric metric;
    RStyle::PrintableDefStyle(kSmallViewLineStyle).CharStyleMetric(&metric);
    lineOffset = metric.values[kMetricHeight] - metric.values[kMetricDepth];
    minimumHeight = metric.values[kMetricHeight];
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CSmallTextView::~CSmallTextView() {
    // A free-standing view's reflow is its own: it goes with the view.
    if (FreeStanding()) Detach();
    if (kept) kept->Release();
}

CTextSelList* CSmallTextView::CurrentSelection() {
    CTextReflow* reflow = Reflow();
    CWordContents* text = Text();
    if (!reflow || !text) return nullptr;
    if (!reflow->IsActive()) {
        reflow->ReflowNow(false);
        InvalidateView(nullptr);
    }
    TWindowTargetHold target(this);
    // A window that closed while it was asked keeps no selection.
    CSelection* found = target.Find(text);
    CTextSelList* selection =
        CObject::IsA(found, kCTextSelListClassTag) ? static_cast<CTextSelList*>(found) : nullptr;
    if (!FreeStanding()) return selection;
    if (selection != kept) {
        if (selection) selection->AddRef();
        if (kept) kept->Release();
        kept = selection;
    }
    CheckHilite();
    return selection;
}

void CSmallTextView::CheckHilite() {
    if (!FreeStanding()) {
        CWordView::CheckHilite();
        return;
    }
    CMivoSel* selection = kept;
    SetHiliteState(selection ? DesiredHilite(&selection) : kWordHiliteNone);
}

CTextSelList* CSmallTextView::HeldSelection() {
    if (!FreeStanding()) return CWordView::HeldSelection();
    // A selection let go of by its target is no longer the view's.
    return kept && kept->ContextTarget() ? kept : nullptr;
}

int32_t CSmallTextView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                        uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                                        TEventData* event) {
    CTextSelList* selection = CurrentSelection();
    if (!selection) {
        if (!FreeStanding()) return 1;
        CObject* text = Text();
        if (!CObject::IsA(text, kCSmallTextClassTag) ||
            static_cast<CSmallText*>(text)->NotifyOwner(kSmallTextSelectPart, Part(),
                                                        CSmallText::kNotifyOwnerWithTrue) < 0)
            return 1;
        selection = CurrentSelection();
        if (!selection) return 1;
    }
    selection->AddRef(); // the click may end the selection
    const TempRef<CTextSelList> hold(selection);
    return TrackInSelection(selection, button, where, modifiers, clicks, event);
}

uint32_t CSmallTextView::Part() const {
    return CSmallText::PartOfReflow(Reflow());
}

int32_t CSmallTextView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropSmallViewInSession) return CWordView::GetProperty(tag, out, parameter, flag);
    if (out) out->Set(kTypeBoolean, uintptr_t{FreeStanding() ? 0u : 1u});
    return 0;
}

int32_t CSmallTextView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kSmallTextPartResized) return CWordView::SetProperty(tag, value, parameter);
    if (FreeStanding() && !inLayout && Size().x > 0) FitHeightTo(Size().x);
    return 0;
}

void CSmallTextView::FitHeightTo(Fixed width) {
    CTextReflow* reflow = Reflow();
    CObject* text = reflow ? reflow->Text() : nullptr;
    if (!CObject::IsA(reflow, kCSmallReflowClassTag) || !CObject::IsA(text, kCSmallTextClassTag))
        return;
    auto* small = static_cast<CSmallReflow*>(reflow);
    TSmallTextMetrics measured;
    static_cast<CSmallText*>(text)->SmallTextMetrics(small->Part(), &measured, width,
                                                     kSmallTextUnbounded, true);
    // The first baseline stands where one line of the default style would have it.
    const Fixed anchorY = lineOffset - measured.firstBaseline;
    const TRect area = small->Area();
    if (area.left != 0 || area.top != anchorY)
        small->SetArea(TRect(0, anchorY, area.right - area.left, anchorY + area.bottom - area.top));
    const Fixed height =
        GlobalWholeUnits(std::max<Fixed>(minimumHeight, anchorY + measured.height));
    if (height == currentHeight) return;
    if (small->SetHeight(height)) small->ReflowNow(false);
    currentHeight = height;
    MarkLayoutDirty();
}

Fixed CSmallTextView::GlobalWholeUnits(Fixed height) {
    if (height <= 0) return WholeUnits(height);
    // The height as it stands on the screen, through every mapping above the view.
    TPoint ends[2] = {TPoint(0, 0), TPoint(0, height)};
    LocalToGlobal(ends, nullptr, 2);
    const Fixed global = FxLen(ends[1].x - ends[0].x, ends[1].y - ends[0].y);
    if (global <= 0) return WholeUnits(height);
    return static_cast<Fixed>(int64_t{height} * WholeUnits(global) / global);
}

uint16_t CSmallTextView::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    CTextReflow* reflow = Reflow();
    if (FreeStanding() && CObject::IsA(reflow, kCSmallReflowClassTag))
        static_cast<CSmallReflow*>(reflow)->SetAreaWidth(Size().x);
    return CWordView::DeltaNotification(changed, delta, layouter);
}

void CSmallTextView::ResetMapping() {
    CTextReflow* reflow = Reflow();
    CObject* text = reflow ? reflow->Text() : nullptr;
    if (!reflow || !reflow->Vertical() || !CObject::IsA(text, kCSmallTextClassTag)) {
        CWordView::ResetMapping();
        return;
    }
    CMivoView::ResetMapping();
    // The owner gives the part's height (its extent's height); without an answer the part's
    // text, unbounded, does.
    auto* small = static_cast<CSmallText*>(text);
    Fixed height = -1;
    CObject* owner = small->Owner();
    const uint32_t data = small->GetAddrDataPart(Part());
    if (owner && data) {
        TAddress address(owner, data);
        TValue target(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&address));
        TPoint extent;
        TValue extentOut(kTypeContPoint, reinterpret_cast<uintptr_t>(&extent));
        TMessage ask(kMsgGetExtend, this, kOwnerAskFlags, 2, kElemContTarget, kEncodeCopy, &target,
                     kElemContExtent, kEncodeCopy, &extentOut);
        if (owner->Message(&ask) >= 0) height = extent.y;
    }
    if (height < 0) {
        TSmallTextMetrics measured;
        small->SmallTextMetrics(Part(), &measured, kSmallTextUnbounded, kSmallTextUnbounded, false);
        height = measured.height;
    }
    TSMatrix turn;
    const TPoint about(height / 2, height / 2);
    turn.Rotate(kQuarterTurn, &about);
    SetBaseMapping(turn);
}

void CSmallTextView::ClipInside(IFocus* focus) {
    if (FreeStanding() || !focus) {
        CWordView::ClipInside(focus);
        return;
    }
    const TPoint size = Size();
    TRect inside{-kSessionCaretRoom, -kSessionCaretRoom, size.x + kSessionCaretRoom,
                 size.y + kSessionCaretRoom};
    focus->ClipShape(kClipIntersect, RShape(kShapeRect, &inside, kShapeCopy), 0);
}

RInk CSmallTextView::BackgroundInk() {
    return FreeStanding() ? kWhiteInk : CWordView::BackgroundInk();
}

void CSmallTextView::VisibilityChanges(bool visible, CView* view) {
    CWordView::VisibilityChanges(visible, view);
    if (!visible && FreeStanding()) Detach();
}

IVLUnknown* CSmallTextView::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == Sorvex::IID_ISimpleLayoutable) {
        if (ownCount) *ownCount = false;
        AddRef();
        return static_cast<Sorvex::ISimpleLayoutable*>(this);
    }
    if (iid == MivoWord::IID_ISmallTextView) {
        if (ownCount) *ownCount = false;
        AddRef();
        return static_cast<MivoWord::ISmallTextView*>(this);
    }
    return CWordView::DoAcquireInterface(iid, ownCount);
}

void CSmallTextView::ShowPart(CSmallText* server, uint32_t part) {
    CTextReflow* reflow = Reflow();
    // A reflow of another text goes before anything of the new one is made.
    if (reflow && reflow->Text() != server) {
        Detach();
        reflow = nullptr;
    }
    if (!server || !server->PartExists(part)) {
        Detach();
        return;
    }
    if (!reflow) {
        reflow = server->NewViewReflow();
        if (!reflow) return;
        AttachReflow(reflow, false);
    }
    // A free-standing view, not the part's area, decides the size its reflow lays out in.
    if (CObject::IsA(reflow, kCSmallReflowClassTag))
        static_cast<CSmallReflow*>(reflow)->AttachView(this, FreeStanding());
    if (const auto setPart = PartReflowCalls().setPart)
        setPart(reflow, part, kSmallStylePartsView, TRect(0, 0, Size().x, kSmallTextUnbounded));
    InvalidateView(nullptr);
    SetProperty(kSmallTextPartResized, nullptr, nullptr);
}

void CSmallTextView::Detach() {
    CTextReflow* reflow = Reflow();
    if (!reflow) return;
    // The text's reflow list holds the reflow until the text lets it go.
    CObject* text = reflow->Text();
    if (CObject::IsA(reflow, kCSmallReflowClassTag))
        static_cast<CSmallReflow*>(reflow)->AttachView(nullptr, false);
    AttachReflow(nullptr, false);
    InvalidateView(nullptr);
    if (CObject::IsA(text, kCSmallTextClassTag))
        static_cast<CSmallText*>(text)->DropPartReflow(reflow);
}

void CSmallTextView::CalcDesires(int8_t kindH, float sizeH, int8_t, float, uint32_t,
                                 Sorvex::IAxisConstraints*, bool wantMaximal,
                                 Sorvex::ILayoutResults* results) {
    const auto report = [results](const TPoint& size, bool maximal) {
        if (!results) return;
        const Sorvex::TLayoutPoint point{LayoutFixedToFloat(size.x), LayoutFixedToFloat(size.y)};
        if (maximal)
            results->SetMaximalSize(point);
        else
            results->SetMinimalSize(point);
    };
    CTextReflow* reflow = Reflow();
    if (!FreeStanding()) {
        const TRect area = reflow ? reflow->Area() : TRect();
        TPoint size(area.right - area.left, area.bottom - area.top);
        if (reflow && reflow->Vertical()) std::swap(size.x, size.y);
        report(size, false);
        report(size, true);
        return;
    }
    // What the view wants as it stands; a layout that asks for no more than the least size
    // gets that and the view lays nothing out.
    report(TPoint(kSmallViewDesiredWidth, GlobalWholeUnits(currentHeight)), false);
    if (!wantMaximal) return;
    // Kinds 2 and 4 impose the width; 3 and 5 allow at least it.
    const Fixed given = LayoutFloatToFixed(sizeH);
    Fixed width = kSmallViewDesiredWidth;
    if (kindH == 2 || kindH == 4) width = given;
    if (kindH == 3 || kindH == 5) width = std::max(width, given);
    if (CObject::IsA(reflow, kCSmallReflowClassTag) && width > 0) {
        auto* small = static_cast<CSmallReflow*>(reflow);
        const TRect area = small->Area();
        inLayout = true;
        try {
            small->SetArea(TRect(area.left, area.top, area.left + width, area.bottom));
        } catch (...) {
            inLayout = false;
            throw;
        }
        inLayout = false;
        FitHeightTo(width);
    }
    report(TPoint(width, currentHeight), true);
}
