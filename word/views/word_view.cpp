// CWordView: the view of one reflow of a text.
#include "word/views/word_view.h"
#include "word/views/open_word_view.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_views.h"
#include "text/reflow/text_reflow.h"
#include "ui/desktop/desktop.h"
#include "ui/mouse/mouse_hook_interfaces.h"
#include "ui/views/view_hit_test.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/token.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/kernel/types_array.h"
#include "storage/documents/document.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "components/styles/draw_style_list.h"
#include "text/styles/text_styles.h"
#include "graphics/shapes/shape.h"
#include "word/text_selection_value.h"
#include "word/views/word_hit_hiliters.h"
#include "host/graphics/graphics_region.h"
#include "word/word_contents.h"
#include "text/calculated/text_element_kinds.h"

#include <algorithm>
#include <cstdlib>

TClass CWordView::sClass(kCWordViewClassTag, kCMivoViewClassTag, 0, &CWordView::RegisterClass);

namespace {

// What the text style sheet answers for a property it knows: a character property (0x1) or a
// paragraph property (0x2).
constexpr uint16_t kTextStyleInfoKinds = 0x3;

// The mouse buttons a word view takes.
constexpr uint8_t kWordViewMouseMask = 7;
// The passes the view draws in: its lines and hilite before the sub-views, the handles after.
constexpr uint16_t kWordViewDrawNeeds = 0x6;

uintptr_t HitTokenHandler(CObject* self, const TValue* hit, TToken* token) {
    return static_cast<uint32_t>(static_cast<CWordView*>(self)->HitTokenMsg(hit, token));
}

uintptr_t RefreshHiliteHandler(CObject* self) {
    return static_cast<uint32_t>(static_cast<CWordView*>(self)->RefreshHiliteMsg());
}

int32_t DropRank(uint32_t type) {
    switch (type) {
    case kDropWordRange:
        return 0;
    case kDropWordText:
        return 1;
    case kDropDateType:
    case kDropTimeType:
        return 2;
    case kDropPlainText:
    case kDropTextAccess:
        return 3;
    case kDropComponent:
        return 4;
    default:
        return kDropRankNone;
    }
}

// Rounds a 16.16 difference to a whole unit.
Fixed RoundToUnit(Fixed value) {
    return static_cast<Fixed>(static_cast<uint32_t>(value + 0x8000) & 0xFFFF0000u);
}

// The low half of a 16.16 value read as a signed 16-bit number.
int32_t Fraction(Fixed value) {
    return static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFF);
}

class XTextHiliteInks final : public Sorvex::ITextHiliteInks {
public:
    bool TextHiliteInk(uint8_t state, RInk* out) override {
        if (state != 6 && state != 8) return false;
        if (out) *out = kInkHiliteText;
        return true;
    }
};

} // namespace

Sorvex::ITextHiliteInks* Sorvex::TextHiliteInks() {
    static XTextHiliteInks service;
    return &service;
}

namespace {

// The view a reflow makes of itself: a word view of its container and chain element, kept in
// the document's run-time home (the open text window's own view comes with that window).
CView* MakeReflowWordView(CTextReflow* reflow, const TRect* rect, uint32_t) {
    // A reflow of a window of its own shows the text as one continuous column.
    if (reflow && (reflow->Flags() & kReflowOwnWindow)) return MakeOpenWordView(reflow, rect);
    CObject* text = reflow ? reflow->Text() : nullptr;
    CDocument* document = text ? text->Document() : nullptr;
    CObject* home = CObject::IsA(document, kCItemDocumentClassTag)
                        ? static_cast<CItemDocument*>(document)->RuntimeOnlyHome()
                        : nullptr;
    return new CWordView(home, nullptr, rect, reflow, static_cast<int16_t>(reflow->ContainerSlot()),
                         static_cast<int16_t>(reflow->PipeIndex()), 0);
}

// The text's editions when their borders show: it has editions besides the reserved one and
// its document shows section borders.
CWordEditions* EditionsWithBorders(CWordContents* text) {
    CWordEditions* editions = text ? text->Editions(false) : nullptr;
    CMivoDocument* document = text ? text->MivoDocument() : nullptr;
    if (!editions || editions->Count() <= 1 || !document || document->SectBorderState() <= 0)
        return nullptr;
    return editions;
}

} // namespace

void CWordView::RegisterClass() {
    SetReflowViewMaker(&MakeReflowWordView);
    InstallInlineObjectViews();
    RegisterHitTokenHandler(&sClass, &HitTokenHandler);
    RegisterMethod(&sClass, kMsgRefreshHilite, &RefreshHiliteHandler);
}

