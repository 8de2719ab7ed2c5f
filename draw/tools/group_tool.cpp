/*
 * Handles a group as a drawing object whose record ends in a count and a list of references to its
 * members, while each member's parentRef names the group. Each of these links holds a use at both
 * ends: the list one of the member's reference, the parent field one of the group's, so code that
 * makes or breaks a link has to settle both. References are turned into indexes just before they
 * are needed, because indexes shift when objects come and go. The group's bounds and master flags
 * are worked out from its members by Recalc. Property changes go down to the leaves, which mark
 * their parent groups, and one UpdateMarkedGroups call after the loop brings those groups up to
 * date.
 */
#include "draw/tools/group_tool.h"

#include "core/kernel/value_list.h"
#include "graphics/focus/focus_interfaces.h"

#include "components/commands/prop_command.h"
#include "components/styles/draw_style_list.h"
#include "storage/documents/mivo_document.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list_iterator.h"
#include "core/lists/list32.h"
#include "core/streams/element_conversion.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object_life.h"
#include "draw/drawings/draw_object_tags.h"
#include "core/numeric/fixed_point.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_sel_prop_cache.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/rect_tool.h"
#include "graphics/values/matrix.h"

#include <algorithm>
#include <climits>
#include <cstring>

TClass CGroupDTool::sClass(kCGroupDToolClassTag, kCAreaDToolClassTag, 0,
                           &CGroupDTool::RegisterClass);

