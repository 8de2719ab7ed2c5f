// New objects of a drawing made by message (the mouse, scripts, placed components), and the
// object being edited in place.
#include "components/styles/draw_style_list.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "components/kernel/mivo_component.h"
#include "draw/drawings/draw_view.h"
#include "transfer/files/file_spec.h"
#include "draw/drawings/draw_contents.h"
#include "ui/views/layout/layouter.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_undoer.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_object_tags.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/rect_array.h"
#include "draw/drawings/draw_tool.h"
#include "layout/pages/page.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/undo/undo_behavior.h"

#include <algorithm>
#include <cstring>

namespace {

// Places of a new object relative to the object the location names.
constexpr uint16_t kPlaceBefore = 2;
constexpr uint16_t kPlaceAfter = 4;
constexpr uint16_t kPlaceEnd = 8;
constexpr int32_t kNoPlaceObject = 0x7FFFFFFF;
constexpr int32_t kStatusNotARecord = static_cast<int32_t>(0x8007D0C8);
constexpr int32_t kStatusNoSuchObject = static_cast<int32_t>(0x8007D058);

// The transfer mode of data read into a place: an insertion.
constexpr int16_t kPlaceDataMode = 10;

// The change notice of the drawing and its element that names the new object.
constexpr uint32_t kElemNewObject = 0x14E6887;

// Hands the undo record of the new object to the drawing's undo behaviour, if any.
void RecordCreationUndo(CDrawContents* drawing, CDrawTool* tool, int32_t index) {
    CUndoBehavior* undo = drawing->UndoBehavior();
    if (!undo) return;
    // A new subscriber ends the history.
    if (tool->IsA(kCSubscriberDToolClassTag)) {
        drawing->KillUndo();
        return;
    }
    // A new group is undone by dissolving it, and made again on redo.
    if (tool->IsA(kCGroupDToolClassTag)) {
        TSafeObjPtr undoer(
            new CDrawUndoer(drawing, kMsgCreateElement, kDrawUndoUngroup, index, 0, nullptr, 0));
        undo->AddUndo(static_cast<CUndoer*>(undoer.Get()));
        return;
    }
    // Undo hides the new object and redo shows it; the record dropped while undone deletes it.
    TSafeObjPtr undoer(
        new CDrawUndoer(drawing, kMsgCreateElement, kDrawUndoCreate, index, 0, nullptr, 0));
    undo->AddUndo(static_cast<CUndoer*>(undoer.Get()));
}

} // namespace

bool CDrawContents::IsInTextEdit(int32_t index) {
    return textEditSession != 0 && textEditReference != 0 && index > 0 &&
           GetRefObject(textEditReference) == index;
}

void CDrawContents::PostTextEditChange(int32_t index, uint32_t tag, const TValue* value) {
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) ThrowError(kStatusMissing);
    TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
    TValue* code = MakePartCode(index, false);
    TToken target(this, tag, code);
    code->Release();
    message->AddElement(kElemTarget, &target, true);
    if (value) message->AddElement(kElemData, const_cast<TValue*>(value), true);
    dispatcher->PostMessage(message.Get(), this, nullptr, 0);
}