int32_t CWordView::HitTokenMsg(const TValue* hit, TToken* token) {
    CWordContents* text = Text();
    if (token && text && hit && hit->Type() != 0) {
        // The token names the text and carries its own copy of the hit value.
        auto* copy = new TValue(*hit);
        token->SetToken(text, copy);
        copy->Release();
        return 0;
    }
    if (token) *token = TToken();
    Cancel();
}

CWordView::CWordView(const CObject* owner, CView* superView, const TRect* frame,
                     CTextReflow* attach, int16_t containerIndex, int16_t part, uint16_t viewFlags)
    : CMivoView(owner, containerIndex > 0 ? containerIndex : 0, part), wordViewFlags(viewFlags) {
    if (frame) {
        SetLocation(TPoint{frame->left, frame->top});
        SetSizeDirect(TPoint{frame->right - frame->left, frame->bottom - frame->top});
    }
    SetMouseMask(kWordViewMouseMask);
    AttachReflow(attach, containerIndex == kWordViewCopyIdentity);
    // The text lists the view from here on: a view whose making fails leaves the list, for no
    // destructor of its own runs.
    try {
        if (!IsA(kCOpenWordViewClassTag))
            SetClipFlags(attach && attach->Vertical() ? kWordViewClipVertical
                                                      : kWordViewClipHorizontal);
        // Whoever displays the view, a window or the frame of a drawing, calls its passes.
        DeclareHINeeds(kWordViewDrawNeeds, 0);
        if (superView) superView->AddSubView(this, nullptr, 0);
    } catch (...) {
        holdsItself = false;
        AttachReflow(nullptr, false);
        throw;
    }
}

CWordView::~CWordView() {
    AttachReflow(nullptr, false);
    delete floatingFrame;
    if (handleIcon) handleIcon->Release();
    HidePlatformCaret(true);
}

CTextReflow* CWordView::Reflow() const {
    return static_cast<CTextReflow*>(CObject::TestZombie(reflow));
}

CWordContents* CWordView::Text() const {
    CMivoComponent* owner = ShownComponent();
    return owner && owner->IsA(kCWordContentsClassTag) ? static_cast<CWordContents*>(owner)
                                                       : nullptr;
}

void CWordView::AttachReflow(CTextReflow* attach, bool copyIdentity) {
    if (attach && attach == reflow) return;
    if (listedIn) {
        if (CObject::TestZombie(listedIn)) listedIn->RemoveView(this);
        CObject::ZombieFree(listedIn);
        listedIn = nullptr;
    }
    if (reflow) CObject::ZombieFree(reflow);
    reflow = attach;
    const bool heldItself = holdsItself;
    holdsItself = false;
    if (!attach) {
        SetPlace(0, 0);
        SetShownComponent(nullptr);
        if (heldItself) Release();
        return;
    }
    attach->ZombieHold();
    CObject* text = attach->Text();
    auto* owner =
        text && text->IsA(kCWordContentsClassTag) ? static_cast<CWordContents*>(text) : nullptr;
    SetShownComponent(owner);
    if (copyIdentity) {
        SetPlace(static_cast<int16_t>(attach->ContainerSlot()),
                 static_cast<int16_t>(attach->PipeIndex()));
        AddRef();
        holdsItself = true;
    }
    if (owner) {
        owner->AddView(this);
        owner->ZombieHold();
        listedIn = owner;
    }
    // Last: the view may end with its hold on itself, and then leaves the list it just entered;
    // let go before, it would enter the list freed.
    if (heldItself) Release();
}

CTextSelList* CWordView::TextSelection() {
    CMivoSel* sel = WindowSel();
    return sel && sel->IsA(kCTextSelListClassTag) ? static_cast<CTextSelList*>(sel) : nullptr;
}

// ---- floating frame and handles ----

void CWordView::SetFloatingFrame(const TRect* frame) {
    delete floatingFrame;
    floatingFrame = frame ? new TRect(*frame) : nullptr;
}

TPoint CWordView::HandlePoint(const TRect& frame, int32_t handle) {
    const Fixed midX = (frame.left + frame.right) / 2;
    const Fixed midY = (frame.top + frame.bottom) / 2;
    switch (handle) {
    case 1:
        return {frame.right, frame.bottom};
    case 2:
        return {frame.right, midY};
    default:
        return {midX, frame.bottom};
    }
}

