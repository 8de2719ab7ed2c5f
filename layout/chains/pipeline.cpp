/*
 * Stores a chain as a list of linked element records and connects it with its document, owner and
 * master. Component code reaches the elements by index through a table of plain functions
 * installed at program start. When a chain has been read, FlattenExtra first checks the stored
 * links, then settles record type and exit, and only then deals with owner and master; later walks
 * rely on that check. Single elements are read with GetAt and written back through ReplaceElement,
 * which replaces the given parts of a record and keeps the rest.
 */
#include "layout/chains/pipeline.h"

#include "components/component_list/component_list.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster_item.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "layout/module/layout_module_document.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/piece_clone.h"
#include "word/word_contents.h"
#include "word/word_text_copy.h"

#include <cstring>
#include <vector>

TClass CPipeline::sClass(kCPipelineClassTag, kCMivoComponentClassTag, 1, &CPipeline::RegisterClass);

namespace {

constexpr uint32_t kTypeChainFlags = 0x00034080;
constexpr uint32_t kTypeDataSize = 0x0003B880;
constexpr uint8_t kFieldStorageReference = 1;
// The default name of a chain: entry 21 of the components' string list.
constexpr int16_t kChainNameList = 3000;
constexpr int32_t kStrChainName = 21;

CObject* MakePipeline(uintptr_t owner, uintptr_t index) {
    return new CPipeline(reinterpret_cast<CObject*>(owner), static_cast<int32_t>(index));
}

CObject* MakeStoredPipeline(const RItem& item, TClassInstanceSize size) {
    return new CPipeline(item, size);
}

// The calls through which the container walks of the components reach chains: the elements in
// index order.
int16_t NextPipeElement(CObject* object, int16_t index, TPipeElement* element) {
    auto* pipeline = static_cast<CPipeline*>(object);
    // The 32-bit counter cannot wrap at the largest int16_t index. Index 0 starts the walk and a
    // result of 0 ends it. Free slots are skipped: with 1 and 3 in use, a call with 1 returns 3.
    for (int32_t i = index + 1; i <= pipeline->ElementCount(); ++i)
        if (pipeline->GetAt(static_cast<int16_t>(i), nullptr, element, false))
            return static_cast<int16_t>(i);
    return 0;
}

bool PipeElementAt(CObject* object, int16_t index, TAddress* container, TPipeElement* element,
                   bool raw) {
    return static_cast<CPipeline*>(object)->GetAt(index, container, element, raw);
}

// A text chain's element names the entry of its text's reflow list in the first four bytes of
// the contents data.
bool PipeReflowIndex(CObject* object, int16_t index, int32_t* entry) {
    auto* pipeline = static_cast<CPipeline*>(object);
    *entry = 0;
    // False means only that the element does not exist. A valid element without a stored index
    // gives true and entry 0.
    if (!pipeline->ElementValid(index)) return false;
    // Contents data of another size hold no reflow index.
    if (pipeline->ContentsDataSize() != kPipeTextDataSize) return true;
    uint8_t data[kPipeContentsBytes] = {};
    if (!pipeline->GetContentsDataAt(index, data)) return true;
    std::memcpy(entry, data, sizeof *entry);
    return true;
}

bool SetPipeReflowIndex(CObject* object, int16_t index, int32_t entry) {
    auto* pipeline = static_cast<CPipeline*>(object);
    if (!pipeline->ElementValid(index)) return false;
    // A chain that held no contents data before takes the text's record.
    if (pipeline->ContentsDataSize() < kPipeTextDataSize)
        pipeline->SetContentsDataSize(kPipeTextDataSize, kRecPipeElementText);
    // Zeroed first, because the read fills no more than contentsDataSize bytes and may fill none
    // at all.
    uint8_t data[kPipeContentsBytes] = {};
    pipeline->GetContentsDataAt(index, data);
    int32_t stored = 0;
    std::memcpy(&stored, data, sizeof stored);
    // An unchanged entry returns before the write, so repeating a layout does not mark the cluster
    // as changed.
    if (stored == entry) return true;
    std::memcpy(data, &entry, sizeof entry);
    pipeline->SetContentsDataAt(index, data);
    pipeline->SetClusterDirty();
    return true;
}

void SetPipeFilled(CObject* object, int16_t index, bool filled) {
    auto* pipeline = static_cast<CPipeline*>(object);
    // Emptying a container leaves the page functions as they are; only filling one goes on to the
    // recalculation.
    if (!filled) {
        pipeline->ClearEleFilled(index);
        return;
    }
    pipeline->SetEleFilled(index);
    // A page function calculated before its text was laid out into a container found no page
    // there and answered "not available"; now that the container holds text it finds one.
    RecalcLayoutPageFunctions(pipeline->Document());
}

bool ExtendPipe(CObject* object, int16_t index) {
    return static_cast<CPipeline*>(object)->ExtendPipeline(index, false, false, nullptr);
}

int16_t NextPagePipeIndex(CObject* object, int16_t index, uint32_t code) {
    return static_cast<CPipeline*>(object)->NextPipeIndex(index, false, code);
}

int16_t PipeUniqueId(CObject* object, int16_t index) {
    TAddress container;
    TPipeElement element;
    if (!static_cast<CPipeline*>(object)->GetAt(index, &container, &element, true)) return 0;
    return CPipeline::GetContainerUniqueId(container, nullptr);
}

// Sets the data size that PipeReflowIndex tests for, so from here on entries can be stored per
// element.
void PipeTakeText(CObject* object) {
    auto* pipeline = static_cast<CPipeline*>(object);
    pipeline->SetContentsDataSize(kPipeTextDataSize, kRecPipeElementText);
    pipeline->SetChainFlags(pipeline->ChainFlags() | kChainContentsInstalled);
}

int32_t PipeMessageToContainer(CObject* object, int16_t index, TMessage* message) {
    return static_cast<CPipeline*>(object)->MessageToContainer(message, index);
}

// The constructor of the one static instance hands over the table during static initialization,
// before main runs.
struct TPipelineCallsInstaller {
    TPipelineCallsInstaller() {
        TPipelineCalls calls;
        calls.nextElement = &NextPipeElement;
        calls.getAt = &PipeElementAt;
        calls.reflowIndex = &PipeReflowIndex;
        calls.setReflowIndex = &SetPipeReflowIndex;
        calls.setFilled = &SetPipeFilled;
        calls.extend = &ExtendPipe;
        calls.nextPipeIndex = &NextPagePipeIndex;
        calls.uniqueId = &PipeUniqueId;
        calls.takeText = &PipeTakeText;
        calls.messageToContainer = &PipeMessageToContainer;
        SetPipelineCalls(calls);
    }
} sPipelineCallsInstaller;

// Whether a storage reference names an object that still exists.
bool Live(const RItem& reference) {
    // A reference can be set and still lead to no object, which is why being non-empty is not
    // enough.
    return !reference.IsEmpty() && TAddress(reference.Record(), 0).Object() != nullptr;
}

} // namespace

