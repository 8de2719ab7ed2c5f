/*
 * Keeps the objects and curve handles selected in a drawing as lists of references, and answers
 * commands, keys and property queries for them. An object's entry is its reference, negated while
 * handles of it are selected; an entry holds a use of its reference, which goes back when the
 * entry is removed. Adding or removing an object or handle ends in SelectionChanged, which empties
 * the property cache and informs the coordinate commands, or only notes the change while a group
 * select is open. Text editing puts a text selection above this one, and StopTextEdit brings this
 * one back to the top.
 */
#include "draw/drawings/draw_selection.h"

#include "components/commands/mouse_command.h"
#include "components/styles/draw_style_list.h"
#include "components/values/text_to_value.h"
#include "core/kernel/class_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/lists/list32.h"
#include "core/persistence/cluster.h"
#include "draw/drawings/draw_info_window.h"
#include "draw/drawings/coord_command.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_obj_iterator.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_object_bounds.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/draw_view.h"
#include "layout/chains/pipeline.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/actors/context_target.h"
#include "storage/documents/mivo_document.h"
#include "text/editing/text_sel_list.h"
#include "word/small_text.h"
#include "word/small_text_session.h"
#include "word/views/word_view.h"
#include "word/word_contents.h"
#include "word/word_tokens.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

TClass CDrawSelection::sClass(kCDrawSelectionClassTag, kCMivoSelClassTag, 0,
                              &CDrawSelection::RegisterClass);

namespace {

constexpr uint16_t kSelConstructorFlag = 0x04;
// The selection's lists keep their entries in ascending order.
constexpr uint16_t kSelListFlags = kList32InMemory | kListKeepSorted;
constexpr uint32_t kNeededEventsExtra = 0x4;
// The record offsets of a curve's point count and points: polygons, Bezier paths.
constexpr int32_t kPolyPointCountOffset = 48;
constexpr int32_t kBezierPointCountOffset = 64;
// No more points than this go into a recorded create message.
constexpr int32_t kMaxRecordedPoints = 0x100000;
// A token request for the beginning of the drawing.
constexpr uint32_t kPositionBeginning = 0x62676E67; // 'bgng'
// Nothing is selected for the command.
constexpr int32_t kStatusDrawSelNothing = static_cast<int32_t>(0x80087818);
// The first notice kinds of the selection stack: became current, left.
constexpr int32_t kNoticeCurrent = 0;
constexpr int32_t kNoticeLeft = 2;
// View flag: the view is a rendering view, whose hilites do not follow the selection.
constexpr uint16_t kViewInvalidateSkip = 0x2;

// Select All is always available; asking so (as a menu does while it opens) selects nothing.
uintptr_t SelectAllHandler(CObject* self, TMessage* message) {
    if (message && message->IsQuery()) return 0;
    // The cast holds because RegisterClass registers this handler with sClass, so `self` is a
    // drawing selection.
    static_cast<CDrawSelection*>(self)->SelectAll();
    return 0;
}

// The selection's commands whose work comes with their own issue: their queries answer that
// they are not available, and the messages themselves go on to the base selection.
uintptr_t NotYetHandler(CObject*, TMessage* message) {
    if (message && message->IsQuery()) return StatusAnswer(kStatusNotAvailable);
    return StatusAnswer(kStatusPassToBase);
}

// One parameter of a registered message, with its members in the order AddParameter takes them.
struct TParam {
    uint32_t tag;
    uint32_t type;
    uint16_t flags;
    int16_t size;
};

// Registers a message that NotYetHandler answers. The message pointer is registered as a parameter
// as well, since the handler reads it to tell a query from a command.
void Later(TClass* cls, uint32_t tag, std::initializer_list<TParam> params) {
    const int32_t at = CObject::RegisterMethod(cls, tag, THandlerCall::Of(&NotYetHandler));
    for (const TParam& p : params)
        CObject::AddParameter(cls, at, p.tag, p.type, p.flags, p.size, 0);
    CObject::AddParameter(cls, at, kParamMessage, 0, 0, static_cast<int16_t>(sizeof(void*)), 0);
}

// Handed to the class list, which makes stored selections through it.
CObject* MakeStoredSelection(const RItem& item, TClassInstanceSize size) {
    return new CDrawSelection(item, size);
}

// Decides in CheckState whether a selected object can keep the curve edit mode alive.
bool IsCurveTool(CDrawTool* tool) {
    return CObject::IsA(tool, kCCurveDToolClassTag) || CObject::IsA(tool, kCPolyDToolClassTag) ||
           CObject::IsA(tool, kCBezierDToolClassTag);
}

// An inside-out rectangle: left and top hold the largest value, right and bottom the smallest, so
// the first Unite replaces all four sides. Without any Unite it stays inside out, which a caller
// has to reckon with.
TRect EmptyBounds() {
    return TRect(0x7FFFFFFF, 0x7FFFFFFF, static_cast<Fixed>(0x80000000),
                 static_cast<Fixed>(0x80000000));
}

// Uniting (10, 10, 20, 20) with (5, 12, 15, 30), given as left, top, right, bottom, makes (5, 10,
// 20, 30).
void Unite(TRect* all, const TRect& r) {
    all->left = std::min(all->left, r.left);
    all->top = std::min(all->top, r.top);
    all->right = std::max(all->right, r.right);
    all->bottom = std::max(all->bottom, r.bottom);
}

} // namespace

void CDrawSelection::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CDrawSelection), &MakeStoredSelection);
    // The modes, both entry lists and the held list are registered here by their offsets. The
    // property cache, the coordinate commands and the text edit state are not, so a stored
    // selection starts without them.
    gClassList->AddField(c, kFieldDrawSelModes, kTypeDrawSelModes, 0,
                         VL_FIELD_OFFSET(CDrawSelection, modeFlags));
    gClassList->AddField(c, kFieldDrawSelObjects, kTypeEmbeddedList32, 0,
                         VL_FIELD_OFFSET(CDrawSelection, objects));
    gClassList->AddField(c, kFieldDrawSelHandles, kTypeEmbeddedList32, 0,
                         VL_FIELD_OFFSET(CDrawSelection, handleEntries));
    gClassList->AddField(c, kFieldDrawSelHeld, kTypeList32Ptr, 0,
                         VL_FIELD_OFFSET(CDrawSelection, heldList));
    for (const uint32_t tag : {kMsgSelectAll, kMsgSelectAllCommand}) {
        const int32_t at =
            CObject::RegisterMethod(&sClass, tag, THandlerCall::Of(&SelectAllHandler));
        CObject::AddParameter(&sClass, at, kParamMessage, 0, 0, static_cast<int16_t>(sizeof(void*)),
                              0);
    }
    const TParam optionalObject{kElemDirectObject, kElementItself, kParamOptional, 4};
    Later(&sClass, 0x0007D080, {optionalObject, {0x00067817, 0x00045080, kParamOptional, 4}});
    RegisterTransferMessages(&sClass);
    RegisterArrangeMessages(&sClass);
    RegisterDeleteMessage(&sClass);
    Later(&sClass, 0x01454880, {optionalObject});
    Later(&sClass, 0x01487024, {{0x0007D047, kTypeTag, kParamOptional, 4}});
    Later(&sClass, 0x00087014, {});
}

// The caller owns the list and has to release it. It is made without the sort flag, so the values
// keep the order of the vector. When appending throws, the list is released before the exception
// goes on.
CList32* NewIndexList(const std::vector<int32_t>& values) {
    auto* list = new CList32(nullptr, static_cast<int32_t>(values.size()), 0, 0, 0);
    try {
        list->AppendValues(values.data(), static_cast<int32_t>(values.size()), true);
    } catch (...) {
        list->Release();
        throw;
    }
    return list;
}