int32_t CDrawContents::CreateElement(TMessage*, uint32_t classTag, const TValue* location,
                                     const TValue* data, const TValue* properties, TValue* result) {
    const int32_t want = WantChange(0, 0, nullptr);
    if (want < 0) return want;
    int32_t f = kNoPlaceObject;
    int16_t part = 0;
    uint16_t place = 0;
    if (location && location->Type() == kTypeToken) {
        const TValue* code = static_cast<const TToken*>(location)->PartCode();
        int32_t at = 0;
        if (code && ResolvePartCode(code, &at, &part, &place)) f = at;
    }
    if (properties && properties->Type() != kTypeRecord) ThrowError(kStatusNotARecord);
    // The module makes a tool the first time an object of its class is asked for (a page's
    // automatic frame may come before any tool was chosen); other classes name elements.
    const bool toolClass = ::IsA(TStruct::FindClassInfo(classTag), kCDrawToolClassTag);
    CDrawTool* tool = CDrawModule::sDrawModule
                          ? CDrawModule::sDrawModule->LookupTool(classTag, toolClass)
                          : nullptr;
    CDrawModuleDocument* module = ModuleDocument();
    // Elements inside an object come with the tools that have them.
    if (!tool || !module) ThrowError(kStatusNoSuchObject);

    TDrawObjHeader header{};
    header.flags = kDrawObjPrints | kDrawObjHidden;
    header.toolInfoIndex = module->GetDrawToolInfoIndex(classTag);
    header.drawStyle = DefaultFill();
    if (header.drawStyle != 0)
        if (CDrawStyleList* styles = StyleList()) styles->UseFreeAt(header.drawStyle, true);
    int32_t before = Count() + 1;
    if (place == kPlaceBefore && f != kNoPlaceObject)
        before = f + 1;
    else if (place == kPlaceAfter && f != kNoPlaceObject)
        before = f;
    else if (place == kPlaceEnd)
        before = 1;
    if (before < 1 || before > Count() + 1) before = Count() + 1;
    const int32_t index = InsertBefore(before, &header, sizeof header);
    int32_t status;
    try {
        // Undo ignores what the tool records while it builds the new object: the creation is
        // undone as one step.
        TUndoSuspension suspended(this);
        status = tool->Create(this, index, data, properties);
    } catch (...) {
        tool->Delete(this, index, 0);
        throw;
    }
    if (status < 0) {
        tool->Delete(this, index, 0);
        ThrowError(status);
    }
    THandle handle;
    GetObjectData(index, &handle, nullptr, true);
    // Hidden while its tool built it.
    drawrec::PutFlags(&handle, drawrec::Flags(&handle) & ~kDrawObjHidden);
    const TRect changed = tool->InvalidationRect(this, index, &handle, 0);
    TDrawObjHeader made;
    std::memcpy(&made, handle.Lock(), sizeof made);
    ReleaseObjectData(index, &handle, true);
    CDrawModule::ResetDuplSelection(nullptr);

    const int32_t reference = CreateObjectDataRef(index, 0);
    if (result) {
        TValue* code = MakePartCode(reference, true);
        TToken token(this, code);
        code->Release();
        result->Set(&token, true);
    }
    RemoveObjectDataRef(index, 0);
    RecordCreationUndo(this, tool, index);
    RecalcUsedSize(&made.bounds, index, true);
    InitiateReflow(index, false);
    // A change of the document: its close asks to save it, and the undo takes the count back.
    IncDirty();
    if (HasObservers()) {
        TempRef<TMessage> notice(new TMessage(kMsgChanged, this));
        TValue which(kTypeInt32, static_cast<uint32_t>(index));
        notice->AddElement(kElemNewObject, &which, true);
        NotifyObservers(notice.Get(), false);
    }
    InvalidateViews(&changed, 1);
    return 0;
}

namespace {

// The size a new frame offers the component it shows, the size it takes when the component
// asks for none, and the step by which frames made one after the other move on.
constexpr Fixed kOfferedFrameSide = 100 * kFixedOne;
constexpr Fixed kSmallestFrameSide = 20 * kFixedOne;
constexpr Fixed kCascadeStep = 20 * kFixedOne;
// The largest page of a drawing of its own.
constexpr Fixed kFreePageSide = 8000 * kFixedOne;
// The size question a component answers in its layout block.
constexpr uint32_t kMsgDesiredSize = 0x65050;
constexpr uint32_t kElemLayoutBlock = 0x65137;
constexpr uint32_t kTypeLayoutBlock = 0xAE050;
// What a frame shows, among the properties of its creation.
constexpr uint32_t kPropShownComponent = 0x7D0CA;

// One axis of CheckOffsetForPage.
Fixed OffsetOnPage(Fixed d, Fixed nearEdge, Fixed farEdge, Fixed limit) {
    if (d > 0 && farEdge + d > limit) return nearEdge - d < 0 ? 0 : -d;
    if (d < 0 && nearEdge + d < 0) return farEdge - d > limit ? 0 : -d;
    return d;
}

} // namespace

