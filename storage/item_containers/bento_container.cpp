#include "storage/item_containers/bento_container.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/os_error.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/docu_class_list.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/streams/file_stream.h"
#include "core/streams/item_stream.h"
#include "core/streams/temp_stream.h"
#include "storage/item_containers/bento_item_iterator.h"
#include "storage/item_containers/bento_item_record.h"
#include "storage/item_containers/bento_packing.h"
#include "storage/container/cm_errors.h"
#include "storage/item_containers/task_progress.h"
#include "core/strings/string_list.h"
#include "host/files/file_access.h"
#include "host/files/file_operations.h"
#include "storage/container/cm_byte_order.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

TClass CBentoContainer::sClass(kCBentoContainerClassTag, kCClusterContainerClassTag, 0,
                               &CBentoContainer::RegisterClass);

namespace {

constexpr CMContainerUseMode kWritableUseMode = kCMRecycleSpace | kCMNoOverwrite;
constexpr int32_t kHeaderSize = int32_t(kCMStartBlockSize);
constexpr int32_t kLabelSize = int32_t(kCMLabelSize);
constexpr uint8_t kLabelMagic[8] = {0xA4, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7};
constexpr int kLabelNone = 0;
constexpr int kLabelWriteHeader = 1;
constexpr int kLabelFoundHeader = 2;
constexpr uint8_t kLabelKindDocument = 1; // header byte 28 of an ordinary document
constexpr CMObjID kContainerObjectID = 1; // the table-of-contents object: root item, classes

// The container being opened: the library reports errors of an open before the container has
// its error context.
CBentoContainer* sOpening = nullptr;

// The records' numbers are high byte first, as the file's.
using cm::GetHighFirst32;
using cm::PutHighFirst32;

// ---- stream handlers: every byte of the file goes through the container's stream ----

struct TStreamRef {
    CBentoContainer* container;
    int32_t position = 0;
    bool target = false; // the file under an update layer, else the container's own stream
};

template <class R, class F>
R Guarded(TStreamRef* ref, R failed, F&& body) {
    try {
        return body(ref->container->HandlerStream(ref->target));
    } catch (CException* e) {
        ref->container->SetPendingException(e);
        return failed;
    }
}

CMRefCon OpenStream(CMRefCon reference, const char*) {
    auto* container = static_cast<CBentoContainer*>(reference);
    if (!container || !container->Stream()) return nullptr;
    return new TStreamRef{container};
}

void CloseStream(CMRefCon stream) {
    delete static_cast<TStreamRef*>(stream);
}

int FlushStream(CMRefCon stream) {
    auto* ref = static_cast<TStreamRef*>(stream);
    return Guarded(ref, -1, [](TStream* s) {
        s->Flush();
        return 0;
    });
}

int SetPosStream(CMRefCon stream, CMSize offset, int origin) {
    auto* ref = static_cast<TStreamRef*>(stream);
    return Guarded(ref, -1, [&](TStream* s) {
        int64_t base = origin == 1 ? ref->position : origin == 2 ? s->EoF() : 0;
        const int64_t at = base + int64_t(offset);
        if (at < 0 || at > INT32_MAX) return -1;
        ref->position = int32_t(at);
        return 0;
    });
}

CMSize GetPosStream(CMRefCon stream) {
    return CMSize(static_cast<TStreamRef*>(stream)->position);
}

CMSize ReadStream(CMRefCon stream, void* buffer, CMSize elementSize, CMSize count) {
    auto* ref = static_cast<TStreamRef*>(stream);
    const uint64_t want = uint64_t(elementSize) * count;
    if (!elementSize || want > uint64_t(INT32_MAX - ref->position)) return 0;
    return Guarded(ref, CMSize(0), [&](TStream* s) {
        s->SetPos(ref->position);
        const int32_t got = s->ReadMax(int32_t(want), buffer);
        ref->position += got;
        return CMSize(uint32_t(got) / elementSize);
    });
}

CMSize WriteStream(CMRefCon stream, const void* buffer, CMSize elementSize, CMSize count) {
    auto* ref = static_cast<TStreamRef*>(stream);
    const uint64_t want = uint64_t(elementSize) * count;
    if (!elementSize || want > uint64_t(INT32_MAX - ref->position)) return 0;
    return Guarded(ref, CMSize(0), [&](TStream*) {
        if (!ref->target) ref->container->WriteIntoCopy();
        TStream* s = ref->container->HandlerStream(ref->target);
        s->SetPos(ref->position);
        s->Write(int32_t(want), buffer);
        ref->position += int32_t(want);
        return count;
    });
}

CMBoolean TruncateStream(CMRefCon stream, CMSize size) {
    auto* ref = static_cast<TStreamRef*>(stream);
    if (size > uint32_t(INT32_MAX)) return 0;
    return Guarded(ref, CMBoolean(0), [&](TStream*) {
        if (!ref->target) ref->container->WriteIntoCopy();
        TStream* s = ref->container->HandlerStream(ref->target);
        s->SetEoF(int32_t(size));
        return CMBoolean(1);
    });
}

CMSize SizeStream(CMRefCon stream) {
    auto* ref = static_cast<TStreamRef*>(stream);
    return Guarded(ref, CMSize(0), [](TStream* s) { return CMSize(s->EoF()); });
}

void ReadLabel(CMRefCon stream, unsigned char magic[8], CMContainerFlags* flags,
               uint16_t* bufferSizeKB, uint16_t* major, uint16_t* minor, CMSize* tocOffset,
               CMSize* tocSize) {
    auto* ref = static_cast<TStreamRef*>(stream);
    uint8_t label[kLabelSize] = {};
    Guarded(ref, 0, [&](TStream* s) {
        if (s == ref->container->Stream()) ref->container->ReadStartLabel();
        const int32_t end = s->EoF();
        bool found = false;
        if (end >= kLabelSize) {
            s->SetPos(end - kLabelSize);
            found = s->ReadMax(kLabelSize, label) == kLabelSize &&
                    std::memcmp(label, kLabelMagic, sizeof kLabelMagic) == 0;
        }
        // A damaged end label: the copy in the start header stands in for it.
        if (!found && ref->container->LabelMode() == kLabelFoundHeader) {
            s->SetPos(4);
            s->ReadMax(kLabelSize, label);
        }
        return 0;
    });
    CMParseLabel(label, magic, flags, bufferSizeKB, major, minor, tocOffset, tocSize);
}

void WriteLabel(CMRefCon stream, const unsigned char magic[8], CMContainerFlags flags,
                uint16_t bufferSizeKB, uint16_t major, uint16_t minor, CMSize tocOffset,
                CMSize tocSize) {
    auto* ref = static_cast<TStreamRef*>(stream);
    uint8_t label[kLabelSize];
    CMFormatLabel(label, magic, flags, bufferSizeKB, major, minor, tocOffset, tocSize);
    Guarded(ref, 0, [&](TStream* s) {
        ref->container->WriteLabels(label, s);
        ref->position = s->EoF();
        return 0;
    });
}

CMType TargetReferenceType(CMRefCon, CMContainer container);

CMHandlerAddr ItemDocumentHandlers(const char* op) {
    struct TEntry {
        const char* name;
        CMHandlerAddr routine;
    };
    static const TEntry kTable[] = {
        {kCMOpenStreamOp, reinterpret_cast<CMHandlerAddr>(&OpenStream)},
        {kCMCloseStreamOp, reinterpret_cast<CMHandlerAddr>(&CloseStream)},
        {kCMFlushStreamOp, reinterpret_cast<CMHandlerAddr>(&FlushStream)},
        {kCMSetPosStreamOp, reinterpret_cast<CMHandlerAddr>(&SetPosStream)},
        {kCMGetPosStreamOp, reinterpret_cast<CMHandlerAddr>(&GetPosStream)},
        {kCMReadStreamOp, reinterpret_cast<CMHandlerAddr>(&ReadStream)},
        {kCMWriteStreamOp, reinterpret_cast<CMHandlerAddr>(&WriteStream)},
        {kCMTruncateStreamOp, reinterpret_cast<CMHandlerAddr>(&TruncateStream)},
        {kCMSizeStreamOp, reinterpret_cast<CMHandlerAddr>(&SizeStream)},
        {kCMReadLabelOp, reinterpret_cast<CMHandlerAddr>(&ReadLabel)},
        {kCMWriteLabelOp, reinterpret_cast<CMHandlerAddr>(&WriteLabel)},
        // Numbers in the file are high byte first.
        {kCMExtractDataOp, reinterpret_cast<CMHandlerAddr>(&CMExtractHighByteFirst)},
        {kCMFormatDataOp, reinterpret_cast<CMHandlerAddr>(&CMFormatHighByteFirst)},
        {kCMTargetTypeOp, reinterpret_cast<CMHandlerAddr>(&TargetReferenceType)},
    };
    for (const TEntry& e : kTable)
        if (!std::strcmp(op, e.name)) return e.routine;
    return nullptr;
}

// ---- the target handlers: the file under an update layer, read through the same routines ----

// The containers whose files lie under an update layer, by the number that the layer's target
// reference holds. The reference never holds an address: it lives in the layer's stream.
std::unordered_map<uint32_t, CBentoContainer*>& UpdateTargets() {
    static std::unordered_map<uint32_t, CBentoContainer*> targets;
    return targets;
}
uint32_t sLastTargetNumber = 0;

// The 12-byte target reference: the file type code, the target's number high byte first and its
// complement (a check against a value that holds something else).
constexpr CMSize kTargetReferenceSize = 12;

CMRefCon OpenTargetStream(CMRefCon reference, const char*) {
    auto value = static_cast<CMValue>(reference);
    uint8_t record[kTargetReferenceSize] = {};
    if (!value || CMGetValueSize(value) != kTargetReferenceSize ||
        CMReadValueData(value, record, 0, kTargetReferenceSize) != kTargetReferenceSize)
        return nullptr;
    const uint32_t number = GetHighFirst32(record + 4);
    if (GetHighFirst32(record + 8) != ~number) return nullptr;
    auto found = UpdateTargets().find(number);
    if (found == UpdateTargets().end() || !found->second->Stream()) return nullptr;
    return new TStreamRef{found->second, 0, true};
}

// "Apple:TargetContainerDynamicValueType": the type of the target reference.
CMType TargetReferenceType(CMRefCon, CMContainer container) {
    return CMDeclareType(container, kTargetContainerType);
}

// "Apple:NewValue" of that type: the reference names the container given to the layer's open.
CMBoolean NewTargetReference(CMValue value, CMType, CMRefCon argument) {
    auto* container = static_cast<CBentoContainer*>(argument);
    if (!container || !container->TargetNumber()) return 0;
    uint8_t record[kTargetReferenceSize];
    std::memcpy(record, container->FileTypeCode(), 4);
    PutHighFirst32(record + 4, container->TargetNumber());
    PutHighFirst32(record + 8, ~container->TargetNumber());
    return CMWriteValueData(value, record, 0, kTargetReferenceSize) == kTargetReferenceSize;
}

CMHandlerAddr TargetReferenceHandlers(const char* op) {
    return std::strcmp(op, kCMNewValueOp) ? nullptr
                                          : reinterpret_cast<CMHandlerAddr>(&NewTargetReference);
}

CMHandlerAddr TargetHandlers(const char* op) {
    if (!std::strcmp(op, kCMOpenStreamOp))
        return reinterpret_cast<CMHandlerAddr>(&OpenTargetStream);
    if (!std::strcmp(op, kCMWriteLabelOp) || !std::strcmp(op, kCMTargetTypeOp)) return nullptr;
    return ItemDocumentHandlers(op);
}

// ---- the session ----

// Raises the stream's exception stored by a handler, else the library's failure.
void ReportError(CMRefCon context, CMErrorNbr error, const void*) {
    auto* container = static_cast<CBentoContainer*>(context);
    if (!container) container = sOpening;
    // The library hands the context over with each report: it goes back for the next one.
    if (container && container->BentoContainer())
        CMSetContainerErrorContext(container->BentoContainer(), container);
    // A value without data is only noted: it is written as an empty one.
    if (error == kCMErrEmptyValue) return;
    if (container) container->ThrowPending();
    ThrowError(kStatusContainerError);
}

// Failed allocations answer null: the library reports them as its own memory errors.
void* AllocMemory(size_t size, CMRefCon) {
    return std::malloc(size ? size : 1);
}
void FreeMemory(void* pointer, CMRefCon) {
    std::free(pointer);
}

CMHandlerAddr SessionHandlers(const char* op) {
    if (!std::strcmp(op, kCMReportErrorOp)) return reinterpret_cast<CMHandlerAddr>(&ReportError);
    if (!std::strcmp(op, kCMAllocMemoryOp)) return reinterpret_cast<CMHandlerAddr>(&AllocMemory);
    if (!std::strcmp(op, kCMFreeMemoryOp)) return reinterpret_cast<CMHandlerAddr>(&FreeMemory);
    return nullptr;
}

CMSession Session() {
    static CMSession session = [] {
        CMSession s = CMCreateSession(&SessionHandlers, nullptr);
        if (s) {
            CMInstallMetaHandler(s, kBentoItemDocumentType, &ItemDocumentHandlers);
            CMInstallMetaHandler(s, kCMTargetHandlersTypeName, &TargetHandlers);
            CMInstallMetaHandler(s, kTargetContainerType, &TargetReferenceHandlers);
        }
        return s;
    }();
    if (!session) ThrowMemoryException();
    return session;
}

// The records of the object: its main record, then those of its further values.
void CollectRecords(CMObject object, bool values, std::vector<XBentoItemRecord*>* out) {
    out->clear();
    if (auto* record = static_cast<XBentoItemRecord*>(CMObjectUserData(object)))
        out->push_back(record);
    if (!values) return;
    for (CMProperty p = CMNextPropertyOfObject(object, nullptr); p;
         p = CMNextPropertyOfObject(object, p))
        for (CMValue v = CMNextValue(object, p, nullptr); v;) {
            if (auto* record = static_cast<XBentoItemRecord*>(CMValueUserData(v)))
                out->push_back(record);
            CMValue next = CMNextValue(object, p, v);
            CMReleaseValue(v);
            v = next;
        }
}

// The records a close lets go of, each held (one reference) from the walk that finds them until
// the close releases it (its place then null), or until a failure part way does. Plain record
// pointers rather than RItem: 8-byte slots that the close's passes read without a cast back from
// the interface, since a close touches every record's memory once per pass.
struct TCloseRecords {
    std::vector<XBentoItemRecord*> held;
    TCloseRecords() = default;
    TCloseRecords(const TCloseRecords&) = delete;
    TCloseRecords& operator=(const TCloseRecords&) = delete;
    ~TCloseRecords() { Release(); }
    void Hold(XBentoItemRecord* record) {
        held.push_back(record); // first: a failure to grow takes no reference
        record->AddRef();
    }
    void Release() {
        std::vector<XBentoItemRecord*> was;
        was.swap(held);
        for (XBentoItemRecord* record : was)
            if (record) record->Release();
    }
};

// Walks the records of every object, balancing the library's object uses. Without records of
// further values only the objects that hold a record are visited.
template <class F>
void ForEachRecord(CBentoContainer* container, F&& visit) {
    CMContainer bento = container->BentoContainer();
    CMObject current = nullptr;
    std::vector<XBentoItemRecord*> records;
    try {
        for (;;) {
            if (container->AdditionalRecords() > 0) {
                CMObject next = CMNextObject(bento, current);
                if (!next) break;
                if (current) CMDropObject(current);
                current = next;
                CollectRecords(current, true, &records);
                for (XBentoItemRecord* record : records)
                    visit(record);
                continue;
            }
            // Only the objects that hold a record: one step moves on and drops the one before
            // (nothing to drop after a step that ends or fails).
            CMRefCon held = nullptr;
            CMObject next = CMStepObjectWithUserData(bento, current, &held);
            current = next;
            if (!next) return;
            if (auto* record = static_cast<XBentoItemRecord*>(held)) visit(record);
        }
    } catch (...) {
        if (current) CMDropObject(current);
        throw;
    }
    if (current) CMDropObject(current);
}

std::string_view NameOfType(CMType type) {
    const char* name = type ? CMGetGlobalName(type) : nullptr;
    return name ? std::string_view(name) : std::string_view();
}

std::string_view TypeNameOf(CMValue value) {
    CMType type = nullptr;
    CMGetValueInfo(value, nullptr, nullptr, nullptr, &type, nullptr);
    return NameOfType(type);
}

// The type name without a trailing ":Pack", and whether it had one.
std::string_view Unpacked(std::string_view name, bool* packed) {
    constexpr std::string_view kPack(kPackSuffix);
    *packed = name.size() > kPack.size() && name.ends_with(kPack);
    return *packed ? name.substr(0, name.size() - kPack.size()) : name;
}

// The value flags of a found value of that type.
uint16_t FlagsOfType(std::string_view typeName, uint16_t wanted) {
    bool packed = false;
    const std::string_view base = Unpacked(typeName, &packed);
    uint16_t flags =
        packed ? uint16_t(kValuePacked | kValuePackAllowed) : uint16_t(wanted & kValuePackAllowed);
    if (!base.ends_with(kHiLoSuffix)) flags |= kValueNativeOrder;
    return flags;
}

// The record of an item of this container, or null.
XBentoItemRecord* BentoRecordOf(Sorvex::IItemRecord* record, CBentoContainer* container) {
    if (!record) return nullptr;
    CItemContainer* owner = record->ItemContainer();
    if (owner) owner->Release();
    return owner == container ? static_cast<XBentoItemRecord*>(record) : nullptr;
}

// The identifier of an item of any container file, 0 for other items.
uint32_t BentoIdOf(Sorvex::IItemRecord* record) {
    if (!record) return 0;
    CItemContainer* owner = record->ItemContainer();
    if (owner) owner->Release();
    return owner && owner->IsA(kCBentoContainerClassTag)
               ? static_cast<XBentoItemRecord*>(record)->ItemID()
               : 0;
}

} // namespace

