// CFormulaList: the formulas of a document (its document list) or of one object: one record per
// formula, numbered from 1, that holds in one block where the value goes, the compiled code, the
// stored formula text, the references the formula reads and the functions it calls. A formula
// whose value is out of date is marked dirty until the calculation service recalculates it; the
// numbers of dirty formulas are what a saved document keeps to recalculate when it is shown.
//
// A record, in the machine's byte order in memory and in the storage's byte order when stored:
//   word 0: bits 0-13 offset of the stored text, bit 14 hidden, bit 15 formatted (word 3)
//   word 1: bits 0-14 offset of the reference table (0: none), bit 15 full addresses
//   word 2: offset of the function table (0: none)
//   word 3: format index (when formatted; 0: not yet known)
//   document list only: the receiver object's item (its 4-byte stored id)
//   the receiver part (32 bits), then code, text, references, function indexes (16 bits)
// Full-address references are {item id 32, part 32}; part references {part 32} name parts of
// the receiver's object. The item fields hold stored ids in both forms; in memory the list also
// holds a counted reference of each item beside the record.
#pragma once

#include "core/kernel/identifier.h"
#include "core/lists/var_list.h"
#include "core/persistence/cluster_item.h"
#include "storage/item_addresses/address.h"

#include <cstdint>
#include <vector>

class CCalcModuleDocument;
class CException;
class COldFormulaList;
class CStr;
class ITaskProgress;
class TFormulaConversion;
struct TIterParams;
struct TVStackElement;
class TRecalcGroup;
class TValue;

constexpr uint32_t kCFormulaListClassTag = ClassId(0x2AC4); // 0x1562042

// The list flags of formula lists: records in blocks of their own while in use, freed indexes
// stay free.
constexpr uint16_t kFormulaListFlags = 0x1010;

// Record layout.
constexpr int32_t kFormulaHeaderObject = 12;
constexpr int32_t kFormulaHeaderDocument = 16;
constexpr uint16_t kFormulaTextMask = 0x3FFF;
constexpr uint16_t kFormulaHidden = 0x4000;
constexpr uint16_t kFormulaFormatted = 0x8000;
constexpr uint16_t kFormulaRefMask = 0x7FFF;
constexpr uint16_t kFormulaFullAddresses = 0x8000;
constexpr int32_t kFormulaAddressBytes = 8;
constexpr int32_t kFormulaPartBytes = 4;
constexpr int32_t kFormulaMaxFunctions = 255;
// Formats of this index and above share bit 0 of the format mask.
constexpr int16_t kFormulaSharedFormatBit = 32;

// A formula that does not fit the record's offsets: calculation error 12.
constexpr int32_t kStatusFormulaTooLarge = static_cast<int32_t>(0x800B88C8);

// A stored list whose records cannot be repaired.
constexpr int32_t kStatusBadFormulaList = static_cast<int32_t>(0x8003B018);
// The property of an object list's owner that names the receiver part of a record index.
constexpr uint32_t kPropFormulaReceiverPart = 0x145A10A;

// The value type of a calculation error: its data is the error code.
constexpr uint32_t kTypeCalcError = 0x52000;

// The record's pieces, all offsets from its start; a record that fails any check has none.
struct TFormulaRecord {
    int32_t headerSize = 0;
    uint32_t receiverId = 0; // document list: the stored id of the receiver's item
    uint32_t receiverPart = 0;
    int32_t codeStart = 0;
    int32_t textStart = 0;
    int32_t textLength = 0;
    int32_t referenceStart = 0;
    int32_t referenceCount = 0;
    bool fullAddresses = false;
    int32_t functionStart = 0;
    int32_t functionCount = 0;
    bool visible = true;
    bool formatted = false;
    int16_t formatIndex = 0;
};