int32_t CWordView::HitFrameHandle(const TPoint& point, Fixed devicePixel) const {
    if (!floatingFrame) return 0;
    // Three device pixels, in 16.16 rounded.
    const int64_t tolerance = (static_cast<int64_t>(devicePixel) * (3 << 16) + 0x8000) >> 16;
    for (int32_t handle = 1; handle <= 3; ++handle) {
        const TPoint at = HandlePoint(*floatingFrame, handle);
        if (std::llabs(static_cast<int64_t>(point.x) - at.x) <= tolerance &&
            std::llabs(static_cast<int64_t>(point.y) - at.y) <= tolerance)
            return handle;
    }
    return 0;
}

// ---- hit tests ----

uint32_t CWordView::TextCursorAt(int32_t position) {
    CWordContents* text = Text();
    if (!text || !text->TextBlocks()) return kCursorText;
    CTextBlockList* blocks = text->TextBlocks();
    if (ITextElementList* links = text->ElementList(kListHyperLinks, false))
        for (int32_t i = 1; i <= links->ElementCount(); ++i) {
            TTextRange range;
            if (!links->ElementRange(i, &range)) continue;
            const int32_t s = blocks->PosOfTP(range.start);
            const int32_t e = blocks->PosOfTP(range.end);
            if (position >= std::min(s, e) && position < std::max(s, e)) return kCursorHyperlink;
        }
    if (CTextSelList* sel = TextSelection())
        for (int32_t i = 1; i <= sel->Count(); ++i) {
            const TSimpleTextSelection range = sel->RecordAt(i).range;
            if (!range.start || !range.end) continue;
            const int32_t s = blocks->PosOfTP(range.start);
            const int32_t e = blocks->PosOfTP(range.end);
            if (s != e && position >= std::min(s, e) && position < std::max(s, e))
                return kCursorSelectedText;
        }
    return kCursorText;
}

uint32_t CWordView::CursorAt(const TPoint& point, Fixed devicePixel) {
    CTextReflow* shown = Reflow();
    if (const int32_t handle = HitFrameHandle(point, devicePixel))
        return (shown && shown->Vertical() ? kCursorHandlesVertical : kCursorHandles)[handle - 1];
    if (!shown) return kCursorText;
    THitResult result;
    if (!shown->HitTest(0, point, &result, 0, nullptr)) return kCursorText;
    CWordContents* text = Text();
    const int32_t position = text && result.tp ? text->TextBlocks()->PosOfTP(result.tp) : 0;
    if (text && result.tp) text->TextBlocks()->FreeTP(result.tp);
    return TextCursorAt(position);
}

TDropChoice CWordView::ChooseDrop(const std::vector<TDropOffer>& offers, bool sameDocument) {
    TDropChoice choice;
    for (size_t i = 0; i < offers.size(); ++i) {
        const int32_t rank = DropRank(offers[i].type);
        if (rank >= choice.rank) continue;
        choice.rank = rank;
        choice.index = static_cast<int32_t>(i);
        if (rank == 0) break;
    }
    if (choice.index >= 0 && choice.rank == DropRank(kDropComponent))
        choice.move =
            sameDocument && !(offers[static_cast<size_t>(choice.index)].flags & kDropEntryNoMove);
    return choice;
}

bool CWordView::DropOntoDragged(int32_t dropStart, int32_t dropEnd, int32_t dragStart,
                                int32_t dragEnd) {
    const int32_t a = std::min(dragStart, dragEnd);
    const int32_t b = std::max(dragStart, dragEnd);
    const int32_t s = std::min(dropStart, dropEnd);
    const int32_t e = std::max(dropStart, dropEnd);
    // Inside the dragged range, or overlapping it.
    return (s < b && e > a) || (s >= a && e <= b && a != b);
}

bool CWordView::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    if (!Reflow() || !CView::DoHitTest(test, hit, goOn)) return false;
    switch (test->message) {
    case kHitTestCursor: {
        *hit = true;
        if (test->result) test->result->Dispose();
        IFocus* focus = Focus(0);
        if (!focus) return true;
        const Fixed pixel = 0x10000;
        const uint32_t cursor = CursorAt(test->point, pixel);
        focus->Release();
        if (test->result) test->result->Set(kTypeTag, cursor);
        return true;
    }
    case kHitTestDrop:
        return DropTest(test, hit);
    case kHitTestFloating:
    case kHitTestFloatingToo:
        // Sub-views of lines disposed meanwhile are not hit.
        PurgeFloatingSubViews(nullptr);
        return true;
    case kHitTestWordView:
        *hit = true;
        return true;
    default:
        return true;
    }
}