void CPipeline::RegisterClass() {
    const int32_t maker = RegisterMaker(kCPipelineClassTag, &MakePipeline);
    gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CPipeline), &MakeStoredPipeline);
    // The class list finds each member through its offset and type, so an entry here has to change
    // together with the member it describes.
    const struct {
        uint32_t tag;
        uint32_t type;
        uint8_t flags;
        int16_t offset;
    } fields[] = {
        {kFldPipeElements, kCPipeElementListClassTag, 0, VL_FIELD_OFFSET(CPipeline, elements)},
        {kFldPipeContents, kTypeAddress, 0, VL_FIELD_OFFSET(CPipeline, contentsAddress)},
        {kFldPipeHead, kTypeInt16, 0, VL_FIELD_OFFSET(CPipeline, head)},
        {kFldPipeMaster, kTypeStorageItemRef, kFieldStorageReference,
         VL_FIELD_OFFSET(CPipeline, masterRef)},
        {kFldPipeOwner, kTypeStorageItemRef, kFieldStorageReference,
         VL_FIELD_OFFSET(CPipeline, ownerRef)},
        {kFldPipeChainFlags, kTypeChainFlags, 0, VL_FIELD_OFFSET(CPipeline, chainFlags)},
        {kFldPipeContentsDataSize, kTypeDataSize, 0, VL_FIELD_OFFSET(CPipeline, contentsDataSize)},
        {kFldPipeChainNumber, kTypeInt16, 0, VL_FIELD_OFFSET(CPipeline, chainNumber)},
    };
    for (const auto& f : fields)
        gClassList->AddField(c, f.tag, f.type, f.flags, f.offset);
    RegisterMessages();
    RegisterObjectMessages();
    RegisterSlaveMessages();
    RegisterExtendMessages();
    RegisterContentsMessages();
}

