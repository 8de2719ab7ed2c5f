// The drawing view's hit search (handles of the selection, then objects, then guides), its
// answers to the framework's hit tests, and the arrow's mouse-down: selecting, extending,
// dragging, growing by a handle and box selection.
#include "draw/drawings/draw_view.h"
#include "ui/component_views/show_pipelines.h"

#include "components/commands/mouse_command.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/types_array.h"
#include "core/kernel/handle.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_hit_hiliters.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_obj_iterator.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/draw_object_tags.h"
#include "draw/drawings/draw_undoer.h"
#include "draw/drawings/mouse_feedback.h"
#include "draw/drawings/track_feedbacks.h"
#include "runtime/application/selections/selection.h"
#include "graphics/focus/focus_interfaces.h"
#include "runtime/application/application.h"
#include "runtime/application/modification_values.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/document.h"
#include "text/editing/text_sel_properties.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/panes/view_controller_access.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/views/view_hit_test.h"
#include "word/small_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The preference that a double click on an object opens the selection's info window.
constexpr uint32_t kPrefDoubleClickInfo = 0x014E682A;
// The handle whose mark a grow hides, in device pixels: the one of the invalidation rectangle.
constexpr Fixed kHandleInHandSize = 0x20000;

bool PrefersInfoWindow() {
    if (!gApplication) return false;
    TValue value;
    if (gApplication->GetPropertyPreference(kPrefDoubleClickInfo, &value) != 0) return false;
    value.ConvertToSingle();
    return !value.IsEmpty() && value.payload != 0;
}

// Whether the point lies in the rectangle grown by `grow` on each axis (edges included).
bool InGrown(const TRect& r, const TPoint& p, const TPoint& grow) {
    return p.x >= r.left - grow.x && p.x <= r.right + grow.x && p.y >= r.top - grow.y &&
           p.y <= r.bottom + grow.y;
}

bool IsCurveEditTag(uint32_t tag) {
    return tag == kCurveEditTagFirst || tag == kCurveEditTagFirst + 0x10 ||
           tag == kCurveEditTagFirst + 0x20 || tag == kCurveEditTagLast;
}

// The tag the asking tool carries (0 when none asks).
uint32_t RequesterTag(const TViewHitTest* test) {
    return test && test->tool ? test->tool->identity : 0;
}

bool Has(const std::vector<uint32_t>& meanings, uint32_t meaning) {
    return std::find(meanings.begin(), meanings.end(), meaning) != meanings.end();
}

// The tracker's form of the buttons: the primary, the second, else as they are.
uint8_t TrackerButton(uint8_t buttons) {
    if (buttons & kMouseButtonPrimary) return kTrackLeftButton;
    if (buttons & kMouseButtonSecond) return kTrackRightButton;
    return buttons;
}

} // namespace

// ==== the hit search ====

bool CDrawView::FindHit(TViewHitTest* test, THitData* hit, uint16_t mode,
                        CDrawSelection* excluded) {
    *hit = THitData();
    if (!contents) return false;
    CDrawSelection* selection = contents->GetSelection(this);
    if (!selection && contents->ShowsDescription() && !IsOpenView()) return false;
    TempRef<IFocus> focus(Focus(1));
    TPoint h;
    GetHandleHitSize(&h);
    const uint32_t requester = RequesterTag(test);
    const bool handlesActive =
        IsCurveEditTag(requester) || (selection && selection->EditsHandles());
    CDrawSelection* handleSelection = excluded ? nullptr : selection;
    const TPoint& where = test->point;

    // Handles of the selected objects first, from the topmost down.
    if ((mode & kFindHitHandles) && handleSelection) {
        TDrawObjIterator walk(handleSelection, true, 0);
        THandle record;
        uint32_t size = 0;
        while (walk.PlusPlus(&record, &size, false)) {
            const int32_t index = walk.CurrentIndex();
            const TDrawObjHeader& head = walk.CurrentHead();
            if ((head.flags & kDrawObjAxisParallel) && !InGrown(head.bounds, where, h)) continue;
            CDrawTool* tool = contents->GetPrimitiveToolClass(index);
            if (!tool) continue;
            TSingleObjHitData found;
            bool hits = false;
            if (focus) {
                hits = tool->HitTest(mode, test, contents, index, &record, size, &found,
                                     focus.Get(), handlesActive);
            } else {
                // Without a focus (a view in no window) the rectangle handles of the extent.
                const TRect extent = tool->Extend(contents, index);
                hits = CDrawTool::RectHandlesHitTest(
                    extent, where, &found,
                    CDrawTool::GetMapping(contents, &record, extent.Center()), this);
            }
            if (hits && found.part > kHitPartLine) {
                hit->kind = kHitKindObject;
                hit->index = index;
                hit->objectHit = found;
                return true;
            }
        }
    }

    // Objects, from the topmost down, within their bounds grown by the tolerance.
    const TPoint grow(std::max(h.x, kObjectHitReach), std::max(h.y, kObjectHitReach));
    const bool printed = focus && focus->IsPrinting();
    bool found = false;
    THitData best;
    bool bestStandsForGroup = false;
    TDrawObjIterator walk(contents, true);
    while (walk.PlusPlus()) {
        const int32_t index = walk.CurrentIndex();
        const TDrawObjHeader head = walk.CurrentHead();
        if (!InGrown(head.bounds, where, grow)) continue;
        if (excluded && (excluded->IsInSelection(index) ||
                         excluded->IsInSelection(contents->GetTopLevelGroup(index))))
            continue;
        if (printed && !(head.flags & kDrawObjPrints)) continue;
        CDrawTool* tool = contents->GetPrimitiveToolClass(index);
        if (!tool) continue;
        TSingleObjHitData one;
        bool hits = false;
        if (focus) {
            THeldDrawRecord held(contents, index, false);
            hits = tool->HitTest(mode & ~kFindHitHandles, test, contents, index, &held.handle,
                                 held.size, &one, focus.Get(), false);
        } else {
            // Without a focus the object's bounds decide, at no distance.
            hits = InGrown(head.bounds, where, TPoint(0, 0));
            one.exactHit = hits ? 1 : 0;
        }
        if (!hits) continue;
        bool replace = !found;
        if (found && one.distance < best.objectHit.distance)
            replace = !(one.part == kHitPartBody && (best.objectHit.part == kHitPartLine ||
                                                     best.objectHit.part == kHitPartOwnEdit));
        if (replace) {
            found = true;
            best = THitData();
            best.kind = tool->IsA(kCSubscriberDToolClassTag) ? kHitKindSubscribed : kHitKindObject;
            best.index = index;
            best.objectHit = one;
            if (best.objectHit.part == 1) best.objectHit.part = kHitPartBody;
            // A frame's inside is the frame's own; elsewhere a group stands for its member.
            bestStandsForGroup =
                head.parentRef != 0 && !(one.part == kHitPartBody && head.tenant != 0);
            best.group = head.parentRef != 0 ? -1 : 0;
        }
        if (one.exactHit) break;
    }
    if (!found) return HitTestForGuides(test, hit, focus.Get(), h);
    *hit = best;
    if (hit->group != 0) {
        hit->group = 0;
        const int32_t top = contents->GetTopLevelGroup(hit->index);
        CDrawTool* groupTool = top ? contents->GetPrimitiveToolClass(top) : nullptr;
        if (groupTool && groupTool->IsA(kCSubscriberDToolClassTag)) {
            hit->kind = kHitKindSubscribed;
            hit->group = top;
        } else if (bestStandsForGroup) {
            hit->group = top;
        }
    }
    return true;
}