CTextSelList* CWordView::DraggedSelectionOfThisText(const TViewHitTest* test) {
    CWordContents* text = Text();
    if (!text || !CObject::IsA(test->source, kCTextSelListClassTag)) return nullptr;
    auto* sel = static_cast<CTextSelList*>(test->source);
    return sel->Text() == static_cast<ITextContents*>(text) ? sel : nullptr;
}

bool CWordView::InsideChainAreas(const TPoint& point) {
    CTextReflow* shown = Reflow();
    if (!shown) return false;
    const Fixed y = point.y > 0 ? point.y : 0;
    TRect last{};
    bool haveLast = false;
    int32_t walked = 0;
    // Each container of the chain, with the reflows stacked below it (not its footnotes).
    for (CTextReflow* head = shown->ChainHead(); head && walked < kMaxChainWalk;
         head = head->NextReflow(true)) {
        for (CTextReflow* r = head; r && walked < kMaxChainWalk; r = r->Next(), ++walked) {
            if (r->IsA(kCFootnoteReflowClassTag)) break;
            TRect area = r->Area();
            if (r->LineCount() == 0) area.bottom = area.top;
            if (area.top < area.bottom && y >= area.top && y < area.bottom &&
                area.left + 1 >= area.left && area.left + 1 < area.right)
                return true;
            if (!r->Next()) {
                last = area;
                haveLast = true;
            }
        }
    }
    // Just below the text's end still counts, up to 12 points.
    return haveLast && last.top < last.bottom &&
           static_cast<int64_t>(point.y) < static_cast<int64_t>(last.bottom) + kChainAreaSlack;
}

uint16_t CWordView::HitRuleOrSeparator(const TPoint& point) {
    CTextReflow* shown = Reflow();
    if (!shown) return 0;
    IFocus* focus = Focus(0);
    if (!focus) return 0;
    auto* hits =
        static_cast<Sorvex::IFocusHitTest*>(focus->AcquireInterface(Sorvex::kIID_IFocusHitTest));
    if (!hits) {
        focus->Release();
        return 0;
    }
    uint16_t answer = 0;
    TPoint at = point;
    // One hit test per shape drawn: true when it was hit.
    auto hitBy = [&](auto&& draw) {
        THitDescription found;
        hits->BeginHitTest(&at, nullptr, 0, 0);
        try {
            draw();
        } catch (...) {
            hits->EndHitTest(&found, nullptr, nullptr);
            throw;
        }
        hits->EndHitTest(&found, nullptr, nullptr);
        return found.part != 0;
    };
    try {
        CTextReflow* head = shown->ChainHead();
        if (head && hitBy([&] { head->DrawFootnoteSeparator(focus); }))
            answer = kSelectionFootnoteRule;
        int32_t walked = 0;
        for (CTextReflow* r = head; r && !answer && walked < kMaxChainWalk;
             r = r->NextReflow(true), ++walked) {
            ITextFlow* flow = r->Flow();
            const TReflowLines* lines = r->Lines();
            if (!flow || !lines) continue;
            const int32_t rules = lines->ColumnRuleCount(flow->ColumnRuleStyle());
            for (int32_t k = 1; k <= rules && !answer; ++k) {
                TPoint from, to;
                lines->ColumnRuleLine(k, &from, &to);
                TLine rule{from.x, from.y, to.x, to.y};
                if (hitBy([&] { focus->DrawShape(RShape(&rule, kShapeCopy)); }))
                    answer = kSelectionColumnRule;
            }
        }
    } catch (...) {
        hits->Release();
        focus->Release();
        throw;
    }
    hits->Release();
    focus->Release();
    return answer;
}

