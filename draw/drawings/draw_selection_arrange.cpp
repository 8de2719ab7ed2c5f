// The selection's commands that rearrange the selected objects as a whole: grouping and
// ungrouping, their stacking order, aligning and distributing them, and flipping them. A query (the
// tag with the query bit) asks only whether the command is available: 0, or kStatusNotAvailable.
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/list32.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_object_tags.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/draw_undoer.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "graphics/values/matrix.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <climits>
#include "components/commands/command.h"
#include "runtime/application/undo/undo_behavior.h"

namespace {

constexpr uint32_t kMsgSelArrange = 0x014E6820;
constexpr uint32_t kMsgSelFlip = 0x014E6880;
constexpr uint32_t kParamArrangeCode = 0x014E68E7;
constexpr uint32_t kParamFlipCode = 0x014E68D7;
constexpr uint32_t kTypeFourChars = 0x0008D000;
constexpr uint32_t kFlipHorizontal = 0x466C7058; // 'FlpX'
constexpr uint32_t kFlipVertical = 0x466C7059;   // 'FlpY'
constexpr int32_t kStatusNotHandledCode = static_cast<int32_t>(0x8003B028);
constexpr uint32_t kMsgSelGroup = 0x014E6830;
constexpr uint32_t kMsgSelUngroup = 0x014E6850;
constexpr uint32_t kMsgSelAlign = 0x014F1810;
constexpr uint32_t kMsgSelForgetTransform = 0x014E6890;
// Joining two selected curves and splitting one at its selected point.
constexpr uint32_t kMsgSelJoin = 0x014E6860;
constexpr uint32_t kMsgSelSplit = 0x014E6870;
constexpr uint32_t kMsgSelObjectsEqual = 0x014548A0;
constexpr uint32_t kParamAlignHorizontal = 0x014F1827;
constexpr uint32_t kParamAlignVertical = 0x014F1817;
constexpr uint32_t kParamSpacingHorizontal = 0x014F1847;
constexpr uint32_t kParamSpacingVertical = 0x014F1837;
// A group with a master link, or a linked text chain, cannot be grouped or ungrouped.
constexpr int32_t kStatusGroupImpossible = static_cast<int32_t>(0x814E8168);
constexpr int32_t kStatusSubscriberInGroup = static_cast<int32_t>(0x814E8138);
// Members dissolved off the page come back this far inside it.
constexpr Fixed kOnPageMargin = 0x30000;

// The command's code: its own parameter, else the value of the menu item that sent it.
uint32_t CodeOf(uintptr_t code, const TValue* perform) {
    // A nonzero parameter wins over the menu's value, and a menu value of another type than
    // kTypeFourChars counts as no code. The answer 0 therefore means that no code was given:
    // FlipHandler then does nothing, while ArrangeHandler passes the 0 on to DoArrange.
    if (code) return static_cast<uint32_t>(code);
    if (perform && perform->Type() == kTypeFourChars) return static_cast<uint32_t>(perform->payload);
    return 0;
}

// The drawing's observers and its document hear of the change.
void MarkChanged(CDrawContents* drawing) {
    drawing->Changed(0, true);
    drawing->IncDirty();
}

// Hands the selection to DoArrange as one sorted list of indexes, because stacking order concerns
// the objects together and not one by one. The query is answered before KillUndo and WantChange,
// so asking for availability leaves the drawing and its undo as they are.
uintptr_t ArrangeHandler(CObject* self, uintptr_t code, const TValue* perform, TMessage* message) {
    auto* selection = static_cast<CDrawSelection*>(self);
    CDrawContents* drawing = selection->Contents();
    if (!drawing || selection->Selected().empty()) return StatusAnswer(kStatusNotAvailable);
    if (message && message->IsQuery()) return 0;
    drawing->KillUndo();
    const int32_t want = selection->WantChange(0, 0, nullptr);
    // A negative status from WantChange is a refusal and becomes the command's answer before the
    // drawing is touched. The other changing handlers that call it follow the same rule.
    if (want < 0) return StatusAnswer(want);
    TempRef<CList32> indexes(drawing->PrimitiveSelection(
        selection, CDrawContents::kPrimitiveSelSorted | CDrawContents::kPrimitiveSelMembers));
    // When DoArrange answers false the order counts as unchanged: the views are not redrawn and
    // the document does not become dirty.
    if (!drawing->DoArrange(CodeOf(code, perform), indexes.Get())) return 0;
    drawing->InvalidateViews(nullptr, 0);
    MarkChanged(drawing);
    return StatusAnswer(kStatusDrawChanged);
}

// Flips the selected objects one by one through CDrawTool::FlipObject, inside one undo record made
// beforehand. The refusals come first, so a locked object or an unknown code ends the command
// before any record or flip exists.
uintptr_t FlipHandler(CObject* self, uintptr_t code, const TValue* perform, TMessage* message) {
    auto* selection = static_cast<CDrawSelection*>(self);
    CDrawContents* drawing = selection->Contents();
    const std::vector<int32_t> chosen = selection->Selected();
    if (!drawing || chosen.empty()) return StatusAnswer(kStatusNotAvailable);
    if (message && message->IsQuery()) return 0;
    const uint32_t direction = CodeOf(code, perform);
    // No code at all is answered with 0, as nothing to do; a code that is present but unknown gets
    // kStatusNotHandledCode further down.
    if (direction == 0) return 0;
    const int32_t want = selection->WantChange(0, 0, nullptr);
    if (want < 0) return StatusAnswer(want);
    if (const int32_t refused = CDrawSelection::MasterRefusal(selection, true))
        return StatusAnswer(refused);
    if (direction != kFlipHorizontal && direction != kFlipVertical)
        return StatusAnswer(kStatusNotHandledCode);
    // Undo gives every object back the position and the matrix it has now; a group's are its
    // members'.
    if (CUndoBehavior* undo = drawing->UndoBehavior()) {
        // The record must be made ahead of the loop, since FlipObject changes the very values it
        // has to keep. If no record comes back, the flip still takes place, without an undo step.
        TSafeObjPtr record(drawing->MakePlacementUndo(chosen, kMsgSelFlip));
        if (record.Get())
            undo->AddUndo(static_cast<CUndoer*>(static_cast<CDrawUndoer*>(record.Get())));
    }
    int32_t answer = 0;
    bool changed = false;
    for (const int32_t index : chosen) {
        const int32_t status =
            CDrawTool::FlipObject(drawing, index, direction == kFlipHorizontal);
        if (status == kStatusDrawChanged) changed = true;
        // This keeps the status of the object handled last, which is the answer when nothing was
        // flipped. One flipped object is enough to replace it: statuses of changed, then 0, still
        // answer kStatusDrawChanged.
        answer = status;
    }
    if (changed) answer = kStatusDrawChanged;
    if (answer > 0) {
        selection->SelectionPropertyChanged(kPropObjectMatrix);
        MarkChanged(drawing);
    }
    return StatusAnswer(answer);
}

// A tool that answers to both the group tag and the subscriber tag does not count here, so
// UngroupHandler leaves such objects whole. An index without a tool is no group either.
bool IsPlainGroup(CDrawContents* drawing, int32_t index) {
    CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
    return tool && tool->IsA(kCGroupDToolClassTag) && !tool->IsA(kCSubscriberDToolClassTag);
}

// Two things must hold together: the object carries the master flag, and its document has the
// master lock on. A drawing without a document therefore locks nothing.
bool LockedByMaster(CDrawContents* drawing, const TDrawObjHeader& head) {
    CMivoDocument* document = drawing->MivoDocument();
    return (head.flags & kDrawObjMasterObject) && document && document->MasterLock() != 0;
}

// Works in two passes. The loop gathers a token for each readable object and counts the obstacles;
// the obstacles are then judged together, so a refusal leaves the drawing ungrouped and unchanged.
// MakeGroup does the grouping from the tokens.
uintptr_t GroupHandler(CObject* self, const TValue*, TMessage* message) {
    auto* selection = static_cast<CDrawSelection*>(self);
    CDrawContents* drawing = selection->Contents();
    const std::vector<int32_t> chosen = selection->Selected();
    if (!drawing || chosen.size() < 2) return StatusAnswer(kStatusNotAvailable);
    if (message && message->IsQuery()) return 0;
    const int32_t want = selection->WantChange(0, 0, nullptr);
    if (want < 0) return StatusAnswer(want);
    int32_t subscribers = 0, locked = 0, linked = 0;
    bool impossible = false;
    TValueList tokens;
    for (const int32_t index : chosen) {
        TDrawObjHeader head{};
        if (!drawing->ObjectHead(index, &head)) continue;
        if (head.masterLink != 0) ++linked;
        // A master link on an ordinary object just raises the linked count, which leads to a
        // caution; on a group it rules out the command.
        if (head.masterLink != 0 && drawing->IsGroupObject(index)) impossible = true;
        if (LockedByMaster(drawing, head)) ++locked;
        CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
        if (tool && tool->IsA(kCSubscriberDToolClassTag)) ++subscribers;
        TValue* code = drawing->MakePartCode(index, false);
        TToken token(drawing, code);
        // MakePartCode hands over a reference that has to be given back, which can be done once
        // the token has been built from it.
        code->Release();
        tokens.AddElement(&token, true);
    }
    // The order of these tests decides which error is seen when several apply: subscribers first,
    // then locked objects, then linked groups.
    if (subscribers) ThrowError(kStatusSubscriberInGroup);
    // The count tells a wholly locked selection from a mixed one. With three objects selected,
    // three locked ones give kStatusLockedMaster, and one or two give kStatusLockedMasterMixed.
    if (locked)
        ThrowError(locked == static_cast<int32_t>(chosen.size()) ? kStatusLockedMaster
                                                                 : kStatusLockedMasterMixed);
    if (impossible) ThrowError(kStatusGroupImpossible);
    // This is a notice and not a question: the result of CautionUser is not looked at and grouping
    // goes on. Without an application object the notice is left out.
    if (linked && gApplication)
        gApplication->CautionUser(kCautionListDrawing, kCautionMasterLinksCut, nullptr, nullptr,
                                  nullptr, nullptr);
    int32_t status = 0;
    int32_t group = 0;
    {
        // The group is made at once, as one step for undo; it becomes the selection.
        TUndoGroup step;
        group = drawing->MakeGroup(selection, &tokens, 1, &status);
    }
    if (status < 0) return StatusAnswer(status);
    if (group > 0) {
        // The batch spans both calls, so that clearing the old selection and choosing the new
        // group belong together. The group's index comes from MakeGroup, and a value of 0 leaves
        // the selection as it was.
        TDrawSelectBatch batch(selection);
        selection->DeSelect(0);
        selection->AddToSelection(group);
    }
    return 0;
}

// Dissolves the plain groups in the selection and passes over other selected objects; one plain
// group is enough to make the command available. The steps are: refuse linked groups, count the
// members off the page and give notice, dissolve from the last group to the first, store undo,
// then bring stray members back to the page.
uintptr_t UngroupHandler(CObject* self, const TValue*, TMessage* message) {
    auto* selection = static_cast<CDrawSelection*>(self);
    CDrawContents* drawing = selection->Contents();
    const std::vector<int32_t> chosen = selection->Selected();
    const bool any = drawing && std::any_of(chosen.begin(), chosen.end(), [&](int32_t index) {
                         return IsPlainGroup(drawing, index);
                     });
    if (!any) return StatusAnswer(kStatusNotAvailable);
    if (message && message->IsQuery()) return 0;
    const int32_t want = selection->WantChange(0, 0, nullptr);
    if (want < 0) return StatusAnswer(want);
    // This loop runs to its end before any group is dissolved, so one group with a master link
    // stops the whole command and not just its own part.
    for (const int32_t index : chosen) {
        TDrawObjHeader head{};
        if (IsPlainGroup(drawing, index) && drawing->ObjectHead(index, &head) && head.masterLink)
            ThrowError(kStatusGroupImpossible);
    }
    CUndoBehavior* undo = drawing->UndoBehavior();
    // The undoer exists only when the drawing has an undo behaviour. Each dissolved group adds its
    // members to this one record, so a single undo step covers all the groups.
    TSafeObjPtr record(undo ? new CDrawUndoer(drawing, kMsgSelUngroup, kDrawUndoGroup) : nullptr);
    auto* undoer = static_cast<CDrawUndoer*>(record.Get());
    int32_t answer = 0;
    int32_t offPage = 0;
    {
        TDrawSelectBatch batch(selection);
        TempRef<CList32> indexes(
            drawing->PrimitiveSelection(selection, CDrawContents::kPrimitiveSelSorted));
        std::vector<int32_t> groups;
        // CList32 counts from 1, so the loop runs from 1 to Count() inclusive; its condition also
        // covers a missing list. The groups are copied to a vector of their own because the loop
        // below changes the selection they came from.
        for (int32_t k = 1; indexes.Get() && k <= indexes->Count(); ++k)
            if (IsPlainGroup(drawing, indexes->At(k))) groups.push_back(indexes->At(k));
        for (const int32_t index : groups) {
            TDrawObjHeader head{};
            // Groups locked by the master are left out of the count, since the loop below does not
            // dissolve them and their members stay where they are.
            if (drawing->ObjectHead(index, &head) && !LockedByMaster(drawing, head))
                offPage += drawing->GetPrimitiveToolClass(index)->MembersNotOnPage(drawing, index);
        }
        // The notice is given once, with the total for all the groups, and before the first one is
        // dissolved. The number travels as the direct object of the record.
        if (offPage && gApplication) {
            TRecord record;
            TValue count(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(offPage)));
            record.SetElement(kElemDirectObject, &count, true);
            gApplication->CautionUser(kCautionListDrawing, kCautionMembersOffPage, nullptr, &record,
                                      nullptr, nullptr);
        }
        // From the last, so that deleting a group moves none of those still to come.
        for (size_t k = groups.size(); k-- > 0;) {
            // With groups at 3 and 7, deleting 3 first would turn 7 into 6 and the stored 7 would
            // name another object. Deleting 7 first leaves 3 valid.
            const int32_t index = groups[k];
            TDrawObjHeader head{};
            drawing->ObjectHead(index, &head);
            if (LockedByMaster(drawing, head)) {
                answer = kStatusLockedMaster;
                continue;
            }
            CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
            // The area has to be read while the group still exists; after DeleteAt the index no
            // longer stands for it. The saved rectangle is what gets redrawn below.
            const TRect area = tool->InvalidationRect(drawing, index, nullptr, 0);
            // The group leaves all selections while its index still names it, ahead of UnGroup and
            // DeleteAt.
            drawing->RemoveFromAllSelections(index);
            uint32_t size = 0;
            int32_t* members = nullptr;
            // The list of members is asked for only when there is an undoer to take it; otherwise
            // null pointers are passed. A returned list belongs to this handler, which frees it
            // after use and also when AddObjectToUndoer throws.
            tool->UnGroup(drawing, index, selection, undoer ? &size : nullptr,
                          undoer ? &members : nullptr);
            if (undoer && members) {
                try {
                    undoer->AddObjectToUndoer(0, size, members, 0);
                } catch (...) {
                    Free(members);
                    throw;
                }
            }
            if (members) Free(members);
            drawing->DeleteAt(index);
            drawing->InvalidateViews(&area, 1);
            answer = kStatusDrawChanged;
        }
    }
    // Undo receives the record after all groups are done, and only if it holds something. If each
    // group was locked, no empty step appears in the undo list.
    if (undoer && !undoer->Elements().empty()) undo->AddUndo(static_cast<CUndoer*>(undoer));
    if (offPage) {
        // This works on the selection, so it comes after the batch above has closed. The margin
        // 0x30000 is 3.0 in 16.16 fixed point. The used size is recomputed afterwards because the
        // objects may have moved.
        selection->ForceToBeOnPage(kOnPageMargin);
        drawing->RecalcUsedSize(nullptr, 0, true);
    }
    if (answer == kStatusDrawChanged) MarkChanged(drawing);
    return StatusAnswer(answer);
}