CBentoContainer::CBentoContainer(CObject*, const char* type) {
    if (type) std::memcpy(fileType, type, strnlen(type, sizeof fileType));
}

CBentoContainer::~CBentoContainer() {
    if (bento) {
        try {
            Close();
        } catch (CException* e) {
            e->Release();
        }
    }
    ForgetTarget();
    ReleaseStreams();
    if (pending) pending->Release();
    if (unwrittenFailure) unwrittenFailure->Release();
}

void CBentoContainer::CheckOpen() const {
    if (!bento) ThrowError(kStatusContainerClosed);
}

void CBentoContainer::SetPendingException(CException* exception) {
    if (pending) pending->Release();
    pending = exception;
}

void CBentoContainer::ThrowPending() {
    if (CException* e = pending) {
        pending = nullptr;
        throw e;
    }
}

void CBentoContainer::HoldStream(TStream* newStream) {
    if (!newStream) ThrowError(kStatusMissing);
    newStream->AddRef();
    ReleaseStreams();
    stream = newStream;
}

TStream* CBentoContainer::HandlerStream(bool target) const {
    return target || !updateStream ? stream : updateStream;
}

void CBentoContainer::ReleaseStreams() {
    if (updateStream) {
        updateStream->Release();
        updateStream = nullptr;
    }
    if (!stream) return;
    RestoreModDate();
    savedModDate = 0;
    TStream* was = stream;
    stream = nullptr;
    try {
        was->Flush();
    } catch (CException* e) {
        e->Release();
    }
    was->Release();
}

namespace {

// Opens through the library with this container answering its errors.
template <class F>
CMContainer OpenAs(CBentoContainer* container, F&& open) {
    CBentoContainer* outer = sOpening;
    sOpening = container;
    CMContainer bento = nullptr;
    try {
        bento = open(Session());
    } catch (...) {
        sOpening = outer;
        throw;
    }
    sOpening = outer;
    if (!bento) ThrowError(kStatusContainerError);
    CMSetContainerErrorContext(bento, container);
    return bento;
}

} // namespace

void CBentoContainer::OpenOnStream(TStream* newStream, bool writable, bool temporary,
                                   bool ownsStream) {
    if (bento) ThrowError(kStatusBadParameter);
    HoldStream(newStream);
    containerFlags = uint16_t((temporary ? kTemporary : 0) | (ownsStream ? kOwnsStream : 0));
    SetUpdateMode(!writable);
    labelMode = kLabelNone;
    if (writable) {
        bento = OpenAs(this, [&](CMSession s) {
            return CMOpenContainer(s, this, kBentoItemDocumentType, kWritableUseMode);
        });
    } else {
        // Update mode: the file is only read, as the target of a new layer in memory that takes
        // every change.
        updateStream = new TTempStream();
        targetNumber = ++sLastTargetNumber;
        if (!targetNumber) targetNumber = ++sLastTargetNumber;
        UpdateTargets()[targetNumber] = this;
        try {
            bento = OpenAs(this, [&](CMSession s) {
                return CMOpenNewContainer(s, this, kBentoItemDocumentType, kCMUpdateTarget, 0,
                                          kUpdateContainerFlags, this);
            });
        } catch (...) {
            ForgetTarget();
            SetUpdateMode(false);
            throw;
        }
    }
    RecordModDate();
    RegisterGlobalNames();
}

void CBentoContainer::ForgetTarget() {
    if (targetNumber) UpdateTargets().erase(targetNumber);
    targetNumber = 0;
    if (updateStream) {
        updateStream->Release();
        updateStream = nullptr;
    }
}

void CBentoContainer::OpenNewOn(TStream* newStream) {
    if (bento) ThrowError(kStatusBadParameter);
    // A new container is the whole of its stream: bytes of a former file left behind it
    // would be read as its end and its label.
    if (newStream->IsWritable() && newStream->EoF() > 0) newStream->SetEoF(0);
    HoldStream(newStream);
    labelMode = kLabelWriteHeader;
    labelKind = kLabelKindDocument;
    bento = OpenAs(this, [&](CMSession s) {
        return CMOpenNewContainer(s, this, kBentoItemDocumentType, kWritableUseMode, 1, 0, nullptr);
    });
    RegisterGlobalNames();
}

void CBentoContainer::OpenNew(TStream* newStream) {
    if (newStream) {
        containerFlags &= uint16_t(~kTemporary);
        OpenNewOn(newStream);
        return;
    }
    auto* temp = new TTempStream();
    try {
        containerFlags |= kTemporary | kOwnsStream;
        OpenNewOn(temp);
    } catch (...) {
        temp->Release();
        throw;
    }
    temp->Release(); // the container holds it
}

void CBentoContainer::OpenTemporary(const char* temporaryName) {
    OpenNew(nullptr);
    name = temporaryName ? temporaryName : "";
}

void CBentoContainer::RegisterGlobalNames() {
    names = TNames{};
    packedTypes.reset();
    constexpr std::string_view kItemBase(kItemDataProperty);
    constexpr std::string_view kClusterBase("Varnholtia:Cluster");
    for (CMType t = CMNextType(bento, nullptr); t; t = CMNextType(bento, t)) {
        const char* text = CMGetGlobalName(t);
        if (!text) continue;
        const std::string_view typeName(text);
        if (typeName.size() <= 5 || !typeName.ends_with(kHiLoSuffix)) continue;
        const std::string_view base = typeName.substr(0, typeName.size() - 5);
        if (base == kItemBase) names.itemHiLo = t;
        if (base == kClusterBase) names.clusterHiLo = t;
    }
    // In this order, so that a new container holds them as the same objects every time.
    names.itemData = CMDeclareProperty(bento, kItemDataProperty);
    names.itemLoHi = CMDeclareType(bento, kItemDataLoHiType);
    names.itemLoHiPack =
        CMDeclareType(bento, (std::string(kItemDataLoHiType) + kPackSuffix).c_str());
    names.clusterLoHi = CMDeclareType(bento, kClusterLoHiType);
    names.clusterLoHiPack =
        CMDeclareType(bento, (std::string(kClusterLoHiType) + kPackSuffix).c_str());
    names.useCount = CMDeclareProperty(bento, kUseCountProperty);
    names.useCountType = CMDeclareType(bento, kUseCountType);
    names.classData = CMDeclareProperty(bento, kClassDataProperty);
    names.rootItem = CMDeclareProperty(bento, kRootItemProperty);
    names.singleRef = CMDeclareType(bento, kSingleRefType);
    if (!names.itemData || !names.itemLoHi || !names.clusterLoHi || !names.itemLoHiPack ||
        !names.clusterLoHiPack || !names.useCount || !names.useCountType || !names.rootItem ||
        !names.singleRef)
        ThrowError(kStatusContainerError);
}

CMType CBentoContainer::TypeNamed(const char* typeName) {
    CheckOpen();
    CMType type = CMDeclareType(bento, typeName);
    if (!type) ThrowError(kStatusContainerError);
    return type;
}

CMProperty CBentoContainer::PropertyNamed(const char* propertyName) {
    CheckOpen();
    CMProperty property = CMDeclareProperty(bento, propertyName);
    if (!property) ThrowError(kStatusContainerError);
    return property;
}

CMValue CBentoContainer::FindValue(CMObject object, CMProperty property, CMType type, bool create,
                                   uint16_t* flags) {
    CheckOpen();
    const uint16_t wanted = uint16_t(*flags & (kValuePacked | kValuePackAllowed));
    const bool fresh = (*flags & kValueFreshObject) && type;
    *flags = kValueNativeOrder;
    // An object just made holds no value unless one was added since: one look tells, and the
    // value of the type is not looked for in vain.
    CMValue first = fresh ? CMNextValue(object, property, nullptr) : nullptr;
    CMValue found = fresh && !first ? nullptr
                    : type          ? CMUseValue(object, property, type)
                                    : CMNextValue(object, property, nullptr);
    if (first) CMReleaseValue(first);
    if (found) {
        *flags = FlagsOfType(TypeNameOf(found), wanted);
        return found;
    }
    if (type && (!fresh || first)) {
        // The same name in the other byte order, or a packed twin (the name is looked at only
        // when the object holds values of the property at all: a new item's holds none).
        CMValue v = CMNextValue(object, property, nullptr);
        const std::string_view want(v ? CMGetGlobalName(type) : "");
        const bool wantLoHi = want.ends_with(kLoHiSuffix);
        while (v) {
            bool packed = false;
            const std::string_view base = Unpacked(TypeNameOf(v), &packed);
            const bool sameName = base == want;
            const bool otherOrder =
                wantLoHi && base.size() == want.size() && base.ends_with(kHiLoSuffix) &&
                base.substr(0, base.size() - 5) == want.substr(0, want.size() - 5);
            if (sameName || otherOrder) {
                *flags = FlagsOfType(TypeNameOf(v), wanted);
                return v;
            }
            CMValue next = CMNextValue(object, property, v);
            CMReleaseValue(v);
            v = next;
        }
    }
    if (!create || !type) return nullptr;
    CMValue made = CMNewValue(object, property, type);
    if (!made) ThrowError(kStatusContainerError);
    // The item types declared at the open are native and unpacked: told without their names.
    *flags = type == names.itemLoHi || type == names.clusterLoHi
                 ? uint16_t((wanted & kValuePackAllowed) | kValueNativeOrder)
                 : FlagsOfType(TypeNameOf(made), wanted);
    *flags |= kValueMade;
    changed = true;
    return made;
}