void CDrawContents::CheckOffsetForPage(const TRect& rect, TPoint* offset) {
    if (!offset) return;
    TPoint page(kFreePageSide, kFreePageSide);
    // A layout's page keeps what is moved on it within the page itself; the extent of its
    // objects would turn a cascade back at the last object's edge.
    const auto* layoutPage = dynamic_cast<const CPage*>(AggregatingContainer());
    if (layoutPage && layoutPage->PageSize().x > 0 && layoutPage->PageSize().y > 0)
        page = layoutPage->PageSize();
    else if (AggregatingContainer())
        GetComponentSize(&page);
    offset->x = OffsetOnPage(offset->x, rect.left, rect.right, page.x);
    offset->y = OffsetOnPage(offset->y, rect.top, rect.bottom, page.y);
}

int32_t CDrawContents::CreateNthRectContainer(const TToken& component, const TPoint* position,
                                              int16_t n) {
    CObject* shown = component.Object();
    if (!shown) ThrowError(kStatusBadParameter);
    TLayoutPB layout;
    layout.query = 1;
    layout.desired = TPoint(kOfferedFrameSide, kOfferedFrameSide);
    layout.max = TPoint(kFreePageSide, kFreePageSide);
    if (AggregatingContainer()) GetComponentSize(&layout.max);
    {
        TValue block(kTypeLayoutBlock, reinterpret_cast<uintptr_t>(&layout));
        TMessage query(kMsgDesiredSize | kMsgQueryBit, nullptr, 0, 1, kElemLayoutBlock, kEncodeCopy,
                       &block);
        TempRef<CObject> held(shown);
        shown->AddRef();
        try {
            shown->Message(&query); // the answer is in the block
        } catch (CException* e) {
            e->Release(); // a component that cannot say keeps the size offered
        }
    }
    TPoint size = layout.desired;
    if (size.x <= 0) size.x = kSmallestFrameSide;
    if (size.y <= 0) size.y = kSmallestFrameSide;
    TPoint corner;
    if (position)
        corner = *position;
    else
        DefaultObjPosition(size, &corner);
    TRect frame(corner.x, corner.y, corner.x + size.x, corner.y + size.y);
    if (n > 0) {
        TPoint offset(kCascadeStep, kCascadeStep);
        for (int16_t step = 0; step < n; ++step) {
            CheckOffsetForPage(frame, &offset);
            if (offset.x == 0 && offset.y == 0) break;
            frame.Offset(offset.x, offset.y);
        }
    }
    TValue data(kTypeRect, &frame, static_cast<int16_t>(sizeof frame), false);
    TRecord properties(kTypeRecord);
    TToken token = component;
    properties.SetElement(kPropShownComponent, &token, true);
    return CreateElement(nullptr, kCRectDToolClassTag, nullptr, &data, &properties, nullptr);
}

uintptr_t CDrawContents::CreateElementHandler(CObject* self, uintptr_t classTag,
                                              const TValue* location, const TValue* data,
                                              const TValue* properties, TValue* result) {
    const int32_t status = static_cast<CDrawContents*>(self)->CreateElement(
        nullptr, static_cast<uint32_t>(classTag), location, data, properties, result);
    return static_cast<uintptr_t>(static_cast<uint32_t>(status));
}

// ==== changing an object's property by message ====

void CDrawContents::RecordPropertyUndo(int32_t index, uint32_t tag, const TValue& old) {
    CUndoBehavior* undo = UndoBehavior();
    if (!undo) return;
    TSafeObjPtr record(new CDrawUndoer(this, kMsgSetData, kDrawUndoSetData));
    auto* undoer = static_cast<CDrawUndoer*>(record.Get());
    undoer->MakePropertyUndo(tag, 0);
    undoer->AddObjectToPropUndoer(index, &old, nullptr);
    undo->AddUndo(static_cast<CUndoer*>(undoer));
}