// Registers one handler under two tags, the command and its query form, with the same parameters.
// A query thus reaches the same function, which must test IsQuery() before it changes anything.
// The parameters are added in the order of the handler's arguments: code, menu value, message.
void Enter(TClass* cls, uint32_t tag, uintptr_t (*handler)(CObject*, uintptr_t, const TValue*,
                                                           TMessage*),
           uint32_t codeTag) {
    for (const uint32_t form : {tag, tag | kMsgQueryBit}) {
        const int32_t at = CObject::RegisterMethod(cls, form, THandlerCall::Of(handler));
        CObject::AddParameter(cls, at, codeTag, kTypeFourChars, kParamOptional, 4, 0);
        CObject::AddParameter(cls, at, kElemPerformParameter, kElementItself, kParamOptional, 4,
                              0);
        CObject::AddParameter(cls, at, kParamMessage, 0, 0, static_cast<int16_t>(sizeof(void*)),
                              0);
    }
}

// The codes of alignment and distribution.
constexpr uint32_t kAlignLeft = 0x4172416C;     // 'ArAl'
constexpr uint32_t kAlignCentres = 0x41724163;  // 'ArAc'
constexpr uint32_t kAlignRight = 0x41724172;    // 'ArAr'
constexpr uint32_t kAlignTop = 0x41724174;      // 'ArAt'
constexpr uint32_t kAlignBottom = 0x41724162;   // 'ArAb'
constexpr uint32_t kSpreadLeft = 0x4172446C;    // 'ArDl'
// The two centre codes serve both axes, unlike the left, right, top and bottom codes. A centre
// code alone therefore does not tell which axis is meant.
constexpr uint32_t kSpreadCentres = 0x41724463; // 'ArDc'
constexpr uint32_t kSpreadRight = 0x41724472;   // 'ArDr'
constexpr uint32_t kSpreadTop = 0x41724474;     // 'ArDt'
constexpr uint32_t kSpreadBottom = 0x41724462;  // 'ArDb'
// Places the objects end to end along an axis. It is the one code that uses the spacing; the
// aligning and spreading codes ignore it.
constexpr uint32_t kLineUp = 0x41724C75;        // 'ArLu'

