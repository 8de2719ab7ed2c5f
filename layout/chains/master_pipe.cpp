/*
 * Builds and keeps a chain whose containers lie on master pages, with its elements sorted into
 * groups by the master page that holds them. Inside a group the elements link by index; where a
 * stop flag is set, the link field holds an exit id instead, which names the entry of a group.
 * Initialize checks the containers with FindMaster, sets the reference to their master-page list,
 * links them with AppendContainer and then announces the chain to that list. Group records and raw
 * elements must agree, since a group's first element keeps its group number in prev.
 * TMasterPipeIter goes from group to group through the records.
 */
#include "layout/chains/master_pipe.h"

#include "components/component_list/component_list.h"
#include "components/kernel/cont_tree_iter.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "storage/documents/mivo_document.h"

#include <cstring>

TClass CMasterPipe::sClass(kCMasterPipeClassTag, kCPipelineClassTag, 0,
                           &CMasterPipe::RegisterClass);

namespace {

constexpr uint32_t kFldGroupPage = 0x014AB015;
constexpr uint32_t kFldGroupFirst = 0x014AB025;
constexpr uint32_t kFldGroupEntry = 0x014AB035;
constexpr uint32_t kFldGroupLastExit = 0x014AB045;
constexpr uint32_t kFldGroupFlags = 0x014AB055;
constexpr uint32_t kTypeGroupFlags = 0x00034080;
// The default name of a master chain: entry 22 of the components' string list.
constexpr int16_t kChainNameList = 3000;
constexpr int32_t kStrMasterChainName = 22;
// A master chain's component flags: not deleted with its last container.
constexpr uint16_t kMasterPipeFlagsSet = 0x0100;
constexpr uint16_t kMasterPipeFlagsCleared = 0x0200;
// Container trees are far less deep.
constexpr int32_t kMaxLevels = 256;
// Bounds the walks along element links, so that links forming a ring cannot hang them. 0x8000 is
// 32768 steps, more than the 32767 positive indices an int16_t can hold, so a chain without
// repeats is never cut short.
constexpr int32_t kMaxWalk = 0x8000;
constexpr uint32_t kMsgRemoveSubMaster = 0x01451A04;

// Declared ahead because sGroupStruct takes its address, while its body in turn needs
// sGroupStruct.
void RegisterGroupRecord();
TStruct sGroupStruct(kRecPipeMasterGroup, 0, 0, &RegisterGroupRecord);

// The last argument of each AddField is the member's byte offset in TPipeMasterGroup, written as a
// literal: the page id at 0, then first, entry and last exit at 4, 6 and 8, and the flags at 10.
// Reordering or resizing a member means changing these numbers too.
void RegisterGroupRecord() {
    const int32_t c =
        gClassList->RegisterClass(&sGroupStruct, 1, sizeof(TPipeMasterGroup), nullptr);
    gClassList->AddField(c, kFldGroupPage, kTypeUInt32, 0, 0);
    gClassList->AddField(c, kFldGroupFirst, kTypeInt16, 0, 4);
    gClassList->AddField(c, kFldGroupEntry, kTypeInt16, 0, 6);
    gClassList->AddField(c, kFldGroupLastExit, kTypeInt16, 0, 8);
    gClassList->AddField(c, kFldGroupFlags, kTypeGroupFlags, 0, 10);
}

// The arguments arrive as plain integers in the order in which RegisterClass adds the two
// parameters: the owner, then the index.
CObject* MakeMasterPipe(uintptr_t owner, uintptr_t index) {
    return new CMasterPipe(reinterpret_cast<CObject*>(owner), static_cast<int32_t>(index));
}

CObject* MakeStoredMasterPipe(const RItem& item, TClassInstanceSize size) {
    return new CMasterPipe(item, size);
}

// The page a level of a container tree names: the page itself, or a page list with the page's
// reference.
CPage* PageOfLevel(const TToken& level) {
    CObject* object = *level;
    if (CObject::IsA(object, kCPageClassTag)) return static_cast<CPage*>(object);
    if (!CObject::IsA(object, kCPagesClassTag)) return nullptr;
    // A page list alone does not say which page is meant, so a level without a part code of the
    // page reference type names no page.
    const TValue* code = level.PartCode();
    if (!code || code->typeId != kPageRefValueType) return nullptr;
    return static_cast<CPages*>(object)->ResolvePageRef(static_cast<int16_t>(code->payload));
}

} // namespace