CPipeline::CPipeline(const CObject* owner, int32_t index)
    : CMivoComponent(owner, nullptr, kPipeComponentFlags, index), elements(this, 0, 8) {}

// The element list is read with the chain: it lies in the chain's cluster from the start.
CPipeline::CPipeline(const RItem& item, TClassInstanceSize size)
    : CMivoComponent(item, size),
      elements(item, TClassInstanceSize(static_cast<int32_t>(sizeof(CPipeElementList)))) {}

CPipeline::~CPipeline() {
    for (TPendingNode* list : {pendingDirect, pendingHori}) {
        while (list) {
            // The successor is fetched before the node is deleted, since it cannot be read
            // afterwards.
            TPendingNode* next = list->next;
            delete list;
            list = next;
        }
    }
}

CMivoDocument* CPipeline::ChainDocument() const {
    return MivoDocument();
}

// ---- component hooks ----

CStr* CPipeline::CreateDefaultName() {
    return CreateDefaultNameFromDocuProp(kPropChainNumber, kChainNameList, kStrChainName, nullptr);
}

void CPipeline::Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                           TMessage* message) {
    bool handled = false;
    // The base is told not to apply the properties. They are applied further down, once
    // InitializeData has built the elements from a list of containers.
    CMivoComponent::Initialize(value, &handled, properties, false, message);
    if (done) *done = handled;
    // A chain built from a list of containers (the undo history goes once the list is taken).
    if (value && !handled) InitializeData(value);
    // A property that is refused ends the initialization with an error, before the chain gets a
    // number or a name.
    if (apply && properties && !ProcessPropRecord(properties, nullptr, nullptr))
        ThrowError(kStatusPropertyRefused);
    CMivoDocument* document = ChainDocument();
    if (chainNumber == 0 && document) {
        TValue counter;
        // The new number is one above the document's counter: a counter of 4 gives chain 5. If the
        // document cannot supply the property, the chain becomes number 1. A chain that already
        // has a number keeps it.
        if (document->GetDocuPropertyOrDefault(kPropChainNumber, &counter) == 0)
            chainNumber = static_cast<int16_t>(static_cast<int32_t>(counter.payload) + 1);
        else
            chainNumber = 1;
    }
    CComponentList* list = OwnComponentList();
    // Only a component flagged as unnamed and entered in a list gets the default name, and a name
    // there that is not blank is kept.
    if ((ComponentFlags() & kCompUnnamed) && list && ComponentIndex() > 0) {
        CStr existing;
        CStr* had = list->GetComponentName(ComponentIndex(), &existing);
        if (!had || had->IsEmptyOrWhite()) {
            if (CStr* name = CreateDefaultName()) {
                try {
                    if (!name->IsEmptyOrWhite()) list->SetComponentName(ComponentIndex(), *name);
                } catch (...) {
                    // The name is released on both paths, so an error from the list does not leak
                    // it.
                    name->Release();
                    throw;
                }
                name->Release();
            }
        }
    }
}

CUndoer* CPipeline::MakeUndoer(TMessage* message, uint32_t commandTag, bool direction,
                               uint16_t reserved) {
    // In the forward direction a chain command cannot be undone: the document's undo history is
    // dropped and no undoer is returned. The other direction is left to the base class.
    if (!direction) return CMivoComponent::MakeUndoer(message, commandTag, direction, reserved);
    if (CMivoDocument* document = ChainDocument()) document->KillUndo();
    return nullptr;
}