// Reads a code from a parameter that may come in several types; 0 stands for no code. The work is
// done on a copy because ConvertToSingle changes the value it is called on, and the caller's value
// is const.
uint32_t FourCharsOf(const TValue* value) {
    if (!value || value->IsEmpty()) return 0;
    TValue copy(*value);
    copy.ConvertToSingle();
    if (copy.Type() == kTypeFourChars || copy.Type() == kTypeTag)
        return static_cast<uint32_t>(copy.payload);
    TValue* converted = nullptr;
    try {
        // A value that cannot be converted counts as no code and not as an error: the exception is
        // released here and 0 is answered, so AlignHandler can still try the menu's value.
        converted = value->Convert(kTypeFourChars);
    } catch (CException* e) {
        e->Release();
        return 0;
    }
    const uint32_t code = converted ? static_cast<uint32_t>(converted->payload) : 0;
    if (converted) converted->Release();
    return code;
}

Fixed SpacingOf(const TValue* value) {
    // Without a spacing the gap is 0, and objects placed by kLineUp touch each other.
    return value && !value->IsEmpty() ? CDrawTool::FixedOf(value) : 0;
}

// A code given by the menu's value alone names the axes it belongs to.
void AxesOfMenuCode(uint32_t code, uint32_t* horizontal, uint32_t* vertical) {
    switch (code) {
    case kAlignLeft:
    case kAlignRight:
    case kSpreadLeft:
    case kSpreadRight:
        *horizontal = code;
        break;
    case kAlignTop:
    case kAlignBottom:
    case kSpreadTop:
    case kSpreadBottom:
        *vertical = code;
        break;
    // These codes fit either axis, so a menu command applies them to both: centring then brings
    // the objects to one common centre point.
    case kAlignCentres:
    case kSpreadCentres:
    case kLineUp:
        *horizontal = *vertical = code;
        break;
    // An unknown code leaves both axes as they were. AlignHandler comes here with both at 0 and
    // then ends without a change.
    default:
        break;
    }
}