namespace {

constexpr int32_t kGroupToolKind = 10;
// The flags a group takes from its members: copies of master objects, master objects.
constexpr uint32_t kGroupDerivedFlags = kDrawObjMasterCopy | kDrawObjMasterObject;
// The drawing's area when it sits in no container.
constexpr Fixed kFreeDrawingSide = 0x1F400000; // 8000.0

CObject* MakeGroupTool() {
    return new CGroupDTool;
}

// Create and DoClone pass at least 1 here, so a group made without members still has one spare
// slot. The stored count, not the size, tells how many slots are filled.
uint32_t RecordBytes(size_t members) {
    return kGroupFirstMemberOffset + kGroupMemberBytes * static_cast<uint32_t>(members);
}

// The head starts zeroed, so an object whose head cannot be read looks like one with no parent, no
// flags and no master link.
TDrawObjHeader HeadOf(CDrawContents* contents, int32_t index) {
    TDrawObjHeader head{};
    contents->ObjectHead(index, &head);
    return head;
}

// Writes the field and nothing else. The use of the parent's reference that goes with it is taken
// or given back by the caller.
void PutParent(CDrawContents* contents, int32_t index, int32_t parent) {
    THeldDrawRecord record(contents, index, true, kDrawObjHeaderBytes);
    drawrec::PutFieldAt<uint32_t>(&record.handle, offsetof(TDrawObjHeader, parentRef),
                                  static_cast<uint32_t>(parent));
}

// Writes the member list and its count into the group's record (sized for them already).
void PutMembers(CDrawContents* contents, int32_t group, const std::vector<int32_t>& references) {
    THeldDrawRecord record(contents, group, true, RecordBytes(references.size()));
    drawrec::PutFieldAt<int32_t>(&record.handle, kGroupMemberCountOffset,
                                 static_cast<int32_t>(references.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!references.empty())
        std::memcpy(record.handle.Lock() + kGroupFirstMemberOffset, references.data(),
                    kGroupMemberBytes * references.size());
}

// Gives one use of the reference back, also when its object has gone.
void DropReference(CDrawContents* contents, int32_t reference) {
    // A zero reference or one without uses is passed over, so callers need not check whether an
    // earlier step has already used up the last one.
    if (reference <= 0 || contents->ReferenceUses(reference) <= 0) return;
    // A use is normally given back through the object's index. Once the object has gone there is
    // no index to give, and the entry is taken straight out of the reference list.
    if (const int32_t object = contents->GetRefObject(reference))
        contents->RemoveObjectDataRef(object, 0);
    else
        contents->ReferenceList()->DeleteAt(reference);
}

// Cuts the object's link to its master: the link list's entry is given up with the use of the
// object's reference that it held.
void CutMasterLink(CDrawContents* contents, int32_t index) {
    THeldDrawRecord record(contents, index, true, kDrawObjHeaderBytes);
    const TDrawObjHeader head = drawrec::Header(&record.handle);
    // Objects without a link leave here unchanged, which lets callers pass any object without
    // asking first.
    if (head.masterLink == 0) return;
    CList32* links = MasterLinkList(contents, false);
    const auto link = static_cast<int32_t>(head.masterLink);
    // Links are numbered from 1. A number outside the list has no entry and no use to give back,
    // but the object's field and flag are still cleared below.
    if (links && link >= 1 && link <= links->Count()) {
        // The entry is overwritten rather than taken out, so the links that other objects store as
        // positions in this list keep their meaning.
        links->ReplaceAt(link, kMasterLinkDeleted);
        contents->RemoveObjectDataRef(index, 0);
    }
    // The link and the copy flag go together, since the flag says that the object follows a
    // master. The flag for being a master object itself is left alone.
    drawrec::PutFieldAt<uint32_t>(&record.handle, offsetof(TDrawObjHeader, masterLink), 0);
    drawrec::PutFlags(&record.handle, drawrec::Flags(&record.handle) & ~kDrawObjMasterCopy);
}

// Runs a property read of the object through its tool; `element` names the part (the line or
// the fill) that the property is meant for.
int32_t GetOf(CDrawContents* contents, int32_t index, uint32_t tag, TValue* out,
              int16_t element = 0) {
    // An object without a tool answers kStatusRefused, which callers in this file test as a
    // negative status or pass on as the answer.
    CDrawTool* tool = contents->GetPrimitiveToolClass(index);
    if (!tool) return kStatusRefused;
    THeldDrawRecord record(contents, index, false);
    return tool->GetObjProperty(contents, index, &record.handle, record.size, tag, out, element,
                                false);
}

// This helper takes the flags before the element, but the tool's SetObjProperty takes them the
// other way round. Both are integers, so a swapped pair would compile without complaint.
int32_t SetOf(CDrawContents* contents, int32_t index, uint32_t tag, const TValue& value,
              uint16_t flags = 0, int16_t element = 0) {
    CDrawTool* tool = contents->GetPrimitiveToolClass(index);
    if (!tool) return kStatusRefused;
    THeldDrawRecord record(contents, index, true);
    return tool->SetObjProperty(contents, index, &record.handle, record.size, tag, &value, element,
                                flags);
}

// The tags a group answers itself: its name, class, position and the parts of its extent.
bool OwnTag(uint32_t tag) {
    // These tags are read from the group's own record by the area tool. A tag missing here is
    // passed to the leaves instead, both for reading and for setting. The rectangle tags are
    // listed for reading; SetObjProperty catches them earlier, through RectTag.
    switch (tag) {
    case 0x7D01A:
    case 0x7D08A:
    case 0x7D09A:
    case 0x7D0BA:
    case 0x7D1CA:
    case 0x7D1DA:
    case 0x7D30A:
    case 0x7D31A:
    case 0x7D32A:
    case 0x7D33A:
    case kPropRectWidth:
    case kPropRectHeight:
    case kPropRectLeft:
    case kPropRectTop:
    case kPropRectRight:
    case kPropRectBottom:
    case kPropObjectRect:
    case 0x14E824A:
        return true;
    default:
        return false;
    }
}

// The matrix a value holds, when it is one.
bool MatrixOf(const TValue* value, TMatrix* out) {
    // Convert throws when the value cannot become a matrix. That is an ordinary answer here, so
    // the exception is released and turned into false; ChangeMatrix then tries the value as a
    // number.
    TValue* converted = nullptr;
    try {
        converted = value->Convert(kTMatrixClassTag);
    } catch (CException* e) {
        e->Release();
        return false;
    }
    // The size is checked before the copy, so a short payload is not read past its end. The copy
    // covers just the TSMatrix part of the result; ChangeMatrix calls UpdateComplexity before it
    // tests what kind of matrix it got.
    const bool ok = converted && converted->payload && converted->size >= int16_t{sizeof(TSMatrix)};
    if (ok)
        std::memcpy(static_cast<TSMatrix*>(out), reinterpret_cast<const void*>(converted->payload),
                    sizeof(TSMatrix));
    if (converted) converted->Release();
    return ok;
}

// The tangent of a skew angle as a 16.16 factor.
Fixed Tangent(int32_t angle) {
    // The quotient has 30 fraction bits and the result 16, hence the shift by 14: a tangent of 1.0
    // is 0x40000000 and becomes 0x10000. A negative quotient is shifted as its magnitude, so both
    // signs round towards zero and opposite angles give exactly opposite factors.
    const Frc t = FrcDiv(FrcSin(angle), FrcCos(angle));
    return t >= 0 ? t >> 14 : -((-t) >> 14);
}

// The tags whose setting resizes the leaves. Each of them must also stand in OwnTag, or reading it
// would ask the leaves instead of the group.
bool RectTag(uint32_t tag) {
    switch (tag) {
    case kPropRectWidth:
    case kPropRectHeight:
    case kPropRectLeft:
    case kPropRectTop:
    case kPropRectRight:
    case kPropRectBottom:
    case kPropObjectRect:
        return true;
    default:
        return false;
    }
}

// Multiplies a distance by a 16.16 factor in 64 bits and adds half a unit before the shift, so the
// result is rounded to the nearest: 100.0 (0x640000) times 1.5 (0x18000) gives 150.0 (0x960000).
// The distance is 64 bits wide because the difference of two coordinates may not fit in 32.
Fixed RoundedProduct(int64_t a, Fixed s) {
    return static_cast<Fixed>((a * s + 0x8000) >> 16);
}

} // namespace

void CGroupDTool::RegisterClass() {
    RegisterMaker(kCGroupDToolClassTag, &MakeGroupTool);
}

CGroupDTool::CGroupDTool() : CAreaDTool(nullptr, kToolNameList, kGroupToolKind, false) {}

CGroupDTool::CGroupDTool(int32_t kind) : CAreaDTool(nullptr, kToolNameList, kind, false) {}

// The area part is converted first by the base class, which moves the source and pb past it. A
// record that ends before the member count has nothing more to convert.
void CGroupDTool::EleConv(TVListEleConvPB* pb) {
    CAreaDTool::EleConv(pb);
    if (pb->left < 4) return;
    // The count is read first in the stream's order; the members follow it.
    pb->source->ReadSexed(1, 4, pb->target);
    // The count is taken from the target, after its conversion, because it decides how many values
    // follow.
    int32_t count = 0;
    std::memcpy(&count, pb->target, sizeof count);
    pb->target += 4;
    pb->left -= 4;
    // The stored count is held to what the record can contain. With four-byte references, a count
    // of 7 and 12 bytes left converts 3 members, and a negative count converts none.
    const int32_t members = std::clamp<int32_t>(count, 0, pb->left / int32_t{kGroupMemberBytes});
    if (members == 0) return;
    pb->source->ReadSexed(members, kGroupMemberBytes, pb->target);
    pb->target += members * kGroupMemberBytes;
    pb->left -= members * kGroupMemberBytes;
}

// Returns a copy of the list, so callers can resize, move or delete records while they walk it. A
// record too short to hold a first member gives an empty list.
std::vector<int32_t> CGroupDTool::MemberReferences(CDrawContents* contents, int32_t group) {
    std::vector<int32_t> references;
    const uint32_t size = contents->ObjectDataSize(group);
    if (size < kGroupFirstMemberOffset) return references;
    std::vector<uint8_t> record(size);
    contents->GetObjectData(group, record.data(), size, nullptr);
    int32_t count = 0;
    std::memcpy(&count, record.data() + kGroupMemberCountOffset, 4);
    // As in EleConv, the count is not taken at its word: a negative one becomes 0, and one larger
    // than the record has room for is cut to the slots that are there.
    count = std::clamp<int32_t>(
        count, 0, static_cast<int32_t>((size - kGroupFirstMemberOffset) / kGroupMemberBytes));
    references.resize(static_cast<size_t>(count));
    if (count) std::memcpy(references.data(), record.data() + kGroupFirstMemberOffset, 4 * count);
    return references;
}

// ---- making and dissolving ----

int32_t CGroupDTool::Create(CDrawContents* contents, int32_t index, const TValue* value,
                            const TValue* parameters) {
    // Turns the new object at index into a group of the objects that the tokens name. All checks
    // on a member come before its links are made, and a refusal takes back the links of the
    // members before it.
    if (parameters && !parameters->IsEmpty()) return kStatusRefused;
    if (!value || value->IsEmpty() || TValueList::CountOf(value) == 0) return kStatusDrawNoElements;
    // The objects the tokens name, in their order; tokens that name none are passed over.
    std::vector<int32_t> objects;
    {
        TValueListIterator walk(value, true);
        TValue* element = nullptr;
        while (walk.PlusPlus(&element)) {
            if (!element || element->Type() != kTypeToken) continue;
            int32_t at = 0;
            int16_t part = 0;
            uint16_t sub = 0;
            // A token that names a part of an object, rather than the whole object, is passed over
            // as well, since a part cannot be a member.
            if (!contents->ResolvePartCode(static_cast<TToken*>(element)->PartCode(), &at, &part,
                                           &sub) ||
                part != 0 || at < 1 || at > contents->Count())
                continue;
            // The same object may be named twice and is not filtered here. On its second turn it
            // already has a parent, so the whole grouping is refused with kStatusAlreadyGrouped.
            objects.push_back(at);
        }
    }
    // This first size makes room for the fixed fields written below. The member slots come with
    // the second resize, after the record has been let go.
    contents->SetObjectDataSize(index, kGroupFirstRecordBytes);
    uint32_t markers;
    {
        THeldDrawRecord record(contents, index, true, kGroupFirstRecordBytes);
        // The head is copied before the fields change, because the old style index is needed to
        // give its use back and the old flags start off the markers.
        const TDrawObjHeader head = drawrec::Header(&record.handle);
        // The group has no fill of its own: the use the drawing took for a new object goes.
        if (head.drawStyle != 0)
            if (CDrawStyleList* styles = contents->StyleList())
                styles->UseFreeAt(head.drawStyle, false);
        drawrec::PutFieldAt<int16_t>(&record.handle, kDrawObjToolInfoOffset,
                                     ToolInfoIndexOf(contents, kCGroupDToolClassTag));
        drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, drawStyle), 0);
        drawrec::PutFieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset, 0);
        // With a count of 0 the record reads as an empty group until PutMembers fills in the list.
        drawrec::PutFieldAt<int32_t>(&record.handle, kGroupMemberCountOffset, 0);
        markers = head.flags & kGroupDerivedFlags;
    }
    // Sized for every object named, so that PutMembers can write the list later without another
    // resize. If members are refused the list becomes shorter, but the slots stay.
    contents->SetObjectDataSize(index, RecordBytes(std::max<size_t>(objects.size(), 1)));

    std::vector<int32_t> members; // references, one use each
    // Undoes the links made so far, last first. For each member it clears the parent field, gives
    // back the use of the group's reference that the field held, then the use of the member's
    // reference that the list held. The empty list is written at the end, so the group names no
    // member whose use has gone.
    auto takeBack = [&]() {
        for (size_t k = members.size(); k-- > 0;) {
            if (const int32_t m = contents->GetRefObject(members[k])) PutParent(contents, m, 0);
            contents->RemoveObjectDataRef(index, 0);
            DropReference(contents, members[k]);
        }
        members.clear();
        PutMembers(contents, index, members);
    };
    int32_t status = 0;
    for (const int32_t object : objects) {
        // A group cannot contain itself; it would be its own parent, and a walk down its members
        // would not end.
        if (object == index) {
            status = kStatusDrawNotHandled;
            break;
        }
        CDrawTool* tool = contents->GetPrimitiveToolClass(object);
        if (tool && tool->IsA(kCSubscriberDToolClassTag)) {
            status = kStatusSubscriberMember;
            break;
        }
        const TDrawObjHeader head = HeadOf(contents, object);
        if (head.parentRef != 0) {
            status = kStatusAlreadyGrouped;
            break;
        }
        // Makes both ends of the link, each with a use of its own. After three members the group's
        // reference has three more uses, one for each parent field.
        members.push_back(contents->CreateObjectDataRef(object, 0));
        PutParent(contents, object, contents->CreateObjectDataRef(index, 0));
        // Grouping cuts the master links of the objects, and of a group's members.
        CutMasterLink(contents, object);
        if (contents->IsGroupObject(object)) DisconnectMemberFromMaster(contents, object);
        // The flags are read again after the links are cut, so an object that was a copy of a
        // master until now does not make the group one.
        markers |= HeadOf(contents, object).flags & kGroupDerivedFlags;
    }
    if (status < 0) {
        takeBack();
        return status;
    }
    PutMembers(contents, index, members);
    {
        THeldDrawRecord record(contents, index, true, kDrawObjHeaderBytes);
        drawrec::PutFlags(&record.handle,
                          (drawrec::Flags(&record.handle) & ~kGroupDerivedFlags) | markers);
    }
    CMivoDocument* document = contents->MivoDocument();
    // While the document's masters are locked, a group that would hold a master object is refused.
    // This can be tested only when the flags of all members are known, so the finished links are
    // taken back.
    if ((markers & kDrawObjMasterObject) && document && document->MasterLock() != 0) {
        takeBack();
        return kStatusLockedMaster;
    }
    // Reached when none of the tokens named a whole object. The record then stays an empty group
    // and the caller gets the error.
    if (members.empty()) return kStatusDrawNoElements;
    // Quiet, so the bounds are set from the members without DrawObjChangedMapping being told of a
    // change.
    Recalc(contents, index, true);
    return 0;
}

