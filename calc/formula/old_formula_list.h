// COldFormulaList: the formulas of documents of the old format. Their records keep the
// references inside the compiled code as tokens (a storage item and a part, or a part of the
// list's owner) instead of in a table of their own; the calculation module document turns each
// such list into a CFormulaList when it converts the document (CFormulaList::ConvertOldList).
//
// A record, in the machine's byte order once read:
//   word 0: bits 0-13 offset of the stored text (the end of the code), bit 15 a format index
//           follows the receiver part
//   document list only: the receiver object's item (its 4-byte stored id)
//   the receiver part (32 bits), the format index (16 bits, with bit 15), the old code, the
//   old stored text to the end of the record
// The stored ids stay as they were read: the conversion resolves them through the storage.
#pragma once

#include "core/kernel/identifier.h"
#include "core/lists/var_list.h"
#include "core/persistence/cluster_item.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCOldFormulaListClassTag = ClassId(0x2AA9); // 0x1554842

constexpr uint16_t kOldFormulaTextMask = 0x3FFF;
constexpr uint16_t kOldFormulaFormatted = 0x8000;

// The pieces of an old record, offsets from its start.
struct TOldFormulaRecord {
    int32_t headerSize = 0;
    uint32_t receiverId = 0; // document list: the stored id of the receiver's item
    uint32_t receiverPart = 0;
    bool formatted = false;
    int16_t formatIndex = 0;
    int32_t codeStart = 0;
    int32_t codeLength = 0;
    int32_t textStart = 0;
    int32_t textLength = 0;
};

class COldFormulaList final : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A list read with its cluster.
    COldFormulaList(const RItem& item, TClassInstanceSize size);
    // A list made in a cluster (`placeholder` its parent there) by importers and tests; the
    // owner's item is kept for an object's list (owner not null).
    COldFormulaList(CObject* placeholder, CObject* listOwner);
    ~COldFormulaList() override;

    bool BelongsToObject() const { return belongsToObject; }
    const RClusterItem& OwnerItem() const { return ownerItem; }
    // The owning object: the one given, else the stored owner item's cluster head.
    CObject* OwnerObject() const;

    // Checks an old record's header and text offset against its size; false for a record that
    // does not hold together.
    static bool RecordLayout(const uint8_t* record, uint32_t size, bool documentList,
                             TOldFormulaRecord* layout);
    // Turns a stored record of the other byte order into this machine's order in place: the
    // header words and part, the old code and the old text. False (unchanged) for a header
    // that does not hold together; code and text that do not convert throw.
    static bool ConvertStoredRecord(std::vector<uint8_t>* bytes, bool documentList);
    // Builds an old record (importers and tests).
    static std::vector<uint8_t> BuildRecord(bool documentList, uint32_t receiverId,
                                            uint32_t receiverPart, bool formatted, int16_t format,
                                            const std::vector<uint8_t>& code,
                                            const std::vector<uint8_t>& text);

    // A copy of the record's bytes; false for a free or missing index.
    bool RecordBytes(int32_t index, std::vector<uint8_t>* bytes);

    void FlattenExtra(int16_t phase, void* parameterBlock) override;

private:
    CObject* listOwner = nullptr;       // not counted
    RClusterItem ownerItem;             // stored
    bool belongsToObject = false;       // stored
    [[maybe_unused]] uint32_t kept = 0; // stored (through its field description), unused
};