// Only the object list takes `listArgument`. Both lists are made with kListKeepSorted, and later
// entries go in through InsertInOrder.
CDrawSelection::CDrawSelection(const CObject* owner, CDrawContents* contents, int16_t containerSlot,
                               CView* view, CContextTarget* target, int32_t listArgument)
    : CMivoSel(owner, target, contents, containerSlot, view),
      objects(this, listArgument, 0, kSelListFlags, kTypeInt32),
      handleEntries(this, 0, 0, kSelListFlags, kTypeInt32) {
    CommonInit();
}

CDrawSelection::CDrawSelection(CDrawContents* contents, CView* view)
    : CDrawSelection(nullptr, contents, 0, view, nullptr, 0) {}

// The entries come from storage here and may name objects that are no longer there; FlattenExtra
// has them checked once they are read.
CDrawSelection::CDrawSelection(const RItem& item, TClassInstanceSize size) : CMivoSel(item, size) {
    CommonInit();
}

void CDrawSelection::CommonInit() {
    SetMilieu(kDrawSelMilieu);
    SetSelFlags(kSelConstructorFlag, true);
}

// Whatever points back at the selection is cut loose first: the info window, the drawing's
// observer entry and the coordinate commands. The entries' references are dealt with last.
CDrawSelection::~CDrawSelection() {
    DrawInfoSelectionGone(this);
    SwitchNotifications(false);
    while (CDCoordCommand* command = coordCommands) {
        // The head moves on before the command is cleared, because SetSelection(nullptr, nullptr)
        // wipes the command's link to the next one too.
        coordCommands = command->Next();
        command->SetSelection(nullptr, nullptr);
    }
    if (heldList) heldList->Release();
    heldList = nullptr;
    CDrawModule::ResetDuplSelection(this);
    // The entries' uses go back while the drawing is alive.
    if (CDrawContents* drawing = Contents()) {
        for (CList32* list : {&objects, &handleEntries}) {
            // The sign of an object entry only tells that handles of it are selected, so std::abs
            // brings back the reference itself. The entries need not be deleted, as the lists go
            // with the selection.
            for (int32_t k = list->Count(); k >= 1; --k)
                GiveBackReferenceUse(drawing, std::abs(list->At(k)));
        }
    }
}

// Null when the component is not a drawing, so a caller has to test the result before using it.
CDrawContents* CDrawSelection::Contents() const {
    CMivoComponent* component = Component();
    return CObject::IsA(component, kCDrawContentsClassTag) ? static_cast<CDrawContents*>(component)
                                                           : nullptr;
}

// Positions in the lists begin at 1, which leaves 0 free to mean that the value is not there. An
// empty list gives 0 without a search.
int32_t CDrawSelection::FindEntry(CList32& list, int32_t value) {
    return list.Count() ? list.Find(value, 0) : 0;
}

void CDrawSelection::GiveBackUse(int32_t reference) {
    GiveBackReferenceUse(Contents(), reference);
}

// ---- objects ----

bool CDrawSelection::IsInSelection(int32_t index) {
    CDrawContents* drawing = Contents();
    if (!drawing || index <= 0 || objects.Count() == 0) return false;
    const int32_t reference = drawing->GetObjectDataRef(index, 0);
    if (reference == 0) return false;
    // An object with reference 7 has the entry 7, or -7 while handles of it are selected, so both
    // signs are looked up.
    return FindEntry(objects, reference) || FindEntry(objects, -reference);
}

// Turns the stored references into the objects' present indexes. The result is a copy in the order
// of the entries, not in the drawing's order, and leaves out references whose object is gone.
std::vector<int32_t> CDrawSelection::Selected() {
    std::vector<int32_t> indexes;
    CDrawContents* drawing = Contents();
    if (!drawing) return indexes;
    for (int32_t k = 1; k <= objects.Count(); ++k)
        if (const int32_t index = drawing->GetRefObject(std::abs(objects.At(k))))
            indexes.push_back(index);
    return indexes;
}

void CDrawSelection::AddToSelection(int32_t index) {
    CDrawContents* drawing = Contents();
    if (!drawing || index < 1 || index > drawing->Count()) return;
    TDrawObjHeader head{};
    if (!drawing->ObjectHead(index, &head)) return;
    // Group members and hidden objects are refused without any sign to the caller. One that
    // depends on the object being selected has to ask IsInSelection afterwards, as
    // AddHandleToSelection does.
    if (head.parentRef != 0 || (head.flags & kDrawObjHidden)) return;
    const int32_t existing = drawing->GetObjectDataRef(index, 0);
    if (existing != 0 && FindEntry(objects, existing)) return;
    const int32_t reference = drawing->CreateObjectDataRef(index, 0);
    try {
        // CreateObjectDataRef took a use for the new entry. If the list cannot take the entry,
        // that use goes back at once, since no entry is left to return it later.
        objects.InsertInOrder(reference);
    } catch (...) {
        GiveBackUse(reference);
        throw;
    }
    HilitePrimitive(index, nullptr, true);
    SelectionChanged();
}

void CDrawSelection::RemoveFromSelection(int32_t index) {
    CDrawContents* drawing = Contents();
    if (!drawing || index < 1 || objects.Count() == 0) return;
    const int32_t reference = drawing->GetObjectDataRef(index, 0);
    if (reference == 0) return;
    int32_t at = FindEntry(objects, reference);
    const int32_t flaggedAt = FindEntry(objects, -reference);
    if (!at && !flaggedAt) return;
    HilitePrimitive(index, nullptr, false);
    if (flaggedAt) {
        // From the last entry down, because DeleteAt closes the gap and would otherwise move an
        // unvisited entry under the current position.
        for (int32_t k = handleEntries.Count(); k >= 1; --k) {
            const int32_t handleRef = handleEntries.At(k);
            if (drawing->GetRefObject(handleRef) != index) continue;
            handleEntries.DeleteAt(k);
            GiveBackUse(handleRef);
        }
    }
    objects.DeleteAt(at ? at : FindEntry(objects, -reference));
    // The object's own use goes last: the handle references held uses of it too.
    GiveBackUse(reference);
    // The removed object may have been the last curve; CheckState then ends the curve edit mode.
    if (modeFlags & kDrawSelCurveEdit) CheckState();
    SelectionChanged();
}

void CDrawSelection::DeSelect(int flags) {
    // The keep-once mark is spent in place of the selection: with kDeSelectHonourKeepOnce the
    // first call clears the mark and returns, and the second one deselects.
    if ((flags & kDeSelectHonourKeepOnce) && (modeFlags & kDrawSelKeepOnce)) {
        modeFlags &= ~kDrawSelKeepOnce;
        return;
    }
    if (!(flags & kDeSelectKeepModes)) {
        // Has to run while the objects are still listed: leaving the create mode reads the single
        // selected curve to record it and give it its content kind. After the lists are emptied it
        // would find nothing.
        SetCurveCreateMode(false);
        if (modeFlags & kDrawSelCurveEdit) {
            DeSelectAllHandles(flags);
            SetCurveEditMode(false, flags);
            ChangeCurveEditMode(true, false);
        }
    }
    if (objects.Count() > 0) {
        CDrawContents* drawing = Contents();
        while (objects.Count() > 0) {
            // The reference is resolved to an index before its use goes back, as it need not name
            // the object any longer once its last use is gone.
            const int32_t reference = std::abs(objects.At(objects.Count()));
            objects.DeleteAt(objects.Count());
            if (drawing)
                if (const int32_t index = drawing->GetRefObject(reference))
                    HilitePrimitive(index, nullptr, false);
            GiveBackUse(reference);
        }
        while (handleEntries.Count() > 0) {
            const int32_t reference = handleEntries.At(handleEntries.Count());
            handleEntries.DeleteAt(handleEntries.Count());
            GiveBackUse(reference);
        }
    }
    modeFlags &= ~kDrawSelKeepOnce;
    publisher = 0;
    // With kDeSelectSilent neither the property cache nor the coordinate commands hear of the
    // change here; a caller that needs them informed has to call SelectionChanged itself.
    if (!(flags & kDeSelectSilent)) SelectionChanged();
}