bool CWordView::DropTest(TViewHitTest* test, bool* hit) {
    auto* drag = dynamic_cast<IDropAcceptance*>(test->dragger);
    auto* types = dynamic_cast<IDropTypes*>(test->dragger);
    CWordContents* text = Text();
    CTextReflow* shown = Reflow();
    if (!drag || !text || !shown) return true;
    bool accepted = false;
    // A dragged property the document's draw styles or text styles know becomes a change of
    // that property where it is dropped.
    bool drawStyleProperty = false;
    bool textStyleProperty = false;
    if (const uint32_t property = types ? types->DropProperty() : 0) {
        auto* document = dynamic_cast<CMivoDocument*>(text->Document());
        CDrawStyleList* drawStyles = document ? document->DrawStyleList() : nullptr;
        CTextStyles* sheet = text->TextStyles();
        drawStyleProperty = drawStyles && (drawStyles->PropertyInfo(property) & kDrawInfoLine);
        textStyleProperty = sheet && (sheet->PropertyInfo(property) & kTextStyleInfoKinds);
        // A style's index names an entry of its own document's sheet: it lands only in the
        // texts of that document. A style named by a token of its sheet lands in any text,
        // which takes it into its own sheet (by name: a style of that name there is used).
        if ((property == kPropApplyCharStyle || property == kPropApplyParaStyle) &&
            drag->SourceDocument() != static_cast<CObject*>(text->Document())) {
            const TValue* dragged = types->DropPropertyValue();
            const TToken* token = TToken::IsToken(dragged) ? TToken::Verify(dragged) : nullptr;
            if (!token || !CObject::IsA(token->Object(), kCStyleListClassTag))
                textStyleProperty = false;
        }
        if (drawStyleProperty || textStyleProperty) {
            drag->AcceptProperty();
            accepted = true;
        }
    }
    if (accepted) {
    } else if (CObject::IsA(test->source, kCTextSelListClassTag)) {
        // A text's selection: moved within its own text, copied from another.
        drag->AcceptSourceSel();
        if (DraggedSelectionOfThisText(test))
            drag->SetDefaultIsCopy(false);
        else
            drag->SetCantMove(true);
        accepted = true;
    } else if (const TTypesArray* offered = types ? types->DropTypes() : nullptr) {
        std::vector<TDropOffer> offers;
        offers.reserve(static_cast<size_t>(offered->Count()));
        for (int32_t k = 0; k < offered->Count(); ++k)
            offers.push_back(TDropOffer{(*offered)[k].type, (*offered)[k].flags});
        // The text's document: a view may not stand in a window yet.
        const bool sameDocument = drag->SourceDocument() &&
                                  drag->SourceDocument() == static_cast<CObject*>(text->Document());
        const TDropChoice choice = ChooseDrop(offers, sameDocument);
        if (choice.index >= 0) {
            if (choice.rank == DropRank(kDropComponent) && SuperView() &&
                !InsideChainAreas(test->point)) {
                // Outside the text a component goes to the view around it, and so do files
                // that become one (pictures): the page places them where they are let go.
                // Over the text's lines the text takes them, anchored where they are let go.
                const TPoint point = test->point;
                const uint32_t kind = test->message;
                test->point = TPoint{point.x + Location().x, point.y + Location().y};
                test->message = kHitTestComponentDrop;
                bool superHit = false, goOn = true;
                bool taken = false;
                try {
                    taken = SuperView()->HandleHitTest(test, &superHit, &goOn) && superHit;
                } catch (...) {
                    test->point = point;
                    test->message = kind;
                    throw;
                }
                test->point = point;
                test->message = kind;
                if (taken) return true;
            }
            if (choice.move)
                drag->SetDefaultIsCopy(false);
            else
                drag->SetCantMove(true);
            drag->AcceptDropType(choice.index, false);
            accepted = true;
        }
    }
    if (!accepted) return true;
    *hit = true;
    test->dropHit = true;
    // The text takes it, not a drawing around it that offered to take it first (a page takes
    // pictures where its frames' texts do not).
    test->dropTaker = this;
    // A draw-style property lands on a column rule or the footnote separator; missing both,
    // it lands in the text only as a text-style property.
    uint16_t ruleFlags = 0;
    if (drawStyleProperty) ruleFlags = HitRuleOrSeparator(test->point);
    if (ruleFlags) {
        if (test->result) test->result->Dispose();
        test->unchanged = 0;
        if (test->previousView == this && test->previous)
            test->unchanged = CWordContents::IsSelectionValueWith(test->previous, ruleFlags);
        if (!test->result) return true;
        const TTextRange none{0, 0, 0};
        text->NewSelectionValue(&none, nullptr, ruleFlags, test->result);
        if (TTextSelectionRecord* record = TextSelectionRecord(test->result))
            record->reserved = ContainerNumber();
        return true;
    }
    CTextBlockList* blocks = text->TextBlocks();
    if (drawStyleProperty && !textStyleProperty) {
        if (test->result) test->result->Dispose();
        test->unchanged = 0;
        return true;
    }
    // The text position under the point; beside or below the lines, the end of the nearest
    // line, as a click there places the insertion point (the hit test answers it then too).
    THitResult found;
    int32_t position = -1;
    if (blocks) {
        shown->HitTest(0, test->point, &found, 0, nullptr);
        if (found.tp) {
            position = blocks->PosOfTP(found.tp);
            blocks->FreeTP(found.tp);
        }
    }
    // The same place as the test before: the answer need not be built again.
    const TTextSelectionRecord* before = test->previousView == this && test->previous
                                             ? TextSelectionRecord(test->previous)
                                             : nullptr;
    test->unchanged = before && position >= 0 && before->text == text &&
                      blocks->PosOfTP(before->start) == position &&
                      blocks->PosOfTP(before->end) == position;
    if (test->result) test->result->Dispose();
    if (position < 0) return true;
    // A drop onto the dragged range is refused.
    if (CTextSelList* dragged = DraggedSelectionOfThisText(test))
        for (int32_t i = 1; i <= dragged->Count(); ++i) {
            const TSimpleTextSelection range = dragged->RecordAt(i).range;
            if (!range.start || !range.end) continue;
            if (DropOntoDragged(position, position, blocks->PosOfTP(range.start),
                                blocks->PosOfTP(range.end))) {
                test->unchanged = 0;
                return true;
            }
        }
    if (!test->result) return true;
    TTextRange at{blocks->NewTPAt(position, 0), blocks->NewTPAt(position, 0), 0};
    // A character style dropped on a word is the word's: its characters take it.
    if (types && types->DropProperty() == kPropApplyCharStyle) {
        const TTextRange word = blocks->RangeAroundTP(at.start);
        if (word.start && word.end) {
            blocks->TPList()->DisposeTP(at.start);
            blocks->TPList()->DisposeTP(at.end);
            at = TTextRange{word.start, word.end, 0};
        }
    }
    text->NewSelectionValue(&at, nullptr, 0, test->result);
    // The container the drop falls into travels with the value.
    if (TTextSelectionRecord* record = TextSelectionRecord(test->result))
        record->reserved = ContainerNumber();
    return true;
}