// Collects the position and the bounds of each usable object, lets AlignmentMoves compute the
// shifts from the bounds alone, and sends the drawing one message to set the position of each
// object that has to move.
uintptr_t AlignHandler(CObject* self, const TValue* horizontalCode, const TValue* verticalCode,
                       const TValue* spacingX, const TValue* spacingY, const TValue* perform,
                       TMessage* message) {
    auto* selection = static_cast<CDrawSelection*>(self);
    CDrawContents* drawing = selection->Contents();
    const std::vector<int32_t> chosen = selection->Selected();
    if (!drawing || chosen.size() < 2) return StatusAnswer(kStatusNotAvailable);
    if (message && message->IsQuery()) return 0;
    const int32_t want = selection->WantChange(0, 0, nullptr);
    if (want < 0) return StatusAnswer(want);
    if (const int32_t refused = CDrawSelection::MasterRefusal(selection, false))
        return StatusAnswer(refused);
    uint32_t horizontal = FourCharsOf(horizontalCode);
    uint32_t vertical = FourCharsOf(verticalCode);
    // The menu's value is consulted only when neither axis has a code of its own. A given
    // horizontal code alone thus leaves the vertical axis untouched.
    if (!horizontal && !vertical) AxesOfMenuCode(FourCharsOf(perform), &horizontal, &vertical);
    if (!horizontal && !vertical) return 0;
    // Each object's position and its geometry: the bounds without half the border.
    std::vector<int32_t> objects;
    // The three vectors run in parallel: entry i of each, and of the moves computed later, belongs
    // to the same object. An object that is passed over must be missing from all three, which is
    // why they are filled together at the end of the loop.
    std::vector<TPoint> positions;
    std::vector<TRect> rects;
    for (const int32_t index : chosen) {
        CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
        TDrawObjHeader head{};
        // A hidden object is not moved, and its bounds do not influence where the others go.
        if (!tool || !drawing->ObjectHead(index, &head) || (head.flags & kDrawObjHidden)) continue;
        TValue position;
        int16_t border;
        {
            THeldDrawRecord record(drawing, index, false);
            const int32_t status = tool->GetObjProperty(drawing, index, &record.handle, record.size,
                                                        kPropObjectPosition, &position, 0, false);
            if (status < 0) ThrowError(status);
            border = tool->GetBorderColorIndex(&record.handle);
        }
        position.ConvertToSingle();
        TPoint p;
        // The position is copied as raw bytes, so the value must have a payload at least as large
        // as a TPoint; otherwise the object is passed over.
        if (!position.payload || position.size < int16_t{sizeof p}) continue;
        std::memcpy(&p, reinterpret_cast<const void*>(position.payload), sizeof p);
        TRect r = head.bounds;
        const Fixed width = CDrawTool::GetLineWidth(drawing, border);
        // Objects with borders of different width thus line up by their shape and not by the outer
        // edge of the line. With a border 2 wide, bounds from 10 to 50 count as 11 to 49.
        if (width != kNoLineWidth) r.Inset(width / 2);
        objects.push_back(index);
        positions.push_back(p);
        rects.push_back(r);
    }
    // The count is taken again because the loop may have passed over objects. Of two selected
    // objects with one hidden, a single one is left and there is nothing to align it with.
    if (objects.size() < 2) return 0;
    drawing->KillUndo();
    const std::vector<TPoint> moves = CDrawSelection::AlignmentMoves(
        rects, horizontal, vertical, SpacingOf(spacingX), SpacingOf(spacingY));
    {
        // One step for undo: every object's new position.
        TUndoGroup step;
        for (size_t i = 0; i < objects.size(); ++i) {
            // An object already in place gets no message. This is usual when aligning to the left,
            // where the leftmost object has a move of 0.
            if (moves[i].x == 0 && moves[i].y == 0) continue;
            // The moves are differences, taken from the inset bounds, and are added to the
            // position property as it was read. The position itself need not be a corner of those
            // bounds.
            const TPoint at(positions[i].x + moves[i].x, positions[i].y + moves[i].y);
            TempRef<TMessage> set(new TMessage(kMsgSetData, selection));
            TValue* code = drawing->MakePartCode(objects[i], false);
            TToken target(drawing, kPropObjectPosition, code);
            code->Release();
            // The target names the position property of one object through its part code, and the
            // data element below carries the new point. The change goes through the drawing's own
            // handling of kMsgSetData instead of being written into the record here.
            set->AddElement(kElemTarget, &target, true);
            TValue value(kTypePoint, &at, sizeof at, false);
            set->AddElement(kElemData, &value, true);
            drawing->Message(set.Get());
        }
    }
    selection->SelectionPropertyChanged(kPropObjectPosition);
    MarkChanged(drawing);
    return 0;
}