void CDrawSelection::SelectAll() {
    CDrawContents* drawing = Contents();
    // Opened before DeSelect, so that emptying and refilling the selection count as one change and
    // not as one for each object.
    TDrawSelectBatch batch(this);
    DeSelect(0);
    if (!drawing) return;
    // The objects a user can select by themselves: not hidden, and not inside a group (whose
    // group stands for them).
    for (int32_t index = 1; index <= drawing->Count(); ++index) {
        TDrawObjHeader head{};
        if (!drawing->ObjectHead(index, &head)) continue;
        if ((head.flags & kDrawObjHidden) || head.parentRef != 0) continue;
        AddToSelection(index);
    }
}

// Group selects nest, and only the end of the outermost one sends a notice, and then only if a
// change was noted meanwhile. Ten additions inside two nested group selects thus give a single
// SelectionChanged.
void CDrawSelection::EndGroupSelect() {
    --groupSelectDepth;
    if (groupSelectDepth < 1 && (modeFlags & kDrawSelChangePending)) SelectionChanged();
}

// Turns the entry's sign: 7 becomes -7 when a handle of the object is selected, and 7 again when
// the last one goes. Only the opposite sign is searched for, so repeating a call with the same
// `flag` finds nothing to turn.
void CDrawSelection::FlagElement(int32_t reference, bool flag) {
    const int32_t at = FindEntry(objects, flag ? reference : -reference);
    if (at) objects.ReplaceAt(at, -objects.At(at));
}

// A null `handle` stands for the object as a whole. All views of the drawing are told, so that
// panes showing the same object agree, and each gets this selection along with the request.
void CDrawSelection::HilitePrimitive(int32_t index, int16_t* handle, bool on) {
    CDrawContents* drawing = Contents();
    if (!drawing) return;
    TDrawViewsIterator views(drawing);
    CDrawView* view = nullptr;
    while (views.Next(&view))
        view->HiliteDrawObj(index, handle, on, this);
}

// Drops entries whose object is gone, has become a member of a group, or is listed twice. It walks
// downwards so that deleting leaves the unvisited entries in place, and it sends no
// SelectionChanged.
void CDrawSelection::Validate() {
    CDrawContents* drawing = Contents();
    if (!drawing) return;
    for (int32_t k = objects.Count(); k >= 1; --k) {
        const int32_t reference = std::abs(objects.At(k));
        const int32_t index = drawing->GetRefObject(reference);
        TDrawObjHeader head{};
        const bool gone = index == 0 || !drawing->ObjectHead(index, &head);
        // A stored list may name an object twice: the later entry goes.
        bool twice = false;
        // Signs are dropped for the comparison, so -7 and 7 count as the same object and the one
        // at the higher position goes.
        for (int32_t j = 1; j < k && !twice; ++j)
            twice = std::abs(objects.At(j)) == reference;
        if (!gone && head.parentRef == 0 && !twice) continue;
        objects.DeleteAt(k);
        // A dropped entry gives its use back, so that the reference does not outlive it.
        GiveBackUse(reference);
    }
}

// Ends the curve edit mode unless a visible curve is still selected; the first one found settles
// it. Without a drawing the mode ends as well.
void CDrawSelection::CheckState() {
    CDrawContents* drawing = Contents();
    if (drawing) {
        for (int32_t k = 1; k <= objects.Count(); ++k) {
            const int32_t index = drawing->GetRefObject(std::abs(objects.At(k)));
            TDrawObjHeader head{};
            if (!index || !drawing->ObjectHead(index, &head) || (head.flags & kDrawObjHidden))
                continue;
            if (IsCurveTool(drawing->GetPrimitiveToolClass(index))) return;
        }
    }
    SetCurveEditMode(false, 0);
}

// Joins the bounds kept in the objects' headers. With nothing selected the result is the
// inside-out rectangle of EmptyBounds and not a zero one; CalcObjectsExtent gives zero points in
// that case.
TRect CDrawSelection::Bounds() {
    TRect all = EmptyBounds();
    TDrawObjIterator walk(this, false, 0);
    while (walk.PlusPlus()) {
        TDrawObjHeader head{};
        if (Contents()->ObjectHead(walk.CurrentIndex(), &head)) Unite(&all, head.bounds);
    }
    return all;
}

namespace {

// The page the selection's objects are kept on; false when there is none.
bool PageOf(CDrawContents* drawing, TPoint* page) {
    *page = TPoint(kDrawFreePageSize, kDrawFreePageSize);
    // A drawing inside a container has its component size as the page; a free one keeps the fixed
    // size set above. A side of 0 means that there is no page, and the callers then do nothing.
    if (drawing->AggregatingContainer()) drawing->GetComponentSize(page);
    return page->x != 0 && page->y != 0;
}

} // namespace

int32_t CDrawSelection::CountOutOffPage() {
    CDrawContents* drawing = Contents();
    TPoint page;
    if (!drawing || !PageOf(drawing, &page)) return 0;
    int32_t count = 0;
    for (int32_t index : Selected()) {
        CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
        if (!tool) continue;
        const TRect r = tool->PositionRect(drawing, index);
        // Only an object wholly beyond an edge counts. On a page 100 wide, an object whose left
        // side is at 100 still touches the page, while one starting at 101 is off it.
        if (r.left > page.x || r.right < 0 || r.top > page.y || r.bottom < 0) ++count;
    }
    return count;
}

void CDrawSelection::ForceToBeOnPage(Fixed margin) {
    CDrawContents* drawing = Contents();
    TPoint page;
    if (!drawing || !PageOf(drawing, &page)) return;
    // The shift along one axis. With a page of 100 and a margin of 10, an object from 120 to 150
    // moves by 100 - 120 - 10 = -30 and starts at 90; one from -50 to -20 moves by 10 + 20 = 30
    // and ends at 10. An object that reaches into the page gets 0 and stays.
    auto offset = [margin](Fixed low, Fixed high, Fixed extent) -> Fixed {
        if (low > extent) return extent - low - margin;
        if (high < 0) return margin - high;
        return 0;
    };
    for (int32_t index : Selected()) {
        CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
        if (!tool) continue;
        const TRect r = tool->PositionRect(drawing, index);
        const TPoint d(offset(r.left, r.right, page.x), offset(r.top, r.bottom, page.y));
        if (d.x == 0 && d.y == 0) continue;
        tool->Move(drawing, index, d);
        tool->Recalc(drawing, index, false);
        // Held only after Move and Recalc have changed the object, so that the invalidated
        // rectangle is worked out from its new place.
        THeldDrawRecord held(drawing, index, false);
        const TRect dirty = tool->InvalidationRect(drawing, index, &held.handle, 0);
        drawing->InvalidateViews(&dirty, 1);
    }
}

// The focus view is taken only while it has a view above it. Otherwise the first of the drawing's
// views whose selection is this one answers, and null means that the selection is shown nowhere.
CView* CDrawSelection::GetView() {
    if (CView* focus = FocusView())
        if (focus->SuperView()) return focus;
    CDrawContents* drawing = Contents();
    if (!drawing) return nullptr;
    TDrawViewsIterator views(drawing);
    CDrawView* view = nullptr;
    while (views.Next(&view))
        if (drawing->GetSelection(view) == this) return view;
    return nullptr;
}