void CMasterPipe::RegisterClass() {
    const int32_t maker = RegisterMaker(kCMasterPipeClassTag, &MakeMasterPipe);
    gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CMasterPipe), &MakeStoredMasterPipe);
    gClassList->AddField(c, kFldMasterPipeGroups, kCFixedListClassTag, 0,
                         VL_FIELD_OFFSET(CMasterPipe, groups));
}

CMasterPipe::CMasterPipe(const CObject* owner, int32_t index)
    : CPipeline(owner, index),
      groups(this, sizeof(TPipeMasterGroup), 0, 0, 0, kRecPipeMasterGroup) {
    SetComponentFlags(
        static_cast<uint16_t>((ComponentFlags() & ~kMasterPipeFlagsCleared) | kMasterPipeFlagsSet));
}

CMasterPipe::CMasterPipe(const RItem& item, TClassInstanceSize size) : CPipeline(item, size) {}

CMasterPipe::~CMasterPipe() = default;

// Null when the chain has no master reference yet, or when the object found through it is not a
// master-page list; callers must expect both.
CMasterPages* CMasterPipe::MasterList() const {
    CObject* list = MasterRef().IsEmpty() ? nullptr : TAddress(MasterRef().Record(), 0).Object();
    return CObject::IsA(list, kCMasterPagesClassTag) ? static_cast<CMasterPages*>(list) : nullptr;
}

CStr* CMasterPipe::CreateDefaultName() {
    return CreateDefaultNameFromDocuProp(kPropChainNumber, kChainNameList, kStrMasterChainName,
                                         nullptr);
}

// ---- groups ----

bool CMasterPipe::GetGroupData(int16_t group, TPipeMasterGroup* out) {
    // Groups are numbered from 1. A null out only asks whether the number exists, and on failure
    // out is left as it was. Deleted groups are still answered, so callers test kGroupDeleted
    // themselves.
    if (group < 1 || group > groups.Count()) return false;
    if (out) groups.GetAt(group, out);
    return true;
}

void CMasterPipe::PutGroupData(int16_t group, const TPipeMasterGroup& data) {
    // An unknown group number is ignored without an error, and the cluster is then not marked
    // dirty.
    if (group < 1 || group > groups.Count()) return;
    groups.ReplaceAt(group, &data);
    SetClusterDirty();
}

// Walks back along prev to the element that starts the group, where prev is the group number and
// no longer an element index. For elements 4, 5, 6 of group 2, asking for 6 goes 6, 5, 4 and
// answers 2. The reads must be raw, since a plain GetAt would show that prev as 0. Answers 0 when
// no group start is reached or its group is unknown.
int16_t CMasterPipe::Group(int16_t element, TPipeMasterGroup* group) {
    TPipeElement e;
    for (int32_t steps = 0; steps < kMaxWalk && GetAt(element, nullptr, &e, true); ++steps) {
        if (e.flags & kPipeEleGroupStart) {
            if (!GetGroupData(e.prev, group)) return 0;
            return e.prev;
        }
        element = e.prev;
    }
    return 0;
}

// Follows one direction from the element to the first one with that direction's stop flag, and
// returns the id in its link. The answer 0 stands for a chain without an exit, but also for the
// exit into the first group, whose entry id is 0.
int16_t CMasterPipe::FindExitId(int16_t element, bool hori) {
    const uint16_t exitFlag = hori ? kPipeEleStopHori : kPipeEleStopNext;
    TPipeElement e;
    for (int32_t steps = 0; steps < kMaxWalk && GetAt(element, nullptr, &e, true); ++steps) {
        const int16_t link = hori ? e.hori : e.next;
        // The flag is tested before the link is used: with the flag set the link is an exit id,
        // and following it would land on an unrelated element.
        if (e.flags & exitFlag) return link;
        if (link <= 0) return 0;
        element = link;
    }
    return 0;
}

