// CWordView: the sub-views of the text's floating components, and the behaviour that frames
// them.
#include "word/views/floating_comp_behaviour.h"
#include "word/views/word_view.h"

#include "components/kernel/container_views.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "runtime/application/threads/semaphore.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_views.h"
#include "text/reflow/text_reflow.h"
#include "ui/views/sub_views.h"
#include "ui/views/view_list.h"
#include "ui/views/text_caret_interfaces.h"
#include "word/text_selection_value.h"
#include "word/word_contents.h"

#include <algorithm>
#include <memory>
#include <vector>

TClass CFloatingCompBehaviour::sClass(kCFloatingCompBehaviourClassTag, kCViewBehaviorClassTag, 0,
                                      &CFloatingCompBehaviour::RegisterClass);

namespace {

constexpr int32_t kStatusNoDocument = static_cast<int32_t>(0x80041018);
// The sub-view's own background (bit 0x80 of the clip-flag word).
constexpr uint16_t kFloatingOwnBackground = 0x0080;
// The size change a moved sub-view hears.
constexpr uint16_t kFloatingSizeNotice = 2;
// ClipFocusForSubView: the caller clips itself.
constexpr uint16_t kClipNotForFloating = 0x2;
// The reflow's area is set.
constexpr uint16_t kReflowAreaGiven = 0x01;
// The parameter of the frame hit test, which a hit reports back.
constexpr int32_t kFrameHitParameter = 1;
// A floating element is drawn into the hit test with its frame line.
constexpr int16_t kHitDrawMode = kFloatingFrameMode;

// Stands in for the list's own SendMsgToTenant when a sub-view is to be made; null leaves the
// sending to the list.
CWordView::TFloatingTenantSend gTenantSend = nullptr;

// The mark is stripped first, so a marked id gives the same kind as an unmarked one.
uint32_t KindOf(uint32_t id) {
    return (id & ~kFloatingMarked) >> kFloatingKindShift;
}

CMivoView* AsMivoView(CView* view) {
    return CObject::IsA(view, kCMivoViewClassTag) ? static_cast<CMivoView*>(view) : nullptr;
}

// Gives null for a missing text, a missing document or one of another class; the users of the
// styles test for that.
CDrawStyleList* DrawStylesOf(CWordContents* text) {
    auto* document = text ? dynamic_cast<CMivoDocument*>(text->Document()) : nullptr;
    return document ? document->DrawStyleList() : nullptr;
}

// The background of a floating sub-view: the fill's ink when the fill paints, else none.
void SetFillInk(CMivoView* sub, CDrawStyleList* styles, int16_t fill) {
    RInk ink;
    // When there is no fill, a transparent one or one whose ink cannot be had, the empty ink is
    // set explicitly, so that an earlier fill's ink does not linger.
    if (styles && fill && !styles->IsTransparent(fill) && styles->GetInk(fill, &ink))
        sub->SetInk(ink);
    else
        sub->SetInk(RInk());
}

int16_t FillOf(const TTextElemRecord& info) {
    return info.Data<int16_t>(kFloatingFillAt);
}
int16_t LineOf(const TTextElemRecord& info) {
    return info.Data<int16_t>(kFloatingLineAt);
}

// The element of a floating id as a line's object run holds it, and back.
uint32_t FloatingIdOf(int32_t element) {
    return ElementCode(kElemKindFloating, element);
}

// One drawing of an object run: the element's sub-view, made or moved to the run's place the
// first time the run draws it, displayed by the run inside the object's frame (the word view
// leaves it out of its own display of sub-views).
class TInlineSubView final : public IInlineObjectView {
public:
    // The word view is referenced until Release. The record is a copy taken now, so later changes
    // to the element do not reach this object.
    TInlineSubView(CWordView* view_, uint32_t id_, const TTextElemRecord& info_, bool vertical)
        : view(view_), id(id_), info(info_) {
        view->AddRef();
        CFloatingObjects::CharStyleMetric(metric, info, vertical);
    }
    Fixed Ascent() override { return metric[0]; }
    Fixed Border() override { return info.Data<Fixed>(kFloatingInsetAt); }
    // The sub-view draws through its display; its behaviours draw in their passes.
    uint32_t ViewFlags() override { return 0; }
    // Has to come before the first DrawBehaviours, which places the sub-view here. A later call
    // changes what Frame answers but does not move the sub-view.
    void MoveTo(TPoint at) override { location = at; }
    TRect Frame() override { return view->DrawnFrameOf(sub, info, location); }
    void DrawBehaviours(IFocus* focus, uint32_t phase) override {
        if (!shown) {
            // Set before the attempt, so that one which yields no sub-view is not repeated by this
            // object.
            shown = true;
            sub = view->ShowFloatingObject(id, location, focus);
            // Takes the sub-view out of the word view's ordinary display, which would draw it a
            // second time; Display below asks for such views explicitly.
            if (sub) sub->SetNoDisplay();
        }
        if (sub && Alive()) sub->BehaviorDraw(focus, static_cast<uint16_t>(phase));
    }
    void DrawOwn(IFocus*, uint32_t) override {}
    void Display(IFocus* focus) override {
        if (!sub || !Alive()) return;
        view->AdaptFocusForSubview(focus, sub);
        sub->DispatchDisplay(focus, CView::kDisplayNoDisplayToo);
    }
    // The sub-view lives while the word view still holds it for the element.
    bool Alive() override { return !sub || view->FindFloatingSubView(id) == sub; }
    // There is no count: one Release destroys the object, and the pointer must not be used
    // afterwards.
    void Release() override {
        view->Release();
        delete this;
    }

private:
    CWordView* view;
    uint32_t id;
    TTextElemRecord info;
    Fixed metric[6] = {};
    TPoint location;
    bool shown = false;
    CMivoView* sub = nullptr;
};

template <class TCall>
void ForEachWordView(CObject* text, TCall call) {
    auto* words = dynamic_cast<CWordContents*>(text);
    // Owned by a smart pointer, so the iterator is freed even if the call throws.
    std::unique_ptr<TViewsIterator> it(words ? words->NewViewsIterator() : nullptr);
    if (!it) return;
    CObject* view = nullptr;
    while (it->PlusPlus(&view))
        if (CObject::IsA(view, kCWordViewClassTag)) call(static_cast<CWordView*>(view));
}

// A floating sub-view at its place: turned by a quarter about the middle of its first w
// points for vertical text, else unturned.
void TurnFloatingSubView(CMivoView* sub, bool vertical, Fixed w) {
    if (vertical) {
        // With the sub-view at (100, 50) and a width of 40, the turn is about (120, 70), the
        // middle of a 40 by 40 square. A quarter turn maps that square onto itself, so the object
        // stays anchored at its place.
        const TPoint at = sub->Location();
        TSMatrix turn;
        turn.Rotate(kFloatingVerticalTurn);
        sub->SetMapping(turn, TPoint{at.x + w / 2, at.y + w / 2});
    } else {
        sub->ResetMapping();
    }
}

// The word views' side of the lines' object runs.
class XWordInlineObjects final : public IInlineObjectViews {
public:
    bool IsWordView(CView* view) override { return CObject::IsA(view, kCWordViewClassTag); }
    IInlineObjectView* ObjectView(CView* view, CTextReflow*, int32_t element) override {
        // The cast is unchecked, so the view must be one that IsWordView has accepted.
        auto* word = static_cast<CWordView*>(view);
        CWordContents* text = word->Text();
        CFloatingObjects* list = text ? text->FloatingObjects(false) : nullptr;
        TTextElemRecord info;
        const uint32_t id = FloatingIdOf(element);
        // A stale element or one without a tenant gives no object view, so nothing later tries to
        // make a sub-view for it.
        if (!list || !list->GetTextElem(id, &info) || !info.head.Valid() || !list->TenantOf(id))
            return nullptr;
        return new TInlineSubView(word, id, info, (text->TextFlags() & kTextFlagVertical) != 0);
    }
    void ObjectDeleted(CObject* text, int32_t element) override {
        ForEachWordView(
            text, [&](CWordView* view) { view->RemoveFloatingObject(FloatingIdOf(element)); });
    }
    void ObjectResized(CObject* text, int32_t element, TPoint size) override {
        ForEachWordView(text, [&](CWordView* view) {
            view->ResizeFloatingObject(FloatingIdOf(element), size);
        });
    }
    // Marks the sub-view in the views showing this reflow instead of removing it. If the element
    // is drawn again, ShowFloatingObject takes the mark off and the same sub-view is kept;
    // otherwise the next purge removes it.
    void ObjectGone(CTextReflow* reflow, int32_t element) override {
        auto* text = dynamic_cast<CWordContents*>(reflow ? reflow->Text() : nullptr);
        TViewsIterator* it = text ? text->NewViewsIterator() : nullptr;
        if (!it) return;
        CObject* view = nullptr;
        while (it->PlusPlus(&view))
            if (CObject::IsA(view, kCWordViewClassTag) &&
                static_cast<CWordView*>(view)->Reflow() == reflow)
                static_cast<CWordView*>(view)->MarkFloatingObject(FloatingIdOf(element), true);
        delete it;
    }
};

// One object without state serves every word view. Its address is handed out on installation, so
// it needs static lifetime.
XWordInlineObjects gInlineObjects;

} // namespace