Sorvex::IItemRecord* CBentoContainer::MakeItem(int32_t size, uint16_t allocFlags,
                                               Sorvex::IItemExtension* extension) {
    CheckOpen();
    if (size < 0) ThrowError(kStatusBadParameter);
    CMObject object = CMCreateObject(bento);
    if (!object) ThrowError(kStatusContainerError);
    const uint16_t packing = (allocFlags & kItemNoPacking) ? 0 : kRecordPackAllowed;
    auto* record = new XBentoItemRecord(this, object,
                                        uint16_t(kRecordNativeOrder | kRecordNoValueYet |
                                                 kRecordFreshObject | packing | kRecordCountStored),
                                        1);
    RankNewRecord(record);
    try {
        record->SetExtension(extension);
        record->InitData(size, extension != nullptr);
    } catch (...) {
        record->Release();
        throw;
    }
    changed = true;
    return record;
}

TIterator* CBentoContainer::CreateIterator(uint16_t mode) {
    CheckOpen();
    return new TBentoItemIterator(this, mode);
}

XBentoItemRecord* CBentoContainer::ItemForObject(CMObject object, CMObjID knownId, bool useTaken) {
    // The caller's use, given back unless a record made here keeps it.
    struct TTakenUse {
        CMObject object;
        bool held;
        ~TTakenUse() {
            if (held) CMDropObject(object);
        }
    } taken{object, useTaken};
    CheckOpen();
    if (auto* record = static_cast<XBentoItemRecord*>(CMObjectUserData(object))) {
        record->AddRef();
        return record;
    }
    // A value of a cluster type makes a cluster item; any other item chooses its value on
    // first access.
    uint16_t flags = kRecordStoredForm | kRecordNativeOrder | kRecordNoValueYet;
    // A cluster value of the native unpacked type is the one that the record's first access
    // would choose (one value per type): the record takes it now instead of finding it again.
    CMValue chosen = nullptr;
    CMType type = nullptr;
    for (CMValue v = CMNextValueWithType(object, names.itemData, nullptr, &type); v;) {
        // The native unpacked cluster type (nearly every cluster's) is the one declared at the
        // open: told without its name. Others (a layer's values may carry the target's types)
        // are told by name.
        bool packed = false;
        const std::string_view base = type && type == names.clusterLoHi
                                          ? std::string_view(kClusterLoHiType)
                                          : Unpacked(NameOfType(type), &packed);
        const bool lohi = base == kClusterLoHiType;
        const bool hilo = base == kClusterHiLoType;
        if (lohi || hilo) {
            flags = uint16_t(kRecordCluster | kRecordNoValueYet | kRecordStoredForm |
                             kRecordKeptByObject | (lohi ? kRecordNativeOrder : 0) |
                             (packed ? kRecordPacked | kRecordPackAllowed : 0));
            if (lohi && !packed)
                chosen = v;
            else
                CMReleaseValue(v);
            break;
        }
        CMValue next = CMNextValueWithType(object, names.itemData, v, &type);
        CMReleaseValue(v);
        v = next;
    }
    // A cluster's extension: its type and version come with the cluster when it is read.
    XClusterExtension* extension = nullptr;
    try {
        if (flags & kRecordCluster) extension = new XClusterExtension;
    } catch (...) {
        if (chosen) CMReleaseValue(chosen);
        throw;
    }
    const CMObjID id = knownId ? knownId : CMObjectID(object);
    const int32_t fromClone = TakeCloneCount(id);
    // The record's use of the object: the caller's, or one taken now.
    if (taken.held)
        taken.held = false;
    else
        CMRetainObject(object);
    XBentoItemRecord* record = nullptr;
    try {
        record = new XBentoItemRecord(this, object, flags,
                                      fromClone > 0 ? fromClone : kUseCountUnread, id);
    } catch (...) {
        // The record that would have held them never came: all goes back.
        if (chosen) CMReleaseValue(chosen);
        CMDropObject(object);
        if (extension) extension->Release();
        throw;
    }
    if (chosen) record->TakeDefaultValue(chosen);
    if (extension) record->AdoptHeadlessExtension(extension); // its reference goes to the record
    return record;
}

XBentoItemRecord* CBentoContainer::ItemForReference(uint32_t storedId) {
    return ItemWithId(Sorvex::ItemIdOfReference(storedId), true);
}

XBentoItemRecord* CBentoContainer::ItemWithId(CMObjID id, bool mustExist) {
    CheckOpen();
    if (id == 0) return nullptr;
    // Only items: a reference to the library's own objects, names or a missing object is
    // damage.
    if (id < kCMFirstUserObjectID) {
        if (mustExist) ThrowError(kStatusContainerError);
        return nullptr;
    }
    // Neither a type nor a property, told with the look-up.
    CMObject object = CMPlainObjectWithID(bento, id);
    if (!object) {
        if (mustExist) ThrowError(kStatusContainerError);
        return nullptr;
    }
    // The look-up's use of the object goes to the record (or back), and its id with it.
    return ItemForObject(object, id, true);
}

int32_t CBentoContainer::ItemsWithIds(const uint32_t* ids, int32_t n,
                                      Sorvex::IItemRecord** records) {
    CheckOpen();
    constexpr int32_t kRun = 64;
    CMObject found[kRun];
    int32_t made = 0;
    while (made < n) {
        // The objects of a run found in one call, up to the first the library would not give
        // without a word: that one is asked for alone, and fails as ItemWithId fails.
        const int32_t run = std::min(n - made, kRun);
        const auto got =
            static_cast<int32_t>(CMPlainObjectsWithIDs(bento, ids + made, CMCount(run), found));
        for (int32_t k = 0; k < got; ++k) {
            try {
                // Each look-up's use of its object goes to its record (or back).
                records[made] = ItemForObject(found[k], ids[made], true);
            } catch (...) {
                for (int32_t rest = k + 1; rest < got; ++rest)
                    CMDropObject(found[rest]);
                throw;
            }
            ++made;
        }
        if (got == run) continue;
        records[made] = ItemWithId(ids[made], false);
        if (!records[made]) return made;
        ++made;
    }
    return made;
}

XBentoItemRecord* CBentoContainer::RecordForValue(CMObject object, CMValue value) {
    auto* main = static_cast<XBentoItemRecord*>(CMObjectUserData(object));
    auto* own = main && main->Value() == value
                    ? main
                    : static_cast<XBentoItemRecord*>(CMValueUserData(value));
    if (own) {
        CMReleaseValue(value);
        own->AddRef();
        return own;
    }
    const uint16_t flags = FlagsOfType(TypeNameOf(value), 0);
    try {
        return new XBentoItemRecord(this, object, value,
                                    uint16_t(flags | kRecordStoredForm | kRecordAdditional));
    } catch (...) {
        CMReleaseValue(value);
        throw;
    }
}

bool CBentoContainer::NextItem(const char* property, const RItem& after, const char* type,
                               RItem* out) {
    CheckOpen();
    CMObject start = nullptr;
    if (!after.IsEmpty()) {
        XBentoItemRecord* record = BentoRecordOf(after.Record(), this);
        if (!record || !record->Object()) ThrowError(kStatusBadParameter);
        start = record->Object();
    }
    CMProperty p = property ? PropertyNamed(property) : nullptr;
    // Items only (objects with a record or item data): the library's own objects, names and
    // types are passed over.
    auto step = [&](CMObject from) {
        return p ? CMNextObjectHaving(bento, from, p) : CMNextObject(bento, from);
    };
    auto isItem = [&](CMObject object) {
        return CMObjectID(object) >= kCMFirstUserObjectID && !CMObjectIsType(object) &&
               !CMObjectIsProperty(object) &&
               (CMObjectUserData(object) || CMNumberOfProperties(object, names.itemData));
    };
    CMObject o = step(start);
    while (o && !isItem(o)) {
        CMObject next = step(o);
        CMDropObject(o);
        o = next;
    }
    if (!o) {
        *out = RItem();
        return false;
    }
    RItem main;
    try {
        main = RItem(ItemForObject(o));
    } catch (...) {
        CMDropObject(o);
        throw;
    }
    CMDropObject(o);
    if (!property) {
        *out = main;
        return true;
    }
    auto* record = static_cast<XBentoItemRecord*>(main.Record());
    const char* want = type                                 ? type
                       : (record->Flags() & kRecordCluster) ? kClusterLoHiType
                                                            : kItemDataLoHiType;
    // A record held nowhere else is refocused; a shared one stays on its value.
    if (main.UseCount() == 1 && record->SelectValue(property, want, true)) {
        *out = main;
        return true;
    }
    RItem sub;
    if (!main.SubItem(&sub, property, want, true)) ThrowError(kStatusContainerError);
    *out = sub;
    return true;
}

int32_t CBentoContainer::LookupStoredUseCount(CMObject object) {
    CheckOpen();
    CMValue v = CMUseValue(object, names.useCount, names.useCountType);
    if (!v) return 1;
    uint8_t bytes[4];
    const bool whole = CMGetValueSize(v) == 4 && CMReadValueData(v, bytes, 0, 4) == 4;
    CMReleaseValue(v);
    const int32_t count = whole ? int32_t(GetHighFirst32(bytes)) : -1;
    if (count < 0) ThrowError(kStatusContainerError); // a damaged count
    return count;
}

void CBentoContainer::StoreUseCount(CMObject object, int32_t count) {
    CheckOpen();
    // The object's record is told the count stored, whoever stores it (the record's own save,
    // or the clone map on an object whose record it does not change).
    struct TTellRecord {
        CMObject object;
        int32_t count;
        bool stored = false;
        ~TTellRecord() {
            auto* record = static_cast<XBentoItemRecord*>(CMObjectUserData(object));
            if (record) record->StoredCountIs(stored ? count : -1);
        }
    } tell{object, count};
    CMValue v = CMUseValue(object, names.useCount, names.useCountType);
    if (count == 1) {
        if (v) {
            // Our use goes first: a value in use cannot be deleted.
            CMReleaseValue(v);
            CMDeleteValue(v);
            changed = true;
        }
        tell.stored = true;
        return;
    }
    uint8_t bytes[4];
    PutHighFirst32(bytes, uint32_t(count));
    if (v) {
        uint8_t now[4];
        const bool same = CMGetValueSize(v) == 4 && CMReadValueData(v, now, 0, 4) == 4 &&
                          std::memcmp(now, bytes, 4) == 0;
        if (!same) {
            CMWriteValueData(v, bytes, 0, 4);
            const CMSize size = CMGetValueSize(v);
            if (size > 4) CMDeleteValueData(v, 4, size - 4);
            changed = true;
        }
        CMReleaseValue(v);
        tell.stored = true;
        return;
    }
    v = CMNewValue(object, names.useCount, names.useCountType);
    if (!v) ThrowError(kStatusContainerError);
    CMWriteValueData(v, bytes, 0, 4);
    CMReleaseValue(v);
    changed = true;
    tell.stored = true;
}

void CBentoContainer::SetRootItem(Sorvex::IItemRecord* item) {
    CheckOpen();
    uint32_t id = 0;
    if (item) {
        CItemContainer* other = item->ItemContainer();
        if (other) other->Release();
        if (other != this) ThrowError(kStatusBadParameter);
        id = static_cast<XBentoItemRecord*>(item)->ItemID();
    }
    CMObject root = CMObjectWithID(bento, kContainerObjectID);
    if (!root) ThrowError(kStatusContainerError);
    CMValue v = CMUseValue(root, names.rootItem, names.singleRef);
    if (!v) v = CMNewValue(root, names.rootItem, names.singleRef);
    CMDropObject(root);
    if (!v) ThrowError(kStatusContainerError);
    uint8_t bytes[4];
    PutHighFirst32(bytes, id);
    CMWriteValueData(v, bytes, 0, 4);
    CMReleaseValue(v);
    changed = true;
}

void CBentoContainer::RootItem(RItem* out) {
    CheckOpen();
    *out = RItem();
    CMObject root = CMObjectWithID(bento, kContainerObjectID);
    if (!root) return;
    CMValue v = CMUseValue(root, names.rootItem, names.singleRef);
    CMDropObject(root);
    if (!v) return;
    uint32_t stored = 0;
    const bool whole = CMGetValueSize(v) == 4 && CMReadValueData(v, &stored, 0, 4) == 4;
    CMReleaseValue(v);
    if (!whole) ThrowError(kStatusContainerError);
    *out = RItem(ItemForReference(stored));
}

void CBentoContainer::PauseDataRun() {
    if (dataRun) CMEndDataRun(bento);
}

void CBentoContainer::ResumeDataRun() {
    if (dataRun) CMBeginDataRun(bento);
}

void CBentoContainer::WriteBackRecords() {
    // The records' new bytes go to the file in runs, not one stream write each; code of
    // others that runs meanwhile (an extension's or a loader's writing) finds the run written.
    dataRun = true;
    CMBeginDataRun(bento);
    try {
        WriteBackPasses();
    } catch (...) {
        dataRun = false;
        try {
            CMEndDataRun(bento); // what did not reach the file is kept for its next write
        } catch (CException* e) {
            e->Release(); // the first failure is the one reported
        }
        throw;
    }
    dataRun = false;
    CMEndDataRun(bento);
}

namespace {

TSaveStepNote sSaveStepNote = nullptr;

} // namespace