// Deletes the group together with its members.
void CGroupDTool::Delete(CDrawContents* contents, int32_t index, int16_t tenant) {
    // The members outlive the group's record through a use of their own.
    std::vector<int32_t> saved = MemberReferences(contents, index);
    for (const int32_t reference : saved)
        if (const int32_t m = contents->GetRefObject(reference))
            contents->CreateObjectDataRef(m, 0);
    // The links are undone before anything is deleted. The members then have no parent, so
    // deleting one does not lead back to a group that is going away.
    UnGroup(contents, index, nullptr, nullptr, nullptr);
    CDrawTool::Delete(contents, index, tenant);
    for (const int32_t reference : saved) {
        // The index is looked up again for each member, since the deletions before it may have
        // shifted it.
        const int32_t m = contents->GetRefObject(reference);
        if (m > 0) {
            const TDrawObjHeader head = HeadOf(contents, m);
            // The flag is cleared in a block of its own, so that the record is let go before the
            // reflow starts and the reflow finds the member without it.
            if (head.flags & kDrawObjTextFlowsAround) {
                {
                    THeldDrawRecord record(contents, m, true, kDrawObjHeaderBytes);
                    drawrec::PutFlags(&record.handle,
                                      drawrec::Flags(&record.handle) & ~kDrawObjTextFlowsAround);
                }
                contents->InitiateReflow(m, true);
            }
            if (CDrawTool* tool = contents->GetPrimitiveToolClass(m)) {
                // The deletion must not take the reference with it: its use is dropped after.
                tool->Delete(contents, m, head.tenant);
            } else {
                contents->DeleteAt(m);
            }
        }
        // By now the object has usually gone, which is the case that DropReference settles through
        // the reference list.
        DropReference(contents, reference);
    }
}

