// The selection hilite of a word view: the shape of a selection over the reflows of the view's
// container, the incremental update that inverts on the display only what changed, the
// withdrawal and redrawing of the stored shape, the frame handles of a selected floating
// object and the system caret that input methods and accessibility tools follow.
#include "word/views/word_view.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/window_access.h"
#include "graphics/values/ink.h"
#include "host/graphics/graphics_region.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/word_im_client.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/text_reflow.h"
#include "ui/views/text_caret_interfaces.h"
#include "ui/views/view_list.h"
#include "word/views/word_hit_hiliters.h"
#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "components/kernel/cont_iterator.h"
#include "core/kernel/token.h"
#include "graphics/shapes/shape.h"
#include "word/word_contents.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

bool sNextShapeForced = false;

// Whether an input-method composition is in progress in the list.
bool Composing(CTextSelList* list) {
    return list && list->IMClient() && list->IMClient()->CompositionActive();
}

// The list's current selection (its first record) as positions; false without one.
bool CurrentRange(CTextSelList* list, CTextBlockList* blocks, int32_t* from, int32_t* to) {
    if (!list || !blocks || list->Count() < 1) return false;
    const TSimpleTextSelection range = list->RecordAt(1).range;
    if (!range.start || !range.end) return false;
    *from = blocks->PosOfTP(range.start);
    *to = blocks->PosOfTP(range.end);
    return true;
}

bool CurrentIsCaret(CTextSelList* list, CTextBlockList* blocks) {
    int32_t from = 0, to = 0;
    return CurrentRange(list, blocks, &from, &to) && from == to;
}

bool IsRegion(const RShape& shape) {
    return shape.Record() && shape.Type() == kShapeWinRegion;
}

bool HasData(const RShape& shape) {
    if (!shape.Record()) return false;
    if (IsRegion(shape)) return shape.GetRegion() && !shape.GetRegion()->IsEmpty();
    return shape.Type() != kShapeEmpty;
}

// A 16.16 device coordinate to the nearest pixel.
int32_t Pixel(Fixed value) {
    return static_cast<int32_t>(std::floor(static_cast<double>(value) / 65536.0 + 0.5));
}

// Adds the rectangles of a group the reflows built, in device pixels, to the region.
void AddToRegion(const RShape& shape, Sorvex::IDisplayFocus* display, HostGraphics::TRegion* out,
                 int depth = 0) {
    if (!shape.Record() || depth > 8) return;
    if (shape.Type() == kShapeRect) {
        TRect r;
        shape.GetRectangle(&r);
        const TPoint a = display->LocalToDevice(TPoint{r.left, r.top});
        const TPoint b = display->LocalToDevice(TPoint{r.right, r.bottom});
        const int32_t x0 = Pixel(std::min(a.x, b.x)), x1 = Pixel(std::max(a.x, b.x));
        const int32_t y0 = Pixel(std::min(a.y, b.y)), y1 = Pixel(std::max(a.y, b.y));
        if (x1 > x0 && y1 > y0)
            out->Combine(HostGraphics::TRegion(HostGraphics::TRect{x0, y0, x1 - x0, y1 - y0}),
                         HostGraphics::TCombineMode::kUnion);
        return;
    }
    if (shape.Type() != kShapePicture) return;
    const int32_t count = shape.PictureCount();
    std::vector<TShapeData*> parts(static_cast<size_t>(count));
    const int32_t got = shape.GetPictureParts(1, count, parts.data());
    for (int32_t i = 0; i < got; ++i) {
        const RShape part(parts[static_cast<size_t>(i)]);
        AddToRegion(part, display, out, depth + 1);
    }
}

// The ink that inverts what lies under a shape.
RInk InvertingInk() {
    RInk ink;
    ink.SetTransferMode(kTransferXOr);
    return ink;
}

// A device region shape in exclusive-or ink.
RShape RegionShape(HostGraphics::TRegion region) {
    RShape shape(new HostGraphics::TRegion(std::move(region)), kShapeRegionDeviceMode);
    shape.SetFill(kFillPaint);
    shape.SetInk(InvertingInk().Record());
    return shape;
}