bool CMasterPipe::ExitIdFree(int16_t exitId, uint32_t masterPageId, bool hori) {
    const uint16_t exitFlag = hori ? kPipeEleStopHori : kPipeEleStopNext;
    for (int16_t g = 1; g <= groups.Count(); ++g) {
        TPipeMasterGroup data;
        groups.GetAt(g, &data);
        // Ids are compared only among the live groups of the same master page; another page may
        // use the same number.
        if ((data.flags & kGroupDeleted) || data.masterPageId != masterPageId) continue;
        TPipelineIter walk(this, data.first, false, false, true);
        TPipeElement e;
        while (walk.PlusPlus(&e))
            if ((e.flags & exitFlag) && (hori ? e.hori : e.next) == exitId) return false;
    }
    return true;
}

// Prefers the group's own entry id, so that the group leads into itself again, and counts
// lastExitId up only when that id is taken. With entryId and lastExitId both 1, the answer is 1
// while it is free, then 2, and lastExitId becomes 2.
int16_t CMasterPipe::NewExitId(int16_t group, bool hori) {
    TPipeMasterGroup data;
    if (!GetGroupData(group, &data)) return 0;
    if (ExitIdFree(data.entryId, data.masterPageId, hori)) return data.entryId;
    ++data.lastExitId;
    // data is a copy, so the raised counter must be written back or the next call would hand out
    // the same id.
    PutGroupData(group, data);
    return data.lastExitId;
}

uint16_t CMasterPipe::SlaveContentsMode() const {
    // The flag for no contents wins if both flags are set; with neither, the contents are shared.
    if (ChainFlags() & kChainSlaveNoContents) return kSlaveContentsNone;
    if (ChainFlags() & kChainSlaveCopiesContents) return kSlaveContentsCopied;
    return kSlaveContentsShared;
}

// An empty chain counts as having one element. Otherwise the head must start the only group and
// have no following element in either direction; a link with its stop flag is an exit id and does
// not count as one.
bool CMasterPipe::OneElementPipeline() {
    if (Head() == 0) return true;
    if (groups.Count() > 1) return false;
    TPipeElement e;
    if (!GetAt(Head(), nullptr, &e, true) || !(e.flags & kPipeEleGroupStart)) return false;
    const bool nextOpen = e.next == 0 || (e.flags & kPipeEleStopNext);
    const bool horiOpen = e.hori == 0 || (e.flags & kPipeEleStopHori);
    return nextOpen && horiOpen;
}

bool CMasterPipe::GetAt(int16_t index, TAddress* address, TPipeElement* element, bool raw) {
    // The base is asked for the raw element in every case; the group number in prev is hidden
    // here, unless the caller wants it raw. An element that is written back with PutAt must
    // therefore be read raw, or its group number would be lost.
    if (!CPipeline::GetAt(index, address, element, true)) return false;
    if (element && !raw && (element->flags & kPipeEleGroupStart)) element->prev = 0;
    return true;
}

TPipelineIter* CMasterPipe::PipelineIter(int16_t start, bool directOnly, bool horiOnly, bool raw) {
    return new TMasterPipeIter(this, start, directOnly, horiOnly, raw);
}

// ---- the master-page list of a container ----