int32_t CGroupDTool::DoClone(CDrawContents* contents, int32_t index, TDrawCloneBlock* block,
                             int32_t position) {
    // The copy may go to another drawing. Members are looked up in contents and their copies in
    // destination; a reference from one means nothing in the other.
    CDrawContents* destination = block && block->destination ? block->destination : contents;
    const std::vector<int32_t> members = MemberReferences(contents, index);
    // The source's members hold uses of their own while they are copied.
    for (const int32_t reference : members)
        if (const int32_t m = contents->GetRefObject(reference))
            contents->CreateObjectDataRef(m, 0);
    int32_t at = 0;
    try {
        // Copies the record as it stands, including the member list and the parent field. Both
        // still describe the source, which is why they are cleared at once, before a member is
        // copied.
        at = CAreaDTool::DoClone(contents, index, block, position);
        // The copied list names the source's members: the copy's is made of their copies.
        {
            THeldDrawRecord record(destination, at, true, kGroupFirstMemberOffset);
            drawrec::PutFieldAt<int32_t>(&record.handle, kGroupMemberCountOffset, 0);
            // The copy starts outside any group. When it is itself a member of a group being
            // copied, the outer DoClone sets its parent afterwards.
            drawrec::PutFieldAt<uint32_t>(&record.handle, offsetof(TDrawObjHeader, parentRef), 0);
        }
        // Copying the members adds objects, so the group's copy is followed by reference and its
        // index looked up again. This use keeps the reference alive until the members hold theirs.
        const int32_t group = destination->CreateObjectDataRef(at, 0);
        std::vector<int32_t> copies;
        for (const int32_t reference : members) {
            const int32_t m = contents->GetRefObject(reference);
            CDrawTool* tool = m > 0 ? contents->GetPrimitiveToolClass(m) : nullptr;
            // A member whose object or tool is missing is left out of the copy, and so is one
            // whose tool returns no index. The copy's list can be shorter than the source's.
            if (!tool) continue;
            const int32_t copy = tool->DoClone(contents, m, block, position);
            if (copy <= 0) continue;
            // The same two uses as in Create: one of the copy's reference for the list, one of the
            // new group's for the parent field.
            copies.push_back(destination->CreateObjectDataRef(copy, 0));
            PutParent(destination, copy,
                      destination->CreateObjectDataRef(destination->GetRefObject(group), 0));
        }
        at = destination->GetRefObject(group);
        destination->SetObjectDataSize(at, RecordBytes(std::max<size_t>(copies.size(), 1)));
        PutMembers(destination, at, copies);
        // Gives back the use taken to follow the group. With two members copied the count goes
        // from 3 to 2, one for each parent field.
        destination->RemoveObjectDataRef(at, 0);
        Recalc(destination, at, true);
    } catch (...) {
        // The extra uses are given back on this path too; otherwise a failed copy would leave the
        // source's members with references that can no longer run out.
        for (const int32_t reference : members)
            DropReference(contents, reference);
        throw;
    }
    for (const int32_t reference : members)
        DropReference(contents, reference);
    return at;
}

void CGroupDTool::CheckMembers(CDrawContents* contents, int32_t index, CMivoDocument* document,
                               int flag) {
    // Takes two uses for each link, as Create does: one of the member's reference and one of the
    // group's. A reference that leads to no object takes neither. The two must stay in step with
    // the links made elsewhere in this file, or the counts would differ.
    for (const int32_t reference : MemberReferences(contents, index)) {
        const int32_t m = contents->GetRefObject(reference);
        if (m <= 0) continue;
        contents->CreateObjectDataRef(m, 0);
        contents->CreateObjectDataRef(index, 0);
    }
    CAreaDTool::CheckMembers(contents, index, document, flag);
}

// Breaks the links to all members but leaves the group's object and its stored list in place;
// removing the object is up to the caller, as in Delete. If both size and references are given,
// the caller receives an array made by Malloc, with its size in bytes, and owns both the array and
// the use of each reference in it. If either is null, or there are no members, the uses are
// dropped and the outputs that were given are zeroed.
int32_t CGroupDTool::UnGroup(CDrawContents* contents, int32_t index, CDrawSelection* selection,
                             uint32_t* size, int32_t** references) {
    const std::vector<int32_t> members = MemberReferences(contents, index);
    int32_t* out = nullptr;
    if (!members.empty() && size && references) {
        const auto bytes = static_cast<uint32_t>(kGroupMemberBytes * members.size());
        out = static_cast<int32_t*>(Malloc(bytes, kAllocThrow));
        *size = bytes;
        *references = out;
    } else {
        if (size) *size = 0;
        if (references) *references = nullptr;
    }
    for (size_t k = 0; k < members.size(); ++k) {
        const int32_t reference = members[k];
        // Looked up before the use is dropped, because the reference may go with its last use and
        // then no longer lead to the member.
        const int32_t m = contents->GetRefObject(reference);
        // The use of the member's reference passes to the caller's array, or goes.
        if (out)
            out[k] = reference;
        else
            DropReference(contents, reference);
        // Given back even when the member's object has gone, since the use was counted for the
        // link and not for the object.
        contents->RemoveObjectDataRef(index, 0);
        if (m > 0) {
            PutParent(contents, m, 0);
            if (selection) selection->AddToSelection(m);
        }
    }
    return kStatusDrawChanged;
}