// ---- handles ----

void CDrawSelection::AddHandleToSelection(int32_t index, int16_t handle) {
    CDrawContents* drawing = Contents();
    if (!drawing) return;
    // The object has to be listed before its handle, because FlagElement can only negate an entry
    // that exists.
    if (!IsInSelection(index)) AddToSelection(index);
    const int32_t own = drawing->GetObjectDataRef(index, 0);
    if (own == 0 || !IsInSelection(index)) return; // not selectable
    // The handle's hilite goes off before its state changes and on again afterwards, so that the
    // new look is not drawn over the old one. RemoveHandleFromSelection and DeSelectHandles keep
    // the same order.
    HilitePrimitive(index, &handle, false);
    FlagElement(own, true);
    const int32_t existing = drawing->GetObjectDataRef(index, handle);
    // A handle has a reference of its own, distinct from its object's. A use is taken only when
    // the handle is not listed yet, which keeps one use to one entry.
    if (existing == 0 || !FindEntry(handleEntries, existing)) {
        const int32_t reference = drawing->CreateObjectDataRef(index, handle);
        try {
            handleEntries.InsertInOrder(reference);
        } catch (...) {
            GiveBackUse(reference);
            throw;
        }
    }
    HilitePrimitive(index, &handle, true);
    SelectionChanged();
}

void CDrawSelection::RemoveHandleFromSelection(int32_t index, int16_t handle) {
    CDrawContents* drawing = Contents();
    if (!drawing || handleEntries.Count() == 0) return;
    const int32_t own = drawing->GetObjectDataRef(index, 0);
    if (own == 0 || !IsInSelection(index)) return;
    HilitePrimitive(index, &handle, false);
    const int32_t reference = drawing->GetObjectDataRef(index, handle);
    // The one walk deletes the handle's entry and also finds out whether the object has other
    // handles selected. With handles 2 and 5 selected, removing 2 leaves the object's entry
    // negated, and removing 5 then turns it positive.
    bool others = false;
    for (int32_t k = handleEntries.Count(); k >= 1; --k) {
        const int32_t entry = handleEntries.At(k);
        if (entry == reference && reference != 0) {
            handleEntries.DeleteAt(k);
            GiveBackUse(entry);
        } else if (drawing->GetRefObject(entry) == index) {
            others = true;
        }
    }
    if (!others) FlagElement(own, false);
    HilitePrimitive(index, &handle, true);
    SelectionChanged();
}

// Deselects the handles of one object but leaves the object itself selected. Nothing happens, and
// no notice is sent, when none of its handles is selected.
void CDrawSelection::DeSelectHandles(int32_t index, int flags) {
    if (!HandleSelected(index)) return;
    CDrawContents* drawing = Contents();
    for (int32_t k = handleEntries.Count(); k >= 1; --k) {
        const int32_t entry = handleEntries.At(k);
        if (drawing->GetRefObject(entry) != index) continue;
        int16_t handle = drawing->GetRefPart(entry);
        HilitePrimitive(index, &handle, false);
        handleEntries.DeleteAt(k);
        GiveBackUse(entry);
        HilitePrimitive(index, &handle, true);
    }
    // The object's own reference can still be looked up here, although the handles' uses have gone
    // back, because the object's entry holds a use of it.
    FlagElement(drawing->GetObjectDataRef(index, 0), false);
    if (!(flags & kDeSelectSilent)) SelectionChanged();
}

void CDrawSelection::DeSelectAllHandles(int flags) {
    CDrawContents* drawing = Contents();
    if (!drawing) return;
    for (int32_t k = objects.Count(); k >= 1; --k) {
        // DeSelectHandles can send a change notice, and whoever receives it may shorten the list,
        // so the position is tested again before it is read.
        if (k > objects.Count()) continue;
        const int32_t entry = objects.At(k);
        // A positive entry belongs to an object without selected handles.
        if (entry >= 0) continue;
        if (const int32_t index = drawing->GetRefObject(-entry)) {
            DeSelectHandles(index, flags);
        } else {
            // The object went: its handle entries are of no use.
            objects.ReplaceAt(k, -entry);
        }
    }
}

// The negated entry alone gives the answer, without a walk over the handles. That holds only as
// long as changes to `handleEntries` are followed by FlagElement.
bool CDrawSelection::HandleSelected(int32_t index) {
    CDrawContents* drawing = Contents();
    if (!drawing || objects.Count() == 0 || handleEntries.Count() == 0) return false;
    const int32_t reference = drawing->GetObjectDataRef(index, 0);
    return reference != 0 && FindEntry(objects, -reference) != 0;
}

bool CDrawSelection::IsHandleInSelection(int32_t index, int16_t handle) {
    CDrawContents* drawing = Contents();
    if (!drawing || handleEntries.Count() == 0) return false;
    const int32_t reference = drawing->GetObjectDataRef(index, handle);
    return reference != 0 && FindEntry(handleEntries, reference) != 0;
}

// Null when no handle is selected at all or the object has no reference. Otherwise the caller gets
// a new sorted list of handle numbers, which may be empty, and has to release it.
CList32* CDrawSelection::GetSelectedHandles(int32_t index) {
    CDrawContents* drawing = Contents();
    if (!drawing || handleEntries.Count() == 0 || drawing->GetObjectDataRef(index, 0) == 0)
        return nullptr;
    auto* list = new CList32(nullptr, 0, 0, kSelListFlags, kTypeInt32);
    try {
        for (int32_t k = 1; k <= handleEntries.Count(); ++k) {
            const int32_t entry = handleEntries.At(k);
            if (drawing->GetRefObject(entry) == index)
                list->InsertInOrder(drawing->GetRefPart(entry));
        }
    } catch (...) {
        list->Release();
        throw;
    }
    return list;
}

// ---- curve modes ----

void CDrawSelection::SetCurveEditMode(bool on, int flags) {
    const uint8_t before = modeFlags;
    if (on) {
        // Entering the mode also arms the keep-once mark, so the next DeSelect that honours it
        // leaves the selection alone.
        modeFlags |= kDrawSelCurveEdit | kDrawSelKeepOnce;
    } else {
        modeFlags &= ~(kDrawSelCurveEdit | kDrawSelKeepOnce);
        // A curve edit command still under way works in the mode that ends here, so it is made to
        // switch to no command.
        if (CObject::IsA(gMouseCommand, kCCurveEditCommandClassTag))
            static_cast<CMouseCommand*>(gMouseCommand)->SwitchTo(nullptr, 0);
    }
    // Only the edit bit is compared: entering the mode a second time arms keep-once again but
    // sends no notice.
    if (((before ^ modeFlags) & kDrawSelCurveEdit) && !(flags & kDeSelectSilent))
        SelectionChanged();
}

void CDrawSelection::ChangeCurveEditMode(bool left, bool entered) {
    // Drops stale entries first, so that the views do not meet entries whose object is gone.
    Validate();
    CDrawContents* drawing = Contents();
    if (!drawing) return;
    TDrawViewsIterator views(drawing);
    CDrawView* view = nullptr;
    while (views.Next(&view))
        view->ChangeCurveEditMode(this, left, entered);
}