void CWordView::InstallInlineObjectViews() {
    SetInlineObjectViews(&gInlineObjects);
}

// Gives back the previous sender so that a caller can restore it afterwards.
CWordView::TFloatingTenantSend CWordView::SetFloatingTenantSend(TFloatingTenantSend send) {
    TFloatingTenantSend old = gTenantSend;
    gTenantSend = send;
    return old;
}

// The frame starts at the origin, and callers offset it where they need it. For vertical text the
// sides change places: a recorded 200 by 50 gives a frame 50 wide and 200 high.
TRect CWordView::FloatingFrameOf(const TTextElemRecord& info) const {
    Fixed w = info.Data<Fixed>(kFloatingSizeAt);
    Fixed h = info.Data<Fixed>(kFloatingSizeAt + 4);
    CWordContents* text = Text();
    if (text && (text->TextFlags() & kTextFlagVertical)) std::swap(w, h);
    return TRect{0, 0, w, h};
}

TRect CWordView::DrawnFrameOf(CView* sub, const TTextElemRecord& info, const TPoint& at) const {
    TRect frame = FloatingFrameOf(info);
    frame.Offset(at.x, at.y);
    // A view may draw beyond its frame (a sheet's lines on its edges): as far as its extent.
    if (sub) {
        TRect extent;
        sub->DispatchSizeInfo(CView::kSizeExtent, &extent);
        if (extent.right > extent.left && extent.bottom > extent.top) {
            const TPoint place = sub->Location();
            // The extent includes the sub-view's location, so that is taken off before the wanted
            // place is added. With a width of 100 at x 30 the frame ends at 130; a sub-view
            // located at 10 whose extent ends at 115 moves that to 115 - 10 + 30 = 135. The frame
            // can grow this way but not shrink.
            frame.right = std::max(frame.right, extent.right - place.x + at.x);
            frame.bottom = std::max(frame.bottom, extent.bottom - place.y + at.y);
        }
    }
    return frame;
}