class CFormulaList : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A list in a cluster (`placeholder` its parent there) that belongs to `listOwner` (an
    // object; null for the document list); `param` is kept for the list's kind.
    CFormulaList(CObject* placeholder, CObject* listOwner, int32_t, int16_t param);
    // A list read with its cluster: no owner object until one claims it.
    CFormulaList(const RItem& item, TClassInstanceSize size);
    ~CFormulaList() override;

    CObject* ListOwner() const { return listOwner; }
    // The owning object: the one given, else the stored owner item's cluster head.
    CObject* OwnerObject() const;
    // The storage item of the object the list belongs to (kept with the list; empty for the
    // document's main list and for an owner outside every cluster).
    const RClusterItem& OwnerItem() const { return ownerItem; }
    // Bit n set when a formula may use format index n (n below 32; larger indexes bit 0).
    uint32_t FormatMask() const { return formatMask; }
    void SetFormatMask(uint32_t mask) { formatMask = mask; }
    static uint32_t FormatBit(int16_t format);
    // Whether the list is an object's (false for the document's main list).
    bool BelongsToObject() const { return belongsToObject; }
    int16_t Param() const { return param; }
    int32_t HeaderSize() const {
        return belongsToObject ? kFormulaHeaderObject : kFormulaHeaderDocument;
    }
    // A list outside every document or in the clipboard document: it registers no
    // dependencies and its formulas are never queued.
    bool IsScrap() const;
    bool RegistersDependencies() const { return !IsScrap(); }

    // ---- records ----
    // Checks a record's offsets against its size and reads its pieces; false for a record
    // that fails any check (it then counts as invalid). `documentList` chooses the header.
    static bool RecordLayout(const uint8_t* record, uint32_t size, bool documentList,
                             TFormulaRecord* layout);
    // The reference and function tables (parts or addresses as stored; functions as stored).
    static bool RecordParts(const uint8_t* record, uint32_t size, bool documentList,
                            std::vector<TAddress>* addresses, std::vector<uint32_t>* parts,
                            std::vector<int16_t>* functions, std::vector<uint32_t>* addressIds);
    // Turns a stored record of the other byte order into this machine's order in place; false
    // when its header does not hold together (it stays as it was). Code and text that do not
    // convert throw.
    static bool ConvertStoredRecord(std::vector<uint8_t>* bytes, bool documentList);
    // Builds a record. Throws kStatusFormulaTooLarge when the code reaches the text offset's
    // limit, a table offset does not fit or there are more than 255 functions.
    static std::vector<uint8_t>
    BuildRecord(bool documentList, uint32_t receiverId, uint32_t receiverPart, const uint8_t* code,
                int32_t codeLength, const uint8_t* text, int32_t textLength,
                const std::vector<uint32_t>* addressIds, const std::vector<uint32_t>* addressParts,
                const std::vector<uint32_t>* parts, const std::vector<int16_t>* functions,
                int16_t format);

    // A copy of the record's bytes; false for an invalid index.
    bool RecordBytes(int32_t index, std::vector<uint8_t>* bytes);
    // The record's pieces; false for an invalid index or a record that fails its checks.
    bool Record(int32_t index, TFormulaRecord* layout, std::vector<uint8_t>* bytes);
    // The receiver address and whether the record is visible; an empty address and false for
    // a missing record.
    bool RecordReceiver(int32_t index, TAddress* receiver);
    // The format index (0 without bit 15 of word 0).
    int16_t RecordFormatIndex(int32_t index);
    // The references as addresses (full addresses, or the receiver's parts).
    bool RecordReferences(int32_t index, std::vector<TAddress>* references,
                          std::vector<uint32_t>* parts, std::vector<int16_t>* functions);
    // The item references held beside a record: 0 resolves the stored ids, 1 writes the ids
    // of the held items, 2 releases them, 3 (a fresh copy) takes them from the stored ids.
    enum TItemMode { kItemsFromIds = 0, kItemsToIds = 1, kItemsRelease = 2, kItemsAdd = 3 };
    void RecordItems(int32_t index, TItemMode mode);
    // Gives every referred part of the record back to its object's calculation interface.
    void FreeRecordReferences(int32_t index);
    // Makes (create) or removes the dependencies and function uses of the record; a failure
    // while making undoes what was made for it.
    void RecordDependencies(int32_t index, bool create);
    // The formula's text decompiled from its stored text and tables (R1C1 when the program's
    // setting is on or the flags ask for it); empty for a missing or invalid record.
    void RecordText(int32_t index, uint16_t flags, CStr* text);
    // Shows or hides the record; a missing record changes nothing.
    void ShowHideRecord(int32_t index, bool show);
    // Stores a record at `index` (0: the first free index) with its items; answers its index.
    int32_t StoreRecord(int32_t index, const std::vector<uint8_t>& bytes,
                        const std::vector<TAddress>& items);
    // Removes a record: its dependencies, its references, its items, the record.
    void RemoveRecord(int32_t index);
    // Sets word 3 (and bit 15 of word 0 for a nonzero format); false for a missing record.
    bool SetRecordFormat(int32_t index, int16_t format);

    // Appends a formula of plain code with no receiver (tests, conversions): its number.
    int32_t AddFormula(const void* code, uint32_t size);
    // Marks a valid formula as needing recalculation (or not); other numbers are ignored.
    void SetDirty(int32_t formula, bool dirty);
    bool Dirty(int32_t formula) const;
    // The dirty formulas in ascending order.
    std::vector<int32_t> DirtyFormulas() const;

    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    void DeleteAt(int32_t index) override;

    // The address of an item the list's storage knows by that stored id, with the part.
    TAddress ResolveItem(uint32_t id, uint32_t part) const;

    // ---- cloning ----
    // Phase 0 makes the copy, a new list for the destination (its module document's), with the
    // records as raw bytes. The transfer phase runs on the copy with the source list as the
    // destination: every visible record is rewritten for the copy's owner, takes its items and
    // dependencies and is recalculated (hidden ones go); a record that fails is deleted with
    // every later one, and the first failure is thrown once the list is done.
    CObject* Clone(TClonePB* pb) override;
    // A raw copy whose records do not yet hold their items (until the transfer phase).
    bool ReferencesNotTaken() const { return referencesNotTaken; }

    // ---- reading ----
    // Checks every stored record when the list is read: an object list gets the replacement
    // record (which always answers "not available") for each one that fails its checks, or has
    // it freed when its owner no longer knows the record's receiver; answers the indexes
    // replaced; *changed is set when a record was freed. A document list with such a record
    // throws kStatusBadFormulaList.
    std::vector<int32_t> RepairRecords(bool* changed);
    // The replacement record for a receiver part of an object list; empty for the document
    // list. Throws what parsing the name of the function throws.
    std::vector<uint8_t> MakeReplacementRecord(uint32_t receiverPart);
    // Turns a list of the old format into the current one, record by record at the same
    // numbers: an object's list into its owner's formula list, the document's into the module
    // document's main list. A record that fails is left out (its receiver told it has no
    // formula); the progress steps once per number.
    static void ConvertOldList(COldFormulaList* old, CCalcModuleDocument* module,
                               TFormulaConversion* conversion, ITaskProgress* progress);

private:
    void CompleteClone(CFormulaList* source);
    bool referencesNotTaken = false;
    std::vector<TAddress>* ItemsOf(int32_t index);
    // The receiver address of a record with its layout (items as held).
    TAddress ReceiverOf(int32_t index, const TFormulaRecord& layout);

    CObject* listOwner = nullptr; // not counted: the owner keeps its list
    int16_t param = 0;
    RClusterItem ownerItem;       // stored, not owned
    bool belongsToObject = false; // stored
    uint32_t formatMask = 0;      // stored
    std::vector<uint8_t> dirty;   // per formula, from 1 at 0
    // Per record (from 1 at 0): the receiver's item (document list) and each full address,
    // one reference each.
    std::vector<std::vector<TAddress>> items;

    // ---- calculation ----
public:
    // Calculates the record into *value (target: the receiver to calculate for, else the
    // record's own). A hidden record leaves the value alone.
    void CalculateRecord(int32_t index, const TAddress* target, TValue* value);
    // Calculates the record and hands the value to its receiver's SetFormulaValue: its answer
    // (1: the value still changes by more than the iteration allows), 0 when nothing was
    // delivered.
    int32_t CalculateAndStore(int32_t index, uint16_t flags, TIterParams* iteration = nullptr);
    int32_t CalculateFormula(int32_t formula, TIterParams* iteration) {
        return CalculateAndStore(formula, 0, iteration);
    }
    // Gives the receiver calculation error 10 instead of calculating.
    void SetErrorValue(int32_t index);
    void MarkCircular(int32_t formula);
    // The receiver of the formula's value; false when the formula has none or is hidden.
    bool GetReceiver(int32_t formula, TAddress* receiver);
    // Rewrites the receiver of a record (the item only in the document list).
    void SetReceiver(int32_t formula, const TAddress& receiver);
    // While locked, scheduling a formula of the list queues nothing outside a group.
    bool RecalcLocked() const { return recalcLocked; }
    void SetRecalcLock(bool locked) { recalcLocked = locked; }
    // The recalculation group the list belongs to (not counted; the group clears it).
    TRecalcGroup* Group() const { return group; }
    void SetGroup(TRecalcGroup* value) { group = value; }

    // How an interpretation failure becomes a value: the error code, or 0 for none.
    // Cancellations, kStatusCalcDocumentBusy and exceptions that are no CException are thrown
    // on (with `passOn`).
    static int32_t ErrorCodeOf(CException* exception, bool* passOn);

private:
    // Runs the record; the value into *result. Throws only what goes on to the caller.
    int32_t Interpret(int32_t index, const TAddress* target, TVStackElement* result, bool project,
                      TAddress* receiverOut, bool* ran);
    TRecalcGroup* group = nullptr;
    bool recalcLocked = false;
};