// Turns one transformed object into a plain curve of its mapped outline: a polygon, or a
// Bezier path when the outline is curved. Answers the object's status.
int32_t ForgetOne(CDrawContents* drawing, int32_t index) {
    CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
    TDrawObjHeader head{};
    if (!tool || !drawing->ObjectHead(index, &head)) return kStatusRefused;
    if (LockedByMaster(drawing, head)) return kStatusLockedMaster;
    // An object without a matrix, or without the flag for it, has nothing to forget and answers 0,
    // which is no refusal. The same holds for an identity matrix below.
    if (head.transformation == 0 || !(head.flags & kDrawObjTransformed)) return 0;
    TSMatrix mapping;
    {
        // The mapping is taken about the centre of the object's present extent. It must be read
        // now, because the record loses its transformation further down.
        THeldDrawRecord held(drawing, index, false);
        mapping =
            CDrawTool::GetMapping(drawing, &held.handle, tool->Extend(drawing, index).Center());
    }
    if (mapping.complexity == kMatrixIdentity) return 0;
    // A text frame keeps its transformation: its text cannot become a curve.
    if (tool->IsA(kCTextDToolClassTag)) return kStatusRefused;
    // The area covered now is kept for redrawing. The area after the change is computed again at
    // the end, and both are invalidated.
    const TRect before = tool->InvalidationRect(drawing, index, nullptr, 0);
    int32_t count = 0;
    bool curved = false;
    // The list of points is a buffer this function owns. Each way out from here frees it: the
    // refusal just below, the catch block and the normal end.
    TPoint* points = tool->GetPointList(drawing, index, &count, &curved, false);
    if (!points || count <= 0) {
        if (points) Free(points);
        return kStatusRefused;
    }
    int32_t status = kStatusDrawChanged;
    try {
        // The matrix is worked into the points themselves, so that the outline looks the same once
        // the object has no matrix.
        mapping.TransformPoints(count, points);
        const uint32_t target = curved ? kCBezierDToolClassTag : kCPolyDToolClassTag;
        CDrawTool* now = tool;
        // An object that is already of the wanted kind keeps its class and just gets new points.
        // Others are converted first; if that fails, the status becomes a refusal and the steps
        // that clear the transformation are skipped.
        if (!tool->IsA(target)) {
            now = CDrawModule::sDrawModule ? CDrawModule::sDrawModule->LookupTool(target, true)
                                           : nullptr;
            if (!now) ThrowError(kStatusRefused);
            const int32_t converted = tool->Convert(drawing, index, drawing->ObjectDataSize(index),
                                                    now, tool->Class()->tag, target, true);
            if (converted < 0) status = kStatusRefused;
        }
        if (status > 0) {
            {
                THeldDrawRecord held(drawing, index, true, kDrawObjHeaderBytes);
                // The old number is read before the field is set to 0, since SetTransformation
                // needs it. Field and flag are cleared together, because the test at the start of
                // this function looks at both. If the transformation stayed, the mapped points
                // would be mapped a second time: a turn of 30 degrees would show as 60.
                const int16_t old = drawrec::Header(&held.handle).transformation;
                drawing->SetTransformation(old, nullptr);
                drawrec::PutFieldAt<int16_t>(&held.handle, offsetof(TDrawObjHeader, transformation),
                                             0);
                drawrec::PutFlags(&held.handle,
                                  drawrec::Flags(&held.handle) & ~kDrawObjTransformed);
            }
            drawing->RemoveMatrixListIfObsolete();
            // The tool is looked up afresh because Convert may have given the object another
            // class. Recalc follows SetCurvePoints, as it has to work from the new points.
            now = drawing->GetPrimitiveToolClass(index);
            if (now) {
                now->SetCurvePoints(drawing, index, points, count);
                now->Recalc(drawing, index, false);
            }
            CDrawTool::DrawObjChangedMapping(drawing, index, nullptr);
        }
    } catch (...) {
        Free(points);
        throw;
    }
    Free(points);
    if (status > 0) {
        drawing->InvalidateViews(&before, 1);
        if (CDrawTool* now = drawing->GetPrimitiveToolClass(index)) {
            const TRect after = now->InvalidationRect(drawing, index, nullptr, 0);
            drawing->InvalidateViews(&after, 1);
        }
    }
    return status;
}

// Runs ForgetOne on each selected object and collects what undo needs around it. Objects that
// refuse or have no transformation do not stop the others.
uintptr_t ForgetTransformHandler(CObject* self, const TValue*, TMessage* message) {
    auto* selection = static_cast<CDrawSelection*>(self);
    CDrawContents* drawing = selection->Contents();
    const std::vector<int32_t> chosen = selection->Selected();
    if (!drawing || chosen.empty()) return StatusAnswer(kStatusNotAvailable);
    if (message && message->IsQuery()) return 0;
    const int32_t want = selection->WantChange(0, 0, nullptr);
    if (want < 0) return StatusAnswer(want);
    // Undo gives every object back its whole record (its kind) and its matrix.
    CUndoBehavior* undo = drawing->UndoBehavior();
    TSafeObjPtr record(undo ? new CDrawUndoer(drawing, kMsgSelForgetTransform, kDrawUndoSetData)
                            : nullptr);
    auto* undoer = static_cast<CDrawUndoer*>(record.Get());
    // The two properties are named in the order in which AddObjectToPropUndoer later receives
    // their values: class first, then matrix.
    if (undoer) undoer->MakePropertyUndo(kPropObjClass, kPropObjectMatrix);
    int32_t answer = 0;
    bool changed = false;
    for (const int32_t index : chosen) {
        CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
        if (!tool) continue;
        TValue kind, matrix;
        // Both values have to be read before ForgetOne, which changes the class and removes the
        // matrix. They are added to the undoer only if the object did change.
        if (undoer) {
            THeldDrawRecord held(drawing, index, false);
            tool->GetObjProperty(drawing, index, &held.handle, held.size, kPropObjClass, &kind, 0,
                                 true);
            tool->GetObjProperty(drawing, index, &held.handle, held.size, kPropObjectMatrix,
                                 &matrix, 0, true);
        }
        const int32_t status = ForgetOne(drawing, index);
        if (status == kStatusDrawChanged) {
            changed = true;
            if (undoer) undoer->AddObjectToPropUndoer(index, &kind, &matrix);
        }
        answer = status;
    }
    // One changed object decides the answer; without any, the status of the last object handled
    // remains.
    if (changed) answer = kStatusDrawChanged;
    if (undoer && !undoer->Elements().empty()) undo->AddUndo(static_cast<CUndoer*>(undoer));
    if (answer > 0) {
        selection->SelectionPropertyChanged(kPropObjectMatrix);
        MarkChanged(drawing);
    }
    return StatusAnswer(answer);
}