CMivoView* CWordView::FindFloatingSubView(uint32_t id) {
    CMivoView* found = nullptr;
    ForEachSubView(this, 0, [&](CView* sub) {
        CMivoView* view = AsMivoView(sub);
        // The mark is masked on the sub-view's side, so one awaiting removal is still found and
        // can be reused. The id passed in must itself be unmarked, or nothing matches.
        if (view && (view->FloatingObject() & ~kFloatingMarked) == id) found = view;
        return found == nullptr;
    });
    return found;
}

void CWordView::MarkFloatingSubView(CMivoView* sub, bool marked) {
    if (!sub) return;
    const uint32_t id = sub->FloatingObject();
    const bool was = (id & kFloatingMarked) != 0;
    // Leaves when nothing changes, because the count below must move once per real change:
    // PurgeFloatingSubViews skips its search when the count is not positive.
    if (was == marked) return;
    sub->SetFloatingObject(marked ? id | kFloatingMarked : id & ~kFloatingMarked);
    markedSubViews = static_cast<int16_t>(markedSubViews + (marked ? 1 : -1));
}

void CWordView::MarkFloatingObject(uint32_t id, bool marked) {
    MarkFloatingSubView(FindFloatingSubView(id), marked);
}

// Removes the marked sub-views and then, given an offset, shifts those that remain. The shift
// covers every remaining sub-view, not just floating ones.
void CWordView::PurgeFloatingSubViews(const TPoint* offset) {
    if (markedSubViews > 0) {
        // The marked views are collected first and removed afterwards, so that the list of
        // sub-views does not change while it is being walked.
        std::vector<CMivoView*> gone;
        ForEachSubView(this, 0, [&](CView* sub) {
            if (CMivoView* view = AsMivoView(sub);
                view && (view->FloatingObject() & kFloatingMarked))
                gone.push_back(view);
            return true;
        });
        for (CMivoView* view : gone) {
            // The id is cleared before the removal, so a search during it no longer finds the
            // element. That drops the mark as well, hence the count is lowered by hand here.
            view->SetFloatingObject(0);
            --markedSubViews;
            RemoveSubView(view, 0);
        }
        markedSubViews = std::max<int16_t>(markedSubViews, 0);
    }
    if (!offset) return;
    ForEachSubView(this, 0, [&](CView* sub) {
        sub->SetLocation(TPoint{sub->Location().x + offset->x, sub->Location().y + offset->y});
        // The foci were set up for the old location and have to be made anew.
        sub->InvalidateFoci();
        return true;
    });
}