CObject* CPipeline::Clone(TClonePB* pb) {
    TPieceClonePB* piece = TPieceClonePB::Of(pb);
    // The special copy applies only when the address names a valid element of this chain. Anything
    // else, the chain as a whole included, takes the ordinary component path.
    if (!piece || pb->phase != kClonePassMake || !piece->inAddress || !piece->outAddress ||
        ResolveAddrData(piece->inAddress->Part()) == 0)
        return CMivoComponent::Clone(pb);
    auto* into = dynamic_cast<CMivoDocument*>(pb->destination);
    if (!into) ThrowError(kStatusMissing);
    // The text is copied whole, as a piece of the operation under way, and the copy's frame
    // shows it directly; a chain that holds no text yet gives the frame an empty one.
    RClusterItem copy;
    if (HasContents()) {
        // Contents that are not word text cannot be copied this way and end the clone with an
        // error.
        auto* text = dynamic_cast<CWordContents*>(Contents());
        if (!text) ThrowError(kStatusMissing);
        copy = CopyWordTextInClone(text, into);
    } else if (auto* list = dynamic_cast<CComponentList*>(into->ComponentList())) {
        copy = list->CreateComponent(into, kCWordContentsClassTag, 0, nullptr, nullptr, nullptr);
    }
    if (!*copy) ThrowError(kStatusMissing);
    *piece->outAddress = TAddress(*copy, 0);
    // The result travels in outAddress, which names the copied text, so no clone object is
    // returned.
    return nullptr;
}

void CPipeline::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenClusterRead) {
        // The check comes first because the steps after it follow stored links. It throws on a
        // damaged chain, so nothing later runs on one.
        CheckStored();
        SettleRecordType();
        SettleExit();
        CMivoDocument* document = ChainDocument();
        // A chain in a thumbnail document neither deletes itself nor reports to its owner.
        if (!document || !document->ThumbnailFlag()) {
            const bool masterGone = !masterRef.IsEmpty() && !Live(masterRef);
            const bool ownerGone = !ownerRef.IsEmpty() && !Live(ownerRef);
            if (UsedElements() == 0 && (masterGone || ownerGone)) {
                // A slave chain left without elements by its master's going: it goes too.
                if (IApplicationHooks* application = RunningApplication()) {
                    // The token names the chain without a part code, the only form of target
                    // MsgDelete accepts. The message is posted, so the deletion does not happen
                    // inside this read.
                    TToken self(this, nullptr);
                    TMessage message(kMsgDelete, this, 0, 1, kElemDirectObject, kEncodeCopy, &self);
                    application->PostNotification(&message, this);
                }
            } else if (Live(masterRef) && Live(ownerRef)) {
                // With both references alive, the owner is told about this chain through its
                // storage item.
                CObject* owner = TAddress(ownerRef.Record(), 0).Object();
                TValue item(kTypeStorageItemRef, reinterpret_cast<uintptr_t>(ClusterItem()));
                TMessage message(kMsgAddSubMaster, this, 0, 1, kElemClusterItem, kEncodeCopy,
                                 &item);
                owner->Message(&message);
            }
        }
    } else if (phase == kFlattenTakenOut) {
        // The contents are detached before the elements go, so they are not attached to a chain
        // that is being taken apart. Deleting does not renumber the rest, so the loop can count
        // upwards.
        DeInstallContents(false);
        for (int32_t i = 1; i <= elements.Count(); ++i)
            if (ElementValid(static_cast<int16_t>(i))) Delete(static_cast<int16_t>(i), true, false);
    }
    CMivoComponent::FlattenExtra(phase, parameterBlock);
}