// The two ends of an open curve where they show (first, last), or false for an object that
// cannot be joined (closed, holding a component, without points).
bool JoinableEnds(CDrawContents* drawing, int32_t index, TPoint ends[2]) {
    CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
    if (!tool) return false;
    int32_t count = 0;
    TPoint* points = tool->GetPointList(drawing, index, &count, nullptr, true);
    // One point is enough to go on: both ends are then the same point. A buffer that came back
    // without points is still freed.
    if (!points || count < 1) {
        if (points) Free(points);
        return false;
    }
    ends[0] = points[0];
    ends[1] = points[count - 1];
    Free(points);
    TSMatrix mapping;
    {
        THeldDrawRecord held(drawing, index, false);
        mapping =
            CDrawTool::GetMapping(drawing, &held.handle, tool->Extend(drawing, index).Center());
    }
    // The list holds the points before the transformation. Only after mapping can the ends of two
    // differently turned curves be compared by their distance on the page.
    mapping.TransformPoints(2, ends);
    return true;
}

// Join: two selected open curves become one, joined at the two ends that lie nearest each
// other; the one first in the selection keeps the joined points.
uintptr_t JoinHandler(CObject* self, const TValue*, TMessage* message) {
    constexpr uint32_t kEndStart = 0x4A6E5374; // 'JnSt'
    constexpr uint32_t kEndEnd = 0x4A6E4564;   // 'JnEd'
    auto* selection = static_cast<CDrawSelection*>(self);
    CDrawContents* drawing = selection->Contents();
    const std::vector<int32_t> chosen = selection->Selected();
    // Joining works on exactly two whole objects, so it is not offered while the points of a curve
    // are being edited.
    if (!drawing || chosen.size() != 2 || selection->EditsHandles())
        return StatusAnswer(kStatusNotAvailable);
    TPoint kept[2], joined[2];
    // The ends are fetched before the query is answered, because whether an object can be joined
    // at all is part of the command's availability.
    if (!JoinableEnds(drawing, chosen[0], kept) || !JoinableEnds(drawing, chosen[1], joined))
        return StatusAnswer(kStatusNotAvailable);
    if (message && message->IsQuery()) return 0;
    int keptEnd = 0, joinedEnd = 0;
    // The value -1 means that no pair has been measured yet. Distances stay squared, as only their
    // order matters, and are computed in double, where the square of a large Fixed difference does
    // not overflow.
    double best = -1;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j) {
            const double dx = double(kept[k].x) - joined[j].x, dy = double(kept[k].y) - joined[j].y;
            const double d = dx * dx + dy * dy;
            // With the first curve running from (0,0) to (10,0) and the second from (12,0) to
            // (30,0), the squares are 144, 900, 4 and 400. The third wins: the end of the first
            // meets the start of the second. On a tie the pair found earlier stays.
            if (best < 0 || d < best) {
                best = d;
                keptEnd = k;
                joinedEnd = j;
            }
        }
    auto tokenOf = [drawing](int32_t index, TToken* out) {
        TValue* code = drawing->MakePartCode(index, false);
        out->SetToken(drawing, code);
        code->Release();
    };
    TToken first, second;
    // The order is turned round here: the second selected object becomes the first token. The end
    // codes below are crossed in the same way, joinedEnd with the first token and keptEnd with the
    // second, and must stay matched to their tokens.
    tokenOf(chosen[1], &first);
    tokenOf(chosen[0], &second);
    TValue firstEnd(kTypeFourChars, joinedEnd ? kEndEnd : kEndStart);
    TValue secondEnd(kTypeFourChars, keptEnd ? kEndEnd : kEndStart);
    const int32_t answer = drawing->JoinObjects(&first, &second, &firstEnd, &secondEnd);
    if (answer > 0) selection->SelectionChanged();
    return StatusAnswer(answer);
}

// Split: the curve whose points are edited splits at its one selected point (an open curve
// not at its ends).
uintptr_t SplitHandler(CObject* self, const TValue*, TMessage* message) {
    auto* selection = static_cast<CDrawSelection*>(self);
    CDrawContents* drawing = selection->Contents();
    const std::vector<int32_t> chosen = selection->Selected();
    if (!drawing || chosen.size() != 1 || !selection->EditsHandles())
        return StatusAnswer(kStatusNotAvailable);
    const int32_t index = chosen.front();
    CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
    if (!tool || !tool->IsA(kCCurveDToolClassTag)) return StatusAnswer(kStatusNotAvailable);
    TempRef<CList32> handles(selection->GetSelectedHandles(index));
    if (!handles.Get() || handles->Count() < 1) return StatusAnswer(kStatusNotAvailable);
    bool closed = false;
    tool->CountElements(drawing, index, &closed);
    int32_t count = 0;
    // Only the number of points is wanted, so the buffer is freed at once. If there is no list,
    // count stays 0 and the range test below refuses any point.
    if (TPoint* points = tool->GetPointList(drawing, index, &count, nullptr, false)) Free(points);
    // A closed curve's first point is also its last: both may be selected.
    int32_t point = handles->At(1);
    // On a closed curve with five listed points, the handles 1 and 5 are one place, and point 5 is
    // used for it. Any other choice of two or more handles makes the command unavailable.
    if (handles->Count() == 2 && closed && point == 1 && handles->At(2) == count) point = count;
    else if (handles->Count() != 1)
        return StatusAnswer(kStatusNotAvailable);
    // An open curve of five points can split at 2, 3 or 4, since a cut at an end would leave
    // nothing on one side. A closed curve may be cut at any listed point.
    if (point < 1 || point > count || (!closed && (point == 1 || point == count)))
        return StatusAnswer(kStatusNotAvailable);
    if (message && message->IsQuery()) return 0;
    // This part code names the point as well as the object, so the token tells SplitObject both
    // what to split and where.
    TValue* code = drawing->MakePartCode(index, static_cast<int16_t>(point), 0);
    TToken token(drawing, code);
    code->Release();
    const int32_t answer = drawing->SplitObject(&token);
    if (answer > 0) selection->SelectionChanged();
    return StatusAnswer(answer);
}