// Answers the unmarked id, or 0 for a sub-view that is not a floating element with a valid record.
// It reads into a local record first, so the caller's is written on success alone.
uint32_t CWordView::FloatingInfoOf(CView* sub, TTextElemRecord* info) {
    CMivoView* view = AsMivoView(sub);
    if (!view) return 0;
    const uint32_t id = view->FloatingObject() & ~kFloatingMarked;
    CWordContents* text = Text();
    CFloatingObjects* list = text ? text->FloatingObjects(false) : nullptr;
    if (KindOf(id) != kElemKindFloating || !list) return 0;
    TTextElemRecord record;
    if (!list->GetTextElem(id, &record) || !record.head.Valid()) return 0;
    if (info) *info = record;
    return id;
}

// Finds the element's sub-view or has the tenant make one, puts it at the location and takes off
// its mark. Null means that it cannot be shown now, which callers have to expect.
CMivoView* CWordView::ShowFloatingObject(uint32_t id, const TPoint& location, IFocus* focus) {
    CWordContents* text = Text();
    CDocument* document = text ? text->Document() : nullptr;
    if (!document) ThrowError(kStatusNoDocument);
    CMivoView* sub = FindFloatingSubView(id);
    CSemaphore* semaphore =
        document->Semaphore() ? document->Semaphore() : document->CreateSemaphore();
    TSemaphoreHolder hold;
    // Drawing must not block on another thread's change, so the semaphore is tried without
    // waiting.
    if (!hold.SetSemaphore(semaphore, kSemaphoreDontWait)) {
        // Another thread changes the document: the element shows on a later drawing.
        if (!focus) return nullptr;
        // The run still wants this element, so an existing sub-view must survive the next purge
        // although it could not be placed now.
        MarkFloatingSubView(sub, false);
        TempRef<Sorvex::IDisplayFocus> display(static_cast<Sorvex::IDisplayFocus*>(
            focus->AcquireInterface(Sorvex::kIID_IDisplayFocus)));
        // Invalidating a small square at the element's place brings on the later drawing that
        // tries again.
        if (display)
            display->InvalidateRect(TRect{location.x, location.y, location.x + kFloatingBusySquare,
                                          location.y + kFloatingBusySquare});
        return nullptr;
    }
    CFloatingObjects* list = text->FloatingObjects(false);
    TTextElemRecord info;
    const bool valid = KindOf(id) == kElemKindFloating && list && list->GetTextElem(id, &info) &&
                       info.head.Valid();
    CDrawStyleList* styles = DrawStylesOf(text);
    if (valid && !sub) {
        const int32_t tenant = info.Data<int32_t>(kFloatingTenantAt);
        if (!tenant) return nullptr;
        // The answer comes back through this variable, whose address travels in the message. The
        // extent is passed by address too, so the receiver has to be done with both before the
        // send returns.
        CView* made = nullptr;
        TMessage create(kMsgCreateView, nullptr);
        TValue kind(kTypeTag, kFloatingViewKind);
        TPoint size{info.Data<Fixed>(kFloatingSizeAt), info.Data<Fixed>(kFloatingSizeAt + 4)};
        TValue extent(kTypeViewExtent, reinterpret_cast<uintptr_t>(&size));
        TValue window(kTypeViewWindow, reinterpret_cast<uintptr_t>(GetWindow()));
        TValue result(kTypeViewResult, reinterpret_cast<uintptr_t>(&made));
        create.SetElement(kElemViewKind, &kind, true);
        create.SetElement(kElemViewExtent, &extent, true);
        create.SetElement(kElemViewWindow, &window, true);
        create.SetElement(kElemViewResult, &result, true);
        if (gTenantSend)
            gTenantSend(text, tenant, &create);
        else
            list->SendMsgToTenant(tenant, &create);
        // Takes over the reference of the view that was made, so it is dropped on every path. Past
        // this block the sub-view lives by its place among the word view's sub-views.
        TempRef<CView> answer(made);
        sub = AsMivoView(answer.Get());
        if (!sub) return nullptr;
        // Set before AddSubView, so that the sub-view is recognised as floating from the moment it
        // is in the list.
        sub->SetFloatingObject(id);
        SetFillInk(sub, styles, FillOf(info));
        sub->SetMivoViewFlags(kFloatingOwnBackground, true);
        TempRef<CFloatingCompBehaviour> frame(new CFloatingCompBehaviour(sub, styles));
        frame->AddTo(sub);
        AddSubView(sub, nullptr, 0);
    }
    // Drawing again at the same place skips the move, the notice and the invalidation; otherwise
    // each drawing would ask for the next.
    if (sub && !(sub->Location() == location)) {
        sub->SetLocation(location);
        // Follows SetLocation, because the centre of the turn is worked out from the sub-view's
        // location.
        TurnFloatingSubView(sub, (text->TextFlags() & kTextFlagVertical) != 0,
                            info.Data<Fixed>(kFloatingSizeAt));
        sub->HandleDeltaNoti(kFloatingSizeNotice, nullptr);
        sub->Invalidate(nullptr, nullptr, 0);
    }
    // Being shown cancels an earlier ObjectGone, so the next purge leaves the sub-view in place.
    MarkFloatingSubView(sub, false);
    return sub;
}