void CPipeline::SettleExit() {
    // Only a chain that extends itself, is no slave and has a head needs an exit here.
    if (!(chainFlags & kChainAutoExtend) || IsSlave() || head <= 0) return;
    // The last frame along the flow from the head: a chain stored without an exit there ends
    // its flow, and overflowing text would never ask for a page.
    int16_t at = head;
    TPipeElement e;
    // The step limit ends the walk even if the links were to form a ring.
    for (int32_t steps = 0; steps < kPipeChainEnd; ++steps) {
        if (!GetAt(at, nullptr, &e, true)) return;
        if (e.next <= 0 || (e.flags & kPipeEleStopNext)) break;
        at = e.next;
    }
    // An element with a stop already has an exit, and a hidden one is not given any. Otherwise the
    // last element gets the exit for automatic extension.
    if (e.flags & (kPipeEleStopNext | kPipeEleHidden)) return;
    SetExitId(at, kAutoExtendExitId, false);
}

int32_t CPipeline::UsedElements() const {
    return elements.UsedCount();
}

// Throws at the first broken rule and changes nothing. Later code follows links and copies records
// without repeating these checks.
void CPipeline::CheckStored() {
    const int32_t n = elements.Count();
    // 0x7FFF marks the end of a chain, so the highest usable index is 32766.
    if (n > kPipeChainEnd - 1) ThrowError(kStatusBadChain);
    const int16_t data = elements.DataSize();
    // Two record sizes are accepted, the bare element with 16 bytes and the one with contents data
    // with 48. SettleRecordType later widens the first.
    if (data != kPipeElementBytes && data != kPipeRecordBytes) ThrowError(kStatusBadChain);
    if (contentsDataSize < 0 || contentsDataSize > kPipeContentsBytes) ThrowError(kStatusBadChain);
    if (head != 0 && !ElementValid(head)) ThrowError(kStatusBadChain);
    // Slot 0 stays unused so that indexes fit directly. All records are read before any link is
    // checked, because a link may point forward as well as back.
    std::vector<TPipeElement> records(static_cast<size_t>(n) + 1);
    for (int32_t i = 1; i <= n; ++i) {
        if (!ElementValid(static_cast<int16_t>(i))) continue;
        TAddress container;
        GetAt(static_cast<int16_t>(i), &container, &records[static_cast<size_t>(i)], true);
        // A chain is never its own container: letting such an element go would give up the
        // chain's own storage item while the chain runs.
        if (!container.IsEmpty() && container.Item() == ClusterItem()) ThrowError(kStatusBadChain);
    }
    auto valid = [&](int16_t index) { return ElementValid(index); };
    for (int32_t i = 1; i <= n; ++i) {
        if (!valid(static_cast<int16_t>(i))) continue;
        const TPipeElement& e = records[static_cast<size_t>(i)];
        // A link marked as a stop (a master chain's exit) names no element.
        const int16_t next = (e.flags & kPipeEleStopNext) ? 0 : e.next;
        const int16_t hori = (e.flags & kPipeEleStopHori) ? 0 : e.hori;
        for (const int16_t link : {next, hori}) {
            if (link <= 0) continue;
            // A successor lies in the list and names this element as its predecessor.
            if (!valid(link) || link == i) ThrowError(kStatusBadChain);
            const TPipeElement& s = records[static_cast<size_t>(link)];
            // If element 2 names 5 as its next, then 5 must name 2 as prev. A group start is
            // exempt, as its prev is not a link of this kind.
            if (!(s.flags & kPipeEleGroupStart) && s.prev != i) ThrowError(kStatusBadChain);
        }
        // One element reached along both links would pass the test above twice and still be
        // visited by two branches.
        if (next > 0 && next == hori) ThrowError(kStatusBadChain);
        if ((e.flags & kPipeEleGroupStart) || e.prev <= 0) continue;
        // A predecessor lies in the list and names this element as one of its successors.
        if (!valid(e.prev)) ThrowError(kStatusBadChain);
        const TPipeElement& p = records[static_cast<size_t>(e.prev)];
        if (p.next != i && p.hori != i) ThrowError(kStatusBadChain);
    }
    // No successor tree may loop: a depth-first walk over every element.
    std::vector<uint8_t> state(static_cast<size_t>(n) + 1, 0); // 1 on the path, 2 done
    std::vector<std::pair<int16_t, int>> path;
    for (int32_t root = 1; root <= n; ++root) {
        if (!valid(static_cast<int16_t>(root)) || state[static_cast<size_t>(root)]) continue;
        path.push_back({static_cast<int16_t>(root), 0});
        state[static_cast<size_t>(root)] = 1;
        // Step 0 follows next, step 1 follows hori, and step 2 closes the element. For the ring of
        // 1 and 2, element 1 is still on the path when 2 leads back to it, and that state throws.
        // The explicit stack keeps a chain of thousands of elements from exhausting the call
        // stack.
        while (!path.empty()) {
            auto& [at, step] = path.back();
            const TPipeElement& e = records[static_cast<size_t>(at)];
            int16_t link = 0;
            if (step == 0 && !(e.flags & kPipeEleStopNext))
                link = e.next;
            else if (step == 1 && !(e.flags & kPipeEleStopHori))
                link = e.hori;
            if (step >= 2) {
                state[static_cast<size_t>(at)] = 2;
                path.pop_back();
                continue;
            }
            // Advanced before push_back, which may move the vector's storage and leave at and step
            // dangling; neither is used after it.
            ++step;
            if (link <= 0) continue;
            if (state[static_cast<size_t>(link)] == 1) ThrowError(kStatusBadChain);
            if (state[static_cast<size_t>(link)] == 0) {
                state[static_cast<size_t>(link)] = 1;
                path.push_back({link, 0});
            }
        }
    }
}

