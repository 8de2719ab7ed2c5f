/*
 * Turns a drop value into visible feedback on a word view. CWordView::AcquireHitHiliter picks the
 * kind of hiliter from the value, and Show and Hide then drive it. The base Show creates an
 * overlay with the hiliter as its event receiver, so those kinds only implement DrawOverlay; the
 * range kind overrides Show and Hide and uses its stored shape as the record of what is inverted.
 * The view may die first, so the methods ask LiveView before using it.
 */
#include "word/views/word_hit_hiliters.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/text_reflow.h"
#include "ui/hilite/hilite_service.h"
#include "ui/views/view_overlay_interfaces.h"
#include "word/text_selection_value.h"
#include "word/views/word_view.h"
#include "word/word_contents.h"

namespace {

// The state of the hilite service's selection drawing.
constexpr int32_t kDropHiliteState = 8;
constexpr int32_t kDropHiliteKind = 0;
// A caret line is one pixel wide.
constexpr Fixed kCaretLineWidth = 0x10000;

} // namespace

// ---- the base ----

XWordHitHiliter::XWordHitHiliter(Sorvex::IHiliteService* service_, CWordView* view_)
    : service(service_), view(view_) {
    // The service is counted, but the view is only zombie-held: the pointer stays testable after
    // the view dies, without this object keeping the view alive.
    if (service) service->AddRef();
    if (view) view->ZombieHold();
}

XWordHitHiliter::~XWordHitHiliter() {
    // The member is cleared before the release, so code re-entered from there finds no overlay. A
    // CException is dropped here because one leaving a destructor would end the program, and the
    // view hold and the service must still be given up below.
    Sorvex::IViewOverlay* gone = overlay;
    overlay = nullptr;
    try {
        if (gone) gone->Release();
    } catch (CException* e) {
        e->Release();
    }
    CObject::ZombieFree(view);
    view = nullptr;
    if (service) service->Release();
}

CWordView* XWordHitHiliter::LiveView() const {
    return static_cast<CWordView*>(CObject::TestZombie(view));
}

// The view comes back with a reference that the caller must release, or null when it has died.
CView* XWordHitHiliter::AcquireView() {
    CWordView* live = LiveView();
    if (live) live->AddRef();
    return live;
}

void XWordHitHiliter::Show() {
    CWordView* live = LiveView();
    if (!live) return;
    // The new overlay is made before the old one is released, so a repeated Show replaces it, and
    // a creation that throws leaves the old one in place.
    Sorvex::IViewOverlay* made = Sorvex::CreateHiliteOverlay(
        service, live, static_cast<Sorvex::IViewOverlayEvents*>(this), 0, nullptr);
    if (overlay) overlay->Release();
    overlay = made;
}

void XWordHitHiliter::Hide() {
    Sorvex::RemoveHiliteOverlay(&overlay);
}

// ---- ranges of the text ----

XWordTextHitHiliter::XWordTextHitHiliter(Sorvex::IHiliteService* service_, CWordView* view_,
                                         CTextBlockList* blocks_, int32_t start_, int32_t end_)
    : XWordHitHiliter(service_, view_), blocks(blocks_) {
    if (!blocks) return;
    blocks->AddRef();
    // The ends are copied by position into text pointers of this object's own, so the caller may
    // free its pair as soon as the constructor returns.
    start = blocks->NewTPAt(blocks->PosOfTP(start_), 0);
    end = blocks->NewTPAt(blocks->PosOfTP(end_), 0);
}

XWordTextHitHiliter::~XWordTextHitHiliter() {
    if (!blocks) return;
    // The text pointers are returned to the block list while this object's reference still holds
    // it.
    if (start) blocks->FreeTP(start);
    if (end) blocks->FreeTP(end);
    blocks->Release();
}