Sorvex::IDisplayFocus* AcquireDisplay(IFocus* focus) {
    return focus ? static_cast<Sorvex::IDisplayFocus*>(
                       focus->AcquireInterface(Sorvex::kIID_IDisplayFocus))
                 : nullptr;
}

// An inversion made on the window goes into the window's back buffer as well, so that the
// buffer's next copy to the screen (an overlay change, the caret's blinking) keeps it. It is
// cut to the focus's clip as the display's was: what lies beside the view (the rulers by a page
// scrolled partly out of sight) keeps its pixels.
void InvertInBackBuffer(CView* view, const RShape& shape, IFocus* focus) {
    if (!IsRegion(shape)) return;
    HostGraphics::TRegion pixels = *shape.GetRegion();
    if (focus) {
        const RShape clip = focus->GetClipShape();
        if (IsRegion(clip))
            pixels.Combine(*clip.GetRegion(), HostGraphics::TCombineMode::kIntersect);
    }
    if (pixels.IsEmpty()) return;
    for (CView* at = view; at; at = at->SuperView()) {
        TempRef<Sorvex::Win::IWinWindowAccess> access(static_cast<Sorvex::Win::IWinWindowAccess*>(
            at->AcquireInterface(IID_IWinWindowAccess)));
        if (!access) continue;
        TempRef<Sorvex::Win::IWinBufferInversion> buffer(
            static_cast<Sorvex::Win::IWinBufferInversion*>(
                access->AcquireBackBuffer(Sorvex::Win::IID_IWinBufferInversion)));
        if (buffer) buffer->InvertPixels(&pixels);
        return;
    }
}

} // namespace

void CWordView::SetNextShapeForced(bool on) {
    sNextShapeForced = on;
}

void CWordView::SelectionShape(RShape* shape, IFocus* focus, CTextSelList* list,
                               const TSimpleTextSelection* record, bool forced, bool currentOnly) {
    const bool forcedMode = sNextShapeForced || currentOnly;
    sNextShapeForced = false;
    if (currentOnly) record = nullptr;
    if (!shape || HasData(*shape)) return;
    CTextReflow* shown = Reflow();
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!shown || !blocks) return;
    // Only a range outside a composition becomes a region.
    bool region = false;
    if (!forcedMode && !forced && !(list && CurrentIsCaret(list, blocks)))
        region = !(list ? Composing(list) : record && record->kind > 0);
    // The ranges: the current selection, the one record, or every record of the list.
    // A caret of the list goes on the line of its own side (where two frames meet, the end of
    // the first one's last line or the start of the next one's first line).
    struct TShownRange {
        int32_t from = 0, to = 0;
        int16_t side = kModeLineAfter;
    };
    std::vector<TShownRange> ranges;
    const auto add = [&](const TSimpleTextSelection& r, int16_t side = kModeLineAfter) {
        if (r.start && r.end)
            ranges.push_back({blocks->PosOfTP(r.start), blocks->PosOfTP(r.end), side});
    };
    if (record) {
        add(*record);
    } else if (forcedMode) {
        int32_t from = 0, to = 0;
        if (CurrentRange(list, blocks, &from, &to)) ranges.push_back({from, to});
    } else if (list) {
        for (int32_t i = 1; i <= list->Count(); ++i) {
            const TTextSelection r = list->RecordAt(i);
            add(r.range, r.backwards ? r.startAffinity : r.endAffinity);
        }
    }
    if (ranges.empty()) return;
    RShape group;
    // The reflows stacked in the view's container; the other containers have views of their
    // own, whose coordinates these rectangles are not in.
    // The footnotes at the foot of the chain head's container lie in its coordinates too:
    // they come last, so that a caret in a note is shown there.
    std::vector<CTextReflow*> walk;
    for (CTextReflow* r = shown; r && static_cast<int32_t>(walk.size()) < kMaxChainWalk;
         r = r->Next()) {
        if (r->IsA(kCFootnoteReflowClassTag)) break;
        walk.push_back(r);
    }
    CFootnoteReflow* notes = shown->FootnoteReflow();
    if (shown->ChainHead() == shown && notes && notes->InUse() && notes->IsActive())
        walk.push_back(notes);
    // The body's end is where the notes' share starts as well: a caret there, or a range that
    // ends there, is the body's, drawn on its lines alone, never also in front of the first
    // note.
    const TTextRange body = text->BodyRange();
    const int32_t bodyEnd =
        body.end && blocks->TPList()->IsLiveTP(body.end) ? blocks->PosOfTP(body.end) : -1;
    for (CTextReflow* r : walk) {
        try {
            if (r->LineCount() < 1) r->ReflowNow(false);
            for (const auto& [from, to, side] : ranges) {
                if (r == notes && std::max(from, to) <= bodyEnd) continue;
                CTextReflow::SetHiliteSingleCharacter(false);
                r->HiliteRange(focus, from, to, kHiliteKindSelection, 0, side, &group);
            }
        } catch (CException* e) {
            // What was added stays; a reflow that fails ends the walk.
            e->Release();
            break;
        }
    }
    if (!region) {
        if (HasData(group)) *shape = group;
        return;
    }
    TempRef<Sorvex::IDisplayFocus> display(AcquireDisplay(focus));
    if (!display.Get()) {
        // Without a display the rectangles stay as they are, inverted through the focus.
        if (HasData(group)) *shape = group;
        return;
    }
    HostGraphics::TRegion pixels;
    AddToRegion(group, display.Get(), &pixels);
    if (!pixels.IsEmpty()) *shape = RegionShape(std::move(pixels));
}