// ---- drawing and the hilite ----

void CWordView::Draw(IFocus* focus, uint16_t pass) {
    CWordContents* text = Text();
    if (!text) return;
    if (hiliteState == kWordHiliteUnknown) hiliteState = DesiredHilite();
    // A text that asks for a placeholder shows its description while it is not selected.
    if (hiliteState == kWordHiliteNone && focus && !focus->IsPrinting() &&
        (text->ComponentFlags() & kCompFlag20) && !IsA(kCOpenWordViewClassTag)) {
        text->DrawDefaultDescription(focus, Size(), kWordViewStrings, kStringPlaceholder,
                                     gOwnDomain, ChainLineCount() > 1);
        return;
    }
    CView::Draw(focus, pass);
    if ((pass & kWordViewPhaseAfter) && hiliteState != kWordHiliteNone) DrawFrameHandles(focus);
    if (!(pass & kWordViewPhaseContents)) return;
    CTextReflow* shown = Reflow();
    if (!shown) {
        PurgeFloatingSubViews(nullptr);
        return;
    }
    shown->ReflowNow(false);
    if (focus && !focus->IsPrinting()) NoteLinesCover();
    RInk ink;
    const bool hilited =
        hiliteState > kWordHiliteNone && Sorvex::TextHiliteInks()->TextHiliteInk(hiliteState, &ink);
    (void)hilited;
    shown->Draw(this, kFirstLinePosition, focus, TReflowDrawOptions{});
    // Subscribed runs show their borders on the screen.
    if (focus && !focus->IsPrinting())
        if (CWordEditions* editions = EditionsWithBorders(text))
            editions->DrawOrHitBorders(shown, focus, nullptr, nullptr);
    // Sub-views whose runs were disposed and not drawn again go.
    PurgeFloatingSubViews(nullptr);
    // The hilites go over the lines: inverted, as the incremental updates leave them.
    CMivoSel* windowSel = nullptr;
    DesiredHilite(&windowSel);
    CTextSelList* selection = CObject::IsA(windowSel, kCTextSelListClassTag)
                                  ? static_cast<CTextSelList*>(windowSel)
                                  : (hiliteState != kWordHiliteNone ? TextSelection() : nullptr);
    if (selection && hiliteState != kWordHiliteNone) DrawHiliteShape(selection, focus);
    if (activeSelHiliter && focus && !focus->IsPrinting()) {
        RShape dragged = activeSelHiliter->Shape();
        if (dragged.Record()) InvertOnDisplay(nullptr, focus, dragged);
    }
}

void CWordView::Invalidate(IFocus* focus, const TRect* rects, int32_t count) {
    CMivoView::Invalidate(focus, rects, count);
    // A text's own window has no frame for its lines to hang out of.
    if (rects || IsA(kCOpenWordViewClassTag)) return;
    // A line that leaves (pushed on by a note, say) is drawn anew where it hung out too: the
    // drawing of the view's bounds alone left the part outside them on the screen.
    if (coverShown) InvalidateOutsideBounds(shownCover);
    TRect covered;
    if (LinesCover(&covered)) InvalidateOutsideBounds(covered);
}