void CWordView::RemoveFloatingObject(uint32_t id) {
    CMivoView* sub = FindFloatingSubView(id);
    if (!sub) return;
    // Unmarking comes first, while the id still carries the mark, so that the count of marked
    // sub-views stays right once the id is cleared.
    MarkFloatingSubView(sub, false);
    sub->SetFloatingObject(0);
    RemoveSubView(sub, 0);
    InvalidateView(nullptr);
}

void CWordView::ResizeFloatingObject(uint32_t id, const TPoint& size) {
    CMivoView* sub = FindFloatingSubView(id);
    CWordContents* text = Text();
    if (!sub || !text) return;
    const TPoint at = sub->Location();
    // The top left corner stays put: at (30, 40), a size of 100 by 60 gives a right edge of 130
    // and a bottom of 100.
    sub->Resize(at.x, at.y, at.x + size.x, at.y + size.y, 0);
    // The turn is about a point that depends on the width, so a new size needs a new mapping.
    TurnFloatingSubView(sub, (text->TextFlags() & kTextFlagVertical) != 0, size.x);
}

// Finds a frame by drawing each frame line into the focus in hit-test mode and asking after each
// whether the point was struck. The answer is the id of the first one hit, or 0.
uint32_t CWordView::HitFloatingFrame(const TPoint& point, IFocus* focus) {
    // Elements that have gone must not be hit, so their sub-views are removed first.
    PurgeFloatingSubViews(nullptr);
    if (!focus) ThrowError(kStatusNoDocument);
    TempRef<Sorvex::IFocusHitTest> hits(focus, Sorvex::kIID_IFocusHitTest);
    CDrawStyleList* styles = DrawStylesOf(Text());
    TPoint at = point;
    hits->BeginHitTest(&at, nullptr, kFrameHitParameter, 0);
    uint32_t answer = 0;
    try {
        ForEachSubView(this, 0, [&](CView* sub) {
            TTextElemRecord info;
            const uint32_t id = FloatingInfoOf(sub, &info);
            if (!id || (!FillOf(info) && !LineOf(info))) return true;
            // The line is what can be hit, so an element with a fill alone is passed over.
            if (!LineOf(info) || !styles) return true;
            TRect frame = FloatingFrameOf(info);
            frame.Offset(sub->Location().x, sub->Location().y);
            RShape outline(kShapeRect, &frame, kShapeCopy);
            TDrawStyleModification hittable;
            hittable.kind = kFloatingFrameModification;
            hittable.bits = kFloatingFrameModificationBits;
            styles->Draw(LineOf(info), outline, kHitDrawMode, focus, &hittable);
            if (hits->HasHit()) answer = id;
            // Stops the walk at the first hit.
            return answer == 0;
        });
    } catch (...) {
        // The hit test is closed before the exception goes on, or the focus would be left in the
        // middle of it.
        THitDescription found;
        hits->EndHitTest(&found, nullptr, nullptr);
        throw;
    }
    THitDescription found;
    hits->EndHitTest(&found, nullptr, nullptr);
    return answer;
}

