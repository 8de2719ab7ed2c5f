/*
 * Keeps a chain's elements as fixed-size records and describes each record type to the class list.
 * The bare 16-byte element is registered once, and the two 48-byte records built on it add only
 * their contents fields. A new list starts with the plain type, while a stored one takes its size
 * and type from the item it is read from. SettleRecordType then brings such a list to the wide
 * record. Changing the type relabels the records and leaves their bytes as they are.
 */
#include "layout/chains/pipe_element_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"

#include <cstddef>

namespace {

// The record types in memory: the element record, then the contents' data area.
struct TPipeRecordPlain {
    TPipeElement element;
    uint8_t data[kPipeContentsBytes];
};
struct TPipeRecordText {
    TPipeElement element;
    // Record bytes 16 to 19, the first four of the contents data. SetPipeReflowIndex writes its
    // entry there through a byte copy, so this field has to stay directly behind the element.
    uint32_t start;
    uint8_t data[kPipeContentsBytes - 4];
};
// 16 bytes of element leave 32 for plain data, or 4 plus 28 for text. A struct that grows or gets
// padding stops the build here instead of misreading stored records.
static_assert(sizeof(TPipeRecordPlain) == kPipeRecordBytes, "stored in 48 bytes");
static_assert(sizeof(TPipeRecordText) == kPipeRecordBytes, "stored in 48 bytes");

constexpr uint16_t kPipeRecordVersion = 1;
constexpr uint16_t kPipeElementListFlags = kListReuseSlots;
constexpr int16_t kPipeListData = kPipeRecordBytes;

// Declared ahead because the statics below take the registrars' addresses while the registrars
// refer back to the statics.
void RegisterPipeElement();
void RegisterPipeRecordPlain();
void RegisterPipeRecordText();
TStruct sPipeElementStruct(kRecPipeElement, 0, 0, &RegisterPipeElement);
TStruct sPipeRecordPlainStruct(kRecPipeElementPlain, kRecPipeElement, 0, &RegisterPipeRecordPlain);
TStruct sPipeRecordTextStruct(kRecPipeElementText, kRecPipeElement, 2, &RegisterPipeRecordText);

void RegisterPipeElement() {
    const int32_t c = gClassList->RegisterClass(&sPipeElementStruct, kPipeRecordVersion,
                                                sizeof(TPipeElement), nullptr);
    gClassList->AddField(c, kFldPipeExtent, kTypePoint, 0, offsetof(TPipeElement, extent));
    gClassList->AddField(c, kFldPipeNext, kTypeIndex16, 0, offsetof(TPipeElement, next));
    gClassList->AddField(c, kFldPipeHori, kTypeIndex16, 0, offsetof(TPipeElement, hori));
    gClassList->AddField(c, kFldPipePrev, kTypeIndex16, 0, offsetof(TPipeElement, prev));
    gClassList->AddField(c, kFldPipeFlags, kTypeUInt16, 0, offsetof(TPipeElement, flags));
}

void RegisterPipeRecordPlain() {
    const int32_t c = gClassList->RegisterClass(&sPipeRecordPlainStruct, kPipeRecordVersion,
                                                sizeof(TPipeRecordPlain), nullptr);
    gClassList->AddField(c, kFldPipePlainData, kTypeUInt8, 0, offsetof(TPipeRecordPlain, data),
                         kPipeContentsBytes);
}

void RegisterPipeRecordText() {
    const int32_t c = gClassList->RegisterClass(&sPipeRecordTextStruct, kPipeRecordVersion,
                                                sizeof(TPipeRecordText), nullptr);
    gClassList->AddField(c, kFldPipeTextStart, kTypeIndex, 0, offsetof(TPipeRecordText, start));
    gClassList->AddField(c, kFldPipeTextData, kTypeUInt8, 0, offsetof(TPipeRecordText, data),
                         kPipeContentsBytes - 4);
}

CObject* MakeStoredPipeElementList(const RItem& item, TClassInstanceSize size) {
    return new CPipeElementList(item, size);
}

} // namespace

// The bare kRecPipeElement is refused: it ends after 16 bytes and has no room for contents data.
bool IsPipeRecordType(uint32_t type) {
    return type == kRecPipeElementPlain || type == kRecPipeElementText || type == kRecSpPipePart;
}

TClass CPipeElementList::sClass(kCPipeElementListClassTag, kCFixedAddrListClassTag, 0,
                                &CPipeElementList::RegisterClass);

void CPipeElementList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPipeElementList), &MakeStoredPipeElementList);
}

CPipeElementList::CPipeElementList(const CObject* owner, int32_t count_, int16_t growth)
    : CFixedAddrList(owner, kPipeListData, count_, growth, kPipeElementListFlags, 0) {
    dataType = kRecPipeElementPlain;
}

CPipeElementList::CPipeElementList(const RItem& item, TClassInstanceSize size)
    : CFixedAddrList(item, size) {}

CPipeElementList::CPipeElementList()
    : CFixedAddrList(nullptr, kPipeListData, 0, kAddrListNoAllocation, kPipeElementListFlags, 0) {
    dataType = kRecPipeElementPlain;
}

CObject* CPipeElementList::Clone(TClonePB* pb) {
    // Only the empty list is made here, and only when nobody has made a result yet; the base class
    // does the rest in every phase.
    if (pb->phase == kClonePassMake && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        auto* copy = new CPipeElementList(pb->destination, 0, kAddrListNoAllocation);
        // The constructor gave the copy plain 48-byte records, so the source's size and type must
        // be set before the base goes on, or a narrow or text list would be copied under the wrong
        // layout.
        copy->SetNewElementSize(static_cast<int16_t>(elementSize), DataType());
        pb->result = copy;
    }
    return CFixedAddrList::Clone(pb);
}

// Returns true only when a class index was held for the old type. Asking for the present type
// changes nothing, so the index stays.
bool CPipeElementList::ChangeRecordType(uint32_t type) {
    if (type == DataType()) return false;
    bool released = false;
    if (structureIndex > 0) {
        if (CDocuClassList* dict = DocuClassListOf(this)) dict->DeleteAt(structureIndex);
        released = true;
    }
    // The index described the old type; 0 means none is held, as HoldsClassIndex tests.
    structureIndex = 0;
    dataType = type;
    ClusterChanged();
    return released;
}

void CPipeElementList::SettleRecordType(uint32_t type) {
    const auto size = static_cast<int16_t>(kRecordEntryBytes + kPipeRecordBytes);
    // Widening comes first and still under the old type, so that a 48-byte type never labels
    // 16-byte records. The size compared here includes the kRecordEntryBytes in front of each
    // record.
    if (elementSize != size) SetNewElementSize(size, DataType());
    ChangeRecordType(type);
}