bool CDrawView::HitTestForGuides(TViewHitTest* test, THitData* hit, IFocus* focus,
                                 const TPoint& tolerance) {
    if (focus && focus->IsPrinting() && !(drawViewFlags & kDrawViewGuidesInPrint)) return false;
    const std::vector<TGuide> guides = Guides();
    for (size_t k = 0; k < guides.size(); ++k) {
        if (guides[k].flags & kGuideLocked) continue;
        const bool vertical = guides[k].flags & kGuideVertical;
        const Fixed at = vertical ? test->point.x : test->point.y;
        const Fixed reach = vertical ? tolerance.x : tolerance.y;
        if (at < guides[k].position - reach || at > guides[k].position + reach) continue;
        hit->kind = vertical ? kHitKindVerticalGuide : kHitKindHorizontalGuide;
        hit->index = static_cast<int32_t>(k) + 1;
        return true;
    }
    return false;
}

TDrawViewHit CDrawView::FindHit(const TPoint& where, IFocus*) {
    TViewHitTest test;
    test.point = where;
    THitData hit;
    TDrawViewHit found;
    if (!FindHit(&test, &hit, kFindHitHandles, nullptr)) return found;
    if (hit.kind == kHitKindHorizontalGuide || hit.kind == kHitKindVerticalGuide) {
        found.kind = TDrawViewHit::kGuide;
        found.guide = hit.index;
    } else if (hit.objectHit.part > kHitPartLine) {
        found.kind = TDrawViewHit::kHandle;
        found.index = hit.index;
        found.handle = hit.objectHit.number;
    } else {
        found.kind = TDrawViewHit::kObject;
        found.index = hit.group ? hit.group : hit.index;
    }
    return found;
}

// ==== the framework's hit tests ====

namespace {

// Cursors of the cursor answer: over guides, the default one, and the curve edits'.
// The dialogs of a vertical and of a horizontal guide.
constexpr uint32_t kWindowVerticalGuide = 0x014F2927;
constexpr uint32_t kWindowHorizontalGuide = 0x014F2A67;

// The selection property a grow reports as changed by nothing when the tool gives no message.
constexpr uint32_t kGrowChangedProperty = 0x014E821A;

constexpr uint32_t kCursorHorizontalGuide = 0x01452887;
constexpr uint32_t kCursorVerticalGuide = 0x01452877;
constexpr uint32_t kCursorDefault = 0x0007106A;
// The cursor while a box selection is dragged out.
constexpr uint32_t kCursorSelectorBox = 0x014F6027;
constexpr uint32_t kCursorCurveAdd = 0x014F6127;
constexpr uint32_t kCursorCurveDelete = 0x014F6137;
constexpr uint32_t kCursorCurveConvert = 0x014F6157;
constexpr uint32_t kCursorCurveFourth = 0x014F61A7;
// The modification key of the cursor over empty space in curve-edit mode, and its meanings.
constexpr uint32_t kModKeyCurveEditCursor = 0x014F6884;
constexpr uint32_t kModMeaningCurveConvert = 0x014F6937;
constexpr uint32_t kModMeaningCurveDelete = 0x014F68A7;
constexpr uint32_t kModMeaningCurveAdd = 0x014F6897;

} // namespace

// Over empty space: the default cursor, or in curve-edit mode the cursor of the edit the
// asking curve-edit command (or the modifier keys) means.
uint32_t CDrawView::EmptySpaceCursor(const TViewHitTest* test, uint32_t requester) {
    CDrawSelection* selection = contents ? contents->GetSelection(this) : nullptr;
    if (!selection || !selection->EditsHandles()) return kCursorDefault;
    switch (requester) {
    case kCurveEditTagFirst:
        return kCursorCurveAdd;
    case kCurveEditTagFirst + 0x10:
        return kCursorCurveDelete;
    case kCurveEditTagFirst + 0x20:
        return kCursorCurveConvert;
    case kCurveEditTagLast:
        return kCursorCurveFourth;
    default:
        break;
    }
    const std::vector<uint32_t> meanings =
        ModificationValues(kModKeyCurveEditCursor, test->modifiers, 0);
    if (meanings.size() == 1) {
        if (meanings[0] == kModMeaningCurveConvert) return kCursorCurveConvert;
        if (meanings[0] == kModMeaningCurveDelete) return kCursorCurveDelete;
        if (meanings[0] == kModMeaningCurveAdd) return kCursorCurveAdd;
    }
    return kCursorDefault;
}

bool CDrawView::DoHitTest(TViewHitTest* test, bool* accepted, bool* goDeeper) {
    const TRect visible(0, 0, Size().x, Size().y);
    if (test->point.x < visible.left || test->point.x > visible.right ||
        test->point.y < visible.top || test->point.y > visible.bottom)
        return false;
    const uint32_t requester = RequesterTag(test);
    switch (test->message) {
    case kHitTestMouseDown:
        *accepted = (test->buttons & kMouseButtonsAll) != 0 || test->tool;
        if (IsCurveEditTag(requester))
            test->tool->accepted = true;
        else if (test->tool && requester == kDrawToolRequester)
            test->tool->accepted = *accepted;
        return true;
    case kHitTestEveryView: {
        *accepted = true;
        if (test->tool && requester == kDrawToolRequester) test->tool->accepted = true;
        if (test->result && gApplication && gApplication->InWaitState())
            test->result->Set(kTypeCursorTag, kCursorDefault);
        THitData hit;
        const bool found = FindHit(test, &hit, kFindHitHandles, nullptr);
        uint32_t cursor = 0;
        if (found && (hit.kind == kHitKindObject || hit.kind == kHitKindSubscribed)) {
            cursor = hit.objectHit.cursorTag;
            test->hilite = hit.objectHit.hilite;
            if (hit.kind == kHitKindSubscribed) *goDeeper = false;
        } else if (found && hit.kind == kHitKindHorizontalGuide) {
            cursor = kCursorHorizontalGuide;
        } else if (found && hit.kind == kHitKindVerticalGuide) {
            cursor = kCursorVerticalGuide;
        } else {
            test->hilite = 1;
            cursor = EmptySpaceCursor(test, requester);
        }
        if (test->result && cursor) test->result->Set(kTypeCursorTag, cursor);
        return true;
    }
    case kHitTestDrag:
    case kHitTestComponentDrop:
        // A frame's text hands on what it does not take in itself (a component, a picture).
        DropTarget(test, accepted);
        return true;
    case kHitSwitchBack: {
        // The tools' question whether a Ctrl click goes to the last tool: the exact-hit byte
        // of what lies under the point, with the Ctrl bit when that is an object or one of the
        // selection's handles and the click's modifier keys mean something to a click on an
        // object: the view keeps such a click (Ctrl adds the object to the selection or takes
        // it out), and a Ctrl click on empty space still draws with the last tool.
        *accepted = true;
        THitData hit;
        const bool found = FindHit(test, &hit, kFindHitHandles, nullptr);
        const bool object = found && (hit.kind == kHitKindObject || hit.kind == kHitKindSubscribed);
        uint8_t answer = object && hit.objectHit.exactHit ? 1 : 0;
        if (object && !ModificationValues(kModKeyObjectClick, test->modifiers, 0).empty())
            answer |= kClaimsCtrlBit;
        if (test->tool) test->tool->answer.Set(kTypeClaimsCtrl, answer);
        if (test->result) test->result->Set(kTypeClaimsCtrl, answer);
        return true;
    }
    case kHitTestGuideHolder:
        // The guides dragged from the rulers or moved here belong to the drawing.
        *accepted = true;
        if (test->rect) test->rect->Set(test->point, test->point);
        if (test->result && contents) test->result->Set(contents, kTypeObjectPtr);
        return true;
    case kCDrawViewClassTag:
        *accepted = true;
        if (test->tool) test->tool->accepted = true;
        return true;
    case kHitChainSource:
    case kHitChainTarget: {
        // The chain-link tool asks for the object (a container) under the point.
        THitData hit;
        *accepted = false;
        if (!contents || !FindHit(test, &hit, 0, nullptr) || hit.kind != kHitKindObject)
            return true;
        TempRef<TValue> part(contents->MakePartCode(hit.index, false));
        TToken container(contents, part.Get());
        *accepted = true;
        if (test->tool) {
            test->tool->accepted = true;
            test->tool->answer.Set(&container, true);
        }
        return true;
    }
    default:
        if (IsCurveEditTag(test->message)) {
            *accepted = true;
            return true;
        }
        return CMivoView::DoHitTest(test, accepted, goDeeper);
    }
}