// Takes one member out of the group and dissolves the group when a single member remains. A
// reference that is not in the list changes nothing.
void CGroupDTool::DeleteElements(CDrawContents* contents, int32_t memberReference, int32_t group) {
    std::vector<int32_t> members = MemberReferences(contents, group);
    const auto at = std::find(members.begin(), members.end(), memberReference);
    if (at == members.end()) return;
    members.erase(at);
    // The shorter list is written before the uses are dropped, so the record does not name a
    // reference that has just gone.
    PutMembers(contents, group, members);
    DropReference(contents, memberReference);
    contents->RemoveObjectDataRef(group, 0);
    // With two or more left, or none, the group stays. Its record shrinks to the new list, and it
    // is marked and updated so that its bounds follow the remaining members.
    if (members.size() != 1) {
        contents->SetObjectDataSize(group, RecordBytes(members.size()));
        if (const int32_t own = contents->GetObjectDataRef(group, 0)) {
            contents->MarkGroupForUpdate(own);
            contents->UpdateMarkedGroups();
        }
        return;
    }
    // One member is left: it takes the group's place.
    contents->RemoveFromAllSelections(group);
    const int32_t last = members.front();
    const int32_t m = contents->GetRefObject(last);
    // Copied now, because the parent and the group's own reference are still needed after its uses
    // have been given back.
    const TDrawObjHeader head = HeadOf(contents, group);
    // The use of the group's reference that the member's parent field held.
    contents->RemoveObjectDataRef(group, 0);
    const auto parentRef = static_cast<int32_t>(head.parentRef);
    const int32_t parent = parentRef ? contents->GetRefObject(parentRef) : 0;
    const int32_t own = static_cast<int32_t>(head.ownReference);
    if (parent > 0) {
        // The parent's list now holds the member in the group's place, with the group's use.
        std::vector<int32_t> outer = MemberReferences(contents, parent);
        // The remaining member takes the group's position in the outer list, so the order of the
        // others is kept. The use that the inner list held of the member passes to the outer list,
        // and the use of the parent's reference that the group held passes to the member. Neither
        // count changes.
        std::replace(outer.begin(), outer.end(), own, last);
        PutMembers(contents, parent, outer);
        // The use of the group's reference that the outer list held; the list no longer names the
        // group.
        contents->RemoveObjectDataRef(group, 0);
        if (m > 0) PutParent(contents, m, parentRef);
        contents->MarkGroupForUpdate(parentRef);
        contents->UpdateMarkedGroups();
    } else {
        // Without an outer group there is no list to take over the use of the member's reference,
        // so it is given back.
        if (m > 0) {
            PutParent(contents, m, 0);
            contents->RemoveObjectDataRef(m, 0);
        }
    }
    // The updates above may have moved the group, so it is looked up again. Its reference may have
    // gone with its last use, and then the index passed in is used.
    const int32_t now = own ? contents->GetRefObject(own) : group;
    // Uses DeleteAt and not this tool's Delete, which would read the list and delete the remaining
    // member as well.
    contents->DeleteAt(now > 0 ? now : group);
}

int32_t CGroupDTool::MembersNotOnPage(CDrawContents* contents, int32_t group) {
    TPoint area(kFreeDrawingSide, kFreeDrawingSide);
    // Inside a container the page is the component's size; otherwise it is the free drawing side
    // in both directions.
    if (contents->AggregatingContainer()) contents->GetComponentSize(&area);
    int32_t count = 0;
    for (const int32_t reference : MemberReferences(contents, group)) {
        const int32_t m = contents->GetRefObject(reference);
        CDrawTool* tool = m > 0 ? contents->GetPrimitiveToolClass(m) : nullptr;
        if (!tool) continue;
        const TRect r = tool->PositionRect(contents, m);
        // Counts a member when it lies wholly outside. One that just touches an edge still counts
        // as on the page: with a page 100.0 wide, a left side of exactly 100.0 does not count, and
        // one unit more does. A nested group is tested as one object.
        if (r.left > area.x || r.right < 0 || r.top > area.y || r.bottom < 0) ++count;
    }
    return count;
}

// ---- members ----

void CGroupDTool::AddElement(THandle* record, int32_t reference) {
    // The count is also the position of the first free slot: with 2 members the reference goes to
    // slot 2, counted from 0, and the count becomes 3. No use of the reference is taken here.
    const auto count = drawrec::FieldAt<int32_t>(record, kGroupMemberCountOffset);
    drawrec::PutFieldAt<int32_t>(record, kGroupFirstMemberOffset + kGroupMemberBytes * count,
                                 reference);
    drawrec::PutFieldAt<int32_t>(record, kGroupMemberCountOffset, count + 1);
}

// Without keepGroups the nested groups are opened and their leaves listed instead. Indexes hold
// only until objects are added or removed, so a caller that changes the drawing in between should
// ask for references.
std::vector<int32_t> CGroupDTool::CollectElements(CDrawContents* contents, int32_t group,
                                                  bool keepGroups, bool asReferences) {
    std::vector<int32_t> out;
    for (const int32_t m : contents->GroupMembers(group, keepGroups)) {
        if (!asReferences) {
            out.push_back(m);
            continue;
        }
        out.push_back(contents->GetObjectDataRef(m, 0));
    }
    return out;
}

int32_t CGroupDTool::CollectElements(CDrawContents* contents, int32_t group, CList32* list,
                                     bool keepGroups) {
    if (!list) return 0;
    int32_t added = 0;
    for (const int32_t m : contents->GroupMembers(group, keepGroups)) {
        // Positions in the list start at 1, so inserting before Count() + 1 appends. What the list
        // held before stays, and the result counts just the additions.
        list->InsertBefore(list->Count() + 1, m, true);
        ++added;
    }
    return added;
}

void CGroupDTool::DisconnectMemberFromMaster(CDrawContents* contents, int32_t group) {
    // Nested groups are asked for as well, since a group inside this one can have a master link of
    // its own. Create cuts the link of the outer group itself.
    const std::vector<int32_t> members = contents->GroupMembers(group, true);
    for (size_t k = members.size(); k-- > 0;)
        CutMasterLink(contents, members[k]);
}

// ---- geometry ----