// The naming check: available for one selected object that is no group, while the points are
// not edited, in a drawing examined for missing tools whose page has other pages beside it; a
// check that asks for a name needs the given one, or the object's own. The command hands the
// message with the selection's token to the drawing.
uintptr_t ObjectsEqualHandler(CObject* self, const TValue*, TMessage* message) {
    constexpr uint32_t kMsgCheckedTags = 0x014E687A;
    constexpr uint32_t kPropHasSiblings = 0x014518BA;
    constexpr uint32_t kDrawingToolsExamined = 0x4;
    constexpr uint32_t kDrawObjNamed = 0x400;
    constexpr uint32_t kElemSourceToken = 0x0007D267;
    constexpr int32_t kStatusNameMissing = static_cast<int32_t>(0x814E8198);
    auto* selection = static_cast<CDrawSelection*>(self);
    CDrawContents* drawing = selection->Contents();
    // Both forms need the message itself: the query reads its parameters and the command passes it
    // on. Without one there is nothing to work with.
    if (!drawing || !message) return StatusAnswer(kStatusNotAvailable);
    if (message->IsQuery()) {
        CActor* page = drawing->AggregatingContainer();
        if (!(drawing->DrawingFlags() & kDrawingToolsExamined) || !page)
            return StatusAnswer(kStatusNotAvailable);
        TValue siblings;
        // A property that cannot be read, has another type or is false comes to the same thing:
        // the command is not available.
        if (page->GetProperty(kPropHasSiblings, &siblings, nullptr, false) < 0 ||
            siblings.Type() != kTypeBoolean || siblings.payload == 0)
            return StatusAnswer(kStatusNotAvailable);
        const std::vector<int32_t> chosen = selection->Selected();
        if (chosen.size() != 1 || selection->EditsHandles() || drawing->IsGroupObject(chosen[0]))
            return StatusAnswer(kStatusNotAvailable);
        TempRef<TValue> checked(message->LookupParameter(kMsgCheckedTags));
        // Without this parameter the check is about availability alone, and the name does not
        // matter.
        if (checked.Get()) {
            TempRef<TValue> name(message->LookupParameter(kPropObjName));
            if (name.Get()) {
                const auto* text = name->Type() == kTypeCStr
                                       ? reinterpret_cast<const CStr*>(name->payload)
                                       : nullptr;
                // A missing name is thrown as an error and not answered as unavailable, unlike the
                // tests above. A name parameter that is not a CStr counts as missing, even if the
                // object has a name of its own.
                if (!text || text->IsEmpty()) ThrowError(kStatusNameMissing);
            } else {
                TDrawObjHeader head{};
                if (!drawing->ObjectHead(chosen[0], &head) || !(head.flags & kDrawObjNamed))
                    ThrowError(kStatusNameMissing);
            }
        }
        return 0;
    }
    // The command adds the selection's token to the message it received and sends that same
    // message to the drawing, whose answer becomes the command's.
    TValue token;
    selection->GetSelectionToken(&token);
    message->AddElement(kElemSourceToken, &token, true);
    return StatusAnswer(drawing->Message(message));
}

// A command without parameters of its own.
void EnterPlain(TClass* cls, uint32_t tag,
                uintptr_t (*handler)(CObject*, const TValue*, TMessage*)) {
    // As in Enter, both forms share one handler, and the parameters follow the order of its
    // arguments, here just the menu's value and the message.
    for (const uint32_t form : {tag, tag | kMsgQueryBit}) {
        const int32_t at = CObject::RegisterMethod(cls, form, THandlerCall::Of(handler));
        CObject::AddParameter(cls, at, kElemPerformParameter, kElementItself, kParamOptional, 4, 0);
        CObject::AddParameter(cls, at, kParamMessage, 0, 0, static_cast<int16_t>(sizeof(void*)), 0);
    }
}

} // namespace

// Connects the handlers above to the class. Each of them casts its object to CDrawSelection, so
// cls must be that class or one derived from it.
void CDrawSelection::RegisterArrangeMessages(TClass* cls) {
    Enter(cls, kMsgSelArrange, &ArrangeHandler, kParamArrangeCode);
    Enter(cls, kMsgSelFlip, &FlipHandler, kParamFlipCode);
    EnterPlain(cls, kMsgSelGroup, &GroupHandler);
    EnterPlain(cls, kMsgSelUngroup, &UngroupHandler);
    EnterPlain(cls, kMsgSelForgetTransform, &ForgetTransformHandler);
    EnterPlain(cls, kMsgSelJoin, &JoinHandler);
    EnterPlain(cls, kMsgSelSplit, &SplitHandler);
    EnterPlain(cls, kMsgSelObjectsEqual, &ObjectsEqualHandler);
    // Alignment has four parameters of its own and is therefore entered here by hand. They are
    // listed in the order of AlignHandler's arguments, both codes before both spacings, and are
    // passed as values; FourCharsOf and SpacingOf turn them into codes and numbers.
    for (const uint32_t form : {kMsgSelAlign, kMsgSelAlign | kMsgQueryBit}) {
        const int32_t at = CObject::RegisterMethod(cls, form, THandlerCall::Of(&AlignHandler));
        for (const uint32_t tag : {kParamAlignHorizontal, kParamAlignVertical,
                                   kParamSpacingHorizontal, kParamSpacingVertical})
            CObject::AddParameter(cls, at, tag, kElementItself, kParamOptional, 4, 0);
        CObject::AddParameter(cls, at, kElemPerformParameter, kElementItself, kParamOptional, 4, 0);
        CObject::AddParameter(cls, at, kParamMessage, 0, 0, static_cast<int16_t>(sizeof(void*)), 0);
    }
}