// ==== the views in frames ====

CView* CDrawView::FindSubViewAt(TViewHitTest* test, int32_t depth, uint16_t flags) {
    if (!contents) return nullptr;
    // The chain-link tool links the frames themselves: their contents are not entered.
    if (test->message == kHitChainSource || test->message == kHitChainTarget) return nullptr;
    const TPoint entry = test->point;
    const bool drop = test->message == kHitTestDrag;
    const std::vector<uint32_t> meanings =
        drop ? ModificationValues(kModKeyFrameDrop, test->modifiers, 0)
             : ModificationValues(kModKeyObjectClick, test->modifiers, 0);
    bool selectFrame = false, dropOnFrame = false;
    if (drop) {
        dropOnFrame = Has(meanings, kModMeaningDropOnFrame);
    } else {
        selectFrame = Has(meanings, kModMeaningRectFromObject) ||
                      (Has(meanings, kModMeaningExtend) && contents->GetSelection(this));
    }
    // Objects of this drawing being dragged are no frames to drop into.
    CDrawSelection* dragged = nullptr;
    if (drop && CObject::IsA(test->source, kCDrawSelectionClassTag)) {
        auto* source = static_cast<CDrawSelection*>(test->source);
        if (source->Contents() == contents) dragged = source;
    }
    auto none = [&]() -> CView* {
        test->point = entry;
        if (test->rect) {
            test->rect->Set(entry, entry);
        }
        return nullptr;
    };
    // The text being edited in place is asked first.
    if (CView* found = FindInTextEditView(test, depth, flags)) return found;
    if (!drop && (test->message == kHitTestMouseDown || test->message == kHitTestEveryView) &&
        selectFrame)
        return none();
    if (dragged && !dropOnFrame) return none();

    THitData hit;
    if (!FindHit(test, &hit, drop ? 0 : kFindHitHandles, dragged)) return none();
    test->point = entry;
    if (hit.kind != kHitKindObject) return none();
    const bool inside =
        hit.objectHit.part == kHitPartBody ||
        (hit.objectHit.part == kHitPartLine && hit.objectHit.distance > kFrameEntryDistance);
    if (!inside) return none();
    TDrawObjHeader head;
    if (!contents->ObjectHead(hit.index, &head) || head.tenant == 0) return none();
    CView* frame = GetContentsView(head.tenant, false);
    if (!frame || frame->IsHidden()) return none();

    // Into the frame's coordinates, then asked as the framework asks a view.
    TPoint local = entry;
    frame->TransformCoordSystem(&local, true, 1);
    test->point = local;
    CView* found = nullptr;
    bool taken = flags & kHitStartsHit;
    bool goOn = true;
    if (frame->HandleHitTest(test, &taken, &goOn)) {
        if (goOn && depth >= 1) found = frame->FindSubViewAt(test, depth - 1, flags);
        if (!found && taken) found = frame;
    }
    if (!found) return none();
    return found;
}

CView* CDrawView::FindInTextEditView(TViewHitTest* test, int32_t depth, uint16_t flags) {
    if (!textEditView || textEditView->IsHidden()) return nullptr;
    const TPoint entry = test->point;
    TPoint local = entry;
    textEditView->GlobalToLocal(&local, this, 1);
    test->point = local;
    CView* found = nullptr;
    bool taken = flags & kHitStartsHit;
    bool goOn = true;
    if (textEditView->HandleHitTest(test, &taken, &goOn)) {
        if (goOn && depth >= 1) found = textEditView->FindSubViewAt(test, depth - 1, flags);
        if (!found && taken) found = textEditView;
    }
    if (!found) {
        test->point = entry;
        return nullptr;
    }
    return found;
}

// ==== drops ====

void CDrawView::RegisterClass() {
    RegisterHitTokenHandler(&sClass, [](CObject* self, const TValue* hit, TToken* token) {
        return StatusAnswer(static_cast<CDrawView*>(self)->HitTokenMsg(hit, token));
    });
}

int32_t CDrawView::HitTokenMsg(const TValue* hit, TToken* token) {
    if (!token) return kStatusBadParameter;
    if (!contents || !hit || hit->Type() != kTypePoint) {
        *token = TToken();
        return 0;
    }
    // The token names the drawing and carries its own copy of the point.
    auto* copy = new TValue(*hit);
    token->SetToken(contents, copy);
    copy->Release();
    return 0;
}