// Switching on only sets the bit. Switching off does the work put off while the curve was being
// drawn: it records the finished curve as one create message if there is a recorder, and gives the
// curve its pending content kind. A second call to switch off does nothing, as the bit is cleared
// at once.
void CDrawSelection::SetCurveCreateMode(bool on) {
    if (on) {
        modeFlags |= kDrawSelCurveCreate;
        return;
    }
    if (!(modeFlags & kDrawSelCurveCreate)) return;
    modeFlags &= ~kDrawSelCurveCreate;
    // Taken and cleared before the returns below, so that a kind meant for this curve cannot pass
    // to the next one.
    uint32_t kind = pendingContentKind;
    pendingContentKind = 0;
    if (kind == kNoContentKind) kind = 0;
    const TMessageRecorder recorder = gApplication ? gApplication->Recorder() : nullptr;
    if (kind == 0 && !recorder) return;
    CDrawContents* drawing = Contents();
    // The finished curve is recognised by being the only selected object; with none or several
    // there is nothing to record.
    if (!drawing || objects.Count() != 1) return;
    const int32_t index = drawing->GetRefObject(std::abs(objects.At(1)));
    if (index == 0) return;
    CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
    const bool polygon = CObject::IsA(tool, kCPolyDToolClassTag);
    const bool bezier = !polygon && CObject::IsA(tool, kCBezierDToolClassTag);
    if (!polygon && !bezier) return;
    if (recorder) {
        TempRef<TMessage> message(new TMessage(kMsgCreateElement, nullptr));
        TValue* place = drawing->MakePartCode(0, 0, 1);
        TToken where(drawing, place);
        place->Release();
        message->AddElement(kElemCreatePlace, &where, true);
        TValue classTag(kTypeTag, tool->ClassTag());
        message->AddElement(kElemCreateClass, &classTag, true);
        // Stands outside the block so that the points outlast the held record, which is let go
        // before the recorder runs.
        TValue points;
        {
            THeldDrawRecord held(drawing, index, false);
            const int32_t countAt = polygon ? kPolyPointCountOffset : kBezierPointCountOffset;
            // The record has to reach past the four-byte count before the count is read: for a
            // polygon that is 48 + 4 = 52 bytes. From a shorter record the message goes out with
            // no points.
            if (held.size >= static_cast<uint32_t>(countAt + 4)) {
                const auto n = drawrec::FieldAt<int32_t>(&held.handle, countAt);
                // Only the points the record really holds are recorded.
                const uint64_t room = (held.size - static_cast<uint32_t>(countAt + 4)) / 8;
                // A polygon record of 100 bytes has room for (100 - 52) / 8 = 6 points, so a
                // stored count of 9 is cut to 6. A negative count is caught first, because it
                // would become a huge number once made unsigned.
                const int32_t take = n < 0 ? 0
                                           : static_cast<int32_t>(std::min<uint64_t>(
                                                 {uint64_t(n), room, kMaxRecordedPoints}));
                for (int32_t k = 0; k < take; ++k) {
                    const auto p = drawrec::FieldAt<TPoint>(&held.handle, countAt + 4 + 8 * k);
                    TValue point(kTypePoint, &p, sizeof p, false);
                    points.AddToList(&point, true, false);
                }
            }
        }
        message->AddElement(kElemCreateData, &points, true);
        if (kind != 0) {
            TRecord parameters(0, 1);
            TValue kindValue(kTypeTag, kind);
            parameters.AddElement(kPropContentKind, &kindValue, true);
            message->AddElement(kElemCreateParameters, &parameters, true);
        }
        recorder(0, message.Get(), nullptr);
    }
    // Gives the live object the kind that the recorded message carries as a parameter. This part
    // runs without a recorder too.
    if (kind != 0) {
        TValue kindValue(kTypeTag, kind);
        TempRef<TValue> code(drawing->MakePartCode(drawing->GetObjectDataRef(index, 0), true));
        drawing->SetProperty(kPropContentKind, &kindValue, code.Get());
    }
}

// ---- master pages ----

void CDrawSelection::CountMasterObjects(CDrawSelection* selection, int32_t* count, bool* unlocked) {
    *count = 0;
    *unlocked = false;
    // A null selection, or one without a drawing, leaves the answers set above: a count of 0 and
    // nothing unlocked.
    CDrawContents* drawing = selection ? selection->Contents() : nullptr;
    if (!drawing) return;
    CMivoDocument* document = drawing->MivoDocument();
    const bool lock = document && document->MasterLock();
    TDrawObjIterator walk(selection, false, 0);
    // The walk stops early once a further object could not change the verdict: the count has
    // reached 2 and an unlocked object has been seen.
    while ((*count < 2 || !*unlocked) && walk.PlusPlus()) {
        TDrawObjHeader head{};
        if (!drawing->ObjectHead(walk.CurrentIndex(), &head)) continue;
        // A locked master object adds 2, while copies never bring the count above 1. Two copies
        // give 1, and a copy followed by a locked master object gives 3, so 2 or more means that a
        // locked one is among them.
        if (lock && (head.flags & kDrawObjMasterObject))
            *count += 2;
        else if (!(head.flags & kDrawObjMasterCopy))
            *unlocked = true;
        else if (*count == 0)
            *count = 1;
    }
}

// Returns 0 when nothing stands in the way. Locked master objects refuse in any case, copies only
// when `copiesCount` is set. The mixed codes tell that the selection also holds objects that are
// neither.
int32_t CDrawSelection::MasterRefusal(CDrawSelection* selection, bool copiesCount) {
    int32_t count = 0;
    bool unlocked = false;
    CountMasterObjects(selection, &count, &unlocked);
    if (count >= 2) return unlocked ? kStatusLockedMasterMixed : kStatusLockedMaster;
    if (count == 1 && copiesCount) return unlocked ? kStatusMasterCopyMixed : kStatusMasterCopy;
    return 0;
}

// ---- coordinates ----

void CDrawSelection::RegisterCoordCommand(CDCoordCommand* command, bool add) {
    if (!command) return;
    if (add) {
        if (command->Selection() == this) return;
        // The link to the next command is kept in the command itself, so it can hang in one
        // selection's list at a time and has to leave the old one first.
        if (command->Selection()) command->Selection()->RegisterCoordCommand(command, false);
        command->SetSelection(this, coordCommands);
        coordCommands = command;
        // The newcomer gets the present coordinates at once and need not wait for the next change
        // of the selection.
        TCDCoordinates* coordinates = nullptr;
        GetCoordinates(&coordinates);
        command->SetCoords(coordinates);
        return;
    }
    if (coordCommands == command) {
        coordCommands = command->Next();
    } else {
        // The list is linked one way only, so the command before the leaving one is searched for
        // and given the leaving one's successor. When the command is not found the list stays as
        // it is.
        for (CDCoordCommand* c = coordCommands; c; c = c->Next())
            if (c->Next() == command) {
                c->SetSelection(this, command->Next());
                break;
            }
    }
    command->SetSelection(nullptr, nullptr);
}

// ---- overrides ----

int32_t CDrawSelection::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // Whether Delete has anything to delete.
    if (tag == kPropSelCanDelete)
        return objects.Count() > 0 || handleEntries.Count() > 0 ? 0 : kStatusDrawSelNothing;
    // Whether Copy (and Cut) has objects to copy: not the handles of a curve being edited.
    if (tag == kPropSelCanCopy) {
        // While handles are being edited Copy is refused even though the curve itself counts as a
        // selected object.
        if (EditsHandles()) return kStatusNotAvailable;
        return objects.Count() > 0 ? 0 : kStatusDrawSelNothing;
    }
    // The info window of selected objects: the drawing's own.
    if (tag == kPropSelInfoWindow) {
        if (objects.Count() == 0) return kStatusDrawSelNothing;
        if (out) out->Set(kTypeTag, kDrawInfoWindow);
        return 0;
    }
    if (tag != kPropDrawSelEditHandles) {
        // The merged answer of the selected objects, while the cache knows the property.
        int32_t status = 0;
        // The cache describes whole objects, so it is left aside while handles are selected or
        // edited.
        const bool objectsOnly =
            objects.Count() > 0 && !EditsHandles() && handleEntries.Count() == 0;
        CDrawStyleList* styles = Contents() ? Contents()->StyleList() : nullptr;
        const bool styleProperty = styles && styles->PropertyInfo(tag) != 0;
        // A cached answer stands unless it is an error for a draw-style property, which is then
        // asked of the objects one by one below. With `flag` set the cache is not asked at all.
        if (!flag && objectsOnly && CacheHandlesProperty(tag, out, parameter, &status) &&
            (status >= 0 || !styleProperty))
            return status;
        // A draw-style property the merged styles do not give is each object's own.
        if (objectsOnly && styleProperty) {
            out->Dispose();
            status = FetchFromObjects(tag, out, parameter, flag);
            if (status >= 0) return status;
        }
        // The base selection is asked before AnswerDrawingDocument runs, which receives its status
        // together with `out`.
        return AnswerDrawingDocument(Contents(), tag, out,
                                     CMivoSel::GetProperty(tag, out, parameter, flag));
    }
    out->Dispose();
    out->Set(kTypeBoolean, EditsHandles() ? 1 : 0);
    return 0;
}