void CWordView::CalcSelectionHilite(CTextSelList* list, uint8_t state, RShape* shape,
                                    IFocus* focus) {
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    bool floating = false;
    if (list && blocks && !CurrentIsCaret(list, blocks) && state != kWordHiliteNone) {
        if (list->FloatingObjectAtCaret()) {
            floating = true;
            RShape forcedShape;
            SelectionShape(&forcedShape, focus, list, nullptr, false, true);
            TRect bounds;
            forcedShape.LocalBounds(&bounds);
            bounds.left += kFloatingFrameInset;
            bounds.top += kFloatingFrameInset;
            bounds.right -= kFloatingFrameInset;
            bounds.bottom -= kFloatingFrameInset;
            // Handles shown elsewhere leave the screen before the frame moves.
            if (floatingFrame && !(*floatingFrame == bounds)) EraseFrameHandles(focus);
            SetFloatingFrame(&bounds);
        }
        SelectionShape(shape, focus, list, nullptr, false);
    }
    if (!floating) EraseFrameHandles(focus);
}

void CWordView::InvertOnDisplay(Sorvex::IDisplayFocus*, IFocus* focus, RShape shape) {
    if (!focus || !HasData(shape)) return;
    // Shape records are shared: the shape is drawn inverting and gets its own ink back.
    const RInk own = shape.GetInk();
    shape.SetFill(kFillPaint);
    shape.SetInk(InvertingInk().Record());
    try {
        focus->DrawShape(shape);
    } catch (...) {
        shape.SetInk(own.Record());
        throw;
    }
    shape.SetInk(own.Record());
}

void CWordView::UpdateHilite(uint8_t state, CTextSelList* list, IFocus* focus) {
    if (!focus) ThrowError(kStatusMissing);
    TempRef<Sorvex::IDisplayFocus> display(AcquireDisplay(focus));
    if (!display.Get()) ThrowMissingInterface(Sorvex::kIID_IDisplayFocus);
    RShape next;
    CalcSelectionHilite(list, state, &next, focus);
    RShape difference;
    const bool old = caretState >= kCaretRefresh && HasData(hiliteShape);
    if (old && IsRegion(hiliteShape) && IsRegion(next) && state == hiliteState) {
        HostGraphics::TRegion changed = *hiliteShape.GetRegion();
        changed.Combine(*next.GetRegion(), HostGraphics::TCombineMode::kXor);
        if (!changed.IsEmpty()) difference = RegionShape(std::move(changed));
    } else {
        if (old) {
            InvertOnDisplay(display.Get(), focus, hiliteShape);
            InvertInBackBuffer(this, hiliteShape, focus);
        }
        difference = next;
    }
    if (HasData(difference)) {
        InvertOnDisplay(display.Get(), focus, difference);
        InvertInBackBuffer(this, difference, focus);
    }
    hiliteShape = next;
    caretState = kCaretCurrent;
    shapeOrigin = display->LocalToDevice(TPoint{});
    shapeShift = TPoint{};
}