void CPipeline::SettleRecordType() {
    const uint32_t type = elements.DataType();
    // All three conditions must hold. A chain flagged as settled is still treated again if its
    // type is unknown or its records are narrow.
    if ((chainFlags & kChainRecordTypeSettled) && IsPipeRecordType(type) &&
        elements.DataSize() == kPipeRecordBytes)
        return;
    uint32_t settled = kRecPipeElementPlain;
    // With contents present, the flow flag chooses between the text record and the spreadsheet
    // module's; without contents the plain record is enough.
    if (HasContents())
        settled = (chainFlags & kChainFlowsNext) ? kRecPipeElementText : kRecSpPipePart;
    elements.SettleRecordType(settled);
    chainFlags |= kChainRecordTypeSettled;
    SetClusterDirty();
}

// ---- elements ----

bool CPipeline::ElementValid(int16_t index) const {
    // The lower bound comes first, so 0, used for no element, and negative links never reach the
    // list.
    return index >= 1 && elements.ElementValid(index);
}

bool CPipeline::GetAt(int16_t index, TAddress* address, TPipeElement* element, bool raw) {
    // For a missing element the result is false and neither output is written. Each output may be
    // null when it is not wanted.
    if (!ElementValid(index)) return false;
    const int16_t size = elements.DataSize();
    if (size < kPipeElementBytes) ThrowError(kStatusBadChain);
    // A walk reads its records without allocating: the record fits the buffer on the stack.
    uint8_t local[kPipeRecordBytes];
    std::vector<uint8_t> large(size > kPipeRecordBytes ? static_cast<size_t>(size) : 0);
    uint8_t* record = large.empty() ? local : large.data();
    elements.GetAt(index, address, record);
    if (element) {
        std::memcpy(element, record, sizeof(TPipeElement));
        // Without raw, negative links are shown as 0. Code that writes the record back must read
        // it raw, or that change would be stored.
        if (!raw) {
            if (element->next < 0) element->next = 0;
            if (element->hori < 0) element->hori = 0;
        }
    }
    return true;
}

int16_t CPipeline::InsertElement(const TAddress& container, const TPipeElement& element) {
    // Keeps the list within the 32766 elements that CheckStored accepts when the chain is read
    // again.
    if (elements.UsedCount() >= kPipeChainEnd - 1) ThrowError(kStatusOutOfMemory);
    // The record starts out as zeros, so the contents data of a new element are 0. The element is
    // stored with the links it was given; its neighbours are not touched.
    std::vector<uint8_t> record(static_cast<size_t>(elements.DataSize()), 0);
    std::memcpy(record.data(), &element, sizeof element);
    const auto index = static_cast<int16_t>(elements.InsertInOrder(&container, record.data()));
    SetClusterDirty();
    return index;
}