TSaveStepNote SetSaveStepNote(TSaveStepNote note) {
    const TSaveStepNote before = sSaveStepNote;
    sSaveStepNote = note;
    return before;
}

// ---- the marked clusters ----
//
// A save looks at the clusters on the list alone: the walk over every record, which read each
// record, its extension and its cluster's head to find the few marked, is left for the records'
// own data. The list stands for that walk only in the walk's order, for one cluster's flatten
// can make, mark or read another: each record keeps its place on the last whole walk (its
// rank), and a new object's record, whose object the library puts after every other, takes the
// next one. A pass visits the listed clusters by rank; one listed meanwhile comes in the same
// pass when it lies ahead, as the walk would have met it.

namespace {

uint32_t PlaceOf(const XBentoItemRecord* record, bool ofWork) {
    return ofWork ? record->WorkAt() : record->MarkedAt();
}

void SetPlace(XBentoItemRecord* record, bool ofWork, uint32_t at) {
    if (ofWork)
        record->SetWorkAt(at);
    else
        record->SetMarkedAt(at);
}

// A cluster writes back only a loaded head marked changed.
bool HeadUnmarked(const TClusterItemExtension* cluster) {
    const CObject* head = cluster->ClusterHead();
    return !head || !(head->Flags() & kObjClusterDirty);
}

} // namespace

bool CBentoContainer::ListRecord(TRecordList* list, XBentoItemRecord* record) {
    if (PlaceOf(record, list->ofWork)) return true;
    CloseHoles(list);
    try {
        if (std::exchange(failNextListing, false)) [[unlikely]]
            throw std::bad_alloc();
        list->records.push_back(record);
    } catch (...) {
        list->shortOfMemory = true; // the next pass looks at every record
        return false;
    }
    SetPlace(record, list->ofWork, static_cast<uint32_t>(list->records.size()));
    return true;
}

void CBentoContainer::UnlistRecord(TRecordList* list, XBentoItemRecord* record) {
    // Its place is left empty: a whole walk takes every record off in turn, and moving the
    // last into the place would touch another record each time.
    const uint32_t at = PlaceOf(record, list->ofWork);
    if (!at) return;
    list->records[at - 1] = nullptr;
    SetPlace(record, list->ofWork, 0);
    if (++list->holes == list->records.size()) CloseHoles(list, true);
}

bool CBentoContainer::TooManyListed(size_t listed) const {
    // Up to this many listed the lists are taken at any size; beyond it, while they hold at
    // most a quarter of the records (their sort weighed against the walk's steps).
    constexpr size_t kFewListed = 64;
    return listed > kFewListed && int64_t(listed) * 4 > attachedRecords;
}

void CBentoContainer::DropUnmarkedClusters() {
    // Only where the pass could then take the list; the places stay while a pass holds them.
    if (listsHeld || otherExtensions || ranksSpent || marked.shortOfMemory ||
        !TooManyListed(marked.Count()))
        return;
    // What the pass's look at a listed record does when its cluster's head is not marked
    // (see WriteBackPasses): the record leaves the list and nothing is written. A mark made
    // later in the pass lists it again, and the pass then meets it where the walk would.
    CompactList(&marked, [](const XBentoItemRecord* record) {
        Sorvex::IItemExtension* extension = record->ExtensionPtr();
        const TClusterItemExtension* cluster =
            extension ? extension->AsClusterExtension() : nullptr;
        return cluster && HeadUnmarked(cluster);
    });
}

template <class F>
void CBentoContainer::CompactList(TRecordList* list, F&& leaves) {
    // One loop for each kind of list: the kind is not tested again for each record.
    auto compact = [list, &leaves](auto setPlace) {
        size_t kept = 0;
        for (XBentoItemRecord* record : list->records) {
            if (!record) continue;
            if (leaves(record)) {
                setPlace(record, 0);
                continue;
            }
            list->records[kept++] = record;
            setPlace(record, static_cast<uint32_t>(kept));
        }
        list->records.resize(kept);
        list->holes = 0;
    };
    if (list->ofWork)
        compact([](XBentoItemRecord* record, uint32_t at) { record->SetWorkAt(at); });
    else
        compact([](XBentoItemRecord* record, uint32_t at) { record->SetMarkedAt(at); });
}

void CBentoContainer::CloseHoles(TRecordList* list, bool always) {
    if (listsHeld || list->holes == 0 || (!always && list->holes * 2 < list->records.size()))
        return;
    if (list->holes == list->records.size()) { // every record left (a pass took them in turn)
        list->records.clear();
        list->holes = 0;
        return;
    }
    CompactList(list, [](const XBentoItemRecord*) { return false; });
}

bool CBentoContainer::ListMarkedCluster(XBentoItemRecord* record) {
    return ListRecord(&marked, record);
}

void CBentoContainer::UnlistMarkedCluster(XBentoItemRecord* record) {
    UnlistRecord(&marked, record);
}

void CBentoContainer::ListWork(XBentoItemRecord* record) {
    ListRecord(&work, record);
}

void CBentoContainer::UnlistWork(XBentoItemRecord* record) {
    UnlistRecord(&work, record);
}

void CBentoContainer::RankNewRecord(XBentoItemRecord* record) {
    record->SetWalkRank(NextWalkRank());
}

void CBentoContainer::RenumberWalkRanks() {
    // Every record that can be listed has an object, which the walk meets: none keeps a rank
    // of the old numbering that the new one could take for its own.
    ForEachRecord(this, [](XBentoItemRecord* record) { record->SetWalkRank(0); });
    walkRanks = 0;
    ranksFrom = 1;
    ranksSpent = false;
}

void CBentoContainer::CheckRecordLists() {
#ifndef NDEBUG
    for (const TRecordList* list : {&marked, &work}) {
        size_t holes = 0;
        for (size_t i = 0; i < list->records.size(); ++i) {
            const XBentoItemRecord* record = list->records[i];
            holes += !record;
            assert(!record || PlaceOf(record, list->ofWork) == i + 1);
            assert(!record || list != &marked || record->ClusterNoted());
        }
        assert(holes == list->holes);
    }
    // A place a record keeps must be on its list and hold that record: a stale place would
    // leave a hole where the record is not, or keep it from being listed again.
    auto holdsAt = [](const TRecordList& list, const XBentoItemRecord* record, uint32_t at) {
        return at == 0 || (at <= list.records.size() && list.records[at - 1] == record);
    };
    ForEachRecord(this, [this, &holdsAt](XBentoItemRecord* record) {
        assert(holdsAt(marked, record, record->MarkedAt()));
        assert(holdsAt(work, record, record->WorkAt()));
        (void)holdsAt;
        Sorvex::IItemExtension* extension = record->ExtensionPtr();
        TClusterItemExtension* cluster = extension ? extension->AsClusterExtension() : nullptr;
        const CObject* head = cluster ? cluster->ClusterHead() : nullptr;
        // A marked head whose record is not listed: a change the save would pass over.
        assert(marked.shortOfMemory || !head || !(head->Flags() & kObjClusterDirty) ||
               record->MarkedAt());
        // A record with work that is not listed: a write the save would pass over.
        assert(work.shortOfMemory || !record->HasWork() || record->WorkAt());
        // A count told as stored that is not: a count the save would not write.
        assert(!(record->Flags() & kRecordCountStored) || record->IsAdditionalValue() ||
               !record->Object() ||
               LookupStoredUseCount(record->Object()) == record->StoredUseCount());
        (void)head;
    });
#endif
}

template <class F>
void CBentoContainer::WalkOnFrom(uint32_t after, F&& visit) {
    // Known ranks rise along the walk, so the first at or beyond `after` marks the place.
    bool reached = after == 0;
    ++wholeWalks;
    ForEachRecord(this, [&](XBentoItemRecord* record) {
        if (!reached) {
            if (!RankKnown(record) || record->WalkRank() < after) return;
            reached = true;
            if (record->WalkRank() == after) return;
        }
        visit(record);
    });
}

template <class F>
bool CBentoContainer::ListedRecordsPass(TRecordList* first, TRecordList* second, F&& visit) {
    TRecordList* lists[2] = {first, second};
    // A container that ever had an extension of another kind walks every record, as before.
    if (otherExtensions || ranksSpent) return false;
    size_t listed = 0;
    for (const TRecordList* list : lists) {
        if (!list) continue;
        if (list->shortOfMemory) return false;
        listed += list->Count();
    }
    // Lists too long to sort are taken when they are in the order of the ranks already (a new
    // document's records, listed as they were made): with nothing to sort, the list costs less
    // than the walk at any length.
    const bool many = TooManyListed(listed);
    bool inOrder[2] = {true, true};
    for (int k = 0; k < 2; ++k) {
        if (!lists[k]) continue;
        uint32_t last = 0;
        for (const XBentoItemRecord* record : lists[k]->records) {
            if (!record) continue;
            if (!RankKnown(record)) return false;
            if (record->WalkRank() <= last) {
                if (many) return false;
                inOrder[k] = false;
            }
            last = record->WalkRank();
        }
    }
    // Each list in the order of the ranks, its places held through the pass: a record that
    // leaves leaves a hole, one listed during the pass comes at the end.
    size_t next[2] = {0, 0}; // of the part sorted
    size_t sorted[2] = {0, 0};
    size_t seen[2] = {0, 0}; // the places looked at for records listed during the pass
    for (int k = 0; k < 2; ++k) {
        TRecordList* list = lists[k];
        if (!list) continue;
        // A list in order keeps its holes, which the pass steps over.
        if (!inOrder[k]) {
            CloseHoles(list, true);
            std::sort(list->records.begin(), list->records.end(),
                      [](const XBentoItemRecord* a, const XBentoItemRecord* b) {
                          return a->WalkRank() < b->WalkRank();
                      });
            for (size_t i = 0; i < list->records.size(); ++i)
                SetPlace(list->records[i], list->ofWork, static_cast<uint32_t>(i + 1));
        }
        sorted[k] = seen[k] = list->records.size();
    }
    ++listsHeld;
    struct THold {
        int* held;
        ~THold() { --*held; }
    } hold{&listsHeld};
    // Listed during the pass with a rank ahead of it: by rank, as their places.
    struct TAhead {
        uint32_t rank;
        int list;
        size_t at;
        bool operator>(const TAhead& other) const { return rank > other.rank; }
    };
    std::priority_queue<TAhead, std::vector<TAhead>, std::greater<TAhead>> ahead;
    uint32_t after = 0; // the rank of the last visited: those listed at or before it wait
    auto front = [&](int k) -> XBentoItemRecord* {
        if (!lists[k]) return nullptr;
        const std::vector<XBentoItemRecord*>& records = lists[k]->records;
        while (next[k] < sorted[k] && !records[next[k]])
            ++next[k];
        return next[k] < sorted[k] ? records[next[k]] : nullptr;
    };
    auto aheadFront = [&]() -> XBentoItemRecord* {
        for (; !ahead.empty(); ahead.pop()) {
            const TAhead& a = ahead.top();
            XBentoItemRecord* record = lists[a.list]->records[a.at];
            if (record && record->WalkRank() == a.rank && a.rank > after) return record;
        }
        return nullptr;
    };
    for (;;) {
        XBentoItemRecord* chosen = nullptr;
        for (XBentoItemRecord* candidate : {front(0), front(1), aheadFront()})
            if (candidate && (!chosen || candidate->WalkRank() < chosen->WalkRank()))
                chosen = candidate;
        if (!chosen) return true;
        // A record on both lists is visited once.
        for (int k = 0; k < 2; ++k)
            if (front(k) == chosen) ++next[k];
        while (aheadFront() == chosen)
            ahead.pop();
        after = chosen->WalkRank();
        visit(chosen, true);
        // While one list alone has records left to visit and none was listed meanwhile, the
        // steps above choose that list's next record every time: taken in turn without them.
        // (A list's sorted part gains no record: one listed comes at its end.)
        auto quiet = [&] {
            for (int k = 0; k < 2; ++k)
                if (lists[k] && (lists[k]->shortOfMemory || seen[k] != lists[k]->records.size()))
                    return false;
            return ahead.empty();
        };
        for (int k = 0; k < 2; ++k) {
            if (!lists[k] || front(1 - k) || !quiet()) continue;
            while (XBentoItemRecord* record = front(k)) {
                ++next[k];
                after = record->WalkRank();
                visit(record, true);
                if (!quiet()) break;
            }
            break;
        }
        // A record given work (or marked) meanwhile that could not be listed: only the walk
        // over the rest meets it in this pass.
        bool lost = false;
        for (int k = 0; k < 2 && !lost; ++k) {
            if (!lists[k]) continue;
            if (lists[k]->shortOfMemory) {
                lost = true;
                break;
            }
            const std::vector<XBentoItemRecord*>& records = lists[k]->records;
            for (; seen[k] < records.size(); ++seen[k]) {
                XBentoItemRecord* record = records[seen[k]];
                if (!record) continue;
                if (!RankKnown(record) || ranksSpent) {
                    lost = true;
                    break;
                }
                if (record->WalkRank() > after) ahead.push({record->WalkRank(), k, seen[k]});
            }
        }
        if (lost) {
            // A record listed meanwhile whose place on the walk is not known: the walk over
            // every record ends the pass from the last visited on.
            WalkOnFrom(after,
                       [&](XBentoItemRecord* record) { visit(record, !marked.shortOfMemory); });
            return true;
        }
    }
}