void CDrawSelection::FlattenExtra(int16_t phase, void* parameterBlock) {
    CMivoSel::FlattenExtra(phase, parameterBlock);
    // Entries that were just read may name objects that the drawing does not have, or that now
    // belong to a group. The check needs the drawing, so it is left out without one.
    if (phase == kFlattenReadExtra && Contents()) Validate();
}

int32_t CDrawSelection::TokenAccessor(int32_t request, void* params) {
    if (request == kTokRequestInsertionPos) {
        auto* p = static_cast<TTokPositionParams*>(params);
        // Without a part code the request concerns no particular object: the position in the
        // caller's block is overwritten with the beginning of the drawing, and the drawing
        // answers.
        if (p && !p->partCode) {
            if (CDrawContents* drawing = Contents()) {
                p->position = kPositionBeginning;
                return drawing->HandleTokenAccessor(request, params);
            }
        }
    }
    return CMivoSel::TokenAccessor(request, params);
}

namespace {

// The key that ends the editing of a text object.
constexpr uint16_t kDrawKeyEscape = 27;
// The keys that delete the selection, and the modifiers (Alt, Shift, Control) that make them
// another command.
constexpr uint16_t kDrawKeyBackspace = 8;
constexpr uint16_t kDrawKeyDelete = 46;
constexpr uint8_t kDrawKeyModifiers = 0x01 | 0x02 | 0x10;

} // namespace

// Opens an edit session on the text of a frame: it reads the frame's record, ends a session
// already open, makes room above this selection for the text's own, and then asks for the new
// session. With `click` null the session just opens. False means that no new session runs, though
// an earlier one may have been ended by then.
bool CDrawSelection::StartTextEdit(int32_t index, const TPoint* click) {
    CDrawContents* contents = Contents();
    if (!contents || index < 1) return false;
    CSmallText* text = contents->GetSmallText(false);
    auto* view = dynamic_cast<CDrawView*>(GetView());
    // An object whose record is shorter than a text frame's is turned away before the frame's
    // fields are read.
    if (!text || !view || contents->ObjectDataSize(index) < kTextFrameRecordBytes) return false;
    uint32_t part = 0;
    TRect r;
    bool fixed = false;
    TSMatrix mapping;
    {
        // The fields are copied out in a block of their own, so that the record is no longer held
        // when ending the earlier session deletes or moves objects.
        THeldDrawRecord record(contents, index, false, kTextFrameRecordBytes);
        part = drawrec::FieldAt<uint32_t>(&record.handle, kTextFrameTextRefOffset);
        r = drawrec::FieldAt<TRect>(&record.handle, kTextFrameTextRectOffset);
        fixed = (drawrec::Flags(&record.handle) & kTextFrameFixed) != 0;
        // A turned frame is edited turned, as it is drawn: its mapping about the text's centre.
        if (drawrec::Flags(&record.handle) & kDrawObjTransformed)
            mapping = CDrawTool::GetMapping(contents, &record.handle, r.Center());
    }
    if (part == 0 || !text->PartExists(part)) return false;
    // One edit at a time in a drawing: the frame before goes back to its own drawing. Ending
    // it deletes a frame left empty, which moves every later object down, so the frame is
    // found again by its reference (and not at all when it was the one deleted).
    const int32_t reference = contents->GetObjectDataRef(index, 0);
    if (contents->TextEditSession()) {
        view->EndTextEdit();
        index = reference != 0 ? contents->GetRefObject(reference) : 0;
        if (index < 1 || contents->ObjectDataSize(index) < kTextFrameRecordBytes ||
            !text->PartExists(part))
            return false;
    }
    // Keeps the text as it is before the edit. The drawing has one such place, so it is filled
    // only after the earlier session has ended.
    contents->TextBeforeEdit().Dispose();
    text->GetDataForPart(part, &contents->TextBeforeEdit());
    // A fixed frame keeps its width but sets no limit downwards: a text rectangle from 20 to 120
    // gives an area 100 wide with unbounded height.
    if (fixed) text->AreaChange(part, TRect(0, 0, r.right - r.left, kSmallTextUnbounded));
    // The session is known before its view comes, so that the view takes the frame's ground.
    contents->SetTextEditSession(-1, reference);
    // The text's selection goes above the drawing's, which takes the keys it leaves (Escape).
    CContextTarget* target = ContextTarget();
    // Only when this selection is on top is it pushed down; otherwise the stack belongs to another
    // one and is left as it is.
    const bool pushing = target && target->TopSelection() == this;
    if (pushing) target->PushSelection();
    const int32_t session = text->NewEditSession(part, TPoint(r.left, r.top), view, 0, nullptr,
                                                 mapping != TSMatrix() ? &mapping : nullptr);
    // A push the text did not take is not left for another selection.
    if (pushing && target->TopSelection() == this) target->SetSelection(this, 0);
    if (session == 0) {
        // Withdraws the provisional -1. Left in place, it would pass for an open session, and the
        // next StartTextEdit would try to end it.
        contents->SetTextEditSession(0, 0);
        return false;
    }
    contents->SetTextEditSession(session, reference);
    SetTextEditing(true);
    view->InvalidateView(nullptr);
    if (click) {
        // The edit view takes the click in its own place (in the window's coordinates); without
        // a click count it only puts the caret, it does not track the mouse. The text is not
        // selected first, so that the click is not taken for the start of a drag of it.
        if (auto* edit = dynamic_cast<CWordView*>(text->EditView(session)))
            if (CTextSelList* typing = edit->TextSelection()) typing->RemoveAllSelections();
        TPoint global = *click;
        view->LocalToGlobal(&global, nullptr, 1);
        text->StartMouseTracking(session, kMouseButtonPrimary, global, 0, 0, nullptr);
    }
    return true;
}

void CDrawSelection::StopTextEdit() {
    CDrawContents* drawing = Contents();
    if (!drawing || !textEdit || drawing->TextEditSession() == 0) return;
    // TempRef gives back the use taken by AddRef when the method ends. Until then the selection
    // stays alive, even if changing the target's selection drops the last other use.
    TempRef<CDrawSelection> held(this);
    AddRef();
    // Read before the session ends, since ending it clears the reference that leads back to the
    // edited object.
    const int32_t reference = drawing->TextEditReference();
    // The text's selection goes first, while the view it names is still there.
    if (CContextTarget* target = ContextTarget(); target && target->TopSelection() != this) {
        // This selection is put back on top only when it lies somewhere under the present top one.
        // If it does not, the target has moved on to another selection, which is not to be
        // replaced.
        bool below = false;
        for (CSelection* s = target->TopSelection(); s && !below; s = s->Pushed())
            below = s == this;
        if (below) target->SetSelection(this, 0);
    }
    if (auto* view = dynamic_cast<CDrawView*>(GetView()))
        view->EndTextEdit();
    else
        drawing->SetTextEditSession(0, 0);
    textEdit = 0;
    // The edited object is the selected one again, unless it went for want of text.
    if (const int32_t index = reference ? drawing->GetRefObject(reference) : 0; index > 0) {
        // AddToSelection returns without a notice when the object is already selected, so
        // SelectionChanged follows in any case.
        AddToSelection(index);
        SelectionChanged();
    }
}