void CPipeline::PutAt(int16_t index, const TPipeElement& element) {
    ReplaceElement(index, nullptr, &element);
}

void CPipeline::SetContainerAt(int16_t index, const TAddress& container) {
    ReplaceElement(index, &container, nullptr);
}

void CPipeline::ReplaceElement(int16_t index, const TAddress* container,
                               const TPipeElement* element) {
    if (!ElementValid(index)) return;
    // Only what is given changes; the contents data behind the record stay.
    const int16_t size = elements.DataSize();
    uint8_t local[kPipeRecordBytes];
    std::vector<uint8_t> large(size > kPipeRecordBytes ? static_cast<size_t>(size) : 0);
    uint8_t* record = large.empty() ? local : large.data();
    // The whole record is read first, since ReplaceAt writes all of it and the contents data would
    // otherwise be lost.
    elements.GetAt(index, nullptr, record);
    if (element) std::memcpy(record, element, sizeof *element);
    elements.ReplaceAt(index, container, record);
    SetClusterDirty();
}

bool CPipeline::GetContentsDataAt(int16_t index, void* data) {
    // Narrow records have no contents data and give false. The caller's buffer must hold
    // contentsDataSize bytes, which is 32 at most.
    if (!ElementValid(index) || !data || elements.DataSize() < kPipeRecordBytes) return false;
    uint8_t record[kPipeRecordBytes];
    elements.GetAt(index, nullptr, record);
    std::memcpy(data, record + kPipeElementBytes, static_cast<size_t>(contentsDataSize));
    return true;
}

void CPipeline::SetContentsDataAt(int16_t index, const void* data) {
    if (!ElementValid(index) || !data || elements.DataSize() < kPipeRecordBytes) return;
    uint8_t record[kPipeRecordBytes];
    // Reading first preserves the element in front and the data bytes beyond contentsDataSize.
    // This method does not mark the cluster itself, so SetPipeReflowIndex does it after the call.
    elements.GetAt(index, nullptr, record);
    std::memcpy(record + kPipeElementBytes, data, static_cast<size_t>(contentsDataSize));
    elements.ReplaceAt(index, nullptr, record);
}

void CPipeline::SetContentsDataSize(int16_t size, uint32_t recordType) {
    // 32 bytes is all the room behind the element in a 48-byte record.
    if (size < 0 || size > kPipeContentsBytes) ThrowError(kStatusBadParameter);
    contentsDataSize = size;
    if (elements.DataType() != recordType) {
        elements.ChangeRecordType(recordType);
        SetClusterDirty();
    }
}

int16_t CPipeline::ResolveAddrData(uint32_t part) const {
    // 0x80000003 names element 3. 0x81000003 gives 0, because the top byte must be exactly 0x80.
    if ((part & kPipePartKindMask) != kPipeElementPart) return 0;
    const auto index = static_cast<int16_t>(part & 0xFFFF);
    // The low half may turn negative, as 0xFFFF becomes -1, and ElementValid refuses it.
    return ElementValid(index) ? index : 0;
}

int16_t CPipeline::ResolveAddr(const TAddress* address) const {
    // A part counts only within its own chain, so an address in another cluster gives 0 even if
    // its index exists here.
    if (!address || address->IsEmpty() || address->Item() != ClusterItem()) return 0;
    return ResolveAddrData(address->Part());
}

void CPipeline::ResolvePartCode(const TValue* value, TPipeTokenData* out) {
    *out = TPipeTokenData();
    // No value leaves kind 0 with index 0, the place before the first element.
    if (!value) return;
    // The 32-bit payload as it lies in memory: the kind first, then the index.
    const auto payload = static_cast<uint32_t>(value->payload);
    int16_t halves[2];
    // On a little-endian machine a payload of 0x00050001 gives kind 1 and index 5, the place after
    // element 5 along next. The value's type is not tested here.
    std::memcpy(halves, &payload, sizeof payload);
    out->kind = halves[0];
    out->index = halves[1];
}