void CDrawView::DropTarget(TViewHitTest* test, bool* accepted) {
    auto* drag = dynamic_cast<IDropAcceptance*>(test->dragger);
    auto* types = dynamic_cast<IDropTypes*>(test->dragger);
    if (!drag || !contents) return;
    // A result this view gave an earlier test of the same drag goes when it takes no more.
    auto refuse = [&] {
        if (test->previousView == this) drag->SetCurrentDropData(nullptr);
    };
    if (CObject::IsA(test->source, kCDrawSelectionClassTag)) {
        // Objects of a drawing: from another drawing they are copied.
        auto* source = static_cast<CDrawSelection*>(test->source);
        const bool other = source->Contents() != contents;
        if (other) {
            drag->SetDefaultIsCopy(true);
            drag->SetCantMove(true);
        }
        drag->AcceptSourceSel();
        TPoint start;
        TPoint at = test->point;
        if (!other && drag->DragStartPoint(&start)) {
            // Constrained, the smaller movement is dropped: the objects move along one axis.
            if (Has(ModificationValues(kModKeyDropPosition, test->modifiers, 0),
                    kModMeaningDropConstrain)) {
                const Fixed dx = at.x - start.x, dy = at.y - start.y;
                if (std::abs(int64_t{dx}) > std::abs(int64_t{dy}))
                    at.y = start.y;
                else
                    at.x = start.x;
            }
        }
        const TValue place(kTypePoint, &at, sizeof at, false);
        drag->SetCurrentDropData(&place);
        test->dropHit = true;
        *accepted = true;
        return;
    }
    const TTypesArray* offered = types ? types->DropTypes() : nullptr;
    if (offered && offered->Find(kDropTypeDocuments) >= 0) {
        // Files from another program: those a translator makes a component of (pictures) are
        // placed in a new frame where they are let go; others are not the drawing's to take.
        const int32_t component = offered->Find(kDropTypeComponent);
        if (component < 0) {
            refuse();
            return;
        }
        drag->AcceptDropType(component, false);
        drag->SetCantMove(true);
        const TValue place(kTypePoint, &test->point, sizeof test->point, false);
        drag->SetCurrentDropData(&place);
        test->dropHit = true;
        // The drawing takes them, also when a frame's text handed them on.
        test->dropTaker = this;
        *accepted = true;
        return;
    }
    // Data from outside: an object of the drawing's kinds, else any object.
    int32_t object = -1, drawing = -1;
    for (int32_t k = 0; offered && k < offered->Count(); ++k) {
        const uint32_t type = (*offered)[k].type;
        if (object < 0 && (type == kDropTypeObject || type == kDropTypeComponent)) object = k;
        if (type == kDropTypeDrawing) drawing = k;
    }
    const int32_t taken = drawing >= 0 ? drawing : object;
    if (taken < 0) {
        refuse();
        return;
    }
    drag->AcceptDropType(taken, false);
    const uint16_t flags = (*offered)[taken].flags;
    if ((flags & kDropTypeNoMove) || drag->SourceDocument() != static_cast<CObject*>(Document()))
        drag->SetCantMove(true);
    else
        drag->SetDefaultIsCopy(false);
    drag->SetTargetDrop();
    const TValue place(kTypePoint, &test->point, sizeof test->point, false);
    drag->SetCurrentDropData(&place);
    test->dropHit = true;
    *accepted = true;
}

// ==== the arrow's mouse-down ====

CDrawSelection* CDrawView::MouseSelection() {
    return contents ? contents->GetOrCreateSelection(this) : nullptr;
}

void CDrawView::EndTextEdit() {
    const int32_t session = contents ? contents->TextEditSession() : 0;
    if (session == 0) return;
    const int32_t index = contents->GetRefObject(contents->TextEditReference());
    contents->SetTextEditSession(0, 0);
    bool empty = false;
    bool typed = false;
    if (CSmallText* text = contents->GetSmallText(false); text && session > 0) {
        text->Flush(session);
        const uint32_t part = CSmallText::PartOfReflow(text->SessionReflow(session));
        empty = part != 0 && text->PartExists(part) && text->NumberOfChars(part) == 0;
        TValue after;
        // Only a session that kept the text it began with can give its typing back.
        if (part != 0 && !contents->TextBeforeEdit().IsEmpty() &&
            text->GetDataForPart(part, &after)) {
            TempRef<CStr> was(contents->TextBeforeEdit().AcquireStr());
            TempRef<CStr> now(after.AcquireStr());
            typed = (was ? was->ToUTF16() : std::u16string()) !=
                    (now ? now->ToUTF16() : std::u16string());
        }
        // The session's own typing steps end with it.
        text->TerminateEditSession(session);
    }
    textEditView = nullptr;
    CDrawSelection* selection = contents->GetSelection(this);
    if (selection) selection->SetTextEditing(false);
    if (index > 0)
        if (CDrawTool* tool = contents->GetPrimitiveToolClass(index)) {
            if (empty) {
                // A frame left without text goes: nothing of it would show.
                if (selection) selection->RemoveFromSelection(index);
                contents->KillUndo();
                tool->Delete(contents, index, 0);
            } else {
                tool->Recalc(contents, index, false);
                // What was typed is taken back as one step, the frame's text as it was before.
                if (typed)
                    contents->RecordPropertyUndo(index, kPropSelText, contents->TextBeforeEdit());
            }
        }
    contents->TextBeforeEdit().Dispose();
    InvalidateView(nullptr);
}

int32_t CDrawView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                   uint8_t clicks, int16_t, int32_t extra, CMouseCommand*,
                                   TEventData* event) {
    // A click beside the text being edited ends its editing (a click in it reaches the edit
    // view before the drawing).
    EndTextEdit();
    const auto buttons = static_cast<uint8_t>(button);
    CDrawSelection* selection = MouseSelection();
    if (!selection) return 1;
    TempRef<CDrawSelection> held(selection);
    selection->AddRef();
    const auto mods = static_cast<uint8_t>(modifiers);
    const bool menuClick = (buttons & (kMouseButtonSecond | kMouseButtonThird)) != 0;
    const bool tracks = (buttons & (kMouseButtonPrimary | kMouseButtonSecond)) != 0;
    TMouseHit asking;
    asking.identity = static_cast<uint32_t>(extra);
    TViewHitTest test;
    test.point = where;
    test.modifiers = mods;
    test.buttons = buttons;
    test.tool = extra ? &asking : nullptr;
    THitData hit;
    const bool found = FindHit(&test, &hit, kFindHitHandles, nullptr);
    bool wantsMenu = menuClick;
    const bool objectHit = found && (hit.kind == kHitKindObject || hit.kind == kHitKindSubscribed);

    if (objectHit && hit.objectHit.part > kHitPartLine && !menuClick) {
        // A handle: resizing by it, or the tool's own edit.
        int32_t answer = 0;
        const std::vector<uint32_t> handleMeanings =
            hit.objectHit.part == kHitPartHandle ? ModificationValues(kModKeyHandle, mods, 0)
                                                 : std::vector<uint32_t>();
        if (hit.objectHit.part == kHitPartHandle && !handleMeanings.empty() &&
            handleMeanings[0] == kModMeaningScaleSkew)
            answer = ScaleSkewObjects(hit, where, mods, buttons, event);
        else if (hit.objectHit.part == kHitPartHandle)
            answer = GrowObjects(hit, where, mods, buttons, event);
        else if (hit.objectHit.part == kHitPartCentre)
            answer = RotateObjects(hit, where, mods, buttons, event);
        else if (CDrawTool* tool = contents->GetPrimitiveToolClass(hit.index)) {
            THeldDrawRecord record(contents, hit.index, false);
            TempRef<IFocus> focus(Focus(1));
            answer = tool->MouseEditor(contents, selection, hit.index, focus.Get(), &record.handle,
                                       record.size, hit.objectHit, &test, buttons, 0);
        }
        wantsMenu = (answer & 0xF) == kMouseAnswerMenu;
    } else if (objectHit) {
        const std::vector<uint32_t> meanings = ModificationValues(kModKeyObjectClick, mods, clicks);
        const bool extend = Has(meanings, kModMeaningExtend);
        const bool fromObject =
            extend && Has(meanings, kModMeaningRectFromObject) && clicks <= 1 && tracks;
        const int32_t top = contents->GetTopLevelGroup(hit.index);
        const int32_t g = hit.group ? hit.group : (top ? top : hit.index);
        if (!fromObject) {
            if (!selection->IsInSelection(g)) {
                if (extend) {
                    selection->AddToSelection(g);
                } else {
                    TDrawSelectBatch batch(selection);
                    selection->DeSelect(0);
                    selection->AddToSelection(g);
                    CDrawModule::ResetDuplSelection(selection);
                }
            } else if (extend) {
                selection->RemoveFromSelection(g);
                if (selection->CountSelection() == 0) CDrawModule::ResetDuplSelection(selection);
                if (menuClick) DoContextMenu(selection, where);
                return 1;
            }
            if (tracks) {
                if (clicks > 1 && (buttons & kMouseButtonPrimary)) {
                    // The user may prefer the info window to the tool's own double click.
                    if (PrefersInfoWindow())
                        selection->SendOpenGetInfo();
                    else if (CDrawTool* tool = contents->GetPrimitiveToolClass(g))
                        tool->DoubleClickAction(contents, selection, g, where);
                } else {
                    const int32_t answer = DragObjects(selection, where, mods, buttons, event);
                    if (answer == 1)
                        wantsMenu = false;
                    else if (answer == kMouseAnswerMenu)
                        wantsMenu = true;
                }
            }
        } else {
            TDrawSelectBatch batch(selection);
            TRect box;
            const int32_t answer = DoSelectorRectangle(where, mods, buttons, event, &box);
            if (answer == 1)
                BoxSelect(box, Has(meanings, kModMeaningBoxMode));
            else if (answer == kMouseAnswerMenu)
                wantsMenu = true;
            else {
                if (selection->IsInSelection(g))
                    selection->RemoveFromSelection(g);
                else
                    selection->AddToSelection(g);
                if (selection->CountSelection() == 0) CDrawModule::ResetDuplSelection(selection);
            }
        }
    } else if (found) {
        // A guide: a click moves it, a double click opens its dialog.
        if (buttons & kMouseButtonPrimary) {
            if (clicks > 1) {
                ShowGuideInfo(hit, selection);
            } else {
                selection->WantChange(0, 0, nullptr);
                MoveGuide(hit, where, mods);
            }
        }
    } else if (clicks > 1 && (buttons & kMouseButtonPrimary)) {
        selection->DeSelect(0);
        CDrawModule::ResetDuplSelection(selection);
    } else if (tracks) {
        const std::vector<uint32_t> meanings = ModificationValues(kModKeyEmptyClick, mods, 0);
        const bool extend = Has(meanings, kModMeaningExtend);
        TDrawSelectBatch batch(selection);
        if (!extend) {
            if (selection->EditsHandles())
                selection->DeSelectAllHandles(0);
            else
                selection->DeSelect(kDeSelectHonourKeepOnce);
            CDrawModule::ResetDuplSelection(selection);
        }
        TRect box;
        const int32_t answer = DoSelectorRectangle(where, mods, buttons, event, &box);
        if (answer == 1)
            BoxSelect(box, Has(meanings, kModMeaningBoxMode));
        else if (answer == kMouseAnswerMenu)
            wantsMenu = true;
        else if (!extend) {
            selection->DeSelect(0);
            CDrawModule::ResetDuplSelection(selection);
        }
    }
    if (wantsMenu) DoContextMenu(selection, where);
    return 1;
}