void CBentoContainer::WriteBackPasses() {
    // Flattening one cluster can give another work: the extensions' passes repeat until one
    // writes nothing, and then every record writes its data and use count. The second pass (in
    // a usual save the one that finds nothing more to flatten) writes the records as it goes,
    // each after its own extension: when that pass flattens something after all, the passes go
    // on and the records are walked once more behind them (those changed since write again).
    // A pass looks at the listed records alone when it can (the marked clusters, and in the
    // records' writes those with work); one that walks every record gives each its rank.
    constexpr int kMostPasses = 64;
    constexpr int kWritingPass = 1;
    CheckRecordLists();
    // `byMarks`: only a listed record's cluster can be marked (every extension is a cluster's
    // and every mark was listed), so the others are passed over unread.
    auto writeExtension = [this](XBentoItemRecord* record, bool byMarks) {
        Sorvex::IItemExtension* extension = record->ExtensionPtr();
        if (!extension) return false;
        if (byMarks && !record->MarkedAt()) return false;
        // Looked at now: the next mark lists it again.
        if (record->MarkedAt()) UnlistMarkedCluster(record);
        // A cluster writes only a loaded head marked changed.
        TClusterItemExtension* cluster = extension->AsClusterExtension();
        if (cluster && HeadUnmarked(cluster)) return false;
        TempRef<Sorvex::IItemExtension> held(record->Extension());
        record->AddRef();
        RItem keep(record);
        // One still marked after the look (a cluster that is not written back, or whose write
        // failed) is listed again for the next pass or save.
        struct TListAgain {
            TClusterItemExtension* cluster;
            XBentoItemRecord* record;
            ~TListAgain() {
                if (!cluster) return;
                const CObject* head = cluster->ClusterHead();
                if (head && (head->Flags() & kObjClusterDirty)) record->NoteClusterMarked();
            }
        } listAgain{cluster, record};
        PauseDataRun();
        const bool written = extension->WriteBack(record);
        ResumeDataRun();
        if (written && sSaveStepNote) sSaveStepNote();
        return written;
    };
    // The walk over every record, each ranked as it is met.
    auto everyRecord = [this](auto&& visit) {
        ++wholeWalks;
        if (ranksSpent || walkRanks >= kRenumberFrom) [[unlikely]]
            RenumberWalkRanks();
        ranksFrom = walkRanks + 1;
        try {
            ForEachRecord(this, [&](XBentoItemRecord* record) {
                record->SetWalkRank(NextWalkRank());
                visit(record);
            });
        } catch (...) {
            // Cut short: a record made meanwhile was ranked among those walked, though it lies
            // after them all. No rank given so far counts, so the next save walks every record.
            ranksFrom = walkRanks + 1;
            throw;
        }
    };
    // The same for the lists whose records it all visits (`ofMarked`: every extension, `ofWork`:
    // every record's write): a record that could not be listed before is reached by it, so the
    // list serves again after it. One listed short during it is not; nor, when the walk fails
    // partway, are those it did not reach: the flag then stays for the next save.
    auto everyRecordOf = [&](bool ofMarked, bool ofWork, auto&& visit) {
        const bool markedShort = ofMarked && std::exchange(marked.shortOfMemory, false);
        const bool workShort = ofWork && std::exchange(work.shortOfMemory, false);
        try {
            everyRecord(visit);
        } catch (...) {
            marked.shortOfMemory |= markedShort;
            work.shortOfMemory |= workShort;
            throw;
        }
    };
    auto writeBack = [](XBentoItemRecord* record, bool) { record->WriteBack(); };
    for (int pass = 0; pass < kMostPasses; ++pass) {
        const bool writing = pass == kWritingPass;
        bool wrote = false;
        auto writeOne = [&](XBentoItemRecord* record, bool byMarks) {
            if (writeExtension(record, byMarks)) wrote = true;
        };
        auto writeBoth = [&](XBentoItemRecord* record, bool byMarks) {
            writeOne(record, byMarks);
            record->WriteBack();
        };
        if (writing) {
            if (!ListedRecordsPass(&work, &marked, writeBoth)) {
                const bool byMarks = !otherExtensions && !marked.shortOfMemory;
                everyRecordOf(true, true,
                              [&](XBentoItemRecord* record) { writeBoth(record, byMarks); });
            }
        } else {
            DropUnmarkedClusters();
            if (!ListedRecordsPass(&marked, nullptr, writeOne)) {
                const bool byMarks = !otherExtensions && !marked.shortOfMemory;
                everyRecordOf(true, false,
                              [&](XBentoItemRecord* record) { writeOne(record, byMarks); });
            }
        }
        if (!wrote) {
            if (!writing && !ListedRecordsPass(&work, nullptr, writeBack))
                everyRecordOf(false, true,
                              [&](XBentoItemRecord* record) { writeBack(record, false); });
            CloseMarkedHoles();
            CloseHoles(&work);
            return;
        }
    }
    ThrowError(kStatusContainerError); // the writes never settle
}

void CBentoContainer::KeepUnwritten(XBentoItemRecord* record, CException* failure, bool failsSave) {
    if (failsSave && !unwrittenFailure)
        unwrittenFailure = failure;
    else
        failure->Release(); // the first failure is the one reported
    if (record->KeptUnwritten()) {
        if (failsSave) record->SetUnwrittenFailsSave(true);
        return;
    }
    try {
        unwritten.push_back(record);
    } catch (const std::bad_alloc&) {
        // Not listed, it is let go as any other record is, and a save's walk writes its data
        // and use count; the failure is reported by the next save all the same.
        if (failsSave) unwrittenLost = true;
        return;
    }
    record->SetKeptUnwritten(true);
    record->SetUnwrittenFailsSave(failsSave);
}

void CBentoContainer::ForgetUnwritten(XBentoItemRecord* record) {
    if (!record->KeptUnwritten()) return;
    record->SetKeptUnwritten(false);
    record->SetUnwrittenFailsSave(false);
    const auto at = std::find(unwritten.begin(), unwritten.end(), record);
    if (at != unwritten.end()) unwritten.erase(at);
}

void CBentoContainer::RetryUnwritten() {
    if (unwritten.empty()) return;
    // Tried again now, each failure counts only when it comes again.
    if (unwrittenFailure && !unwrittenLost) std::exchange(unwrittenFailure, nullptr)->Release();
    // Those that fail again are listed at the end; one let go meanwhile leaves the list.
    for (size_t left = unwritten.size(); left > 0 && !unwritten.empty(); --left) {
        XBentoItemRecord* record = unwritten.front();
        ForgetUnwritten(record);
        record->AddRef(); // the object's hold, when it had it
        record->Release();
    }
}

void CBentoContainer::ThrowUnwritten() {
    const bool fails = std::any_of(unwritten.begin(), unwritten.end(),
                                   [](auto* record) { return record->UnwrittenFailsSave(); });
    if (!fails && !unwrittenLost) {
        if (unwrittenFailure) std::exchange(unwrittenFailure, nullptr)->Release();
        return;
    }
    unwrittenLost = false;
    if (CException* failure = std::exchange(unwrittenFailure, nullptr)) throw failure;
    ThrowError(kStatusContainerError);
}

void CBentoContainer::Save() {
    CheckOpen();
    // Records whose writing failed since the last save are written first; the commit waits
    // until every one of them, and those let go during the save, reached the file.
    RetryUnwritten();
    WriteBackRecords();
    SaveClassList();
    ThrowUnwritten();
    CMCommitContainer(bento, 1);
    SaveByReplacing();
    CMSize freeBytes = 0;
    CMCount freeBlocks = 0;
    CMFreeSpaceStatistics(bento, &freeBytes, &freeBlocks);
    freeAtCommit = freeBytes;
    sizeAtCommit = CMContainerSizeAtOpen(bento);
    containerFlags |= kWasSaved;
    changed = false;
    StampModDate();
}

void CBentoContainer::Close(bool, CException** failureOut) {
    if (failureOut) *failureOut = nullptr;
    if (!bento) return;
    closing = true;
    CException* failure = nullptr;
    AddRef(); // the records' references to the container go below
    // One walk over the library's objects tells each record's extension and gathers the
    // record, held until it is let go: the passes below take the records from here instead of
    // stepping through every object again. When records were made meanwhile, a pass walks the
    // objects once more for those it would miss.
    TCloseRecords records;
    const uint64_t madeBefore = recordsMade;
    if (attachedRecords > 0) records.held.reserve(static_cast<size_t>(attachedRecords));
    ForEachRecord(this, [&records](XBentoItemRecord* record) {
        records.Hold(record);
        if (Sorvex::IItemExtension* extension = record->ExtensionPtr())
            extension->ItemClosing(record);
    });
    if (recordsMade != madeBefore) {
        // Those made meanwhile are told too, each extension once.
        std::vector<XBentoItemRecord*> told = records.held;
        std::sort(told.begin(), told.end());
        ForEachRecord(this, [&told](XBentoItemRecord* record) {
            Sorvex::IItemExtension* extension = record->ExtensionPtr();
            if (!extension || std::binary_search(told.begin(), told.end(), record)) return;
            record->AddRef();
            RItem keep(record);
            extension->ItemClosing(record);
        });
    }
    if (classList) classList->Release();
    classList = nullptr;
    classListStored.clear();
    ForgetAllReplaced();
    // Lists holding records in their items' data let go of them while every record is still
    // there (held, so that none goes meanwhile).
    if (loaderRecords > 0) { // counts every record with a loader
        std::vector<RItem> loaded;
        auto hold = [&loaded](XBentoItemRecord* record) {
            if (!record->Loader() || !record->IsLoaded()) return;
            record->AddRef();
            loaded.emplace_back(record);
        };
        if (recordsMade == madeBefore)
            for (XBentoItemRecord* record : records.held)
                hold(record);
        else
            ForEachRecord(this, hold);
        for (RItem& item : loaded)
            static_cast<XBentoItemRecord*>(item.Record())->DropLoaderRecords();
    }
    // The library's container is discarded next with all its memory: the records let go of
    // their objects without giving back their uses one by one.
    {
        // Set only while the records go with the container: a walk that fails leaves the
        // container open, and its records give back their uses as before.
        struct TDiscarding {
            bool& flag;
            explicit TDiscarding(bool& f) : flag(f) { flag = true; }
            ~TDiscarding() { flag = false; }
        } scope(discarding);
        // Each goes as it is let go, unless someone else still holds it (detached).
        for (XBentoItemRecord*& record : records.held) {
            record->LetGoAtClose();
            std::exchange(record, nullptr)->Release();
        }
        // Asked only now: a record going here releases its extension and cluster objects, which
        // may ask for an item, and a record made so must not outlive the library's memory.
        if (recordsMade != madeBefore)
            ForEachRecord(this, [](XBentoItemRecord* record) { record->LetGoAtClose(); });
        packedTypes.reset();
        CMContainer was = bento;
        bento = nullptr;
        // The library closes its stream and frees its memory even when the discard fails (a
        // file closed beneath it, no memory): the container still ends closed below, and the
        // failure, reported by the library or kept by a stream handler, is given after to a
        // caller that asks for it.
        // One kept from before the close, which the library never reported, is no failure of it.
        if (pending) std::exchange(pending, nullptr)->Release();
        try {
            CMDiscardContainer(was);
        } catch (CException* e) {
            failure = e;
        }
        if (CException* kept = std::exchange(pending, nullptr)) {
            if (failure)
                kept->Release();
            else
                failure = kept;
        }
    }
    // What could not be written goes unsaved with the rest.
    unwritten.clear();
    if (unwrittenFailure) std::exchange(unwrittenFailure, nullptr)->Release();
    unwrittenLost = false;
    DropCopy(); // what was not saved goes with it; the file stays as it was
    ForgetTarget();
    SetUpdateMode(false);
    ReleaseStreams();
    closing = false;
    Release();
    if (failure) {
        if (failureOut)
            *failureOut = failure;
        else
            failure->Release();
    }
}

// ---- labels ----

void CBentoContainer::ReadStartLabel() {
    uint8_t header[kHeaderSize];
    stream->SetPos(0);
    if (stream->ReadMax(kHeaderSize, header) != kHeaderSize) return;
    if (std::memcmp(header, fileType, 4) != 0 ||
        std::memcmp(header + 4, kLabelMagic, sizeof kLabelMagic) != 0)
        return;
    labelMode = kLabelFoundHeader;
    labelKind = header[28];
    labelFlags = header[29];
}

void CBentoContainer::WriteLabels(const uint8_t* label, TStream* into) {
    if (into != stream) {
        // An update layer's stream: only the end label.
        into->SetPos(into->EoF());
        into->Write(kLabelSize, label);
        return;
    }
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, fileType, 4);
    std::memcpy(header + 4, label, kLabelSize);
    header[28] = labelKind;
    header[29] = labelFlags;
    // Everything the label names is on the disk first; each label goes to the medium in one
    // write of its own and is on the disk before the next: a reader takes the end label, or
    // without one the copy in the start block.
    auto writeThrough = [&](int32_t position, int32_t count, const uint8_t* bytes) {
        stream->Flush();
        stream->BSWrite(count, position, bytes);
        stream->Reset(); // the buffer may hold the old bytes there
        stream->Flush();
    };
    if (labelMode == kLabelWriteHeader)
        writeThrough(0, kHeaderSize, header);
    else if (labelMode == kLabelFoundHeader)
        writeThrough(4, kLabelSize + 2, header + 4);
    writeThrough(stream->EoF(), kLabelSize, label);
}

// ---- cloning ----

struct CBentoContainer::TCloneMap {
    struct TEntry {
        uint32_t source;
        uint32_t clone;
        int32_t count;
    };
    int nesting = 1;
    bool counting;
    std::vector<TEntry> entries;
    std::unordered_map<uint32_t, size_t> bySource;
    std::unordered_map<uint32_t, size_t> byClone;
};