int32_t CMasterPipe::FindMaster(const TToken* container, CMasterPages* within, CMasterPages** list,
                                uint32_t* masterPageId) {
    // Climbs from the container until it meets a master-page list, keeping the first page met on
    // the way. A null within accepts any list. The outputs are optional and are set only on
    // success.
    if (!container || container->IsEmpty()) return kStatusChainMissingContainer;
    int32_t result = kStatusNotInMasterPages;
    TContTreeIter tree(container);
    TToken level;
    CPage* page = nullptr;
    for (int32_t n = 0; n < kMaxLevels && tree.UPlusPlus(&level); ++n) {
        if (!page) page = PageOfLevel(level);
        CObject* object = *level;
        if (!CObject::IsA(object, kCMasterPagesClassTag)) continue;
        auto* found = static_cast<CMasterPages*>(object);
        result = kStatusOtherMasterPages;
        if (within && within != found) continue;
        // The page must belong to the very list that was reached; a page from elsewhere does not
        // make the container part of this list.
        if (!page || page->Pages() != found) return kStatusNotInMasterPages;
        if (list) *list = found;
        // The part's reference, as the pages that follow the part name it in their link.
        if (masterPageId) *masterPageId = static_cast<uint16_t>(page->MakePageRef(0));
        return 0;
    }
    // Once some other master-page list has been met above the container, the search through the
    // document is not tried.
    if (result != kStatusNotInMasterPages) return result;
    // A part's drawing need not name the part as its container: the master-page lists of the
    // document are asked which part shows it.
    CObject* drawing = **container ? (**container)->ClusterHead() : nullptr;
    CMivoDocument* document = CObject::IsA(drawing, kCMivoComponentClassTag)
                                  ? static_cast<CMivoComponent*>(drawing)->MivoDocument()
                                  : nullptr;
    auto* components = document ? static_cast<CComponentList*>(document->ComponentList()) : nullptr;
    for (int32_t i = 1; components && i <= components->Count(); ++i) {
        if (!components->ComponentValid(i)) continue;
        CObject* head = components->ComponentItemAt(i).ClusterHead();
        if (!CObject::IsA(head, kCMasterPagesClassTag)) continue;
        auto* found = static_cast<CMasterPages*>(head);
        for (int32_t m = 1; m <= found->PageCount(); ++m) {
            CMasterPage* master = found->MasterPageAt(m);
            for (CPage* part : {static_cast<CPage*>(master ? master->Right() : nullptr),
                                static_cast<CPage*>(master ? master->Left() : nullptr)}) {
                if (!part || part->ContentsAddress().IsEmpty() ||
                    part->ContentsAddress().Object() != drawing)
                    continue;
                if (within && within != found) return kStatusOtherMasterPages;
                if (list) *list = found;
                if (masterPageId) *masterPageId = static_cast<uint16_t>(part->MakePageRef(0));
                return 0;
            }
        }
    }
    return result;
}

int16_t CMasterPipe::AppendContainer(const TToken* container) {
    CMasterPages* list = nullptr;
    uint32_t pageId = 0;
    // Once the chain has its reference, only containers of that same list are accepted.
    const int32_t status = FindMaster(container, MasterList(), &list, &pageId);
    if (status < 0) ThrowError(status);
    int16_t target = 0;
    TPipeMasterGroup data;
    for (int16_t g = 1; g <= groups.Count() && !target; ++g) {
        groups.GetAt(g, &data);
        // A deleted group is passed over even if its page matches, so a container on that page
        // then starts a new group.
        if (!(data.flags & kGroupDeleted) && data.masterPageId == pageId) target = g;
    }
    if (target) {
        // Behind the last element of the group; its exit moves on to the new one.
        int16_t last = data.first;
        TPipeElement e;
        for (int32_t steps = 0; steps < kMaxWalk && GetAt(last, nullptr, &e, true); ++steps) {
            if (e.next <= 0 || (e.flags & kPipeEleStopNext)) break;
            last = e.next;
        }
        GetAt(last, nullptr, &e, true);
        const bool exit = (e.flags & kPipeEleStopNext) != 0;
        const int16_t exitId = exit ? e.next : 0;
        // The link holds an exit id here, not an element, so it is taken off before the new
        // element becomes the successor and is put on that element afterwards. With elements 1, 2
        // and exit 0, adding 3 gives 1, 2, 3 and exit 0.
        if (exit) {
            e.flags = static_cast<uint16_t>(e.flags & ~kPipeEleStopNext);
            e.next = 0;
            PutAt(last, e);
        }
        const int16_t made = MakeElement(container, last, false, false);
        SetSuccessor(last, false, made);
        if (exit) {
            TPipeElement a;
            GetAt(made, nullptr, &a, true);
            a.next = exitId;
            a.flags |= kPipeEleStopNext;
            PutAt(made, a);
        }
        return made;
    }
    // A new group. The groups follow one another in the order they were made, each entered
    // through its own id (the first through 0), and the last leads back into the first: one
    // part feeds page after page, and facing parts take turns.
    const int16_t made = MakeElement(container, 0, false, false);
    // Three pages appended in turn give groups 1, 2, 3 with entry ids 0, 1, 2. The last element of
    // group 1 then exits to 1, that of group 2 to 2, and that of group 3 to 0, which is group 1
    // again.
    const auto index = static_cast<int16_t>(groups.Count() + 1);
    TPipeMasterGroup group;
    group.masterPageId = pageId;
    group.first = made;
    group.entryId = group.lastExitId = static_cast<int16_t>(index - 1);
    if (index > 1) {
        TPipeMasterGroup before;
        groups.GetAt(static_cast<int16_t>(index - 1), &before);
        int16_t last = before.first;
        TPipeElement e;
        for (int32_t steps = 0; steps < kMaxWalk && GetAt(last, nullptr, &e, true); ++steps) {
            if (e.next <= 0 || (e.flags & kPipeEleStopNext)) break;
            last = e.next;
        }
        GetAt(last, nullptr, &e, true);
        // The group before was the last one and led back to id 0; its exit is turned to the new
        // group.
        e.next = group.entryId;
        e.flags |= kPipeEleStopNext;
        PutAt(last, e);
    }
    groups.InsertBefore(index, &group, true);
    TPipeElement a;
    GetAt(made, nullptr, &a, true);
    // The new element is both start and end of its group: prev takes the group number, and next
    // the exit id 0 into the first group.
    a.flags |= kPipeEleGroupStart | kPipeEleStopNext;
    a.prev = index;
    a.next = 0;
    PutAt(made, a);
    // Only the first group sets the head. Later groups are reached through their records, not
    // through element links from the head.
    if (Head() == 0) SetHead(made);
    SetClusterDirty();
    return made;
}