void CWordView::HidePlatformCaret(bool release) {
    if (!platformCaret) return;
    platformCaret->Suspend(true);
    if (!release) return;
    Sorvex::ITextCaret* gone = platformCaret;
    platformCaret = nullptr;
    gone->Detach();
    gone->Release();
}

void CWordView::PositionPlatformCaret(const RShape& caret, uint8_t state, bool create) {
    if (!HasData(caret)) {
        HidePlatformCaret(true);
        return;
    }
    if (!platformCaret) {
        if (!create) return;
        TempRef<ISorvexFactoryService> factories(AcquireSorvexFactoryService());
        // No caret class: the caret is simply not shown.
        if (!factories.Get()) return;
        try {
            platformCaret = static_cast<Sorvex::ITextCaret*>(factories->CreateInstance(
                Sorvex::kTextCaretClassId, nullptr, Sorvex::IID_ITextCaret));
        } catch (CException* e) {
            e->Release();
            platformCaret = nullptr;
        }
        if (!platformCaret) return;
        platformCaret->AttachTo(this);
    }
    TRect bounds;
    caret.LocalBounds(&bounds);
    // The 16.16 sum halved, truncated toward zero.
    const Fixed middle = static_cast<Fixed>((static_cast<int64_t>(bounds.left) + bounds.right) / 2);
    CTextReflow* shown = Reflow();
    Sorvex::ITextCaret* const moved = platformCaret;
    moved->SetPrepareFocus(!shown || (shown->Flags() & kReflowAreaSet));
    moved->SetPosition(TPoint{middle, bounds.top}, TPoint{middle, bounds.bottom});
    // Moving the caret may draw the view, and a drawing that no longer shows a caret (the
    // selection became a range, the text moved on) lets it go meanwhile: the kind is then
    // not the view's to tell.
    if (platformCaret != moved) return;
    moved->SetKind(state);
}

void CWordView::UpdatePlatformCaret(CTextSelList* list, uint8_t state) {
    CWordContents* text = Text();
    if (!list || !text || !CurrentIsCaret(list, text->TextBlocks()) || state == kWordHiliteNone)
        return;
    IFocus* focus = Focus(0);
    RShape caret;
    try {
        SelectionShape(&caret, focus, list, nullptr, false, true);
        PositionPlatformCaret(caret, state, true);
    } catch (...) {
        if (focus) focus->Release();
        throw;
    }
    if (focus) focus->Release();
}

TPolygon* CWordView::ActiveEndRevealShape(CTextSelList* list) {
    if (!list || list->Count() != 1 || !Text()) return nullptr;
    const TTextSelection record = list->RecordAt(1);
    // A selection made with the keys grows at its active end: that end is what the user
    // watches.
    TSimpleTextSelection caret = record.range;
    caret.start = caret.end = record.backwards ? record.range.start : record.range.end;
    IFocus* focus = Focus(0);
    RShape shape;
    try {
        SelectionShape(&shape, focus, nullptr, &caret, true);
    } catch (...) {
        if (focus) focus->Release();
        throw;
    }
    if (focus) focus->Release();
    if (!HasData(shape)) return nullptr;
    TRect bounds;
    shape.LocalBounds(&bounds);
    TPolygon* polygon = TPolygon::NewOfRect(bounds);
    if (!polygon) ThrowError(kStatusOutOfMemory);
    return polygon;
}