void XWordCaretHitHiliter::DrawOverlay(IFocus* focus) {
    CWordView* live = LiveView();
    if (!live || !focus || !start) return;
    const TSimpleTextSelection range{start, end, 0, 0};
    RShape caret;
    CWordView::SetNextShapeForced(true);
    live->SelectionShape(&caret, focus, nullptr, &range, true);
    if (!caret.Record() || caret.Type() == kShapeEmpty) return;
    TRect bounds;
    caret.LocalBounds(&bounds);
    // The sum is taken in 64 bits because two large Fixed edges could overflow 32. Edges at 10.0
    // and 13.0 (0xA0000 and 0xD0000) give 0xB8000, which is 11.5.
    const Fixed middle = static_cast<Fixed>((static_cast<int64_t>(bounds.left) + bounds.right) / 2);
    TLine line{middle, bounds.top, middle, bounds.bottom};
    RShape shape(&line, kShapeCopy);
    RStyle thin;
    thin.SetPixelLineWidth(kCaretLineWidth);
    shape.SetStyle(thin.Record());
    focus->DrawShape(shape);
}

// This only ends the registration and leaves the screen as it is; Hide has to be called first for
// the inversion to be undone.
XWordSelHitHiliter::~XWordSelHitHiliter() {
    // A hiliter released while it shows no longer stands for the view's drawing.
    if (CWordView* live = LiveView())
        if (live->ActiveSelectionHiliter() == this) live->SetActiveSelectionHiliter(nullptr);
}

void XWordSelHitHiliter::Show() {
    CWordView* live = LiveView();
    if (!live || !start) return;
    IFocus* focus = live->Focus(0);
    if (!focus) return;
    try {
        // The old shape goes first, so a range that yields no shape leaves nothing here for Hide
        // to invert.
        shape.Dispose();
        const TSimpleTextSelection range{start, end, 0, 0};
        live->SelectionShape(&shape, focus, nullptr, &range, false);
        if (shape.Record() && shape.Type() != kShapeEmpty) {
            shape.SetFill(kFillPaint);
            RInk ink;
            if (service) service->GetHiliteInk(&ink, kDropHiliteKind, kDropHiliteState);
            live->SetActiveSelectionHiliter(this);
            TempRef<Sorvex::IDisplayFocus> display(static_cast<Sorvex::IDisplayFocus*>(
                focus->AcquireInterface(Sorvex::kIID_IDisplayFocus)));
            // Without a display focus the inversion can't be done; the throw passes through the
            // handler below, which releases the focus.
            if (!display.Get()) ThrowMissingInterface(Sorvex::kIID_IDisplayFocus);
            // Inverted, as the view's own hilite: twice restores the screen.
            CWordView::InvertOnDisplay(display.Get(), focus, shape);
        }
    } catch (...) {
        focus->Release();
        throw;
    }
    focus->Release();
}

void XWordSelHitHiliter::Hide() {
    CWordView* live = LiveView();
    // An empty shape means that nothing was inverted, so Hide without a successful Show does
    // nothing.
    if (!shape.Record() || shape.Type() == kShapeEmpty || !live) return;
    // Only this hiliter's own registration is cleared; another one that took its place in the view
    // stays registered.
    if (live->ActiveSelectionHiliter() == this) live->SetActiveSelectionHiliter(nullptr);
    IFocus* focus = live->Focus(0);
    if (!focus) return;
    try {
        CWordView::InvertOnDisplay(nullptr, focus, shape);
    } catch (...) {
        focus->Release();
        throw;
    }
    focus->Release();
    // Dropping the shape after the inversion makes a second Hide harmless; inverting once more
    // would bring the hilite back.
    shape.Dispose();
}

// ---- column guides and the footnote separator ----