CDrawUndoer* CDrawContents::MakePlacementUndo(const std::vector<int32_t>& objects,
                                              uint32_t message) {
    if (!UndoBehavior()) return nullptr;
    auto* undoer = new CDrawUndoer(this, message, kDrawUndoSetData);
    undoer->MakePropertyUndo(kPropObjectPosition, kPropObjectMatrix);
    for (const int32_t index : objects) {
        std::vector<int32_t> leaves = GroupMembers(index, false);
        if (!IsGroupObject(index)) leaves = {index};
        for (const int32_t leaf : leaves) {
            CDrawTool* tool = GetPrimitiveToolClass(leaf);
            if (!tool) continue;
            TValue position, matrix;
            {
                THeldDrawRecord held(this, leaf, false);
                if (tool->GetObjProperty(this, leaf, &held.handle, held.size, kPropObjectPosition,
                                         &position, 0, true) < 0 ||
                    tool->GetObjProperty(this, leaf, &held.handle, held.size, kPropObjectMatrix,
                                         &matrix, 0, true) < 0)
                    continue;
            }
            undoer->AddObjectToPropUndoer(leaf, &position, &matrix);
        }
    }
    if (undoer->Elements().empty()) {
        undoer->Release();
        return nullptr;
    }
    return undoer;
}

int32_t CDrawContents::PlaceAtPoint(const TToken& place, const TValue& value, int16_t placeCount) {
    const TValue* part = place.PartCode();
    TPoint at;
    if (place.Object() != static_cast<CObject*>(this) || place.IsPropertyToken() || !part ||
        part->Type() != kTypePoint || !part->payload ||
        part->size < static_cast<int16_t>(sizeof at))
        return kStatusPassToBase;
    std::memcpy(&at, reinterpret_cast<const void*>(part->payload), sizeof at);
    if (value.Type() == kFileSpecValueType) {
        // A file is read in by the translator that makes a component of it (a picture): the
        // translator gives the new component back to this place.
        TValueList accepted(false);
        TValue flavour(kTypeTag, kDropTypeComponent);
        accepted.AddElement(&flavour, true);
        // The component comes back with the place's count, so that its frame is cascaded.
        TempRef<TMessage> read(new TMessage(kMsgSetData, nullptr));
        if (placeCount > 1) {
            TValue count(kTypeInt16, uintptr_t(uint16_t(placeCount)));
            read->SetElement(kElemPlaceCount, &count, true);
        }
        place.SetData(read.Get(), &value, kPlaceDataMode, &accepted, nullptr);
        return 0;
    }
    if (!TToken::IsToken(&value)) return kStatusPassToBase;
    const auto& component = static_cast<const TToken&>(value);
    // Only a whole component of this document is shown in a frame.
    auto* shown = dynamic_cast<CMivoComponent*>(component.Object());
    if (component.PartCode() || !shown || shown->Document() != Document()) return kStatusPassToBase;
    return CreateNthRectContainer(component, &at, placeCount > 1 ? int16_t(placeCount - 1) : 0);
}