void CWordView::ChangeHiliteState(uint8_t state, CTextSelList* list) {
    if (state == hiliteState) return;
    if (hiliteState != kWordHiliteUnknown && list) {
        IFocus* focus = Focus(0);
        if (focus) {
            try {
                // The handles drawn in the old state are taken away first: drawing the icon
                // of the new state over them would mix the two.
                InvalidateFrameHandles(focus);
                CWordContents* text = Text();
                if (text && list->Count() >= 1) {
                    UpdateHilite(state, list, focus);
                    if (CurrentIsCaret(list, text->TextBlocks())) UpdatePlatformCaret(list, state);
                }
                DrawFrameHandles(focus, state);
            } catch (...) {
                focus->Release();
                throw;
            }
            focus->Release();
        } else {
            WithdrawHilite();
        }
    }
    hiliteState = state;
}

void CWordView::CheckHilite() {
    CTextSelList* list = TextSelection();
    const uint8_t state = DesiredHilite();
    // The selection that was shown has gone from the window: its hilite goes from the screen,
    // and so does a caret, which the system caret alone shows.
    if (!list && state == kWordHiliteNone && hiliteState != kWordHiliteNone &&
        caretState >= kCaretRefresh && (HasData(hiliteShape) || platformCaret))
        HideHilite(nullptr);
    ChangeHiliteState(state, list);
}

void CWordView::DrawSelectionHilite(CTextSelList* list, IFocus* focus) {
    if (hiliteState == kWordHiliteNone) return;
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!list || !blocks) return;
    // A focus of the view's own when none is given, released at the end.
    IFocus* own = nullptr;
    const auto take = [&]() -> IFocus* {
        if (focus) return focus;
        if (!own) own = Focus(0);
        return own;
    };
    try {
        if (Composing(list)) {
            IFocus* drawing = take();
            if (!drawing) {
                WithdrawHilite();
                return;
            }
            UpdateHilite(hiliteState, list, drawing);
            DrawFrameHandles(drawing);
            // The text being composed shows by the caret alone.
            TSimpleTextSelection range{};
            for (int32_t i = 1; i <= list->Count(); ++i) {
                const TSimpleTextSelection r = list->RecordAt(i).range;
                if (r.kind == kCompositionText) {
                    range.start = r.start;
                    range.end = r.end;
                } else if (!(r.kind >= 2 && r.kind <= 5) && r.kind != 12) {
                    HidePlatformCaret(true);
                    range = TSimpleTextSelection{};
                    break;
                }
            }
            if (range.start) {
                RShape caret;
                SetNextShapeForced(true);
                SelectionShape(&caret, drawing, nullptr, &range, true);
                PositionPlatformCaret(caret, hiliteState, true);
            }
        } else {
            const bool caret = CurrentIsCaret(list, blocks);
            if (!caret) HidePlatformCaret(true);
            if (caret && !HasData(hiliteShape) && !floatingFrame) {
                caretState = kCaretCurrent;
            } else if (IFocus* drawing = take()) {
                UpdateHilite(hiliteState, list, drawing);
                DrawFrameHandles(drawing);
            } else {
                // Off the screen the stored shape no longer is the selection's: the next
                // drawing refreshes it.
                WithdrawHilite();
            }
            if (caret) UpdatePlatformCaret(list, hiliteState);
        }
    } catch (...) {
        if (own) own->Release();
        throw;
    }
    if (own) own->Release();
}

void CWordView::HideHilite(IFocus* focus) {
    IFocus* own = focus ? nullptr : Focus(0);
    IFocus* drawing = focus ? focus : own;
    try {
        EraseFrameHandles(drawing);
        if (HasData(hiliteShape) && caretState >= kCaretRefresh && drawing) {
            TempRef<Sorvex::IDisplayFocus> display(AcquireDisplay(drawing));
            if (display.Get()) {
                InvertOnDisplay(display.Get(), drawing, hiliteShape);
                InvertInBackBuffer(this, hiliteShape, drawing);
            }
        }
    } catch (...) {
        if (own) own->Release();
        throw;
    }
    if (own) own->Release();
    hiliteShape.Dispose();
    caretState = kCaretWithdrawn;
    HidePlatformCaret(false);
}