void CGroupDTool::Recalc(CDrawContents* contents, int32_t index, bool quiet) {
    // The rectangle starts inside out, so the first member sets all four sides. Members from 10 to
    // 50 and from 30 to 90 across give 10 to 90.
    TRect bounds(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    uint32_t derived = 0;
    for (const int32_t reference : MemberReferences(contents, index)) {
        const int32_t member = contents->GetRefObject(reference);
        TDrawObjHeader head{};
        // Reads the stored bounds of the direct members only. A nested group must therefore be
        // recalculated before the group that holds it.
        if (member <= 0 || !contents->ObjectHead(member, &head)) continue;
        bounds.left = std::min(bounds.left, head.bounds.left);
        bounds.top = std::min(bounds.top, head.bounds.top);
        bounds.right = std::max(bounds.right, head.bounds.right);
        bounds.bottom = std::max(bounds.bottom, head.bounds.bottom);
        derived |= head.flags & kGroupDerivedFlags;
    }
    {
        THeldDrawRecord record(contents, index, true, kDrawObjHeaderBytes);
        drawrec::PutFieldAt<TRect>(&record.handle, offsetof(TDrawObjHeader, bounds), bounds);
        // The derived flags are cleared before they are set, so a flag goes when the last member
        // that carried it leaves. The group's other flags stay as they are.
        drawrec::PutFlags(&record.handle,
                          (drawrec::Flags(&record.handle) & ~kGroupDerivedFlags) | derived);
    }
    if (!quiet) DrawObjChangedMapping(contents, index, &bounds);
}

// Gives the bounds as Recalc last stored them; after a change to a member they are out of date
// until the group is recalculated.
TRect CGroupDTool::Extend(CDrawContents* contents, int32_t index) {
    TDrawObjHeader head{};
    contents->ObjectHead(index, &head);
    return head.bounds;
}

void CGroupDTool::Move(CDrawContents* contents, int32_t index, const TPoint& offset) {
    // The reflow information is collected while the members are still in their old places, and the
    // reflow starts once they are in the new ones.
    contents->CollectReflowInformation(index, false);
    for (const int32_t reference : MemberReferences(contents, index)) {
        const int32_t m = contents->GetRefObject(reference);
        CDrawTool* tool = m > 0 ? contents->GetPrimitiveToolClass(m) : nullptr;
        if (!tool) continue;
        // A nested group passes the offset on to its own members in the same way. Move does not
        // write the group's own bounds, which is why each member is recalculated right after it
        // moves.
        tool->Move(contents, m, offset);
        tool->Recalc(contents, m, false);
    }
    contents->InitiateReflow(index, false);
}

bool CGroupDTool::ShowHide(CDrawContents* contents, THandle handle, bool show) {
    const bool was = CDrawTool::ShowHide(contents, handle, show);
    // Without a drawing the members cannot be found, so only the record in the handle changes.
    if (!contents) return was;
    // The members name the group by its own reference; through it the record is found.
    const auto own = static_cast<int32_t>(drawrec::Header(&handle).ownReference);
    const int32_t group = own ? contents->GetRefObject(own) : 0;
    if (group <= 0) return was;
    const std::vector<int32_t> members = MemberReferences(contents, group);
    for (const int32_t reference : members) {
        const int32_t m = contents->GetRefObject(reference);
        CDrawTool* tool = m > 0 ? contents->GetPrimitiveToolClass(m) : nullptr;
        if (!tool) continue;
        THeldDrawRecord record(contents, m, true);
        // A member that is a group comes back through this method for its own members. Their
        // former states are dropped; the result is the group's own.
        tool->ShowHide(contents, record.handle, show);
    }
    return was;
}

void CGroupDTool::DrawHilite(const TDrawHilitePB2& pb) {
    if (!pb.handle || pb.handle->IsEmpty()) return;
    const TRect r = drawrec::Header(pb.handle).bounds;
    // ChangeHilite and HitTest use the same rectangle and the same mapping about its centre, so
    // the handles are found where they are drawn. A change to one has to be made in all three.
    DrawRectHilite(pb, r, GetMapping(pb.contents, pb.handle, r.Center()));
}

void CGroupDTool::ChangeHilite(const TChangeHilitePB& pb) {
    if (!pb.handle || pb.handle->IsEmpty()) return;
    const TRect r = drawrec::Header(pb.handle).bounds;
    ChangeRectHilite(pb, r, GetMapping(pb.contents, pb.handle, r.Center()));
}

bool CGroupDTool::HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t,
                          THandle* handle, uint32_t, TSingleObjHitData* hit, IFocus* focus,
                          bool flag) {
    // Answers for the handles alone. In any other mode the result is false, whatever lies under
    // the point.
    if (!(mode & kHitModeHandles) || !test || !handle || handle->IsEmpty()) return false;
    // The view is null when there is no focus or when the focus belongs to another kind of view,
    // and it is passed on that way.
    auto* view = focus ? dynamic_cast<CDrawView*>(focus->GetView()) : nullptr;
    const TRect r = drawrec::Header(handle).bounds;
    const bool found =
        RectHandlesHitTest(r, test->point, hit, GetMapping(contents, handle, r.Center()), view);
    if (found) HitCursor(hit, test, contents, handle, flag);
    return found;
}

// ---- properties ----

int32_t CGroupDTool::GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                    uint32_t size, uint32_t tag, TValue* out, int16_t element,
                                    bool flag) {
    if (OwnTag(tag))
        return CAreaDTool::GetObjProperty(contents, index, handle, size, tag, out, element, flag);
    // Every leaf is asked, from the last; the answer is 0 once any leaf knew the property.
    const std::vector<int32_t> leaves = contents->GroupMembers(index, false);
    int32_t answer = kStatusRefused;
    for (size_t k = leaves.size(); k-- > 0;) {
        // Stands in when the caller passes no value and wants to learn only whether the property
        // is known.
        TValue scratch;
        const int32_t status = GetOf(contents, leaves[k], tag, out ? out : &scratch, element);
        // Once 0 the answer stays 0. Until then it is the latest leaf's status, and a group
        // without leaves answers kStatusRefused.
        if (answer != 0) answer = status;
    }
    return answer;
}