// ---- creation ----

void CMasterPipe::Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                             TMessage* message) {
    bool handled = false;
    // The base gets no value, because the list of containers is handled below.
    CPipeline::Initialize(nullptr, &handled, properties, apply, message);
    if (done) *done = handled;
    // Without containers the chain stays empty and is not announced to a master-page list.
    if (!value || value->IsEmpty()) return;
    if (value->Type() != kTypeValueList) ThrowError(kStatusChainMissingContainer);
    if (CMivoDocument* document = MivoDocument()) document->KillUndo();
    const auto* list = static_cast<const TValueList*>(value);
    // Every container is checked before the first is linked.
    CMasterPages* pages = nullptr;
    for (int32_t i = 1; i <= list->ElementCount(); ++i) {
        TempRef<TValue> element(list->NthElement(i));
        if (!TToken::IsToken(element.Get()) || !**static_cast<TToken*>(element.Get()))
            ThrowError(kStatusChainMissingContainer);
        CMasterPages* found = nullptr;
        const int32_t status =
            FindMaster(static_cast<TToken*>(element.Get()), pages, &found, nullptr);
        if (status < 0) ThrowError(status);
        // The first container decides the list; each later one is checked against it, so
        // containers from two lists make the call throw.
        pages = found;
    }
    if (!pages) return;
    // Must come before the appending, as AppendContainer searches within MasterList(), which reads
    // the chain's master reference.
    SetReferences(nullptr, pages->ClusterItem());
    for (int32_t i = 1; i <= list->ElementCount(); ++i) {
        TempRef<TValue> element(list->NthElement(i));
        AppendContainer(static_cast<TToken*>(element.Get()));
    }
    NotifyContents(0, 0);
    // The master-page list knows its master chains; the layouts following it make their slaves.
    TValue item(kTypeStorageItemRef, reinterpret_cast<uintptr_t>(ClusterItem()));
    TMessage add(kMsgAddSubMaster, this, 0, 1, kElemClusterItem, kEncodeCopy, &item);
    const int32_t status = pages->Message(&add);
    if (status < 0) ThrowError(status);
}

CPipeline* CMasterPipe::CreateSlave(Sorvex::IItemRecord* layout) {
    CPipeline* slave = CPipeline::CreateSlave(layout);
    // Only shared contents are passed on here. The slave is marked as sharing only after the
    // installation succeeds, so the flag does not claim contents that it failed to get.
    if (HasContents() && SlaveContentsMode() == kSlaveContentsShared) {
        TToken contents;
        ContentsAddress().GetAddressToken(&contents);
        if (slave->InstallContents(contents))
            slave->SetChainFlags(slave->ChainFlags() | kChainSharedWithMaster);
    }
    return slave;
}