void CWordView::PostRefreshHilite() {
    if (!gApplicationHooks) return;
    TempRef<TMessage> message(new TMessage(kMsgRefreshHilite, this));
    gApplicationHooks->PostNotification(message.Get(), this);
}

void CWordView::RefreshHilite(CTextSelList*, IFocus* focus) {
    if (hiliteState == kWordHiliteNone) return;
    if (caretState >= kCaretRefresh && HasData(hiliteShape) && focus) {
        // On screen the hilite is always an inversion, so that the next change can invert
        // only what differs.
        TempRef<Sorvex::IDisplayFocus> display(AcquireDisplay(focus));
        InvertOnDisplay(display.Get(), focus, hiliteShape);
    }
    DrawFrameHandles(focus);
    if (caretState == kCaretRefresh) PostRefreshHilite();
}

void CWordView::RedrawHilite() {
    InvalidateView(nullptr);
    CTextSelList* list = TextSelection();
    if (!list) return;
    IFocus* focus = Focus(0);
    if (!focus) return;
    try {
        RefreshHilite(list, focus);
    } catch (...) {
        focus->Release();
        throw;
    }
    focus->Release();
}

void CWordView::DrawHiliteShape(CTextSelList*, IFocus* focus) {
    if (caretState < kCaretRefresh) return;
    if (HasData(hiliteShape) && focus && !focus->IsPrinting()) {
        TempRef<Sorvex::IDisplayFocus> display(AcquireDisplay(focus));
        InvertOnDisplay(display.Get(), focus, hiliteShape);
    }
    if (caretState == kCaretRefresh) PostRefreshHilite();
}

int32_t CWordView::RefreshHiliteMsg() {
    DrawSelectionHilite(TextSelection(), nullptr);
    return 0;
}

IVLUnknown* CWordView::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == Sorvex::IID_IAcquireHitHiliter) {
        if (ownCount) *ownCount = false;
        CMivoView::AddRef();
        return static_cast<Sorvex::IAcquireHitHiliter*>(this);
    }
    return CMivoView::DoAcquireInterface(iid, ownCount);
}

