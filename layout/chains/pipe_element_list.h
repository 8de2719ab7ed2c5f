// The elements of a text-flow chain: the element record's flags and stored form, the record
// types under which a chain stores its elements (the element record followed by the contents'
// data area), the part code that names a place in a chain, and CPipeElementList, the list that
// keeps one container address and one element record per element. An element is named by its
// index in the list, which stays valid while other elements go.
#pragma once

#include "storage/address_lists/fixed_addr_list.h"
#include "components/kernel/pipeline_access.h"

#include <cstdint>

class CDocuClassList;

constexpr uint32_t kCPipeElementListClassTag = 0x014A9042;

// The element record and its fields, in their registration order.
constexpr uint32_t kRecPipeElement = 0x0146D040;
constexpr uint32_t kFldPipeExtent = 0x0146D015;
constexpr uint32_t kFldPipeNext = 0x0146D025;
constexpr uint32_t kFldPipeHori = 0x0146D035;
constexpr uint32_t kFldPipePrev = 0x0146D045;
constexpr uint32_t kFldPipeFlags = 0x0146D055;
constexpr int16_t kPipeElementBytes = 16;

// The record types of the list: element record and contents data, 48 bytes each.
constexpr uint32_t kRecPipeElementPlain = 0x01458840;
constexpr uint32_t kFldPipePlainData = 0x01458815;
constexpr uint32_t kRecPipeElementText = 0x015ED040;
constexpr uint32_t kFldPipeTextStart = 0x015ED015;
constexpr uint32_t kFldPipeTextData = 0x015ED025;
constexpr uint32_t kRecSpPipePart = 0x0165B840; // the spreadsheet module's
constexpr int16_t kPipeRecordBytes = 48;
constexpr int16_t kPipeContentsBytes = kPipeRecordBytes - kPipeElementBytes;
constexpr int16_t kPipeTextDataSize = 4;

// Flags of an element.
constexpr uint16_t kPipeEleExtendable = 0x0001;
constexpr uint16_t kPipeEleExtendNext = 0x0004;
constexpr uint16_t kPipeEleExtendHori = 0x0008;
constexpr uint16_t kPipeEleSectionStart = 0x0010;
constexpr uint16_t kPipeEleMadeHori = 0x0020;
constexpr uint16_t kPipeEleHidden = 0x0040;
constexpr uint16_t kPipeEleExit = 0x0080;
constexpr uint16_t kPipeEleGroupStart = 0x0100;
constexpr uint16_t kPipeEleStopNext = 0x0200;
constexpr uint16_t kPipeEleStopHori = 0x0400;
constexpr uint16_t kPipeEleTenantRemoved = 0x0800;

// An address part that names element `index` of a chain: top byte exactly 0x80.
constexpr uint32_t kPipeElementPart = 0x80000000;
constexpr uint32_t kPipePartKindMask = 0xFF000000;
// The part that names the chain itself in tenant messages.
constexpr uint32_t kPipeChainPart = 0x08000000;

// The part code of a place in a chain (value type kPipeTokenDataType, 4 bytes): kind 0 the
// element itself, 1 the place after it along `next`, 2 after it along `hori`. Index 0x7FFF is
// the end of the chain; kind 0 with index 0 the place before the first element.
constexpr uint32_t kPipeTokenDataType = 0x0146D800;
struct TPipeTokenData {
    int16_t kind = 0;
    int16_t index = 0;
};
constexpr int16_t kPipeKindElement = 0;
constexpr int16_t kPipeKindAfterNext = 1;
constexpr int16_t kPipeKindAfterHori = 2;
constexpr int16_t kPipeChainEnd = 0x7FFF;

// Whether the record type is one under which a chain stores its elements with contents data.
bool IsPipeRecordType(uint32_t type);

class CPipeElementList : public CFixedAddrList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Room for `count` elements first, growing by `growth`; the records are of type
    // kRecPipeElementPlain until the contents chooses its own.
    CPipeElementList(const CObject* owner, int32_t count, int16_t growth);
    CPipeElementList(const RItem& item, TClassInstanceSize size);
    CPipeElementList();

    CObject* Clone(TClonePB* pb) override;

    // The record type changes; the document class index the list holds for the old type is
    // given back first (true when there was one).
    bool ChangeRecordType(uint32_t type);
    // Reading: the record type settled for old or unknown types (the elements widened to the
    // 48-byte record).
    void SettleRecordType(uint32_t type);
    bool HoldsClassIndex() const { return structureIndex > 0; }
    int16_t ClassIndex() const { return structureIndex; }
};