void CBentoContainer::TCloneMapDeleter::operator()(TCloneMap* map) const {
    delete map;
}

namespace {

constexpr int kCloneOpenCounting = 0;
constexpr int kCloneOpen = 10;
constexpr int kCloneSucceeded = 1;
constexpr int kCloneFailed = 2;

} // namespace

void CBentoContainer::CloneControl(int step) {
    switch (step) {
    case kCloneOpenCounting:
    case kCloneOpen:
        if (cloneMap) {
            ++cloneMap->nesting; // the outermost pass decides the mode
            return;
        }
        cloneMap.reset(new TCloneMap{});
        cloneMap->counting = step == kCloneOpenCounting;
        return;
    case kCloneSucceeded:
    case kCloneFailed:
        if (!cloneMap) return;
        if (cloneMap->nesting > 1) {
            --cloneMap->nesting;
            return;
        }
        FinishCloneMap();
        return;
    default:
        return;
    }
}

void CBentoContainer::FinishCloneMap() {
    std::unique_ptr<TCloneMap, TCloneMapDeleter> map = std::move(cloneMap);
    if (!map->counting || !bento) return;
    for (const TCloneMap::TEntry& entry : map->entries) {
        if (!entry.clone) continue;
        CMObject object = CMObjectWithID(bento, entry.clone);
        if (!object) continue;
        auto* record = static_cast<XBentoItemRecord*>(CMObjectUserData(object));
        if (entry.count < 1) {
            if (record) record->ChangeUseCount(false); // its record holds the count
            CMDropObject(object);
        } else if (entry.count == 1 && !record) {
            CMDropObject(object); // referenced by nothing: the clone goes
            CMRemoveObject(object);
            changed = true;
        } else {
            StoreUseCount(object, entry.count - 1);
            CMDropObject(object);
        }
    }
}

void CBentoContainer::AddItemClone(Sorvex::IItemRecord* source, Sorvex::IItemRecord* clone) {
    XBentoItemRecord* record = BentoRecordOf(clone, this);
    if (!cloneMap || !record) ThrowError(kStatusMissing);
    const uint32_t cloneId = record->ItemID();
    cloneMap->entries.push_back({BentoIdOf(source), cloneId, 0});
    const size_t index = cloneMap->entries.size() - 1;
    if (cloneMap->entries[index].source)
        cloneMap->bySource[cloneMap->entries[index].source] = index;
    cloneMap->byClone[cloneId] = index;
    if (cloneMap->counting) record->ChangeUseCount(true); // it lives until the pass ends
}

bool CBentoContainer::FindClone(Sorvex::IItemRecord* source, RItem* clone) {
    if (!cloneMap) ThrowError(kStatusMissing);
    if (!source) {
        *clone = RItem();
        return true;
    }
    const uint32_t sourceId = BentoIdOf(source);
    if (!sourceId) ThrowError(kStatusMissing);
    const auto found = cloneMap->bySource.find(sourceId);
    if (found == cloneMap->bySource.end()) return false;
    const uint32_t cloneId = cloneMap->entries[found->second].clone;
    if (!cloneId) return false;
    *clone = RItem(ItemWithId(cloneId, true));
    return true;
}

uint32_t CBentoContainer::CloneIdOf(uint32_t sourceId) const {
    if (!cloneMap) return 0;
    const auto found = cloneMap->bySource.find(sourceId);
    return found == cloneMap->bySource.end() ? 0 : cloneMap->entries[found->second].clone;
}

uint8_t* CBentoContainer::CloneBuffer() {
    if (!cloneBuffer) cloneBuffer.reset(new uint8_t[kCloneBufferSize]);
    return cloneBuffer.get();
}

Sorvex::IItemRecord* CBentoContainer::CreateClone(Sorvex::IItemRecord* source) {
    if (!source) return nullptr;
    CheckOpen();
    CItemContainer* owner = source->ItemContainer();
    if (owner) owner->Release(); // the source keeps its container
    auto* from = owner && owner->IsA(kCBentoContainerClassTag)
                     ? static_cast<XBentoItemRecord*>(source)
                     : nullptr;
    if (!from || from->IsAdditionalValue()) return CItemContainer::CreateClone(source);
    CMObject object = CMCreateObject(bento);
    if (!object) ThrowError(kStatusContainerError);
    const uint16_t kept =
        from->Flags() & (kRecordCluster | kRecordKeptByObject | kRecordPackAllowed);
    auto* clone = new XBentoItemRecord(this, object,
                                       uint16_t(kept | kRecordNativeOrder | kRecordNoValueYet |
                                                kRecordStoredForm | kRecordCountStored),
                                       1);
    RankNewRecord(clone); // its object lies after every other, as a new item's
    try {
        from->CopyInto(clone);
    } catch (...) {
        clone->Release();
        throw;
    }
    changed = true;
    return clone;
}

int32_t CBentoContainer::TakeCloneCount(uint32_t id) {
    if (!cloneMap || !cloneMap->counting) return -1;
    const auto found = cloneMap->byClone.find(id);
    if (found == cloneMap->byClone.end()) return -1;
    TCloneMap::TEntry& entry = cloneMap->entries[found->second];
    const int32_t count = entry.count;
    entry.count = 0;
    return count;
}

bool CBentoContainer::GiveCloneCount(uint32_t id, int32_t count) {
    if (!cloneMap || !cloneMap->counting) return false;
    const auto found = cloneMap->byClone.find(id);
    if (found == cloneMap->byClone.end()) return false;
    cloneMap->entries[found->second].count = count;
    return true;
}

void CBentoContainer::ForgetClone(uint32_t id) {
    if (!cloneMap) return;
    const auto found = cloneMap->byClone.find(id);
    if (found == cloneMap->byClone.end()) return;
    TCloneMap::TEntry& entry = cloneMap->entries[found->second];
    if (entry.source) cloneMap->bySource.erase(entry.source);
    entry.source = entry.clone = 0;
    cloneMap->byClone.erase(found);
}

// ---- the cluster store ----

Sorvex::IItemRecord* CBentoContainer::MakeClusterItem(uint32_t clusterType, int16_t version) {
    CheckOpen();
    CMObject object = CMCreateObject(bento);
    if (!object) ThrowError(kStatusContainerError);
    auto* record =
        new XBentoItemRecord(this, object,
                             kRecordCluster | kRecordNativeOrder | kRecordKeptByObject |
                                 kRecordNoValueYet | kRecordFreshObject | kRecordCountStored,
                             1);
    RankNewRecord(record);
    auto* extension = new XClusterExtension;
    extension->clusterType = clusterType;
    extension->clusterVersion = version < 1 ? 1 : version;
    record->SetExtension(extension);
    extension->Release();
    try {
        record->InitData(0, false);
    } catch (...) {
        record->Release();
        throw;
    }
    changed = true;
    return record;
}

CDocuClassList* CBentoContainer::DocuClassList(CStr** missingNames) {
    CheckOpen();
    if (missingNames) *missingNames = nullptr;
    if (classList) return classList;
    auto* list = new CDocuClassList;
    try {
        RItem stored;
        ClassDataItem(&stored, false);
        if (!stored.IsEmpty() && stored.Size() > 0) {
            TempRef<TItemStream> stream(new TItemStream(&stored));
            list->LoadDict(*stream.Get(), missingNames);
            // The read loaded the item's bytes: kept, so that a save can tell the list unchanged
            // (only in the program's byte order, which a save writes; the record knows its order
            // once its size was asked). The copy is a shortcut only: without memory for it
            // every save writes the list.
            if (stored.Record()->IsNativeOrder()) {
                try {
                    std::vector<uint8_t> bytes(static_cast<size_t>(stored.Size()));
                    if (stored.Record()->Read(0, bytes.data(), stored.Size()) == stored.Size())
                        classListStored = std::move(bytes);
                } catch (const std::bad_alloc&) {
                    classListStored.clear();
                }
            }
        }
    } catch (...) {
        if (missingNames && *missingNames) {
            (*missingNames)->Release();
            *missingNames = nullptr;
        }
        list->Release();
        throw;
    }
    classList = list;
    return classList;
}

void CBentoContainer::ClassDataItem(RItem* out, bool create) {
    *out = RItem();
    CMObject top = CMObjectWithID(bento, kContainerObjectID);
    if (!top) ThrowError(kStatusContainerError);
    CMValue v = CMUseValue(top, names.classData, names.singleRef);
    uint32_t stored = 0;
    const bool whole = v && CMGetValueSize(v) == 4 && CMReadValueData(v, &stored, 0, 4) == 4;
    try {
        if (v && !whole) ThrowError(kStatusContainerError); // a damaged reference
        if (whole && stored) {
            *out = RItem(ItemForReference(stored));
        } else if (create) {
            *out = RItem(MakeItem(0, 0, nullptr));
            if (!v) v = CMNewValue(top, names.classData, names.singleRef);
            if (!v) ThrowError(kStatusContainerError);
            uint8_t bytes[4];
            PutHighFirst32(bytes, static_cast<XBentoItemRecord*>(out->Record())->ItemID());
            CMWriteValueData(v, bytes, 0, 4);
            changed = true;
        }
    } catch (...) {
        if (v) CMReleaseValue(v);
        CMDropObject(top);
        throw;
    }
    if (v) CMReleaseValue(v);
    CMDropObject(top);
}

// Whether the item holds exactly the list's stream form, as written in the program's byte
// order; *built becomes that form.
bool CBentoContainer::ClassListAsStored(const RItem& item, std::vector<uint8_t>* built) {
    // The size first: a record learns its byte order from its value's first access.
    const int32_t storedSize = item.Size();
    TempRef<TTempStream> stream(new TTempStream());
    classList->WriteDict(*stream.Get());
    const int32_t size = stream->GetPos();
    try {
        built->resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        built->clear();
        return false; // written the usual way, and nothing kept
    }
    stream->SetPos(0);
    stream->Read(size, built->data());
    return item.Record()->IsNativeOrder() && !classListStored.empty() && storedSize == size &&
           *built == classListStored;
}

void CBentoContainer::SaveClassList() {
    if (!classList) return;
    RItem item;
    ClassDataItem(&item, true);
    // Most saves leave the list as it is stored (a save after an opening or an earlier save
    // that made no object of a class new to the document): its stream form is cheap to build,
    // the item's write back at the commit is not.
    std::vector<uint8_t> built;
    if (ClassListAsStored(item, &built)) return;
    classListStored.clear();
    item.SetSize(0, 0);
    TempRef<TItemStream> stream(new TItemStream(&item));
    stream->PreferFileAccess();
    // The form just built is the list's bytes in the program's order: an item in that order
    // takes them as they are; any other gets the list written in its own order.
    const bool native = item.Record()->IsNativeOrder();
    if (native && !built.empty())
        stream->Write(static_cast<int32_t>(built.size()), built.data());
    else
        classList->WriteDict(*stream.Get());
    stream->Flush();
    if (native) classListStored = std::move(built);
}

uint32_t CBentoContainer::PersistentId(Sorvex::IItemRecord* record) {
    XBentoItemRecord* own = BentoRecordOf(record, this);
    return own ? own->ItemID() : 0;
}

Sorvex::IItemRecord* CBentoContainer::ItemForId(uint32_t id) const {
    return const_cast<CBentoContainer*>(this)->ItemWithId(id, false);
}

bool CBentoContainer::NamesItem(uint32_t id) const {
    CheckOpen();
    return id >= kCMFirstUserObjectID && CMIsPlainObjectID(bento, id);
}

int32_t CBentoContainer::NamesItems(const uint32_t* ids, int32_t n) const {
    CheckOpen();
    return n > 0 ? static_cast<int32_t>(CMCountPlainObjectIDs(bento, ids, CMCount(n))) : 0;
}

void CBentoContainer::DropItemUse(Sorvex::IItemRecord* record) {
    if (XBentoItemRecord* own = BentoRecordOf(record, this)) own->ChangeUseCount(false);
}

void CBentoContainer::ClusterWritten(Sorvex::IItemRecord* cluster) {
    DropReplacedUses(cluster);
}

void CBentoContainer::ClusterRead(Sorvex::IItemRecord*) {
    // The data items of the cluster's objects are handed to them on first access.
}

void CBentoContainer::ClusterDropped(Sorvex::IItemRecord* cluster) {
    // The data items whose loaders go with the cluster write their state back and forget them.
    // Without any loader nothing is owned: the walk over every object is spared, which would
    // make dropping every cluster of a document take time by the square of their number.
    if (loaderRecords <= 0) {
        ForgetReplaced(cluster);
        return;
    }
    std::vector<XBentoItemRecord*> owned;
    ForEachRecord(this, [&](XBentoItemRecord* record) {
        CObject* owner = record->Loader();
        if (owner && owner->ClusterItem() == cluster) owned.push_back(record);
    });
    for (XBentoItemRecord* record : owned) {
        record->AddRef();
        RItem held(record);
        try {
            record->WriteBackData(true);
        } catch (...) {
            record->SetLoaderObject(nullptr, 0);
            throw;
        }
        record->SetLoaderObject(nullptr, 0);
    }
    ForgetReplaced(cluster);
}

// ---- packed values ----

struct CBentoContainer::TPackedTypeCache {
    std::unordered_map<CMType, CMType> twinOf;   // unpacked type -> its ":Pack" twin
    std::unordered_map<CMType, CMType> original; // twin -> unpacked type
};

void CBentoContainer::TPackedTypeCacheDeleter::operator()(TPackedTypeCache* cache) const {
    delete cache;
}