int32_t CGroupDTool::SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                    uint32_t size, uint32_t tag, const TValue* value,
                                    int16_t element, uint16_t flags) {
    // Must come before the OwnTag test, which accepts these tags too and would change the group's
    // record without touching its members.
    if (RectTag(tag)) {
        const TRect old = Extend(contents, index);
        TRect now = old;
        // A value that does not fit the tag, or leaves the rectangle as it was, is refused before
        // any reflow or change to a leaf.
        if (!ChangeRect(tag, &now, value, (flags & kSetRelative) != 0) || now == old)
            return kStatusRefused;
        TRect from = old;
        // A flat group still divides: its far edge moves out by the least unit.
        if (from.right == from.left) from.right += 1;
        if (from.bottom == from.top) from.bottom += 1;
        contents->CollectReflowInformation(index, false);
        // The old and new rectangles are fixed before the loop and the marked groups are updated
        // after it. If the bounds followed each leaf, later leaves would be scaled against a
        // rectangle that has already moved.
        const std::vector<int32_t> leaves = contents->GroupMembers(index, false);
        for (size_t k = leaves.size(); k-- > 0;)
            ResizeMember(contents, leaves[k], from, now);
        contents->InitiateReflow(index, false);
        contents->UpdateMarkedGroups();
        return kStatusDrawChanged;
    }
    if (IsObjectTransformTag(tag))
        return ChangeMatrix(contents, index, tag, value, (flags & kSetRelative) != 0);
    if (OwnTag(tag))
        return CAreaDTool::SetObjProperty(contents, index, handle, size, tag, value, element,
                                          flags);
    // Any other property goes to every leaf that knows it, for the same part. A change by an
    // amount stays one for each leaf: a line made 1 point wider makes every member's line 1
    // point wider, rather than 1 point wide.
    const std::vector<int32_t> leaves = contents->GroupMembers(index, false);
    int32_t answer = kStatusRefused;
    for (size_t k = leaves.size(); k-- > 0;) {
        const int32_t m = leaves[k];
        const TDrawObjHeader head = HeadOf(contents, m);
        if (head.parentRef) contents->MarkGroupForUpdate(static_cast<int32_t>(head.parentRef));
        TValue probe;
        // A leaf that does not know the property is skipped, so a fill set on a group of mixed
        // objects reaches the ones that have it and the rest cause no error.
        if (GetOf(contents, m, tag, &probe, element) < 0) continue;
        // Only the relative flag is handed down; other flags were meant for the call on the group.
        const int32_t status =
            SetOf(contents, m, tag, *value, static_cast<uint16_t>(flags & kSetRelative), element);
        // One changed leaf is enough for the group to report a change, and later statuses do not
        // replace it.
        if (answer != kStatusDrawChanged) answer = status;
    }
    contents->UpdateMarkedGroups();
    return answer;
}

void CGroupDTool::GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                                   TCDSelPropCache* cache) {
    // The group's own bounds, flags and class; its distances are its members'.
    CDrawTool::GetAllProperties(contents, index, handle, cache);
    cache->flags |= kCacheHasArea | kCacheHasGroup;
    // The members are merged with each other in a cache of their own first. The mask in
    // MergeMembers then keeps their transformation and master flags from mixing with the group's.
    TCDSelPropCache members;
    members.flags = kCacheInUse;
    const std::vector<int32_t> leaves = contents->GroupMembers(index, false);
    for (size_t k = leaves.size(); k-- > 0;) {
        CDrawTool* tool = contents->GetPrimitiveToolClass(leaves[k]);
        if (!tool) continue;
        THeldDrawRecord record(contents, leaves[k], false);
        tool->GetAllProperties(contents, leaves[k], &record.handle, &members);
    }
    // A group has no transformation of its own, and its master flags are its own.
    cache->MergeMembers(members, kDrawObjTransformed | kGroupDerivedFlags);
    // A single transformed member makes all four values mixed, even if the members agree, because
    // the group has no one value to show. Otherwise the neutral ones are shown: no rotation, scale
    // 1.0 both ways, no skew.
    if (members.anySet & kDrawObjTransformed) {
        for (const int slot : {kSlotRotation, kSlotScaleX, kSlotScaleY, kSlotSkew})
            cache->MergeSlot(slot, kTypeMixedValues, 0);
        return;
    }
    cache->MergeSlot(kSlotRotation, kTypeAngleValue, 0);
    cache->MergeSlot(kSlotScaleX, kTypeScale, static_cast<uint32_t>(kFixedOne));
    cache->MergeSlot(kSlotScaleY, kTypeScale, static_cast<uint32_t>(kFixedOne));
    cache->MergeSlot(kSlotSkew, kTypeAngleValue, 0);
}