void XWordColumnGuidesHitHiliter::DrawOverlay(IFocus* focus) {
    CWordView* live = LiveView();
    CWordContents* text = live ? live->Text() : nullptr;
    CTextReflow* first = live ? live->Reflow() : nullptr;
    if (!text || !first || !focus || !service) return;
    // Style 0 stands for no column rule, so there are no guides to show.
    const int16_t style = text->ColumnRuleStyle();
    if (style == 0) return;
    // The width stays 0 when the text has no style list, the lookup fails or the value has another
    // type; the guides are still drawn then.
    Fixed width = 0;
    if (CDrawStyleList* styles = DrawStyleListOf(text)) {
        TValue value;
        // The width is kept inline as a 16.16 value of the line-width type.
        if (styles->GetLineStyleProp(style, kLinePropWidth, &value, false) >= 0 &&
            value.Type() == kTypeLineWidth)
            width = static_cast<Fixed>(static_cast<uint32_t>(value.payload));
    }
    int32_t walked = 0;
    // The walk ends at the chain's end, at a reflow flagged as out of the chain, or after
    // kMaxChainWalk steps, so a looped chain can't hang the drawing. A reflow without lines or
    // with a single column is passed over but still counts as a step.
    for (CTextReflow* r = first; r && walked < kMaxChainWalk; r = r->NextReflow(), ++walked) {
        if (r->Flags() & kReflowOutOfChain) break;
        const TReflowLines* lines = r->Lines();
        if (!lines || lines->ColumnCount() < 2 || r->LineCount() < 1) continue;
        // Guides stand between columns, so counting starts at 1: three columns give k = 1 and 2,
        // and one column would give none.
        for (int32_t k = 1; k < lines->ColumnCount(); ++k) {
            TPoint from, to;
            lines->ColumnRuleLine(k, &from, &to);
            TLine guide{from.x, from.y, to.x, to.y};
            RShape shape(&guide, kShapeCopy);
            RStyle line;
            line.SetLineWidth(width);
            shape.SetStyle(line.Record());
            service->DrawHilite(shape, focus);
        }
    }
}

void XWordFootnoteSepHitHiliter::DrawOverlay(IFocus* focus) {
    CWordView* live = LiveView();
    CTextReflow* reflow = live ? live->Reflow() : nullptr;
    if (!reflow || !focus || !service) return;
    TLine line{};
    // Only the view's first reflow is asked, and false means it has no separator to show.
    if (!reflow->SeparatorLine(&line)) return;
    service->DrawHilite(RShape(&line, kShapeCopy), focus);
}

// ---- the view's answer ----

Sorvex::IHitHiliter* CWordView::AcquireHitHiliter(Sorvex::IHiliteService* service,
                                                  const TValue* drop) {
    if (!drop || drop->Type() == 0) return nullptr;
    CWordContents* text = Text();
    if (!text) return nullptr;
    XWordHitHiliter* made = nullptr;
    // The two rule selections are tested before text ranges and need no reflow at this point. A
    // value that matches none of the three tests gives null.
    if (CWordContents::IsSelectionValueWith(drop, kSelectionColumnRule)) {
        made = new XWordColumnGuidesHitHiliter(service, this);
    } else if (CWordContents::IsSelectionValueWith(drop, kSelectionFootnoteRule)) {
        made = new XWordFootnoteSepHitHiliter(service, this);
    } else if (Reflow() && text->HasTextRange(drop)) {
        TTextRangeInfo range;
        if (!text->ValueToTextRange(drop, &range, false, false)) return nullptr;
        CTextBlockList* blocks = text->TextBlocks();
        // Frees the range's text pointers on every return below; the hiliter has made its own
        // copies by then.
        TRangeInfoFree freeRange{blocks, &range};
        // Equal positions are an insertion point: 12 to 12 gets a caret line, 12 to 15 an inverted
        // range.
        if (blocks->PosOfTP(range.start) == blocks->PosOfTP(range.end))
            made = new XWordCaretHitHiliter(service, this, blocks, range.start, range.end);
        else
            made = new XWordSelHitHiliter(service, this, blocks, range.start, range.end);
    }
    return made ? static_cast<Sorvex::IHitHiliter*>(made) : nullptr;
}