CMType CBentoContainer::PackedTwin(CMType type) {
    CheckOpen();
    if (!type) return nullptr;
    // The item types declared at the open, which nearly every value has, without a look-up.
    for (bool cluster : {false, true})
        if (type == ItemDataType(cluster) || type == ItemPackedType(cluster))
            return ItemPackedType(cluster);
    if (!packedTypes) packedTypes.reset(new TPackedTypeCache);
    const auto known = packedTypes->twinOf.find(type);
    if (known != packedTypes->twinOf.end()) return known->second;
    if (packedTypes->original.count(type)) return type; // already the twin
    const char* text = CMGetGlobalName(type);
    const std::string_view typeName(text ? text : "");
    bool packed = false;
    const std::string_view base = Unpacked(typeName, &packed);
    // Only item data, whose names tell their byte order, are packed.
    if (!base.ends_with(kLoHiSuffix) && !base.ends_with(kHiLoSuffix)) return nullptr;
    if (packed) {
        packedTypes->original[type] = TypeNamed(std::string(base).c_str());
        return type;
    }
    CMType twin = TypeNamed((std::string(typeName) + kPackSuffix).c_str());
    packedTypes->twinOf[type] = twin;
    packedTypes->original[twin] = type;
    return twin;
}

CMType CBentoContainer::UnpackedOf(CMType type) {
    CheckOpen();
    if (!type || type == names.itemLoHi || type == names.clusterLoHi) return nullptr;
    if (type == names.itemLoHiPack) return names.itemLoHi;
    if (type == names.clusterLoHiPack) return names.clusterLoHi;
    if (packedTypes) {
        const auto known = packedTypes->original.find(type);
        if (known != packedTypes->original.end()) return known->second;
    }
    const char* text = CMGetGlobalName(type);
    bool packed = false;
    Unpacked(text ? text : "", &packed);
    if (!packed) return nullptr;
    PackedTwin(type); // remembers both
    return packedTypes->original[type];
}

namespace {

// The form an item's bytes are stored in, for a first write and any later one alike: packed by
// `method` under the type's packed `twin` where the record allows it, there is a twin, the size
// is below the limit and a coder is there; else the bytes as they are, under `plain`.
struct TItemForm {
    TItemForm(CMType plain, CMType twin, bool allowed, uint8_t* data, int32_t size, uint8_t method)
        : packed(allowed && twin && MayPack(size) && ItemDataCoder() != nullptr),
          type(packed ? twin : plain) {
        if (packed) packedBytes = PackItemData(data, size, method);
        bytes = packed ? packedBytes.data() : data;
        length = packed ? CMSize(packedBytes.size()) : CMSize(size);
    }
    bool packed;
    CMType type;
    const uint8_t* bytes = nullptr;
    CMSize length = 0;
    std::vector<uint8_t> packedBytes;
};

} // namespace

void CBentoContainer::WriteItemData(CMValue value, uint8_t* data, int32_t size, uint8_t method,
                                    uint16_t* recordFlags, CMType madeType) {
    CheckOpen();
    if (size < 0) ThrowError(kStatusBadParameter);
        // A value just made is of the type it was made with and holds nothing (a caller that
        // passed a type for a value with bytes would leave a stale tail behind the new bytes).
#ifndef NDEBUG
    if (madeType) {
        CMType actual = nullptr;
        CMGetValueInfo(value, nullptr, nullptr, nullptr, &actual, nullptr);
        assert(actual == madeType && CMGetValueSize(value) == 0);
    }
#endif
    CMType type = madeType;
    if (!type) CMGetValueInfo(value, nullptr, nullptr, nullptr, &type, nullptr);
    CMType plain = UnpackedOf(type);
    if (!plain) plain = type;
    const TItemForm form(plain, PackedTwin(plain), (*recordFlags & kValuePackAllowed) != 0, data,
                         size, method);
    if (form.type != type) CMSetValueType(value, form.type);
    const CMSize length = form.length;
    if (length > 0 && CMWriteValueData(value, form.bytes, 0, length) != length)
        ThrowError(kStatusContainerError);
    if (!madeType) {
        const CMSize stored = CMGetValueSize(value);
        if (stored > length) CMDeleteValueData(value, length, stored - length);
    }
    *recordFlags = form.packed ? uint16_t(*recordFlags | kValuePacked)
                               : uint16_t(*recordFlags & ~kValuePacked);
    changed = true;
}

bool CBentoContainer::MakeItemValue(CMObject object, bool cluster, uint8_t* data, int32_t size,
                                    uint8_t method, uint16_t* recordFlags, CMValue* made) {
    CheckOpen();
    if (size < 0) ThrowError(kStatusBadParameter);
    const uint16_t allowed = uint16_t(*recordFlags & kValuePackAllowed);
    const TItemForm form(ItemDataType(cluster), ItemPackedType(cluster), allowed != 0, data, size,
                         method);
    // Given before the call: an error handler throws out of a failed write with the value made
    // and handed out in *made, which the caller then takes with these flags.
    *recordFlags = uint16_t(allowed | kValueNativeOrder | (form.packed ? kValuePacked : 0));
    changed = true;
    const CMCount answer =
        CMNewFirstValue(object, names.itemData, form.type, form.bytes, form.length, made);
    if (answer == kCMFirstValueThere) return false;
    if (answer != kCMFirstValueWritten) ThrowError(kStatusContainerError);
    return true;
}

void* CBentoContainer::ReadPackedValue(CMValue value, int32_t* size, uint8_t* method) {
    CheckOpen();
    const CMSize stored = CMGetValueSize(value);
    if (stored > uint32_t(INT32_MAX)) ThrowError(kStatusContainerError);
    std::vector<uint8_t> coded(stored);
    if (stored && CMReadValueData(value, coded.data(), 0, stored) != stored)
        ThrowError(kStatusContainerError);
    return UnpackItemData(coded.data(), int64_t(coded.size()), size, method);
}

// ---- start block, thumbnail, file dates, compaction ----