namespace {

// The characters that typing into a shape leaves to others: break, backspace, tab, return,
// escape, delete and the arrows.
bool TypedIntoShape(uint16_t c) {
    constexpr uint16_t kLeftAlone[] = {3, 8, 9, 13, 27, 127};
    if (c < 32 && c >= 28) return false; // the arrows
    for (uint16_t left : kLeftAlone)
        if (c == left) return false;
    // The space, 32, is the first character that passes; 127 lies above that limit and so has to
    // be named in the list.
    return c >= 32;
}

// The text that the object's component stands for: a text itself, or the text of a chain.
CWordContents* ShownText(CObject* tenant) {
    // A null tenant gives null, because both casts yield null for it.
    if (auto* text = dynamic_cast<CWordContents*>(tenant)) return text;
    if (auto* chain = dynamic_cast<CPipeline*>(tenant))
        return dynamic_cast<CWordContents*>(chain->Contents());
    return nullptr;
}

} // namespace

// Typing with one shape selected goes into its text: the shape gets a text if it shows nothing,
// the end of the text is selected, and the character is passed to the selection that has come on
// top. False leaves the character to others; a text made on the way stays in the shape.
bool CDrawSelection::HandleChar(TCharEvents* events) {
    if (!events || !TypedIntoShape(events->Char())) return false;
    CDrawContents* drawing = Contents();
    if (!drawing || objects.Count() != 1 || handleEntries.Count() != 0) return false;
    const int32_t index = drawing->GetRefObject(std::abs(objects.At(1)));
    TDrawObjHeader head{};
    if (index < 1 || !drawing->ObjectHead(index, &head) || !(head.flags & kDrawObjCanHoldComponent))
        return false;
    CObject* tenant = drawing->TenantObjectAt(index);
    CWordContents* text = ShownText(tenant);
    if (!text) {
        // A shape that shows something else keeps it; so does one linked in a text chain
        // that holds no text yet, which a new text would cut from the chain.
        if (tenant) return false;
        const TValue kind(kTypeTag, kCWordContentsClassTag);
        TempRef<TValue> code(drawing->MakePartCode(index, 0, 0));
        if (drawing->SetProperty(kPropContentKind, &kind, code.Get()) < 0) return false;
        // Setting the property changes what the shape holds, so the tenant is looked up again
        // here, and the header is read again below before its tenant is used.
        text = ShownText(drawing->TenantObjectAt(index));
        if (!text) return false;
    }
    // The shape's view of its text, made now when the view has not drawn it yet.
    if (auto* view = dynamic_cast<CDrawView*>(GetView()); view && drawing->ObjectHead(index, &head))
        view->GetContentsView(head.tenant, true);
    // The end of the text is selected through the text, which makes its selection in the
    // shape's view the current one.
    TToken end;
    TTokPositionParams at{nullptr, 0, kInsertEnd, &end};
    if (text->TokenAccessor(kTokRequestInsertionPos, &at) < 0 || end.IsEmpty()) return false;
    // The text's selection takes this one's place at the target, which lets this one go.
    CContextTarget* target = ContextTarget();
    if (!target) return false;
    AddRef();
    // Gives the use back on every way out, the early returns included. It is declared before
    // `select` and therefore goes after it, so the message never names a selection that is gone.
    struct TSelfHold {
        CDrawSelection* self;
        ~TSelfHold() { self->Release(); }
    } hold{this};
    TMessage select(kMsgSelect, this);
    select.SetElement(kElemDirectObject, &end, true);
    const int32_t answer = text->Message(&select);
    if (answer < 0) return false;
    CSelection* top = target ? target->TopSelection() : nullptr;
    // If this selection is still on top, the text has not taken over, and passing the character on
    // would call this method again without end.
    if (!top || top == this) return false;
    return top->HandleChar(events);
}

// The order is Escape for an edited text, then the deleting keys, then the walking keys, and last
// the base selection. A key that comes with a shortcut goes straight to the base, and while a text
// is edited only Escape is taken here.
int32_t CDrawSelection::HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers,
                                       TEventData* event, TShortcutDesc* shortcut) {
    CDrawContents* drawing = Contents();
    if (key == kDrawKeyEscape && !shortcut && textEdit && drawing &&
        drawing->TextEditSession() != 0) {
        StopTextEdit();
        return kKeyHandled;
    }
    // Delete and Backspace delete what is selected, as Edit > Clear does; posted, so that the
    // deletion is one step of the user's undo. A text edited in the drawing takes the keys
    // itself: its selection is the top one then.
    if ((key == kDrawKeyDelete || key == kDrawKeyBackspace) && !shortcut &&
        (modifiers & kDrawKeyModifiers) == 0 && !textEdit && drawing &&
        (objects.Count() > 0 || handleEntries.Count() > 0) && gApplication &&
        gApplication->MsgDispatcher()) {
        TempRef<TMessage> message(new TMessage(kMsgSelDelete, nullptr));
        gApplication->MsgDispatcher()->PostMessage(message.Get(), this, nullptr, kPostRecord);
        return kKeyHandled;
    }
    if (!shortcut && !textEdit && drawing) {
        const int32_t walked = HandleWalkKey(key, modifiers);
        if (walked != kKeyNotHandled) return walked;
    }
    return CMivoSel::HandleKeyEvent(repeat, key, modifiers, event, shortcut);
}

void CDrawSelection::Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) {
    CMivoSel::Notify(code, flags, kind, other);
    CDrawContents* drawing = Contents();
    if (code == kNoticeCurrent && CDrawModule::sDrawModule) {
        try {
            CDrawModule::sDrawModule->LoadHandles();
        } catch (CException* e) {
            // Without the icon service the hilites show no handle marks; selecting goes on.
            e->Release();
        }
    }
    if ((code == kNoticeCurrent || code == kNoticeLeft) && drawing &&
        drawing->HilitesFollowSelection()) {
        TDrawViewsIterator views(drawing);
        CDrawView* view = nullptr;
        while (views.Next(&view))
            if (!(view->DrawViewFlags() & kViewInvalidateSkip))
                view->Invalidate(nullptr, nullptr, 0);
    }
    if (code == kNoticeLeft && kind == 0 && (flags & 0x1) && drawing) {
        if (textEdit && drawing->TextEditSession()) drawing->SetTextEditSession(0, 0);
        textEdit = 0;
        // The selection is emptied and stops observing the drawing when it leaves. Deselecting is
        // silent, so no change notice is sent for it.
        DeSelect(kDeSelectSilent);
        SwitchNotifications(false);
    }
    CheckHilite();
}

// Without a drawing `out` stays empty, and an empty selection stands for the whole drawing.
// Otherwise the objects come first and the handles after them, leaving out references whose object
// is gone.
void CDrawSelection::GetSelectionToken(TValue* out) {
    CDrawContents* drawing = Contents();
    out->Dispose();
    if (!drawing) return;
    if (objects.Count() == 0) {
        TToken whole(drawing, nullptr);
        out->Set(&whole, true);
        return;
    }
    auto add = [&](int32_t reference) {
        if (!drawing->GetRefObject(reference)) return;
        TValue* code = drawing->MakePartCode(reference, true);
        TToken token(drawing, code);
        code->Release();
        out->AddToList(&token, true, true);
    };
    // A negated entry is left out, as that object is represented by its selected handles, which
    // the next loop adds.
    for (int32_t k = 1; k <= objects.Count(); ++k)
        if (objects.At(k) > 0) add(objects.At(k));
    for (int32_t k = 1; k <= handleEntries.Count(); ++k)
        add(handleEntries.At(k));
}