void CDrawView::BoxSelect(const TRect& box, bool boxMode) {
    CDrawSelection* selection = contents ? contents->GetSelection(this) : nullptr;
    if (!selection) return;
    TempRef<IFocus> focus(Focus(1));
    TDrawSelectBatch batch(selection);
    TDrawObjIterator walk(contents, false);
    THandle record;
    uint32_t size = 0;
    while (walk.PlusPlus(&record, &size, false)) {
        if (CDrawTool* tool = contents->GetPrimitiveToolClass(walk.CurrentIndex()))
            tool->BoxSelect(contents, selection, walk.CurrentIndex(), focus.Get(), &record, size,
                            box, selection->EditsHandles(), boxMode);
    }
}

void CDrawView::MoveGuide(const THitData& hit, const TPoint& where, uint8_t modifiers) {
    if (!contents) return;
    const bool vertical = hit.kind == kHitKindVerticalGuide;
    TempRef<IVLRulerController> rulers(
        static_cast<IVLRulerController*>(VLAcquireViewController(this, IID_IVLRulerController)));
    if (!rulers) return;
    TempRef<TValue> guide(new TValue(vertical ? kTypeVerticalGuideHit : kTypeHorizontalGuideHit,
                                     static_cast<uintptr_t>(hit.index)));
    TToken token(contents, guide.Get());
    // An existing guide dragged out of every view that holds guides is deleted.
    constexpr int32_t kGuideMayBeRemoved = 1;
    rulers->TrackGuide(&token, this, where, modifiers, kGuideMayBeRemoved,
                       vertical ? kRulerVertical : kRulerHorizontal);
}

void CDrawView::ShowGuideInfo(const THitData& hit, CDrawSelection* selection) {
    if (!gApplication) return;
    const bool vertical = hit.kind == kHitKindVerticalGuide;
    gApplication->OpenWindow(vertical ? kWindowVerticalGuide : kWindowHorizontalGuide,
                             selection ? static_cast<CObject*>(selection) : contents);
}

void CDrawView::DoContextMenu(CDrawSelection* selection, const TPoint& where) {
    ++contextMenus;
    // The menu's items are the selection's (its context-menu property) at the mouse-down point.
    if (selection) selection->DoContextMenu(this, &where, 0);
}

// ==== the tracking of the mouse ====

namespace {

// The object's rectangle through its tool (false when the tool has none).
bool ObjectRect(CDrawContents* contents, CDrawTool* tool, int32_t index, TRect* out) {
    THeldDrawRecord held(contents, index, false);
    TValue value;
    if (tool->GetObjProperty(contents, index, &held.handle, held.size, kPropObjectRect, &value, 0,
                             false) < 0)
        return false;
    value.ConvertToSingle();
    if (value.Type() != kTypeRect || !value.payload || value.size < int16_t{sizeof *out})
        return false;
    std::memcpy(out, reinterpret_cast<const void*>(value.payload), sizeof *out);
    return true;
}

} // namespace

int32_t CDrawView::DragObjects(CDrawSelection* selection, const TPoint& where, uint8_t modifiers,
                               uint8_t buttons, TEventData* event) {
    // The selected objects' outlines follow the mouse from the first move on (none for a
    // selection that will refuse the move).
    std::vector<TRect> outlines;
    const bool refused = CDrawSelection::MasterRefusal(selection, true) != 0;
    for (int32_t index : refused ? std::vector<int32_t>() : selection->Selected()) {
        CDrawTool* tool = contents->GetPrimitiveToolClass(index);
        TRect rect;
        if (tool && ObjectRect(contents, tool, index, &rect)) outlines.push_back(rect);
    }
    TempRef<CMouseTracker> tracker(new CMouseTracker(this, TrackerButton(buttons), where, 0,
                                                     modifiers, kDragThreshold, event));
    TempRef<IFocus> focus(Focus(1));
    TempRef<XMoveObjectsFeedback> feedback;
    TempRef<Sorvex::IViewOverlayService> service;
    TOverlayHold hold;
    TPoint last = where;
    bool moved = false;
    for (;;) {
        const uint16_t change = tracker->WaitForChange();
        if ((change & 0xFFFF) == kTrackCancelled) return 0;
        // The moves carry the positions; a release alone ends where the last move went.
        if (change & kTrackMoved) {
            moved = true;
            last = tracker->CurrentPoint();
            const TPoint offset(last.x - where.x, last.y - where.y);
            if (!hold.overlay && focus && !outlines.empty()) {
                feedback.Attach(new XMoveObjectsFeedback(focus.Get(), outlines));
                feedback->SetOffset(offset);
                service.Attach(AcquireViewOverlayService());
                hold.overlay = static_cast<Sorvex::IViewOverlay*>(service->CreateOverlay(
                    focus.Get(), feedback.Get(), 0, false, Sorvex::IID_IViewOverlay));
            } else if (feedback) {
                feedback->SetOffset(offset);
                if (hold.overlay) hold.overlay->Refresh();
            }
        }
        if (change & kTrackReleased) break;
    }
    hold.Drop();
    if (!moved) return (buttons & kMouseButtonSecond) ? kMouseAnswerMenu : 0;
    // Locked master-page objects and copies of them refuse the move.
    if (const int32_t refusal = CDrawSelection::MasterRefusal(selection, true)) ThrowError(refusal);
    const TPoint by(last.x - where.x, last.y - where.y);
    if (by.x == 0 && by.y == 0) return 1;
    // Every selected object's rectangle moves through its tool's SetData messages, posted as
    // one undo step.
    TUndoGroup step;
    for (int32_t index : selection->Selected()) {
        CDrawTool* tool = contents->GetPrimitiveToolClass(index);
        TRect rect;
        if (!tool || !ObjectRect(contents, tool, index, &rect)) continue;
        TRect moved = rect;
        moved.Offset(by.x, by.y);
        tool->SetDefRectWithMove(contents, index, &rect, &moved, false);
    }
    return 1;
}