// Computes the shifts from the rectangles alone, without a drawing. The result has one entry for
// each rectangle, in the order of the input, so the caller can match them by index.
std::vector<TPoint> CDrawSelection::AlignmentMoves(const std::vector<TRect>& r, uint32_t horizontal,
                                                   uint32_t vertical, Fixed spacingX,
                                                   Fixed spacingY) {
    const size_t n = r.size();
    std::vector<TPoint> moves(n, TPoint(0, 0));
    if (n == 0) return moves;
    // The bounds of all the rectangles together start out inverted, so the first rectangle
    // replaces all four sides. An empty input has already returned, and the inverted values are
    // not used.
    TRect u(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (const TRect& e : r) {
        u.left = std::min(u.left, e.left);
        u.top = std::min(u.top, e.top);
        u.right = std::max(u.right, e.right);
        u.bottom = std::max(u.bottom, e.bottom);
    }
    const auto centre = [](Fixed a, Fixed b) {
        // The sum is formed in 64 bits, as two large coordinates could overflow a Fixed. The added
        // 1 rounds a positive half up: 1 and 4 give 3.
        return static_cast<Fixed>((int64_t{a} + b + 1) / 2);
    };
    const auto product = [](int64_t k, Fixed s) {
        // Multiplies two 16.16 numbers in 64 bits; adding 0x8000 before the shift rounds to
        // nearest. For example, 2.0 times 1.5 is 0x20000 times 0x18000 and gives 0x30000.
        return static_cast<Fixed>((k * s + 0x8000) >> 16);
    };
    // One axis: the edge the code looks at, the order of the objects along it (ties by the
    // other axis's leading edge) and the moves.
    const auto axis = [&](uint32_t code, bool across, Fixed spacing) {
        if (code == 0) return;
        // These helpers let one piece of code serve both axes: left and right across, top and
        // bottom down.
        const auto lead = [&](const TRect& e) { return across ? e.left : e.top; };
        const auto trail = [&](const TRect& e) { return across ? e.right : e.bottom; };
        const auto mid = [&](const TRect& e) {
            return across ? centre(e.left, e.right) : centre(e.top, e.bottom);
        };
        const auto other = [&](const TRect& e) { return across ? e.top : e.left; };
        // Spreading by centres or by trailing edges also sorts by them. The other codes sort by
        // the leading edge.
        const bool byCentre = code == kSpreadCentres;
        const bool byTrail = code == (across ? kSpreadRight : kSpreadBottom);
        const auto key = [&](const TRect& e) {
            return byCentre ? mid(e) : byTrail ? trail(e) : lead(e);
        };
        std::vector<size_t> order(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = i;
        // Equal keys are settled by the other axis, and if that is equal too, the stable sort
        // keeps the order of the input. The same selection therefore gives the same result each
        // time.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if (key(r[a]) != key(r[b])) return key(r[a]) < key(r[b]);
            return other(r[a]) < other(r[b]);
        });
        const TRect& first = r[order.front()];
        const TRect& last = r[order.back()];
        // The step between neighbours, the quotient rounded to nearest.
        const int64_t span = int64_t{key(last)} - key(first);
        // A single rectangle has no gap; 1 is used so that the division below stays valid.
        const auto gaps = static_cast<int64_t>(n > 1 ? n - 1 : 1);
        // Adding half the divisor rounds the quotient: a span of 11 units over 3 gaps becomes 12 /
        // 3 = 4 instead of 3.
        const auto stepFixed =
            static_cast<Fixed>((span + (span >= 0 ? gaps / 2 : -gaps / 2)) / gaps);
        Fixed cursor = lead(u);
        for (size_t k = 0; k < n; ++k) {
            // The loop follows the sorted order, while o leads back to the place in the input
            // where the move is stored.
            const size_t o = order[k];
            const TRect& e = r[o];
            Fixed by = 0;
            // The rank as a fixed-point number, for spreading: the object at rank k goes to the
            // first one's edge or centre plus k steps. Left edges at 0, 10 and 50 give a step of
            // 25, so the middle object moves by 15 and the outer two stay.
            const int64_t kk = static_cast<int64_t>(k) * kFixedOne;
            // With common bounds from 10 to 100, an object from 40 to 60 moves by -30 to align
            // left, by 5 to align centres (50 to 55) and by 40 to align right.
            if (code == kAlignLeft || code == kAlignTop)
                by = lead(u) - lead(e);
            else if (code == kAlignCentres)
                by = (across ? centre(u.left, u.right) : centre(u.top, u.bottom)) - mid(e);
            else if (code == kAlignRight || code == kAlignBottom)
                by = trail(u) - trail(e);
            else if (code == kSpreadLeft || code == kSpreadTop)
                by = product(kk, stepFixed) + lead(first) - lead(e);
            else if (code == kSpreadCentres)
                by = product(kk, stepFixed) + mid(first) - mid(e);
            else if (code == kSpreadRight || code == kSpreadBottom)
                by = product(kk, stepFixed) + trail(first) - trail(e);
            else if (code == kLineUp) {
                by = cursor - lead(e);
                // The cursor advances after the move has been taken from it. Starting at 0 with
                // widths 20 and 30 and a spacing of 5, the objects land at 0 and 25, and the
                // cursor ends at 60.
                cursor += trail(e) - lead(e) + spacing;
            }
            (across ? moves[o].x : moves[o].y) = by;
        }
    };
    // Codes that belong to the other axis only leave this one alone.
    const bool horizontalOk = horizontal != kAlignTop && horizontal != kAlignBottom &&
                              horizontal != kSpreadTop && horizontal != kSpreadBottom;
    const bool verticalOk = vertical != kAlignLeft && vertical != kAlignRight &&
                            vertical != kSpreadLeft && vertical != kSpreadRight;
    // The axes do not affect each other: this call writes the x of the moves and the next one the
    // y, both from the unmoved rectangles.
    if (horizontalOk) axis(horizontal, true, spacingX);
    if (verticalOk) axis(vertical, false, spacingY);
    return moves;
}