int32_t CMasterPipe::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropSlaveContents && out) {
        out->Dispose();
        out->Set(kTypeUInt16, SlaveContentsMode());
        return 0;
    }
    return CPipeline::GetProperty(tag, out, parameter, flag);
}

int32_t CMasterPipe::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropSlaveContents || parameter)
        return CPipeline::SetProperty(tag, value, parameter);
    // A missing value is read as mode 0, and only the low 16 bits of the payload count.
    const auto mode = static_cast<uint16_t>(value ? value->payload : 0);
    uint16_t flags =
        static_cast<uint16_t>(ChainFlags() & ~(kChainSlaveNoContents | kChainSlaveCopiesContents));
    if (mode == kSlaveContentsNone)
        flags |= kChainSlaveNoContents;
    else if (mode == kSlaveContentsCopied)
        flags |= kChainSlaveCopiesContents;
    else if (mode != kSlaveContentsShared)
        return 0;
    // Setting the mode the chain already has, like an unknown mode, returns 0 and leaves the
    // cluster unmarked; kStatusFlagChanged is returned only for a real change.
    if (flags == ChainFlags()) return 0;
    SetChainFlags(flags);
    SetClusterDirty();
    return kStatusFlagChanged;
}

void CMasterPipe::FlattenExtra(int16_t phase, void* parameterBlock) {
    // The counterpart of the announcement in Initialize: the master-page list drops the chain
    // before the base handles the phase. If the list refuses, the error is thrown and the base is
    // not reached.
    if (phase == kFlattenTakenOut) {
        if (CMasterPages* list = MasterList()) {
            TValue item(kTypeStorageItemRef, reinterpret_cast<uintptr_t>(ClusterItem()));
            TMessage remove(kMsgRemoveSubMaster, this, 0, 1, kElemClusterItem, kEncodeCopy, &item);
            const int32_t status = list->Message(&remove);
            if (status < 0) ThrowError(status);
        }
    }
    CPipeline::FlattenExtra(phase, parameterBlock);
}

// ---- iterators ----

TMasterPipeIter::TMasterPipeIter(CMasterPipe* chain, int16_t start, bool directOnly, bool horiOnly,
                                 bool raw)
    : TPipelineIter(chain, start, directOnly, horiOnly, raw), master(chain),
      startGiven(start != 0) {}

bool TMasterPipeIter::PlusPlus(TPipeElement* out, bool* isHori) {
    // A walk from a given element follows that element's chain only.
    if (startGiven || !master) return TPipelineIter::PlusPlus(out, isHori);
    for (;;) {
        // In group 0 no walk has begun, so the base is not asked until Restart has set it on a
        // group's first element. With group 2 of three deleted, the walk gives the elements of 1,
        // then those of 3, and ends at number 4 with an empty element.
        if (group > 0 && TPipelineIter::PlusPlus(out, isHori)) return true;
        TPipeMasterGroup data;
        do {
            ++group;
        } while (master->GetGroupData(group, &data) && (data.flags & kGroupDeleted));
        // The loop above also stops at a number past the last group, so the group is asked for
        // again to tell that end from a live group.
        if (!master->GetGroupData(group, &data)) {
            if (out) *out = TPipeElement();
            return false;
        }
        Restart(data.first);
    }
}

bool TMasterPipeIter::More() {
    if (startGiven || !master) return TPipelineIter::More();
    if (group > 0 && TPipelineIter::More()) return true;
    TPipeMasterGroup data;
    // Looks ahead with its own counter and leaves the walk where it is. A live group counts as
    // more without a look at its elements.
    for (auto g = static_cast<int16_t>(group + 1); master->GetGroupData(g, &data); ++g)
        if (!(data.flags & kGroupDeleted)) return true;
    return false;
}

void TMasterPipeIter::Reset() {
    TPipelineIter::Reset();
    // Back before the first group, so that the next PlusPlus starts over at group 1.
    group = 0;
}