bool CWordView::ClipFocusForSubView(IFocus* focus, CView* sub, uint16_t flags) {
    TTextElemRecord info;
    // Sub-views that are not floating elements, and callers that do their own clipping, get the
    // inherited behaviour.
    if ((flags & kClipNotForFloating) || !focus || !Text() || !FloatingInfoOf(sub, &info))
        return CMivoView::ClipFocusForSubView(focus, sub, flags);
    CTextReflow* shown = Reflow();
    if (shown && (shown->Flags() & kReflowAreaGiven) && SuperView()) {
        // A view above that clips its sub-views itself clips for this one first.
        TempRef<Sorvex::IVLDeferredClipping> deferred(static_cast<Sorvex::IVLDeferredClipping*>(
            SuperView()->AcquireInterface(Sorvex::IID_IVLDeferredClipping)));
        if (deferred) deferred->ApplyClipping(focus, this, 0, 0);
    }
    // Uses the drawn frame, not the recorded one, so that lines a sub-view draws on its edges are
    // not cut off.
    const TRect frame = DrawnFrameOf(sub, info, sub->Location());
    const TRect bounds{0, 0, Size().x, Size().y};
    TRect clip{std::max(frame.left, bounds.left), std::max(frame.top, bounds.top),
               std::min(frame.right, bounds.right), std::min(frame.bottom, bounds.bottom)};
    // A frame wholly outside the view would give crossed edges: in a view 200 wide, a frame from
    // 220 to 260 yields left 220 and right 200. Right is pulled to 220, which leaves an empty
    // clip.
    if (clip.right < clip.left) clip.right = clip.left;
    if (clip.bottom < clip.top) clip.bottom = clip.top;
    focus->ClipShape(0, RShape(kShapeRect, &clip, kShapeCopy), 0);
    return true;
}

// Answers which view stands at a text position: the floating element's sub-view, made if need be,
// or else this word view. Other tags go to the inherited method.
int32_t CWordView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropFloatingView) return CMivoView::GetProperty(tag, out, parameter, flag);
    CWordContents* text = Text();
    CFloatingObjects* list = text ? text->FloatingObjects(false) : nullptr;
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    const TTextSelectionRecord* at = parameter ? TextSelectionRecord(parameter) : nullptr;
    if (!list || !blocks || !at || !at->start) return kStatusNoFloatingPosition;
    const int32_t position = blocks->PosOfTP(at->start);
    CView* answer = this;
    // Covers one position, so 12 gives 12 to 13. Both TPs are made here and have to be freed on
    // the normal way out and on an exception.
    TTextRange range{blocks->NewTPAt(position, 0), blocks->NewTPAt(position + 1, 0), 0};
    try {
        TTextElemRecord info;
        const uint32_t id = list->FindFirstTextElem(range, &info);
        // The element must begin exactly at the position; one that merely overlaps the range does
        // not count.
        if (id && blocks->PosOfTP(info.head.range.start) == position) {
            CMivoView* sub = FindFloatingSubView(id);
            if (!sub) {
                // Shown where the run's outline begins. The run's shape is built through the
                // view's selection shape, which takes the forced switch up again, so the switch
                // never outlives this shape.
                TPoint location;
                RShape run;
                const TSimpleTextSelection element{range.start, range.end, 0, 0};
                SetNextShapeForced(true);
                SelectionShape(&run, nullptr, nullptr, &element, true);
                if (run.Record() && run.Type() != kShapeEmpty) {
                    TRect bounds{};
                    run.LocalBounds(&bounds);
                    location = TPoint{bounds.left, bounds.top};
                }
                // No focus is passed, so if the document is busy nothing is invalidated, null
                // comes back and the word view remains the answer.
                sub = ShowFloatingObject(id, location, nullptr);
            }
            if (sub) answer = sub;
        }
    } catch (...) {
        blocks->FreeTP(range.start);
        blocks->FreeTP(range.end);
        throw;
    }
    blocks->FreeTP(range.start);
    blocks->FreeTP(range.end);
    if (out) out->AddToList(answer, kCViewClassTag, true);
    return 0;
}