namespace {

// A change of a text's selection shows in the text's word views that show that selection.
void DrawTextViewsHilite(CTextSelList* selection) {
    auto* text = dynamic_cast<CWordContents*>(selection ? selection->Component() : nullptr);
    if (!text) return;
    std::unique_ptr<TViewsIterator> views(text->NewViewsIterator());
    CObject* view = nullptr;
    while (views && views->PlusPlus(&view)) {
        if (!CObject::IsA(view, kCWordViewClassTag)) continue;
        auto* word = static_cast<CWordView*>(view);
        if (word->TextSelection() == selection) word->DrawSelectionHilite(selection, nullptr);
    }
}

// Another element selected: the view of the selection forgets its measured lines.
void FlushSelectionViewLines(CView* view) {
    if (CObject::IsA(view, kCWordViewClassTag)) static_cast<CWordView*>(view)->FlushLineCache();
}

// Whether the view's reflow shows a caret at the position on the side it has.
bool LaysOut(CWordView* view, int32_t position, int16_t side) {
    CTextReflow* reflow = view->Reflow();
    return reflow && reflow->FirstTP() && reflow->ShowsCaretAt(position, side);
}

// How much wider than the caret's line a caret revealed through its frame shows.
constexpr Fixed kFrameRevealMargin = 1 << 16;

// The container that shows a caret at the position on its side, with the reflow that lays out
// the caret's line. The containers' filter gives a point where two frames meet to the later
// frame; a caret on the line-before side there is the earlier frame's, the one that holds the
// character before it. False when no container shows it.
bool FindCaretContainer(CWordContents* text, CContainers* slots, int32_t position, int16_t side,
                        TToken* container, CTextReflow** reflow) {
    auto find = [&](int32_t at) {
        TContIterator containers(slots, true, 0, true);
        containers.SkipHidden();
        containers.SetFilters(&CWordContents::RangeShownFilter,
                              &CWordContents::RangePipeIndexFilter, text,
                              static_cast<uint32_t>(at));
        if (!containers.PlusPlus(container, nullptr, nullptr, 0, nullptr)) return false;
        const int32_t slot = containers.CurrentSlot();
        const int16_t pipeIndex = containers.CurrentPipeIndex();
        // A position in a note has its line in the notes' layout at the container's foot.
        *reflow = text->LayoutOfPosition(pipeIndex > 0 ? text->ReflowOfElement(slot, pipeIndex)
                                                       : text->SlotReflow(slot),
                                         position);
        return *reflow != nullptr;
    };
    if (!find(position)) return false;
    if (side != kModeLineBefore || position == 0 || (*reflow)->ShowsCaretAt(position, side))
        return true;
    const TToken later(*container);
    CTextReflow* const laterReflow = *reflow;
    if (find(position - 1) && (*reflow)->ShowsCaretAt(position, side)) return true;
    // No earlier frame takes it: the later one shows it as before.
    *container = later;
    *reflow = laterReflow;
    return true;
}

// Reveals the position where no view lays it out: its line, on the caret's side, in the reflow
// of the container that shows it (a frame of the chain on a page out of sight) goes with that
// container's token up to the view's scrolling host, which places the container. False when no
// container lays the position out or it has no line there yet.
bool RevealInHoldingFrame(CWordView* focus, CWordContents* text, int32_t position, int16_t side) {
    CContainers* slots = text->Containers();
    if (!slots || slots->Count() == 0) return false;
    TToken container;
    CTextReflow* reflow = nullptr;
    if (!FindCaretContainer(text, slots, position, side, &container, &reflow)) return false;
    RShape shape;
    if (!reflow->HiliteRange(nullptr, position, position, kHiliteKindSelection, 0, side, &shape))
        return false;
    TRect bounds;
    shape.LocalBounds(&bounds);
    bounds.left -= kFrameRevealMargin;
    bounds.right += kFrameRevealMargin;
    if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return false;
    // The points are the container's, as a scroll through a chain of containers gives them.
    const TFourPointShape quad(bounds);
    const TValue polygon(kTypeScrollPolygon, reinterpret_cast<uintptr_t>(quad.Polygon()));
    TMessage scroll(kMsgScrollIntoView, nullptr, 0, 1, kElemScrollPolygon, kEncodeCopy, &polygon);
    scroll.SetElement(kElemScrollContainer, &container, true);
    focus->Message(&scroll);
    return true;
}

// A text frame's word view reveals the active end of its selection (an open text window's
// view reveals text positions of its own). The selection stays bound to the view of the chain's
// first frame while the text flows on into later frames: an end that another frame lays out is
// brought into sight through that frame, whether a view shows it yet or not (a page out of
// sight has none).
TPolygon* WordViewRevealShape(CObject* view, CTextSelList* selection) {
    if (!CObject::IsA(view, kCWordViewClassTag) || !selection || selection->Count() != 1)
        return nullptr;
    auto* focus = static_cast<CWordView*>(view);
    CWordContents* text = focus->Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks) return nullptr;
    const TTextSelection record = selection->RecordAt(1);
    const int32_t active =
        blocks->PosOfTP(record.backwards ? record.range.start : record.range.end);
    const int16_t side = record.backwards ? record.startAffinity : record.endAffinity;
    if (LaysOut(focus, active, side) || !RevealInHoldingFrame(focus, text, active, side))
        return focus->ActiveEndRevealShape(selection);
    return nullptr;
}

struct TSelectionHiliteInstaller {
    TSelectionHiliteInstaller() {
        SetSelectionHiliteCall(&DrawTextViewsHilite);
        SetLineCacheFlushCall(&FlushSelectionViewLines);
        SetRevealShapeCall(&WordViewRevealShape);
    }
} sSelectionHiliteInstaller;

} // namespace