void CWordView::InvalidateOutsideBounds(const TRect& covered) {
    const TRect bounds = Bounds();
    TRect strips[4];
    int32_t n = 0;
    if (covered.top < bounds.top)
        strips[n++] = TRect(covered.left, covered.top, covered.right, bounds.top);
    if (covered.bottom > bounds.bottom)
        strips[n++] = TRect(covered.left, bounds.bottom, covered.right, covered.bottom);
    const Fixed top = std::max(covered.top, bounds.top);
    const Fixed bottom = std::min(covered.bottom, bounds.bottom);
    if (top < bottom && covered.left < bounds.left)
        strips[n++] = TRect(covered.left, top, bounds.left, bottom);
    if (top < bottom && covered.right > bounds.right)
        strips[n++] = TRect(bounds.right, top, covered.right, bottom);
    if (n > 0) CMivoView::Invalidate(nullptr, strips, n);
}

void CWordView::NoteLinesCover() {
    TRect covered;
    if (IsA(kCOpenWordViewClassTag) || !LinesCover(&covered)) return;
    const bool reachesFurther = !coverShown || covered.left < shownCover.left ||
                                covered.top < shownCover.top || covered.right > shownCover.right ||
                                covered.bottom > shownCover.bottom;
    shownCover = covered;
    coverShown = true;
    if (reachesFurther) InvalidateOutsideBounds(covered);
}

bool CWordView::LinesCover(TRect* out) {
    CTextReflow* shown = Reflow();
    if (!shown || !out) return false;
    bool any = false;
    auto take = [&](CTextReflow* r) {
        if (!r->IsActive() || r->LineCount() == 0) return;
        const TRect used = r->UsedBounds();
        if (!any) {
            *out = used;
            any = true;
            return;
        }
        out->left = std::min(out->left, used.left);
        out->top = std::min(out->top, used.top);
        out->right = std::max(out->right, used.right);
        out->bottom = std::max(out->bottom, used.bottom);
    };
    // The reflow and the sections stacked below it in the container, as the view draws them,
    // and the notes at the chain head's foot.
    int32_t walked = 0;
    for (CTextReflow* r = shown; r && walked < kMaxChainWalk; r = r->Next(), ++walked)
        take(r);
    if (CFootnoteReflow* notes = shown->Previous() ? nullptr : shown->FootnoteReflow();
        notes && notes->InUse())
        take(notes);
    return any;
}

int32_t CWordView::ChainLineCount() {
    CTextReflow* shown = Reflow();
    if (!shown) return 0;
    int32_t lines = 0;
    int32_t walked = 0;
    for (CTextReflow* r = shown->ChainHead(); r && walked < kMaxChainWalk && lines < 2;
         r = r->NextReflow(true), ++walked)
        lines += r->LineCount();
    return lines;
}

Sorvex::ISorvexIconModel* CWordView::HandleIcon() {
    if (handleIconTried) return handleIcon;
    handleIconTried = true;
    // A missing service or resource leaves the handles undrawn.
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    auto* service = registry ? static_cast<Sorvex::ISorvexIconService*>(registry->AcquireService(
                                   Sorvex::kIconServiceId, Sorvex::IID_ISorvexIconService))
                             : nullptr;
    if (registry) registry->Release();
    if (!service) return nullptr;
    TResSpec spec;
    spec.id = kWordHandleIconId;
    spec.domain = gOwnDomain;
    try {
        handleIcon = static_cast<Sorvex::ISorvexIconModel*>(service->CreateIconModel(
            Sorvex::kMultiStateIconModel, &spec, nullptr, 1, Sorvex::IID_ISorvexIconModel));
    } catch (...) {
        service->Release();
        throw;
    }
    service->Release();
    return handleIcon;
}

void CWordView::DrawFrameHandles(IFocus* focus, int32_t hilite) {
    if (!focus || !floatingFrame) return;
    Sorvex::ISorvexIconModel* icon = HandleIcon();
    if (!icon) return;
    const int32_t shownState = hilite < 0 ? hiliteState : hilite;
    const int32_t state = shownState < kWordHiliteActiveBelow ? 1 : 0;
    for (int32_t handle = 1; handle <= 3; ++handle) {
        const TPoint at = HandlePoint(*floatingFrame, handle);
        icon->DrawAt(&at, focus, state);
    }
}