bool CPipeline::OneElementPipeline() {
    // An empty chain counts as one with a single element, and so does one whose head cannot be
    // read.
    if (head == 0) return true;
    TPipeElement e;
    if (!GetAt(head, nullptr, &e, true)) return true;
    return e.next <= 0 && e.hori <= 0;
}

// ---- references ----

void CPipeline::SetReferences(Sorvex::IItemRecord* owner, Sorvex::IItemRecord* master) {
    // Each reference is taken before the old one goes.
    if (owner) owner->AddRef();
    if (master) master->AddRef();
    ownerRef = RItem(owner);
    masterRef = RItem(master);
    SetClusterDirty();
}

CObject* CPipeline::FindOwner() {
    // A stored reference decides alone: if its object is gone, the answer is null and the
    // container is not searched.
    if (!ownerRef.IsEmpty()) return TAddress(ownerRef.Record(), 0).Object();
    // Without a reference, the container of the head is asked for the component it belongs to. Any
    // step that fails gives null and stores nothing.
    if (!head) return nullptr;
    TAddress container;
    if (!GetAt(head, &container, nullptr, true)) return nullptr;
    TToken token;
    if (!GetContainerToken(container, &token)) return nullptr;
    TValue answer;
    if (token.GetProperty(kCMivoComponentClassTag, &answer, 0, false) != 0) return nullptr;
    CObject* owner = TToken::IsToken(&answer) ? **static_cast<const TToken*>(&answer) : nullptr;
    if (!owner || !owner->ClusterItem()) return nullptr;
    // The owner found is stored, so the next call ends at the first line. The master is passed as
    // null, which marks a chain that follows none.
    SetReferences(owner->ClusterItem(), nullptr);
    return owner;
}

void CPipeline::SendMasterChanged() {
    // A chain without a master, or with one that no longer exists, has nobody to tell. A negative
    // answer from the master is thrown as an error.
    if (masterRef.IsEmpty()) return;
    CObject* master = TAddress(masterRef.Record(), 0).Object();
    if (!master) return;
    TValue item(kTypeStorageItemRef, reinterpret_cast<uintptr_t>(ClusterItem()));
    TMessage message(kMsgMasterChanged, this, 0, 1, kElemClusterItem, kEncodeCopy, &item);
    const int32_t status = master->Message(&message);
    if (status < 0) ThrowError(status);
}

// ---- messages of the chain object ----

namespace {

// The chain is deleted: the target must be a single token of the chain itself, without part.
uintptr_t MsgDelete(CObject* self, TMessage* message) {
    auto* chain = static_cast<CPipeline*>(self);
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    if (!target || target->typeId != kTypeToken || !TToken::IsToken(target.Get()))
        return static_cast<uintptr_t>(kStatusNotTheChain);
    const auto* token = static_cast<const TToken*>(target.Get());
    // A token with a part code names something inside the chain, and deleting the whole chain for
    // it would remove too much.
    if (**token != chain || token->PartCode()) return static_cast<uintptr_t>(kStatusNotTheChain);
    Sorvex::IItemRecord* item = chain->ClusterItem();
    if (!item) return static_cast<uintptr_t>(kStatusNotTheChain);
    // The storage record is counted before the cluster goes, because the chain's own hold on it
    // may end during the deletion. The chain is not touched after that.
    item->AddRef();
    RClusterItem cluster{RItem(item)};
    cluster.DeleteCluster();
    return 0;
}

// The chain stops being a slave of its master.
uintptr_t MsgFreeSlave(CObject* self, TMessage*) {
    static_cast<CPipeline*>(self)->FreeSlave();
    return 0;
}

} // namespace

void CPipeline::FreeSlave() {
    // Calling this on a chain that has no master changes nothing, not even the dirty state.
    if (masterRef.IsEmpty()) return;
    // Only the link to the master is dropped. The owner, the elements and the contents stay, and
    // the chain goes on by itself.
    masterRef = RItem();
    SetClusterDirty();
}

void CPipeline::RegisterObjectMessages() {
    RegisterMessageMethod(&sClass, kMsgDelete, &MsgDelete);
    RegisterMessageMethod(&sClass, kMsgFreeSlave, &MsgFreeSlave);
}