void CDrawSelection::RecordSelection(void (*recorder)(int, TMessage*, CObject*)) {
    // A curve still being drawn is not recorded as a selection; SetCurveCreateMode records the
    // finished curve as a create message.
    if (modeFlags & kDrawSelCurveCreate) return;
    CMivoSel::RecordSelection(recorder);
}

uint32_t CDrawSelection::NeededEvents() {
    return CMivoSel::NeededEvents() | kNeededEventsExtra;
}

// The polygon is a new block at each call and null when memory runs out. With nothing selected all
// its corners lie at (0, 0).
TPolygon* CDrawSelection::CalcRevealShape(uint16_t) {
    TPoint topLeft, bottomRight;
    CalcObjectsExtent(this, &topLeft, &bottomRight, 0);
    const TRect extent(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    return RectToPolygon(&extent);
}

void CDrawSelection::SwitchNotifications(bool on) {
    CDrawContents* drawing = Contents();
    // A call for the present state does nothing, which keeps adding and removing the observer in
    // pairs.
    if (!drawing || on == observing) return;
    if (on)
        drawing->AddObserver(this);
    else
        drawing->RemoveObserver(this);
    observing = on;
}

void CDrawSelection::SelectionChanged() {
    modeFlags &= ~kDrawSelPropertyUndo;
    // Inside a group select the change is only noted, and EndGroupSelect calls this method again
    // when the outermost one closes.
    if (groupSelectDepth > 0) {
        modeFlags |= kDrawSelChangePending;
        return;
    }
    modeFlags &= ~(kDrawSelPropertyUndo | kDrawSelChangePending);
    // Emptied before anyone is told, because those who hear of the change ask for properties in
    // return and GetCoordinates would otherwise hand them the old cells.
    propCache->KillCache();
    CMivoSel::SelectionChanged();
    if (coordCommands) {
        TCDCoordinates* coordinates = nullptr;
        GetCoordinates(&coordinates);
        coordCommands->SetCoords(coordinates);
    }
    DrawInfoSelectionChanged(this);
}

void CDrawSelection::SetupPropertyCache() {
    TCDSelPropCache* cache = propCache.get();
    cache->KillCache();
    // Marked in use before anything is merged, or the next KillCache would pass the cache over. An
    // empty selection counts as filled too, so that it is not gathered again at each question.
    cache->flags |= kCacheInUse | kCacheFilled;
    CDrawContents* drawing = Contents();
    if (!drawing || objects.Count() == 0) {
        cache->flags |= kCacheEmptySelection;
        return;
    }
    TDrawObjIterator walk(this, false, 0);
    THandle record;
    while (walk.PlusPlus(&record))
        if (CDrawTool* tool = drawing->GetPrimitiveToolClass(walk.CurrentIndex()))
            tool->GetAllProperties(drawing, walk.CurrentIndex(), &record, cache);
}

// The caller gets a pointer into the cache and not a copy, so the cells it sees change with the
// next refill and last no longer than the selection.
void CDrawSelection::GetCoordinates(TCDCoordinates** out) {
    TCDSelPropCache* cache = propCache.get();
    if (handleEntries.Count() > 0) {
        cache->flags |= kCacheInUse;
        // The cells are about to hold handle positions. Without the filled mark, the objects' own
        // values are gathered afresh the next time they are needed.
        cache->flags &= ~kCacheFilled;
        for (int32_t& cell : cache->cells)
            cell = kCacheCellEmpty;
        // The horizontal positions go to the left, centre and right cells, the vertical ones
        // to the top, centre and bottom cells.
        const std::pair<uint32_t, int> axes[] = {{kPropDrawSelHandlesH, kCellPositionLeft},
                                                 {kPropDrawSelHandlesV, kCellPositionTop}};
        for (const auto& [tag, first] : axes) {
            TValue answer;
            // With handles selected GetProperty passes the cache by, so the cells being written
            // here are not read for the answer.
            const int32_t status = GetProperty(tag, &answer, nullptr, false);
            // An error, or an answer that is not a number, marks the cells of this axis as mixed.
            const uint32_t kind = status >= 0 ? answer.Kind() : 0;
            const bool number = kind == kKindNumeric || kind == kKindMeasureNumber;
            // Horizontal and vertical position cells alternate in the enum, hence the step of two:
            // from kCellPositionLeft, 6, the loop visits 6, 8 and 10, and from kCellPositionTop,
            // 7, it visits 7, 9 and 11.
            for (int cell = first; cell < kCacheCoordinateCells; cell += 2) {
                if (number)
                    TCDSelPropCache::MergeCell(&cache->cells[cell], answer.GetFixed());
                else
                    cache->cells[cell] = kCacheCellMixed;
            }
            answer.Dispose();
        }
    } else if (!(cache->flags & kCacheFilled)) {
        SetupPropertyCache();
    }
    *out = &cache->cells;
}

void CDrawSelection::CheckHilite() {
    Validate();
    CMivoSel::CheckHilite();
}

// ---- free functions ----

void CalcObjectsExtent(CObject* source, TPoint* topLeft, TPoint* bottomRight, uint32_t skipFlags) {
    // A drawing is measured over its own objects, a selection over its selected ones. A source of
    // any other class gives (0, 0) for both points.
    if (CObject::IsA(source, kCDrawContentsClassTag)) {
        GetDrawObjectsBounds(static_cast<CDrawContents*>(source), topLeft, bottomRight, skipFlags);
        return;
    }
    TRect all = EmptyBounds();
    bool any = false;
    if (CObject::IsA(source, kCDrawSelectionClassTag)) {
        auto* selection = static_cast<CDrawSelection*>(source);
        TDrawObjIterator walk(selection, false, 0);
        while (walk.PlusPlus()) {
            TDrawObjHeader head{};
            if (!selection->Contents()->ObjectHead(walk.CurrentIndex(), &head)) continue;
            // One flag in common with `skipFlags` is enough to leave an object out; with 0 none is
            // left out for its flags.
            if (head.flags & skipFlags) continue;
            Unite(&all, head.bounds);
            any = true;
        }
    }
    // `any` keeps the inside-out start rectangle from getting out when no object was counted.
    // Either pointer may be null here if the caller needs only the other point.
    if (topLeft) *topLeft = any ? TPoint(all.left, all.top) : TPoint(0, 0);
    if (bottomRight) *bottomRight = any ? TPoint(all.right, all.bottom) : TPoint(0, 0);
}

// The corners run from the left top over the right top and right bottom to the left bottom, and
// the first one is not repeated at the end. The block comes from Malloc and passes to the caller;
// null means no rectangle or no memory.
TPolygon* RectToPolygon(const TRect* rect) {
    if (!rect) return nullptr;
    constexpr int32_t kCorners = 4;
    auto* polygon = static_cast<TPolygon*>(Malloc(TPolygon::ByteSizeOf(kCorners), 0));
    if (!polygon) return nullptr;
    polygon->count = kCorners;
    polygon->points[0] = TPoint(rect->left, rect->top);
    polygon->points[1] = TPoint(rect->right, rect->top);
    polygon->points[2] = TPoint(rect->right, rect->bottom);
    polygon->points[3] = TPoint(rect->left, rect->bottom);
    return polygon;
}