void CWordView::InvalidateFrameHandles(IFocus* focus) {
    if (!floatingFrame) return;
    Sorvex::ISorvexIconModel* icon = focus ? HandleIcon() : nullptr;
    TempRef<IVLUnknown> display(icon ? focus->AcquireInterface(Sorvex::kIID_IDisplayFocus)
                                     : nullptr);
    if (!display.Get()) return;
    for (int32_t handle = 1; handle <= 3; ++handle) {
        const TPoint at = HandlePoint(*floatingFrame, handle);
        icon->InvalidateAt(&at, focus);
    }
}

void CWordView::EraseFrameHandles(IFocus* focus) {
    if (!floatingFrame) return;
    InvalidateFrameHandles(focus);
    SetFloatingFrame(nullptr);
}

void CWordView::ResetMapping() {
    CMivoView::ResetMapping();
    CTextReflow* shown = Reflow();
    CWordContents* text = Text();
    if (!shown || !text || !shown->Vertical()) return;
    TPoint extent;
    bool flag = false;
    if (!text->ContainerExtent(ContainerNumber(), ChainPosition(), &extent, &flag)) return;
    TSMatrix turn;
    const TPoint about{extent.x / 2, extent.x / 2};
    turn.Rotate(kQuarterTurn, &about);
    SetBaseMapping(turn);
}

void CWordView::WithdrawHilite() {
    caretState = kCaretRefresh;
    hiliteShape.Dispose();
}

void CWordView::StoreHiliteShape(const RShape& shape, const TPoint& origin) {
    hiliteShape = shape;
    shapeOrigin = origin;
    shapeShift = TPoint{};
    caretState = kCaretCurrent;
}

bool CWordView::FollowOrigin(const TPoint& origin) {
    const Fixed dh = origin.x - shapeOrigin.x;
    const Fixed dv = origin.y - shapeOrigin.y;
    if (dh == 0 && dv == 0) return true;
    if (std::abs(Fraction(dh)) > kHiliteMoveSlack || std::abs(Fraction(dv)) > kHiliteMoveSlack) {
        WithdrawHilite();
        return false;
    }
    const TPoint moved{RoundToUnit(dh), RoundToUnit(dv)};
    // A region in device pixels moves with the view.
    if (hiliteShape.Record() && hiliteShape.Type() == kShapeWinRegion && hiliteShape.GetRegion())
        hiliteShape.GetRegion()->Translate(moved.x >> 16, moved.y >> 16);
    shapeShift.x += moved.x;
    shapeShift.y += moved.y;
    shapeOrigin.x += moved.x;
    shapeOrigin.y += moved.y;
    return true;
}

uint16_t CWordView::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    if ((delta & 4) || (changed == this && (delta & 1))) {
        WithdrawHilite();
    } else if (IFocus* focus = Focus(0)) {
        auto* display = static_cast<Sorvex::IDisplayFocus*>(
            focus->AcquireInterface(Sorvex::kIID_IDisplayFocus));
        if (display) {
            FollowOrigin(display->LocalToDevice(TPoint{}));
            display->Release();
        } else {
            WithdrawHilite();
        }
        focus->Release();
    } else {
        WithdrawHilite();
    }
    return CMivoView::DeltaNotification(changed, delta, layouter);
}

// ---- mouse ----

int32_t CWordView::AquireSel(uint16_t how) {
    CWordContents* text = Text();
    if (!text) return 0;
    if (!(how & 1)) return 0;
    // The owner's selection becomes the one of this view's window, made when it has none.
    text->MakeSelection(this, nullptr);
    return kAquireSelTaken;
}

int32_t CWordView::TrackInSelection(CTextSelList* selection, int32_t button, const TPoint& where,
                                    uint32_t modifiers, uint8_t clicks, TEventData* event) {
    return selection->TrackMouse(modifiers, where, static_cast<uint32_t>(button), clicks, this,
                                 event,
                                 button == Sorvex::kMouseButtonRight ? kClickContextBits : 0);
}

int32_t CWordView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                   uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                                   TEventData* event) {
    IFocus* focus = Focus(0);
    if (!focus) ThrowError(kStatusMissing);
    int32_t answer = 1;
    try {
        CWordContents* text = Text();
        // A plain click on a subscribed run's border goes to its section; other buttons work
        // on the text as anywhere else.
        CWordEditions* editions =
            button == Sorvex::kMouseButtonLeft ? EditionsWithBorders(text) : nullptr;
        if (editions && editions->BorderClick(Reflow(), focus, where, clicks)) {
            focus->Release();
            return 1;
        }
        if (text && AquireSel(1) > 0)
            if (CTextSelList* sel = TextSelection())
                answer = TrackInSelection(sel, button, where, modifiers, clicks, event);
    } catch (...) {
        focus->Release();
        throw;
    }
    focus->Release();
    return answer;
}