// ---- the behaviour ----

CFloatingCompBehaviour::CFloatingCompBehaviour(CMivoView* view, CDrawStyleList* styles_)
    : CViewBehavior(view, kFloatingPhaseFill | kFloatingPhaseFrame), styles(styles_) {}

// Without a style list the fill counts as opaque.
int16_t CFloatingCompBehaviour::FillMode(CDrawStyleList* list, int16_t fill) {
    return list && list->IsTransparent(fill) ? kFloatingFillTransparent : kFloatingFillOpaque;
}

// Paints the fill in one phase and the frame line in the other, working out the frame afresh from
// the element's record each time, so a changed size or style shows at the next drawing.
void CFloatingCompBehaviour::Draw(IFocus* focus, uint16_t phase) {
    auto* sub =
        static_cast<CMivoView*>(CObject::IsA(View(), kCMivoViewClassTag) ? View() : nullptr);
    if (!focus || !sub || !styles) return;
    // The view's own display runs this pass once for each of its sub-views (a picture or a
    // sheet in a cell), in the view's own coordinates: the text draws the frame around it.
    if (phase == kFloatingPhaseFrame && sub->PaintMessageHandling()) return;
    const uint32_t id = sub->FloatingObject();
    // A marked sub-view is waiting to be purged and paints nothing more.
    if ((id & kFloatingMarked) || KindOf(id) != kElemKindFloating) return;
    CView* super = sub->SuperView();
    if (!CObject::IsA(super, kCWordViewClassTag)) return;
    auto* word = static_cast<CWordView*>(super);
    TTextElemRecord info;
    if (!word->FloatingInfoOf(sub, &info)) return;
    const int16_t fill = FillOf(info);
    const int16_t line = LineOf(info);
    if (!fill && !line) return;
    TRect frame = word->FloatingFrameOf(info);
    // The fill phase works in the sub-view's own coordinates, where the frame starts at the
    // origin; the frame phase works in the word view's, so the location is added.
    if (phase == kFloatingPhaseFrame) frame.Offset(sub->Location().x, sub->Location().y);
    const TRect bounds{0, 0, word->Size().x, word->Size().y};
    frame = TRect{std::max(frame.left, bounds.left), std::max(frame.top, bounds.top),
                  std::min(frame.right, bounds.right), std::min(frame.bottom, bounds.bottom)};
    if (frame.right <= frame.left || frame.bottom <= frame.top) return;
    RShape shape(kShapeRect, &frame, kShapeCopy);
    if (phase == kFloatingPhaseFill) {
        // Renewed at each fill pass, so the background follows a changed fill style and is cleared
        // when the element has a line but no longer a fill.
        SetFillInk(sub, styles, fill);
        if (fill) styles->Draw(fill, shape, FillMode(styles, fill), focus);
    } else if (phase == kFloatingPhaseFrame && line) {
        // The same modification and mode as in HitFloatingFrame, so the line that is drawn and the
        // line that can be hit agree.
        TDrawStyleModification hittable;
        hittable.kind = kFloatingFrameModification;
        hittable.bits = kFloatingFrameModificationBits;
        styles->Draw(line, shape, kFloatingFrameMode, focus, &hittable);
    }
}