void CDrawView::InvalidateHandleInHand(const THitData& hit) {
    // The handle's mark is centred on its hit square; the view draws the area again whatever
    // the focus of the tracking can invalidate.
    const TRect& square = hit.objectHit.handleRect;
    const TPoint centre = square.Center();
    const TPoint reach = CDrawTool::HiliteReach(contents, kHandleInHandSize);
    const TRect area(centre.x - reach.x, centre.y - reach.y, centre.x + reach.x,
                     centre.y + reach.y);
    Invalidate(nullptr, &area, 1);
}

int32_t CDrawView::GrowObjects(const THitData& hit, const TPoint& where, uint8_t modifiers,
                               uint8_t buttons, TEventData*) {
    CDrawTool* tool = contents->GetPrimitiveToolClass(hit.index);
    if (!tool) return 0;
    CDrawSelection* selection = contents->GetSelection(this);
    if (selection) {
        // A grow leaves curve-edit mode; locked master-page objects refuse it before it starts.
        if (selection->EditsHandles()) selection->SetCurveEditMode(false, 0);
        if (const int32_t refusal = CDrawSelection::MasterRefusal(selection, true))
            ThrowError(refusal);
    }
    TempRef<IFocus> focus(Focus(1));
    TRect scale(kFixedOne, kFixedOne, kFixedOne, kFixedOne);
    TMessage* message = nullptr;
    int32_t answer;
    {
        // The tool tracks the handle with its outline and label; the change is applied after.
        // The handle in hand is hidden meanwhile: the view's hilite leaves it out while the
        // grow state names it, so that only the outline moves.
        THeldDrawRecord held(contents, hit.index, false);
        const THitData grown = hit;
        struct TGrowing {
            const THitData*& state;
            ~TGrowing() { state = nullptr; }
        } growing{growState};
        growState = &grown;
        TChangeHilitePB pb;
        pb.focus = focus.Get();
        pb.contents = contents;
        pb.index = hit.index;
        pb.handle = &held.handle;
        pb.handleNumber = hit.objectHit.number;
        pb.oldLevel = hiliteLevel;
        pb.newLevel = kHiliteLevelNone;
        tool->ChangeHilite(pb);
        InvalidateHandleInHand(hit);
        try {
            answer = tool->MouseGrower(contents, hit.index,
                                       selection ? selection->CoordCommand() : nullptr, focus.Get(),
                                       &held.handle, held.size, hit, where, 0, modifiers, &scale,
                                       TrackerButton(buttons), &message);
        } catch (...) {
            growState = nullptr;
            std::swap(pb.oldLevel, pb.newLevel);
            tool->ChangeHilite(pb);
            InvalidateHandleInHand(hit);
            throw;
        }
        growState = nullptr;
        // A tool that gives its own message shows its handles again when that has run; the
        // handle's old place is drawn again in any case (a grow without a change leaves the
        // object where it was).
        if (!message) {
            std::swap(pb.oldLevel, pb.newLevel);
            tool->ChangeHilite(pb);
        }
        InvalidateHandleInHand(hit);
    }
    TempRef<TMessage> given(message);
    if ((answer & 0x0F) != 1) return answer;
    // The grown object is resized by its handle and every other selected object is scaled
    // alike about the same bounds point, all posted as one undo step.
    const int16_t handle = hit.objectHit.number;
    const int32_t point = tool->Handle2BoundsPoint(contents, hit.index, handle);
    TUndoGroup step;
    tool->PostResize(contents, hit.index, scale, handle);
    if (selection) {
        for (int32_t index : selection->Selected()) {
            if (index == hit.index) continue;
            TDrawObjHeader head{};
            if (!contents->ObjectHead(index, &head) || (head.flags & kDrawObjMasterCopy)) continue;
            if (CDrawTool* other = contents->GetPrimitiveToolClass(index))
                other->PostSetBounds(contents, index, scale, point);
        }
    }
    // A tool that changes more than its rectangle gives its own message to follow; without
    // one the selection is told that its objects changed (a change by nothing), so that its
    // properties and its coordinates are shown anew.
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) return 1;
    if (given.Get()) {
        dispatcher->PostMessage(given.Get(), contents, nullptr, kPostRecord);
    } else if (selection) {
        TempRef<TMessage> changed(new TMessage(kMsgSelChangeData, nullptr));
        TToken target(selection, kGrowChangedProperty, nullptr);
        TValue nothing;
        nothing.Set(kTypeInt32, uintptr_t{0});
        changed->AddElement(kElemTarget, &target, true);
        changed->AddElement(kElemSelChangeAmount, &nothing, true);
        dispatcher->PostMessage(changed.Get(), selection, nullptr, kPostRecord);
    }
    return 1;
}

int32_t CDrawView::DoSelectorRectangle(const TPoint& where, uint8_t modifiers, uint8_t buttons,
                                       TEventData* event, TRect* box) {
    // The box follows the mouse from the press point, shown as soon as the mouse moved.
    *box = TRect(where.x, where.y, where.x, where.y);
    TempRef<CMouseTracker> tracker(new CMouseTracker(this, TrackerButton(buttons), where, 0,
                                                     modifiers, kDragThreshold, event));
    TempRef<IFocus> focus(Focus(1));
    TempRef<XSelectorRectangleFeedback> feedback;
    TempRef<Sorvex::IViewOverlayService> service;
    TOverlayHold hold;
    constexpr Fixed kHalf = 0x8000;
    bool moved = false;
    for (;;) {
        const uint16_t change = tracker->WaitForChange();
        if ((change & 0xFFFF) == kTrackCancelled) return 0;
        if (change & kTrackMoved) {
            LookupCursor(kCursorSelectorBox);
            const TPoint at = tracker->CurrentPoint();
            if (at != where) {
                moved = true;
                TRect r(where.x + kHalf, where.y + kHalf, at.x + kHalf, at.y + kHalf);
                r.Validate();
                *box = r;
                if (!hold.overlay && focus) {
                    feedback.Attach(new XSelectorRectangleFeedback(focus.Get()));
                    feedback->SetRect(r);
                    service.Attach(AcquireViewOverlayService());
                    hold.overlay = static_cast<Sorvex::IViewOverlay*>(service->CreateOverlay(
                        focus.Get(), feedback.Get(), 0, false, Sorvex::IID_IViewOverlay));
                } else if (feedback) {
                    feedback->SetRect(r);
                    if (hold.overlay) hold.overlay->Refresh();
                }
            }
        }
        if (change & kTrackReleased) break;
        if (change & kTrackCancelled) return 0;
    }
    if (!moved) return (buttons & kMouseButtonSecond) ? kMouseAnswerMenu : 0;
    return 1;
}