int32_t CDrawContents::SetObjectData(const TValue* target, const TValue* value,
                                     int16_t placeCount) {
    if (!target || target->Type() != kTypeToken || !value) return kStatusPassToBase;
    const auto* token = static_cast<const TToken*>(target);
    // A place at a point of the drawing: what is dropped or placed there.
    if (!token->IsPropertyToken())
        if (const int32_t placed = PlaceAtPoint(*token, *value, placeCount);
            placed != kStatusPassToBase)
            return placed;
    if (token->Object() != static_cast<CObject*>(this) || !token->IsPropertyToken())
        return kStatusPassToBase;
    int32_t index = 0;
    int16_t part = 0;
    uint16_t subPart = 0;
    if (!ResolvePartCode(token->PartCode(), &index, &part, &subPart) || part != 0 || index < 1 ||
        index > Count())
        return kStatusPassToBase;
    CDrawTool* tool = GetPrimitiveToolClass(index);
    if (!tool) return kStatusPassToBase;
    const uint32_t tag = token->Property();
    const int32_t want = WantChange(0, 0, nullptr);
    if (want < 0) return want;
    TValue old;
    TRect before;
    bool known;
    {
        THeldDrawRecord held(this, index, false);
        known = tool->GetObjProperty(this, index, &held.handle, held.size, tag, &old, 0, true) >= 0;
        before = tool->InvalidationRect(this, index, &held.handle, 0);
    }
    // A group's transformation changes its members by the value given: undo gives each member
    // back its place, since setting the old value again would change them once more.
    TSafeObjPtr placement(IsGroupObject(index) && IsObjectTransformTag(tag)
                              ? MakePlacementUndo({index}, kMsgSetData)
                              : nullptr);
    int32_t status;
    {
        THeldDrawRecord held(this, index, true);
        status = tool->SetObjProperty(this, index, &held.handle, held.size, tag, value, 0, 0);
    }
    if (status < 0) return status;
    if (status != kStatusDrawChanged) return status;
    if (placement.Get()) {
        if (CUndoBehavior* undo = UndoBehavior())
            undo->AddUndo(static_cast<CUndoer*>(static_cast<CDrawUndoer*>(placement.Get())));
    } else if (known) {
        RecordPropertyUndo(index, tag, old);
    }
    TRect rects[2] = {before, before};
    {
        THeldDrawRecord held(this, index, false);
        rects[1] = tool->InvalidationRect(this, index, &held.handle, 0);
    }
    TDrawObjHeader head{};
    if (ObjectHead(index, &head)) RecalcUsedSize(&head.bounds, index, true);
    IncDirty();
    InvalidateViews(rects, 2);
    return status;
}

uintptr_t CDrawContents::SetDataHandler(CObject* self, const TValue* target, const TValue* value,
                                        int16_t, bool, const TValue*, int16_t placeCount) {
    return StatusAnswer(
        static_cast<CDrawContents*>(self)->SetObjectData(target, value, placeCount));
}

int32_t CDrawContents::MakeGroup(CObject* sender, TValueList* tokens, uint16_t placeFlag,
                                 int32_t* status) {
    *status = 0;
    TempRef<TMessage> create(new TMessage(kMsgCreateElement, sender));
    TValue cls(kTypeTag, kCGroupDToolClassTag);
    create->AddElement(kElemCreateClass, &cls, true);
    {
        TValue* whole = MakePartCode(0, 0, placeFlag);
        TToken place(this, whole);
        whole->Release();
        create->AddElement(kElemCreatePlace, &place, true);
    }
    create->AddElement(kElemData, tokens, true);
    TValue empty;
    create->AddElement(kElemResult, &empty, true);
    *status = Message(create.Get());
    if (*status < 0) return 0;
    int32_t group = 0;
    if (TValue* result = create->LookupParameter(kElemResult)) {
        int16_t part = 0;
        uint16_t sub = 0;
        if (result->Type() == kTypeToken)
            ResolvePartCode(static_cast<TToken*>(result)->PartCode(), &group, &part, &sub);
        result->Release();
    }
    return group > 0 ? group : 0;
}

void CDrawContents::SelectAndMoveClonedObjects(int32_t first, const TPoint* offset,
                                               CDrawSelection* selection, CRectArray* rectangles) {
    if (offset && offset->x == 0 && offset->y == 0) offset = nullptr;
    for (int32_t index = std::max(first, 1); index <= Count(); ++index) {
        TDrawObjHeader head{};
        if (!ObjectHead(index, &head) || head.parentRef) continue;
        if (offset || rectangles) {
            if (CDrawTool* tool = GetPrimitiveToolClass(index)) {
                if (offset) tool->Move(this, index, *offset);
                tool->Recalc(this, index, false);
                if (rectangles) {
                    TRect area = tool->InvalidationRect(this, index, nullptr, 0);
                    area.Inset(-kDrawChangeMargin, -kDrawChangeMargin);
                    rectangles->Add(area);
                }
            }
        }
        if (selection) selection->AddToSelection(index);
    }
}