// Applies a transformation to the leaves, turning or scaling their positions about the group's
// centre and combining it with the matrix each already has. The last parameter is unnamed because
// relative and absolute values have the same effect here.
int32_t CGroupDTool::ChangeMatrix(CDrawContents* contents, int32_t group, uint32_t tag,
                                  const TValue* value, bool) {
    if (!value) return kStatusRefused;
    TMatrix m;
    bool reset = false;
    // A matrix is taken whole whatever the tag says; the switch below is for numbers.
    if (value->Type() == kTMatrixClassTag) {
        if (!MatrixOf(value, &m)) return kStatusRefused;
    } else {
        const Fixed v = FixedOf(value);
        switch (tag) {
        case kPropObjScaleX:
            m.Scale(v, kFixedOne);
            break;
        case kPropObjScaleY:
            m.Scale(kFixedOne, v);
            break;
        case kPropObjRotation:
            m.Rotate(v);
            break;
        case kPropObjSkewAngleX:
            // The angle tags go through Tangent first, while the plain skew tags below already
            // hold a factor.
            m.Skew(Tangent(v), 0);
            break;
        case kPropObjSkewAngleY:
            m.Skew(0, Tangent(v));
            break;
        case kPropObjSkewX:
            m.Skew(v, 0);
            break;
        case kPropObjSkewY:
            m.Skew(0, v);
            break;
        default: // the matrix: a matrix value, or a number that scales both ways
            if (!MatrixOf(value, &m)) {
                m.a = v;
                m.d = v;
                // A plain 1.0 for the matrix tag means a reset: scaling by 1 would do nothing, so
                // it is used to take the leaves' own matrices away.
                reset = v == kFixedOne;
            }
            break;
        }
    }
    m.UpdateComplexity();
    // A group has no transformation of its own: every value changes its members by as much.
    if (m.complexity == kMatrixIdentity && !reset) return 0;
    // The centre is taken once, before a leaf moves, so all leaves turn about the same point. The
    // two moves around m shift that point to the origin and back: with the centre at (100, 100)
    // and a scale of 2, a position of (110, 100) becomes (120, 100).
    const TPoint c = Extend(contents, group).Center();
    TSMatrix about;
    about.Move(c.x, c.y);
    about *= m;
    about.Move(-c.x, -c.y);
    const std::vector<int32_t> leaves = contents->GroupMembers(group, false);
    for (size_t k = leaves.size(); k-- > 0;) {
        const int32_t leaf = leaves[k];
        const TDrawObjHeader head = HeadOf(contents, leaf);
        if (head.parentRef) contents->MarkGroupForUpdate(static_cast<int32_t>(head.parentRef));
        TValue position, own;
        // A leaf that cannot tell its position is left out entirely, as its matrix should not
        // change without its place changing too.
        if (GetOf(contents, leaf, kPropObjectPosition, &position) < 0) continue;
        position.ConvertToSingle();
        TPoint p;
        if (!position.payload || position.size < int16_t{sizeof p}) continue;
        std::memcpy(&p, reinterpret_cast<const void*>(position.payload), sizeof p);
        TMatrix n;
        // A leaf with no matrix leaves n as it was constructed, so the new matrix is the group's
        // change alone.
        if (GetOf(contents, leaf, kPropObjectMatrix, &own) >= 0) MatrixOf(&own, &n);
        TSMatrix mapping = about;
        // On a reset the position is taken back by the inverse of the leaf's own matrix: a leaf
        // scaled by 2 and 20 to the right of the centre ends 10 to the right of it.
        if (reset) {
            // Back through the member's own matrix about the group's centre.
            mapping.SetIdentity();
            mapping.Move(c.x, c.y);
            mapping *= n.Invert();
            mapping.Move(-c.x, -c.y);
        }
        const TPoint moved = p * mapping;
        SetOf(contents, leaf, kPropObjectPosition, TValue(kTypePoint, &moved, sizeof moved, false));
        // The change is put together with the leaf's matrix, so a leaf already scaled by 2 in a
        // group scaled by 1.5 ends at 3. On a reset m is the identity and replaces the leaf's
        // matrix.
        TMatrix next = m;
        if (!reset) next *= n;
        next.UpdateComplexity();
        SetOf(contents, leaf, kPropObjectMatrix,
              TValue(kTMatrixClassTag, &next, sizeof next, false));
    }
    contents->UpdateMarkedGroups();
    return kStatusDrawChanged;
}

// Gives a / b as a 16.16 factor, and 1.0 when b is zero so that a side without length does not
// scale. Half of b is added with the sign of the product, so the division rounds to the nearest: 2
// / 3 gives 131073 / 3 = 43691. The quotient is clamped before the cast, because a tiny b can push
// it beyond 32 bits.
Fixed CGroupDTool::ScaleOf(Fixed a, Fixed b) {
    if (b == 0) return kFixedOne;
    const int64_t n = int64_t{a} * kFixedOne;
    const int64_t q = (n + (n >= 0 ? b / 2 : -b / 2)) / b;
    return static_cast<Fixed>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// Fits one leaf into the change of the group's rectangle from o to r. The distance of its centre
// from the old group centre is scaled and laid off from the new one. If o runs from 0 to 100 and r
// from 0 to 200, a leaf from 10 to 30 has its centre at 20, which goes to 100 + (20 - 50) * 2 =
// 40. It is moved by 20 and then doubled about 40, ending from 20 to 60.
void CGroupDTool::ResizeMember(CDrawContents* contents, int32_t m, const TRect& o, const TRect& r) {
    CDrawTool* tool = contents->GetPrimitiveToolClass(m);
    if (!tool) return;
    const TDrawObjHeader head = HeadOf(contents, m);
    if (head.parentRef) contents->MarkGroupForUpdate(static_cast<int32_t>(head.parentRef));
    TRect e = tool->Extend(contents, m);
    const Fixed sx = ScaleOf(r.right - r.left, o.right - o.left);
    const Fixed sy = ScaleOf(r.bottom - r.top, o.bottom - o.top);
    const TPoint co = o.Center(), cr = r.Center(), mc = e.Center();
    const TPoint placed(cr.x + RoundedProduct(int64_t{mc.x} - co.x, sx),
                        cr.y + RoundedProduct(int64_t{mc.y} - co.y, sy));
    const TPoint d(placed.x - mc.x, placed.y - mc.y);
    if (head.flags & kDrawObjTransformed) {
        // A member with a matrix of its own keeps its rectangle: it moves, and the scale
        // goes into its matrix.
        if (d.x != 0 || d.y != 0)
            SetOf(contents, m, kPropObjectPosition, TValue(kTypePoint, &d, sizeof d, false),
                  kSetRelative);
        TValue current;
        TMatrix matrix;
        if (GetOf(contents, m, kPropObjectMatrix, &current) >= 0) {
            current.ConvertToSingle();
            if (current.payload && current.size >= int16_t{sizeof(TSMatrix)})
                std::memcpy(static_cast<TSMatrix*>(&matrix),
                            reinterpret_cast<const void*>(current.payload), sizeof(TSMatrix));
        }
        TMatrix scaled;
        // The scale goes in front of the leaf's own matrix, in the same order as in ChangeMatrix,
        // so it works along the group's sides and not along the leaf's turned ones.
        scaled.Scale(sx, sy);
        scaled *= matrix;
        scaled.UpdateComplexity();
        SetOf(contents, m, kPropObjectMatrix,
              TValue(kTMatrixClassTag, &scaled, sizeof scaled, false));
        return;
    }
    // The rectangle is moved first and scaled about its new centre, so the scaling leaves the
    // centre where it was placed.
    e.Offset(d.x, d.y);
    ScaleRect(&e, TPoint(sx, sy), e.Center());
    // Converts e in place from the extent to the rectangle that defines the object, so it has to
    // run before kPropObjectRect is set from e.
    tool->Extend2DefRect(contents, m, &e);
    SetOf(contents, m, kPropObjectRect, TValue(kTypeRect, &e, sizeof e, false));
}