namespace {

// The cursor of a rotation under way; the element of a set message.
constexpr uint32_t kCursorRotating = 0x014F6077;
constexpr uint32_t kElemSetValue = 0x0007D017;
// Rotating: the pointer this near the centre turns nothing; the direction first seen beyond it
// is the start.
constexpr Fixed kRotateDeadZone = 0x00140000; // 20.0
// Scaling and skewing by a side handle: the movement that decides which of the two it is.
constexpr Fixed kSideDecision = 0x00040000; // 4.0

// A change of one property of the selection posted to it: by the amount, or set to it.
void PostSelectionChange(CDrawSelection* selection, uint32_t property, bool by, Fixed value) {
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher || !selection) return;
    TempRef<TMessage> change(new TMessage(by ? kMsgSelChangeData : kDrawUndoSetData, nullptr));
    TToken target(selection, property, nullptr);
    TValue amount(kTypeFixed, uintptr_t(uint32_t(value)));
    change->AddElement(kElemTarget, &target, true);
    change->AddElement(by ? kElemSelChangeAmount : kElemSetValue, &amount, true);
    dispatcher->PostMessage(change.Get(), selection, nullptr, kPostRecord);
}

// The label of a value in its type's text form.
void ShowValue(TTextFeedback& label, uint32_t type, int32_t value, const TPoint& at,
               const CStr* before = nullptr) {
    TValue shown(type, uintptr_t(uint32_t(value)));
    TValue* text = nullptr;
    try {
        text = shown.Convert(kTypeCStr);
    } catch (CException* e) {
        e->Release(); // no label without a text of the value
        return;
    }
    if (!text) return;
    if (CStr* str = text->AcquireStr()) {
        if (before) {
            CStr both(*before);
            both.Concat(*str);
            label.SetTextAndPosition(&both, &at);
        } else {
            label.SetTextAndPosition(str, &at);
        }
        str->Release();
    }
    text->Release();
}

// The extent of the object normalised and at least 1.0 each way.
TRect RotationExtent(CDrawTool* tool, CDrawContents* contents, int32_t index) {
    TRect e = tool->Extend(contents, index);
    e.Validate();
    if (e.right - e.left < kFixedOne) e.right = e.left + kFixedOne;
    if (e.bottom - e.top < kFixedOne) e.bottom = e.top + kFixedOne;
    return e;
}

} // namespace

int32_t CDrawView::RotateObjects(const THitData& hit, const TPoint& where, uint8_t modifiers,
                                 uint8_t buttons, TEventData* event) {
    CDrawTool* tool = contents ? contents->GetPrimitiveToolClass(hit.index) : nullptr;
    if (!tool) return 0;
    CDrawSelection* selection = contents->GetSelection(this);
    if (selection) {
        if (selection->EditsHandles()) selection->SetCurveEditMode(false, 0);
        if (const int32_t refusal = CDrawSelection::MasterRefusal(selection, true))
            ThrowError(refusal);
    }
    LookupCursor(kCursorCentre);
    const TRect extent = RotationExtent(tool, contents, hit.index);
    const TPoint c = extent.Center();
    TSMatrix start;
    {
        THeldDrawRecord held(contents, hit.index, false);
        start = CDrawTool::GetMapping(contents, &held.handle, c);
    }
    TempRef<IFocus> focus(Focus(1));
    if (!focus) ThrowError(kStatusMissing);
    TempRef<XRotateObjectsFeedback> feedback(
        new XRotateObjectsFeedback(focus.Get(), extent, start));
    feedback->SetLine(c, where);
    TempRef<Sorvex::IViewOverlayService> service(AcquireViewOverlayService());
    TOverlayHold hold;
    hold.overlay = static_cast<Sorvex::IViewOverlay*>(
        service->CreateOverlay(focus.Get(), feedback.Get(), 0, false, Sorvex::IID_IViewOverlay));
    if (!hold.overlay) ThrowError(kStatusMissing);
    TempRef<CMouseTracker> tracker(
        new CMouseTracker(this, TrackerButton(buttons), where, 0, modifiers, 0, event));
    int32_t turn = 0;
    int32_t shown = 0;
    bool haveReference = false;
    int32_t reference = 0;
    bool constrained = false;
    bool moved = false;
    for (;;) {
        const uint16_t change = tracker->WaitForChange();
        if (change & kTrackCancelled) return 0;
        LookupCursor(kCursorRotating);
        if (change & (kTrackMoved | kTrackModifiersChanged)) {
            const TPoint m = tracker->CurrentPoint();
            feedback->SetLine(c, m);
            if (FxLen(m.x - c.x, m.y - c.y) < kRotateDeadZone) {
                turn = 0;
                haveReference = false;
            } else {
                const int32_t direction = FxATan2(m.y - c.y, m.x - c.x);
                if (!haveReference) {
                    reference = direction;
                    haveReference = true;
                }
                turn = TurnBetween(reference, direction);
            }
            if (turn != 0) moved = true;
            TSMatrix turned = start;
            turned.Rotate(turn, &c);
            constrained =
                MeansFirst(kModKeyAngle, tracker->CurrentModifiers(), kModMeaningDropConstrain);
            int32_t angle = 0;
            TPoint scale;
            Fixed skew = 0;
            TSMatrix parts = turned;
            parts.ExtractTransform(&angle, &scale, &skew, false);
            if (constrained) {
                angle = RotationInSteps(angle);
                turned.SetIdentity();
                turned.Skew(skew, 0, &c);
                turned.Scale(scale.x, scale.y, &c);
                turned.Rotate(angle, &c);
            }
            shown = angle;
            feedback->SetTransform(turned);
            ShowValue(feedback->Label(), kTypeAngleValue, shown, m);
            hold.overlay->Refresh();
        }
        if (change & kTrackReleased) break;
    }
    tracker.Clear();
    hold.Drop();
    if (!moved && !constrained) return 0;
    // The selection turns its objects: to the stepped angle, or by the turn.
    if (constrained)
        PostSelectionChange(selection, kPropObjRotation, false, shown);
    else if (turn != 0)
        PostSelectionChange(selection, kPropObjRotation, true, turn);
    return 1;
}