namespace {

constexpr uint8_t kLabelFlagOpening = 0x01;
constexpr uint8_t kLabelFlagThumbnail = 0x04;
constexpr int32_t kLabelFlagsOffset = 29;
constexpr char kThumbnailProperty[] = "Varnholtia:Thumbnail";
constexpr char kThumbnailType[] = "Apple:OSType:Scrap:JPEG";
constexpr char kLabelAtStartProperty[] = "VH:Label_At_Start";
constexpr CMSize kCompactionBlock = 4096;
constexpr size_t kLongestPath = 4096;

HostFile::THandle HandleOf(TStream* stream) {
    if (!stream || !stream->IsA(kTFileStreamClassTag)) return HostFile::kInvalid;
    return static_cast<TFileStream*>(stream)->OSPathRef(false);
}

// Byte 29 of the stream, written when it differs, with the stream's position and the file's date
// kept (also when the write fails). In a file the flags are busy marks for other programs,
// which read the system's copy of the file: they are written through to it and not synced (a
// sync for every open cost more than the rest of opening a small document).
void RewriteLabelFlags(TStream* stream, uint8_t clear, uint8_t set) {
    const int32_t position = stream->GetPos();
    const HostFile::THandle file = HandleOf(stream);
    auto* fileStream = file != HostFile::kInvalid ? static_cast<TFileStream*>(stream) : nullptr;
    int64_t date = 0;
    if (fileStream) {
        fileStream->WriteThrough();
        if (!HostFile::ModifiedTime(file, &date, nullptr)) date = 0;
    }
    try {
        uint8_t now = 0;
        stream->SetPos(kLabelFlagsOffset);
        if (stream->ReadMax(1, &now) == 1) {
            const uint8_t want = uint8_t((now & ~clear) | set);
            if (want != now) {
                stream->SetPos(kLabelFlagsOffset);
                if (fileStream) {
                    fileStream->WriteMark(1, &want);
                } else {
                    stream->Write(1, &want);
                    stream->Flush();
                }
            }
        }
    } catch (...) {
        if (date) HostFile::SetModifiedTime(file, date, nullptr);
        stream->SetPos(position);
        throw;
    }
    if (date) HostFile::SetModifiedTime(file, date, nullptr);
    stream->SetPos(position);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Throws the system's error for a file operation that failed with `error` (its own message, such
// as a full disk or a name too long); a bare container error where the system gave no number.
[[noreturn]] void ThrowFileError(int error) {
    if (error != 0) ThrowErrno(error);
    ThrowError(kStatusContainerError);
}

// A new file beside `path` under a free hidden name, as a file stream (one reference). Where
// `path` is a symbolic link, the new file lies beside the file the link leads to, so that it can
// take that file's place even when the link lies on another file system.
TFileStream* CreateBeside(const std::string& path, const char* purpose, std::string* newPath) {
    std::string real;
    int error = 0;
    if (!HostFile::FollowLinks(path, &real, &error)) ThrowFileError(error);
    std::string name(1, '.');
    name.append(NameOf(real)).append(1, '.').append(purpose);
    const int fd = HostFile::CreateUnderFreeName(HostFile::FolderOf(real), name, kLongestPath,
                                                 newPath, &error);
    if (fd < 0) ThrowFileError(error);
    const TFilePath spec(*newPath);
    return new TFileStream(fd, &spec, kPermReadWriteExclusive, 0);
}

// Copies one value's data and reference list into a new value of `to`.
void CopyValue(CMContainer target, CMValue from, CMObject to, CMProperty property,
               ITaskProgress* progress) {
    CMType type = nullptr;
    CMGetValueInfo(from, nullptr, nullptr, nullptr, &type, nullptr);
    const char* typeName = type ? CMGetGlobalName(type) : nullptr;
    if (!typeName) ThrowError(kStatusContainerError);
    CMValue copy = CMNewValue(to, property, CMDeclareType(target, typeName));
    if (!copy) ThrowError(kStatusContainerError);
    try {
        uint8_t block[kCompactionBlock];
        const CMSize size = CMGetValueSize(from);
        for (CMSize at = 0; at < size;) {
            const CMSize n =
                CMReadValueData(from, block, at, std::min(kCompactionBlock, size - at));
            if (n == 0 || CMWriteValueData(copy, block, at, n) != n)
                ThrowError(kStatusContainerError);
            at += n;
            if (progress) progress->Step(int32_t(n));
        }
        CMReference key = {};
        for (CMReference* k = CMNextReferenceKey(from, key); k; k = CMNextReferenceKey(from, key)) {
            std::memcpy(key, *k, sizeof key);
            CMObject referred = CMReferencedObject(from, key);
            if (!referred) continue;
            const CMObjID id = CMObjectID(referred);
            CMDropObject(referred);
            if (CMObject there = CMObjectWithID(target, id)) {
                CMBindReference(copy, there, key);
                CMDropObject(there);
            }
        }
    } catch (...) {
        CMReleaseValue(copy);
        throw;
    }
    CMReleaseValue(copy);
}

// Copies the object's properties (those from 0x10000 on when `userOnly`) except the library's
// start-block property, value by value.
void CopyObject(CMContainer target, CMObject from, CMObject to, bool userOnly,
                ITaskProgress* progress) {
    for (CMProperty p = CMNextPropertyOfObject(from, nullptr); p;
         p = CMNextPropertyOfObject(from, p)) {
        if (userOnly && CMObjectID(p) < kCMFirstUserObjectID) continue;
        const char* name = CMGetGlobalName(p);
        if (!name || std::strcmp(name, kLabelAtStartProperty) == 0) continue;
        CMProperty property = CMDeclareProperty(target, name);
        for (CMValue v = CMNextValue(from, p, nullptr); v;) {
            try {
                CopyValue(target, v, to, property, progress);
            } catch (...) {
                CMReleaseValue(v);
                throw;
            }
            CMValue next = CMNextValue(from, p, v);
            CMReleaseValue(v);
            v = next;
        }
    }
}

} // namespace

void CBentoContainer::SetLabelFlags(uint8_t clear, uint8_t set, bool writeNow) {
    const uint8_t was = labelFlags;
    labelFlags = uint8_t((labelFlags & ~clear) | set);
    if (!writeNow || labelFlags == was || !stream || !stream->IsWritable() ||
        !HasLabelAtStart(stream))
        return;
    RewriteLabelFlags(stream, uint8_t(~labelFlags), labelFlags);
}

namespace {

// The label magic at the offset of the stream, whose position is kept.
bool LabelMagicAt(TStream* s, int32_t offset) {
    const int32_t position = s->GetPos();
    uint8_t magic[sizeof kLabelMagic] = {};
    s->SetPos(offset);
    const bool found = s->ReadMax(int32_t(sizeof magic), magic) == int32_t(sizeof magic) &&
                       std::memcmp(magic, kLabelMagic, sizeof magic) == 0;
    s->SetPos(position);
    return found;
}

} // namespace

bool CBentoContainer::HasLabelAtStart(TStream* s) {
    return s && s->EoF() >= 4 + int32_t(sizeof kLabelMagic) && LabelMagicAt(s, 4);
}

bool CBentoContainer::HoldsContainer(TStream* s) {
    if (HasLabelAtStart(s)) return true;
    const int32_t end = s ? s->EoF() : 0;
    return end >= kLabelSize && LabelMagicAt(s, end - kLabelSize);
}

void CBentoContainer::SetDocumentLabelFlag(TStream* s, bool on) {
    SetLabelFlagBits(s, kLabelFlagOpening, on ? kLabelFlagOpening : 0);
}

void CBentoContainer::SetLabelFlagBits(TStream* s, uint8_t mask, uint8_t bits) {
    if (!s || !s->IsWritable() || !HasLabelAtStart(s)) return;
    RewriteLabelFlags(s, mask, bits & mask);
}

uint8_t CBentoContainer::LabelFlags(TStream* s) {
    if (!HasLabelAtStart(s) || s->EoF() <= kLabelFlagsOffset) return 0;
    const int32_t position = s->GetPos();
    uint8_t flags = 0;
    s->SetPos(kLabelFlagsOffset);
    s->ReadMax(1, &flags);
    s->SetPos(position);
    return flags;
}

void CBentoContainer::WriteThumbnail(TStream* data) {
    CheckOpen();
    if (!data) ThrowError(kStatusMissing);
    CMProperty property = PropertyNamed(kThumbnailProperty);
    CMObject holder = CMNextObjectHaving(bento, nullptr, property);
    RItem item;
    if (holder) {
        try {
            item = RItem(ItemForObject(holder));
        } catch (...) {
            CMDropObject(holder);
            throw;
        }
        CMDropObject(holder);
    } else {
        item = RItem(MakeItem(0, kItemNoPacking, nullptr));
    }
    RItem thumbnail;
    if (!item.SubItem(&thumbnail, kThumbnailProperty, kThumbnailType, true))
        ThrowError(kStatusContainerError);
    const int32_t size = data->EoF();
    std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
    data->SetPos(0);
    data->Read(int32_t(bytes.size()), bytes.data());
    thumbnail.Record()->SetSize(0, 0);
    if (!bytes.empty()) thumbnail.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
    labelFlags |= kLabelFlagThumbnail;
    changed = true;
}

TStream* CBentoContainer::ReadThumbnail() {
    CheckOpen();
    CMProperty property = PropertyNamed(kThumbnailProperty);
    CMObject holder = CMNextObjectHaving(bento, nullptr, property);
    if (!holder) return nullptr;
    CMValue v = CMUseValue(holder, property, TypeNamed(kThumbnailType));
    CMDropObject(holder);
    if (!v) return nullptr;
    auto* out = new TTempStream();
    try {
        uint8_t block[kCompactionBlock];
        const CMSize size = CMGetValueSize(v);
        for (CMSize at = 0; at < size;) {
            const CMSize n = CMReadValueData(v, block, at, std::min(kCompactionBlock, size - at));
            if (n == 0) ThrowError(kStatusContainerError);
            out->Write(int32_t(n), block);
            at += n;
        }
        out->SetPos(0);
    } catch (...) {
        CMReleaseValue(v);
        out->Release();
        throw;
    }
    CMReleaseValue(v);
    return out;
}

void CBentoContainer::RecordModDate() {
    savedModDate = 0;
    const HostFile::THandle file = HandleOf(stream);
    if (file == HostFile::kInvalid) return;
    stream->Flush();
    if (!HostFile::ModifiedTime(file, &savedModDate, nullptr)) savedModDate = 0;
}

void CBentoContainer::StampModDate() {
    const HostFile::THandle file = HandleOf(stream);
    if (file == HostFile::kInvalid || !stream->IsWritable()) return;
    stream->Flush();
    HostFile::SetModifiedTime(file, HostFile::CurrentTime(), nullptr);
    RecordModDate();
}

void CBentoContainer::RestoreModDate() {
    if (!savedModDate || (containerFlags & kOwnsStream)) return;
    const HostFile::THandle file = HandleOf(stream);
    if (file == HostFile::kInvalid || !stream->IsWritable()) return;
    try {
        stream->Flush();
    } catch (CException* e) {
        e->Release();
    }
    HostFile::SetModifiedTime(file, savedModDate, nullptr);
}

int32_t FreeSpaceRatioOf(uint64_t freeBytes, uint64_t size) {
    if (size == 0) return -1;
    const uint64_t ratio = (freeBytes * 65536 + size / 2) / size;
    return ratio > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(ratio);
}

int32_t CBentoContainer::FreeSpaceRatio() const {
    return FreeSpaceRatioOf(freeAtCommit, sizeAtCommit);
}

bool CBentoContainer::WantsCompaction(bool forced) const {
    if (forced) return true;
    if (!WasSaved() || freeAtCommit == 0) return false;
    int32_t wanted = kDefaultCompactRatio;
    if (IApplicationHooks* application = RunningApplication()) {
        TValue preference;
        if (application->GetPropertyPreference(kPrefCompactRatio, &preference) == 0 &&
            !preference.IsEmpty())
            wanted = preference.GetFixed();
    }
    const int32_t ratio = FreeSpaceRatio();
    return ratio >= 0 && ratio >= wanted;
}

void CBentoContainer::WriteIntoCopy() {
    if (!replacedPath.empty() || labelMode != kLabelNone || IsTemporary() ||
        HandleOf(stream) == HostFile::kInvalid || !stream->IsWritable())
        return;
    // A file stream that does not know its file is written in place.
    TFilePath spec;
    try {
        static_cast<TFileStream*>(stream)->GetFileSpec(&spec);
    } catch (CException* e) {
        e->Release();
        return;
    }
    const std::string path = spec.PathString();
    if (path.empty()) return;
    stream->Flush();
    std::string path2;
    TempRef<TFileStream> copy;
    copy.Attach(CreateBeside(path, "save", &path2));
    try {
        uint8_t block[kCompactionBlock];
        const int32_t size = stream->EoF();
        for (int32_t at = 0; at < size;) {
            const int32_t n = std::min(int32_t(sizeof block), size - at);
            stream->SetPos(at);
            stream->Read(n, block);
            copy->SetPos(at);
            copy->Write(n, block);
            at += n;
        }
        copy->Flush();
    } catch (...) {
        HostFile::Delete(path2, nullptr);
        throw;
    }
    HoldStream(copy.Get());
    replacedPath = path;
    copyPath = path2;
}

bool CBentoContainer::SaveByReplacing() {
    if (replacedPath.empty()) return false;
    stream->Flush();
    int error = 0;
    if (!HostFile::MoveReplacing(copyPath, replacedPath, &error)) ThrowFileError(error);
    // The container goes on on the file under its own name, and copies it again at its next
    // write.
    const TFilePath spec(replacedPath);
    replacedPath.clear();
    copyPath.clear();
    TempRef<TStream> reopened;
    reopened.Attach(spec.Open(kPermReadWriteExclusive));
    HoldStream(reopened.Get());
    return true;
}

void CBentoContainer::DropCopy() {
    if (copyPath.empty()) return;
    ReleaseStreams();
    HostFile::Delete(copyPath, nullptr);
    replacedPath.clear();
    copyPath.clear();
}

void CBentoContainer::OpenForCopy(TStream* onStream, bool asTarget) {
    HoldStream(onStream);
    containerFlags = kOwnsStream;
    labelMode = asTarget ? kLabelWriteHeader : kLabelNone;
    bento = OpenAs(this, [&](CMSession s) {
        return asTarget ? CMOpenNewContainer(s, this, kBentoItemDocumentType, kCMOpenForWrite, 1, 0,
                                             nullptr)
                        : CMOpenContainer(s, this, kBentoItemDocumentType, kCMOpenForRead);
    });
}

namespace {

// Shows the compaction's step `step` (0 to 3) of the texts from `firstText` on.
void CompactionStep(ITaskProgress* progress, int16_t firstText, int step) {
    if (!progress) return;
    CStr* text = nullptr;
    try {
        text = NewResGetVarString(kStrListCompaction, firstText + step, nullptr);
    } catch (CException* e) {
        e->Release(); // shown without its text
    }
    try {
        progress->SetTask(text);
    } catch (...) {
        if (text) text->Release();
        throw;
    }
    if (text) text->Release();
}

} // namespace

void CBentoContainer::CopyCompacted(TStream* source, TStream* target, const char* type,
                                    ITaskProgress* progress, int16_t firstText) {
    if (!source || !target) ThrowError(kStatusMissing);
    CompactionStep(progress, firstText, 0);
    TempRef<CBentoContainer> from;
    from.Attach(new CBentoContainer(nullptr, type));
    TempRef<CBentoContainer> to;
    to.Attach(new CBentoContainer(nullptr, type));
    from->OpenForCopy(source, false);
    CMContainer in = from->bento;
    CMContainer out = nullptr;
    CMObject current = nullptr;
    bool finishing = false;
    try {
        // The range: the source's used bytes (all of it, opened only for reading).
        if (progress) progress->StartProgress(source->EoF());
        CompactionStep(progress, firstText, 1);
        to->OpenForCopy(target, true);
        out = to->bento;
        CMCopyIdentifiers(in, out);
        CompactionStep(progress, firstText, 2);
        to->labelKind = from->labelKind;
        to->labelFlags = from->labelFlags;
        for (CMObject next; (next = CMNextObject(in, current)) != nullptr;) {
            if (current) CMDropObject(current);
            current = next;
            const CMObjID id = CMObjectID(current);
            if (id < kCMFirstUserObjectID || CMObjectIsType(current) || CMObjectIsProperty(current))
                continue;
            CMObject there = CMObjectWithID(out, id);
            if (!there) ThrowError(kStatusContainerError);
            try {
                CopyObject(out, current, there, false, progress);
            } catch (...) {
                CMDropObject(there);
                throw;
            }
            CMDropObject(there);
        }
        if (current) CMDropObject(current);
        current = nullptr;
        CMObject top = CMObjectWithID(in, kContainerObjectID);
        CMObject topCopy = CMObjectWithID(out, kContainerObjectID);
        if (top && topCopy) {
            try {
                CopyObject(out, top, topCopy, true, progress);
            } catch (...) {
                CMDropObject(top);
                CMDropObject(topCopy);
                throw;
            }
        }
        if (top) CMDropObject(top);
        if (topCopy) CMDropObject(topCopy);
        CompactionStep(progress, firstText, 3);
        from->bento = nullptr;
        CMDiscardContainer(in);
        // The copy keeps its container while the library finishes it: each of the library's
        // reports gives the container back to answer the next, and the stream's own failure (a
        // full disk) is found there. A finish that fails has let the container go.
        finishing = true;
        CMFinishContainer(out);
        to->bento = nullptr;
        target->Flush();
    } catch (...) {
        if (current) CMDropObject(current);
        if (from->bento) {
            from->bento = nullptr;
            CMDiscardContainer(in);
        }
        if (to->bento) {
            to->bento = nullptr;
            if (!finishing) CMDiscardContainer(out);
        }
        throw;
    }
}

void CBentoContainer::CompactFile(const std::string& path, const char* type,
                                  ITaskProgress* progress) {
    const TFilePath spec(path);
    TempRef<TStream> old;
    old.Attach(spec.Open(kPermReadShared));
    int64_t date = 0;
    const HostFile::THandle oldFile = HandleOf(old.Get());
    if (oldFile == HostFile::kInvalid || !HostFile::ModifiedTime(oldFile, &date, nullptr)) date = 0;
    std::string newPath;
    TempRef<TFileStream> copy;
    copy.Attach(CreateBeside(path, "compact", &newPath));
    try {
        CopyCompacted(old.Get(), copy.Get(), type, progress);
        copy->Flush();
        if (date) HostFile::SetModifiedTime(copy->OSPathRef(false), date, nullptr);
        old->Close();
        int error = 0;
        if (!HostFile::MoveReplacing(newPath, path, &error)) ThrowFileError(error);
    } catch (...) {
        HostFile::Delete(newPath, nullptr);
        throw;
    }
}

// ---- the container's name ----

const CStr* CBentoContainer::Name(CStr* into) {
    std::string text = name;
    if (text.empty() && stream && !IsTemporary() && stream->IsA(kTFileStreamClassTag)) {
        TFilePath path;
        try {
            static_cast<TFileStream*>(stream)->GetFileSpec(&path);
        } catch (CException* e) {
            e->Release(); // a file stream that keeps no path has no name to give
        }
        const std::string& full = path.PathString();
        text = full.substr(full.find_last_of('/') + 1);
    }
    if (!into || text.empty()) return nullptr;
    into->Set(text.data(), int32_t(text.size()), kStrEncodingUTF8);
    return into;
}

// ---- moving into another stream ----

void CBentoContainer::MoveContentsTo(TStream* target, const char* newName) {
    CheckOpen();
    // The layer of update mode lives apart from its file: there is no one stream to move.
    if (UpdateMode()) ThrowError(kStatusContainerNotWriteable);
    TempRef<TStream> into;
    if (target) {
        target->AddRef();
        into.Attach(target);
    } else {
        auto* temp = new TTempStream();
        into.Attach(temp);
        if (stream->EoF() >= kMemoryContainerLimit) temp->SwitchToFile();
    }
    TStream* old = stream;
    const int32_t was = old->GetPos();
    try {
        old->Flush();
        old->SetPos(0);
        into->SetPos(0);
        old->Copy(old->EoF(), into.Get());
        into->Flush();
        // The old file ends again with the table of contents and label of its last save: what
        // was written since lies behind it or in space that table calls free.
        const int32_t committed =
            int32_t(std::min<CMSize>(CMContainerSizeAtOpen(bento), INT32_MAX));
        if (copyPath.empty() && old->IsWritable() && committed > 0 && committed < old->EoF()) {
            old->SetEoF(committed);
            old->Flush();
        }
    } catch (...) {
        old->SetPos(was);
        throw;
    }
    // A file edited in a copy beside it stays as it was; the copy goes.
    if (!copyPath.empty())
        DropCopy();
    else
        ReleaseStreams();
    HoldStream(into.Get());
    if (target) {
        containerFlags &= uint16_t(~(kTemporary | kOwnsStream));
        name.clear();
        RecordModDate();
    } else {
        containerFlags |= kTemporary | kOwnsStream;
        name = newName ? newName : "";
    }
    SetUpdateMode(false);
}