int32_t CDrawView::ScaleSkewObjects(const THitData& hit, const TPoint& where, uint8_t modifiers,
                                    uint8_t buttons, TEventData* event) {
    CDrawTool* tool = contents ? contents->GetPrimitiveToolClass(hit.index) : nullptr;
    const int16_t handle = hit.objectHit.number;
    if (!tool || handle < 0 || handle > 7) return 0;
    CDrawSelection* selection = contents->GetSelection(this);
    if (selection) {
        if (selection->EditsHandles()) selection->SetCurveEditMode(false, 0);
        if (const int32_t refusal = CDrawSelection::MasterRefusal(selection, true))
            ThrowError(refusal);
    }
    const bool side = handle >= 4;
    const bool xOnly = handle == 4 || handle == 5;
    const bool yOnly = handle == 6 || handle == 7;
    uint32_t cursor = xOnly   ? kCursorSkewHorizontal
                      : yOnly ? kCursorSkewVertical
                              : kCursorResizeOther;
    LookupCursor(cursor);
    TRect extent = tool->Extend(contents, hit.index);
    extent.Validate();
    const TPoint c = extent.Center();
    Fixed hx = (extent.right - extent.left) / 2;
    Fixed hy = (extent.bottom - extent.top) / 2;
    if (hx == 0 || hy == 0) return 0;
    if (handle == 5) hy = -hy;
    if (handle == 7) hx = -hx;
    TSMatrix mapping;
    TMatrix own;
    {
        THeldDrawRecord held(contents, hit.index, false);
        mapping = CDrawTool::GetMapping(contents, &held.handle, c);
    }
    TDrawObjHeader head{};
    if (contents->ObjectHead(hit.index, &head))
        contents->GetTransformation(head.transformation, &own);
    TempRef<IFocus> focus(Focus(1));
    if (!focus) ThrowError(kStatusMissing);
    TempRef<XScaleSkewObjectsFeedback> feedback(new XScaleSkewObjectsFeedback(
        focus.Get(), tool->GetShape(contents, hit.index, 1, 0), own, c));
    const int32_t r0 = feedback->Rotation();
    const TPoint s0 = feedback->Scale();
    const Fixed k0 = feedback->Skew();
    TempRef<Sorvex::IViewOverlayService> service(AcquireViewOverlayService());
    TOverlayHold hold;
    hold.overlay = static_cast<Sorvex::IViewOverlay*>(
        service->CreateOverlay(focus.Get(), feedback.Get(), 0, false, Sorvex::IID_IViewOverlay));
    if (!hold.overlay) ThrowError(kStatusMissing);
    const TSMatrix inverse = mapping.Invert();
    TSMatrix skewTurn;
    skewTurn.Skew(k0, 0, &c);
    skewTurn.Rotate(r0, &c);
    const TSMatrix skewTurnInverse = skewTurn.Invert();
    const TPoint sL = where * inverse;
    const TPoint sS = where * skewTurnInverse;
    TempRef<CMouseTracker> tracker(
        new CMouseTracker(this, TrackerButton(buttons), where, 0, modifiers, 0, event));
    enum { kOpen, kScaling, kSkewing } mode = side ? kOpen : kScaling;
    Fixed sx = s0.x, sy = s0.y, kx = k0, ky = 0;
    for (;;) {
        const uint16_t change = tracker->WaitForChange();
        if (change & kTrackCancelled) return 0;
        const TPoint pointer = tracker->CurrentPoint();
        const TPoint p = SnappedToGrid(this, pointer);
        const TPoint pL = p * inverse;
        const TPoint pS = p * skewTurnInverse;
        const std::vector<uint32_t> meanings =
            ModificationValues(kModKeyAngle, tracker->CurrentModifiers(), 0);
        const bool constrain = meanings.size() == 1 && meanings[0] == kModMeaningDropConstrain;
        if (side) {
            const Fixed dx = std::abs(pS.x - sS.x);
            const Fixed dy = std::abs(pS.y - sS.y);
            if (dx < kSideDecision && dy < kSideDecision) {
                mode = kOpen;
            } else if (mode == kOpen) {
                const bool skew = (yOnly && dx > dy) || (xOnly && dy > dx);
                mode = skew ? kSkewing : kScaling;
            }
            cursor = mode == kSkewing ? (xOnly ? kCursorSideHorizontal : kCursorSideVertical)
                                      : kCursorResizeOther;
        }
        LookupCursor(cursor);
        feedback->skewMode = mode == kSkewing;
        if (change & (kTrackMoved | kTrackModifiersChanged)) {
            if (mode == kSkewing) {
                if (xOnly) {
                    kx = k0;
                    ky = FxDiv(c.y - pL.y, hy);
                    if (constrain) ky = FactorInEighths(ky);
                } else {
                    kx = k0 + FxDiv(c.x - pL.x, hx);
                    ky = 0;
                    if (constrain) kx = FactorInEighths(kx);
                }
                const CStr none;
                feedback->Label().SetTextAndPosition(&none, &p);
                feedback->Reskew(kx, ky);
            } else if (mode == kScaling) {
                const auto factor = [](Fixed s0, Fixed now, Fixed from, Fixed centre) {
                    if (now == centre || from == centre) return s0;
                    return FixMul(s0, FxDiv(now - centre, from - centre));
                };
                sx = yOnly ? s0.x : factor(s0.x, pL.x, sL.x, c.x);
                sy = xOnly ? s0.y : factor(s0.y, pL.y, sL.y, c.y);
                if (constrain) {
                    if (!side) {
                        const Fixed larger = std::abs(sx) >= std::abs(sy) ? sx : sy;
                        sx = sy = larger;
                    } else if (xOnly) {
                        sx = FactorInEighths(sx);
                    } else {
                        sy = FactorInEighths(sy);
                    }
                }
                if (!side && !constrain) {
                    TValue first(kTypeScale, uintptr_t(uint32_t(sx)));
                    TValue* text = nullptr;
                    try {
                        text = first.Convert(kTypeCStr);
                    } catch (CException* e) {
                        e->Release();
                    }
                    CStr before;
                    if (text) {
                        if (CStr* str = text->AcquireStr()) {
                            before.Concat(*str);
                            str->Release();
                        }
                        text->Release();
                    }
                    before.Concat(CStr(kLabelSeparator));
                    ShowValue(feedback->Label(), kTypeScale, sy, p, &before);
                } else {
                    ShowValue(feedback->Label(), kTypeScale, yOnly ? sy : sx, p);
                }
                feedback->Rescale(sx, sy);
            }
            hold.overlay->Refresh();
        }
        if (change & kTrackReleased) break;
    }
    tracker.Clear();
    hold.Drop();
    if (mode == kSkewing) {
        const Fixed added = xOnly ? ky : kx - k0;
        int32_t numerator = 0;
        int32_t denominator = 1;
        FxToRatio(added, &numerator, &denominator, 0x7FFF);
        const int32_t angle = FxATan2(denominator, numerator);
        PostSelectionChange(selection, xOnly ? kPropObjSkewAngleY : kPropObjSkewAngleX, true,
                            angle);
        return 1;
    }
    if (mode != kScaling) return 0;
    TUndoGroup step;
    if (sx != s0.x) {
        if (s0.x != 0)
            PostSelectionChange(selection, kPropObjScaleX, true, FxDiv(sx, s0.x));
        else
            PostSelectionChange(selection, kPropObjScaleX, false, sx);
    }
    if (sy != s0.y) {
        if (s0.y != 0)
            PostSelectionChange(selection, kPropObjScaleY, true, FxDiv(sy, s0.y));
        else
            PostSelectionChange(selection, kPropObjScaleY, false, sy);
    }
    return 1;
}
