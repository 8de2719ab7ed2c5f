/*
 * Stores formulas as packed binary records in an indexed list, runs them through the interpreter
 * and hands the results to the object each formula belongs to. A record's bytes hold code, text,
 * references and function numbers; RecordLayout checks them before the readers use their offsets.
 * Beside the bytes, items keeps the referenced items in memory and dirty keeps the recalculation
 * marks, both addressed by formula index minus one. Loading fills items from stored ids and
 * writing turns them back into ids. CalculateAndStore takes its locks in the order document, list,
 * interpreter, then goes through Interpret to the receiver's calculation interface.
 */
#include "calc/formula/formula_list.h"

#include "calc/functions/runtime_function.h"

#include "calc/calculator/calc_interface.h"
#include "calc/format/format_list.h"
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_parser.h"
#include "calc/formula/formula_service.h"
#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "core/numeric/byte_order.h"
#include "core/persistence/cluster.h"
#include "core/streams/temp_stream.h"
#include "runtime/application/threads/semaphore.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_scrap_document.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"

#include <bit>
#include <climits>
#include <cstring>

TClass CFormulaList::sClass(kCFormulaListClassTag, kCVarListClassTag, 0,
                            &CFormulaList::RegisterClass);

namespace {

constexpr uint32_t kFieldOwnerItem = 0x1562015;
constexpr uint32_t kFieldBelongsToObject = 0x1562025;
constexpr uint32_t kFieldFormatMask = 0x1562035;
// Values of these types and above (other than string objects) are references or ranges that
// the receiver turns into a plain value first.
constexpr uint32_t kValueTypeKindMask = 0x7FFFF800;
constexpr uint32_t kFirstProjectedType = 0x64000;
// Calculation error 10 is shown as error 11.
constexpr int32_t kStatusCalcError10 = static_cast<int32_t>(0x800B88A8);
constexpr int32_t kStatusCalcError11 = static_cast<int32_t>(0x800B88B8);
constexpr int32_t kStatusCalcOther = static_cast<int32_t>(0x800B88C8);

CObject* MakeFormulaList(const RItem& item, TClassInstanceSize size) {
    return new CFormulaList(item, size);
}

using unaligned::Get16;
using unaligned::Get32;
using unaligned::Put16;
using unaligned::Put32;

// The item a stored id of the list's storage names, as an address with the part.
TAddress ResolveId(Sorvex::IItemRecord* listItem, uint32_t id, uint32_t part) {
    // A null list item or an id of 0 skips the lookup and yields an address that carries the part
    // but no record. The reference obtained from the lookup is released here once the address has
    // been built.
    Sorvex::IItemRecord* record = listItem && id ? Sorvex::ItemOfReferredId(listItem, id) : nullptr;
    TAddress address(record, part);
    if (record) record->Release();
    return address;
}

} // namespace

void CFormulaList::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CFormulaList), &MakeFormulaList);
    gClassList->AddField(c, kFieldOwnerItem, kTypeStorageItemRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CFormulaList, ownerItem));
    // belongsToObject is stored with the list because it decides which of the two header sizes the
    // records have. With the wrong value the offsets of a record would be checked and read against
    // the wrong header.
    gClassList->AddField(c, kFieldBelongsToObject, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CFormulaList, belongsToObject));
    gClassList->AddField(c, kFieldFormatMask, kTypeUInt32, 0,
                         VL_FIELD_OFFSET(CFormulaList, formatMask));
}

// A list made with an owner belongs to that object, and its records carry no receiver id; without
// an owner it is a document list whose records each name their receiver. An owner that has no
// storage record yet leaves ownerItem empty, and ReceiverOf then falls back to the listOwner
// pointer.
CFormulaList::CFormulaList(CObject* placeholder, CObject* listOwner, int32_t, int16_t param)
    : CVarList(placeholder, 0, 0, kFormulaListFlags, 0), listOwner(listOwner), param(param),
      belongsToObject(listOwner != nullptr) {
    if (Sorvex::IItemRecord* record = listOwner ? listOwner->ClusterItem() : nullptr) {
        record->AddRef();
        ownerItem = RClusterItem(RItem(record));
    }
}

CFormulaList::CFormulaList(const RItem& item, TClassInstanceSize size) : CVarList(item, size) {}

CFormulaList::~CFormulaList() {
    // The records' items go with the list; their dependencies stay with the store.
    items.clear();
}

// The direct pointer goes first. ownerItem serves a list that belongs to an object but has no
// pointer to it, since listOwner is not among the registered storage fields. A document list
// without a pointer answers null.
CObject* CFormulaList::OwnerObject() const {
    if (listOwner) return listOwner;
    return belongsToObject ? *const_cast<RClusterItem&>(ownerItem) : nullptr;
}

// Maps a format index to a bit for a mask. Zero and negative indexes have no bit; an index of 3,
// if below kFormulaSharedFormatBit, gives 8; indexes from that limit upwards share bit 0. Bit 0
// therefore tells that some high format is meant, not which one.
uint32_t CFormulaList::FormatBit(int16_t format) {
    if (format <= 0) return 0;
    return format >= kFormulaSharedFormatBit ? 1u : (1u << format);
}

TAddress CFormulaList::ResolveItem(uint32_t id, uint32_t part) const {
    return ResolveId(ClusterItem(), id, part);
}

// A list without a document counts as scrap too, so a false answer also means that there is a
// document.
bool CFormulaList::IsScrap() const {
    CDocument* document = Document();
    return !document || document->IsA(kCMivoScrapDocuClassTag);
}

// ---- records ----

bool CFormulaList::RecordLayout(const uint8_t* record, uint32_t size, bool documentList,
                                TFormulaRecord* layout) {
    const int32_t header = documentList ? kFormulaHeaderDocument : kFormulaHeaderObject;
    if (!record || size < static_cast<uint32_t>(header) || size > static_cast<uint32_t>(INT32_MAX))
        return false;
    const int32_t n = static_cast<int32_t>(size);
    const uint16_t w0 = Get16(record), w1 = Get16(record + 2), w2 = Get16(record + 4);
    const int32_t textStart = w0 & kFormulaTextMask;
    const int32_t refStart = w1 & kFormulaRefMask;
    const int32_t functionStart = w2;
    if (textStart < header || textStart > n) return false;
    // The full-address flag shares its word with the reference offset, so a flag without an offset
    // is a contradiction and the record is refused.
    if (refStart == 0 && w1 != 0) return false;
    if (refStart != 0 && (refStart < textStart || refStart > n)) return false;
    if (functionStart != 0 &&
        (functionStart < (refStart ? refStart : textStart) || functionStart > n))
        return false;
    // Each part ends where the next present one begins. With text at 40, references at 52, no
    // functions and a size of 68, the text has 12 bytes and the references 16: two full addresses
    // of 8 bytes, or four bare parts of 4.
    const int32_t textEnd = refStart ? refStart : (functionStart ? functionStart : n);
    const int32_t refEnd = functionStart ? functionStart : n;
    const bool full = (w1 & kFormulaFullAddresses) != 0;
    const int32_t entry = full ? kFormulaAddressBytes : kFormulaPartBytes;
    int32_t refCount = 0;
    if (refStart) {
        // A remainder would mean a cut-off last entry, so the length has to be an exact multiple
        // of the entry size. The function numbers below are held to the same rule with two bytes
        // each.
        if ((refEnd - refStart) % entry != 0) return false;
        refCount = (refEnd - refStart) / entry;
    }
    int32_t functionCount = 0;
    if (functionStart) {
        if ((n - functionStart) % 2 != 0) return false;
        functionCount = (n - functionStart) / 2;
        if (functionCount > kFormulaMaxFunctions) return false;
    }
    if (!layout) return true;
    layout->headerSize = header;
    layout->receiverId = documentList ? Get32(record + 8) : 0;
    layout->receiverPart = Get32(record + header - 4);
    layout->codeStart = header;
    layout->textStart = textStart;
    layout->textLength = textEnd - textStart;
    layout->referenceStart = refStart;
    layout->referenceCount = refCount;
    layout->fullAddresses = refStart != 0 && full;
    layout->functionStart = functionStart;
    layout->functionCount = functionCount;
    layout->visible = (w0 & kFormulaHidden) == 0;
    layout->formatted = (w0 & kFormulaFormatted) != 0;
    // The format field is read only under its flag; an unflagged record reports format 0 whatever
    // its bytes hold.
    layout->formatIndex = layout->formatted ? static_cast<int16_t>(Get16(record + 6)) : 0;
    return true;
}

// Appends to the vectors it is given and does not clear them; a null vector skips that part. A
// record has either full addresses or bare parts, so at most one of the two groups receives
// anything. The addresses returned here carry parts without items: the caller pairs them with
// addressIds, entry by entry, to find the items.
bool CFormulaList::RecordParts(const uint8_t* record, uint32_t size, bool documentList,
                               std::vector<TAddress>* addresses, std::vector<uint32_t>* parts,
                               std::vector<int16_t>* functions, std::vector<uint32_t>* addressIds) {
    TFormulaRecord layout;
    if (!RecordLayout(record, size, documentList, &layout)) return false;
    for (int32_t k = 0; k < layout.referenceCount; ++k) {
        if (layout.fullAddresses) {
            const uint8_t* p = record + layout.referenceStart + k * kFormulaAddressBytes;
            if (addressIds) addressIds->push_back(Get32(p));
            if (addresses)
                addresses->push_back(
                    TAddress(static_cast<Sorvex::IItemRecord*>(nullptr), Get32(p + 4)));
        } else if (parts) {
            parts->push_back(Get32(record + layout.referenceStart + k * kFormulaPartBytes));
        }
    }
    if (functions)
        for (int32_t k = 0; k < layout.functionCount; ++k)
            functions->push_back(
                static_cast<int16_t>(Get16(record + layout.functionStart + 2 * k)));
    return true;
}

// Lays out a new record in the order RecordLayout expects. Non-empty addressIds select full
// addresses, and parts is then ignored. The hidden flag is not set, so a new record starts out
// visible. Sizes that the offset fields cannot express throw kStatusFormulaTooLarge before
// anything is allocated.
std::vector<uint8_t> CFormulaList::BuildRecord(
    bool documentList, uint32_t receiverId, uint32_t receiverPart, const uint8_t* code,
    int32_t codeLength, const uint8_t* text, int32_t textLength,
    const std::vector<uint32_t>* addressIds, const std::vector<uint32_t>* addressParts,
    const std::vector<uint32_t>* parts, const std::vector<int16_t>* functions, int16_t format) {
    // The sizes are summed in 64 bits, so two large 32-bit lengths cannot wrap round and slip past
    // the limits checked below.
    const int64_t header = documentList ? kFormulaHeaderDocument : kFormulaHeaderObject;
    const bool full = addressIds && !addressIds->empty();
    const int64_t refs =
        full ? static_cast<int64_t>(addressIds->size()) * kFormulaAddressBytes
             : (parts ? static_cast<int64_t>(parts->size()) * kFormulaPartBytes : 0);
    const int64_t m = functions ? static_cast<int64_t>(functions->size()) : 0;
    if (codeLength < 0 || textLength < 0 ||
        (full && (!addressParts || addressParts->size() != addressIds->size())))
        ThrowError(kStatusFormulaTooLarge);
    // With 20 bytes of code, 12 of text, two full addresses and one function, the text starts at
    // header + 20, the references at header + 32 and the functions at header + 48, for a size of
    // header + 50.
    const int64_t textAt = header + codeLength;
    const int64_t refAt = textAt + textLength;
    const int64_t functionAt = refAt + refs;
    const int64_t size = functionAt + 2 * m;
    // The offsets have 14, 15 and 16 bits: a formula past them cannot be stored.
    if (textAt > kFormulaTextMask || (refs && refAt > kFormulaRefMask) ||
        (m && functionAt > 0xFFFF) || m > kFormulaMaxFunctions)
        ThrowError(kStatusFormulaTooLarge);
    // The buffer starts zeroed, so header bytes that are not written below have a fixed value.
    std::vector<uint8_t> r(static_cast<size_t>(size), 0);
    Put16(r.data(), static_cast<uint16_t>(textAt | (format ? kFormulaFormatted : 0)));
    Put16(r.data() + 2,
          refs ? static_cast<uint16_t>(refAt | (full ? kFormulaFullAddresses : 0)) : uint16_t{0});
    Put16(r.data() + 4, m ? static_cast<uint16_t>(functionAt) : uint16_t{0});
    Put16(r.data() + 6, static_cast<uint16_t>(format));
    if (documentList) Put32(r.data() + 8, receiverId);
    Put32(r.data() + header - 4, receiverPart);
    if (codeLength) std::memcpy(r.data() + header, code, static_cast<size_t>(codeLength));
    if (textLength) std::memcpy(r.data() + textAt, text, static_cast<size_t>(textLength));
    // From here p runs on through references and functions. Without references refAt equals
    // functionAt, so the function numbers still land where the header says.
    uint8_t* p = r.data() + refAt;
    if (full) {
        for (size_t k = 0; k < addressIds->size(); ++k, p += kFormulaAddressBytes) {
            Put32(p, (*addressIds)[k]);
            Put32(p + 4, (*addressParts)[k]);
        }
    } else if (parts) {
        for (uint32_t part : *parts) {
            Put32(p, part);
            p += kFormulaPartBytes;
        }
    }
    for (int64_t k = 0; k < m; ++k, p += 2)
        Put16(p, static_cast<uint16_t>((*functions)[static_cast<size_t>(k)]));
    return r;
}

// Copies the raw bytes without checking their layout. An empty element succeeds with an empty
// vector, and the vector is cut to the count that was really read, so that later checks use the
// true size.
bool CFormulaList::RecordBytes(int32_t index, std::vector<uint8_t>* bytes) {
    if (!ElementValid(index)) return false;
    const uint32_t size = ElementSize(index);
    if (size > static_cast<uint32_t>(INT32_MAX)) return false;
    bytes->resize(size);
    uint32_t got = 0;
    if (size) GetAt(index, bytes->data(), size, &got);
    bytes->resize(got);
    return true;
}

// Reads a record and checks it in one step; the other methods take their offsets from here. A
// caller that wants only the layout passes null for bytes, and a local buffer is used.
bool CFormulaList::Record(int32_t index, TFormulaRecord* layout, std::vector<uint8_t>* bytes) {
    std::vector<uint8_t> own;
    std::vector<uint8_t>* b = bytes ? bytes : &own;
    return RecordBytes(index, b) &&
           RecordLayout(b->data(), static_cast<uint32_t>(b->size()), !belongsToObject, layout);
}

// Gives the held items of a formula, growing items when the index is new to it. In a document list
// slot 0 is the receiver and the references start at slot 1; in an object's list they start at
// slot 0. The pointer lasts only until a call with a higher index makes the vector grow.
std::vector<TAddress>* CFormulaList::ItemsOf(int32_t index) {
    if (index < 1 || !ElementValid(index)) return nullptr;
    if (items.size() < static_cast<size_t>(index)) items.resize(static_cast<size_t>(index));
    return &items[static_cast<size_t>(index - 1)];
}

// For an object's list the item is the owner and only the part comes from the record. For a
// document list the item held in memory goes before the stored id, because the id is brought up to
// date only when RecordItems runs with kItemsToIds.
TAddress CFormulaList::ReceiverOf(int32_t index, const TFormulaRecord& layout) {
    if (belongsToObject) {
        if (!ownerItem.Item().Record() && listOwner)
            return TAddress(listOwner, layout.receiverPart);
        return TAddress(ownerItem, layout.receiverPart);
    }
    std::vector<TAddress>* held = ItemsOf(index);
    if (held && !held->empty() && !(*held)[0].IsEmpty())
        return TAddress((*held)[0].Item(), layout.receiverPart);
    return ResolveId(ClusterItem(), layout.receiverId, layout.receiverPart);
}

// The answer tells whether the record is visible, not only whether it could be read. A hidden
// record returns false and still fills in its receiver, which is why the dependency and release
// methods ignore the answer and use the address.
bool CFormulaList::RecordReceiver(int32_t index, TAddress* receiver) {
    TFormulaRecord layout;
    if (!Record(index, &layout, nullptr)) {
        if (receiver) *receiver = TAddress();
        return false;
    }
    if (receiver) *receiver = ReceiverOf(index, layout);
    return layout.visible;
}

int16_t CFormulaList::RecordFormatIndex(int32_t index) {
    TFormulaRecord layout;
    return Record(index, &layout, nullptr) ? layout.formatIndex : int16_t{0};
}

bool CFormulaList::RecordReferences(int32_t index, std::vector<TAddress>* references,
                                    std::vector<uint32_t>* parts, std::vector<int16_t>* functions) {
    std::vector<uint8_t> bytes;
    TFormulaRecord layout;
    if (!Record(index, &layout, &bytes)) return false;
    std::vector<uint32_t> ids;
    std::vector<TAddress> addresses;
    RecordParts(bytes.data(), static_cast<uint32_t>(bytes.size()), !belongsToObject, &addresses,
                parts, functions, &ids);
    // The record supplies the part and the held slot supplies the item; an empty slot falls back
    // to the stored id. In a document list reference 0 is thus looked up in slot 1.
    if (references) {
        std::vector<TAddress>* held = ItemsOf(index);
        const size_t first = belongsToObject ? 0 : 1;
        for (size_t k = 0; k < addresses.size(); ++k) {
            const size_t at = first + k;
            if (held && at < held->size() && !(*held)[at].IsEmpty())
                references->push_back(TAddress((*held)[at].Item(), addresses[k].Part()));
            else
                references->push_back(ResolveId(ClusterItem(), ids[k], addresses[k].Part()));
        }
    }
    return true;
}

// Moves items between memory and record. kItemsRelease drops the held ones, kItemsFromIds and
// kItemsAdd rebuild them from the stored ids, and kItemsToIds writes the ids of the held ones into
// the record. A record that fails its checks loses its held items, except that kItemsRelease does
// not look at the record at all.
void CFormulaList::RecordItems(int32_t index, TItemMode mode) {
    std::vector<TAddress>* held = ItemsOf(index);
    if (!held) return;
    if (mode == kItemsRelease) {
        held->clear();
        return;
    }
    std::vector<uint8_t> bytes;
    TFormulaRecord layout;
    if (!Record(index, &layout, &bytes)) {
        held->clear();
        return;
    }
    Sorvex::IItemRecord* listItem = ClusterItem();
    std::vector<uint32_t> ids;
    std::vector<TAddress> addresses;
    RecordParts(bytes.data(), static_cast<uint32_t>(bytes.size()), !belongsToObject, &addresses,
                nullptr, nullptr, &ids);
    const size_t first = belongsToObject ? 0 : 1;
    if (mode == kItemsFromIds || mode == kItemsAdd) {
        held->clear();
        // The receiver goes in first so that the references fall into the slots from 1 on, where
        // the other methods look for them.
        if (!belongsToObject) held->push_back(ResolveId(listItem, layout.receiverId, 0));
        for (size_t k = 0; k < ids.size(); ++k)
            held->push_back(ResolveId(listItem, ids[k], addresses[k].Part()));
        return;
    }
    // kItemsToIds: the held items' ids where the storage gives them one.
    if (!listItem) return;
    bool changed = false;
    // An id of 0 means there is no held item or the storage gives it no id, and the stored id then
    // stays. If 7 is stored and the item now has id 9, the 9 is written; if the answer is 0, the 7
    // remains.
    auto idOf = [&](size_t at) -> uint32_t {
        return at < held->size() && (*held)[at].Item()
                   ? Sorvex::ReferredItemId(listItem, (*held)[at].Item())
                   : 0;
    };
    if (!belongsToObject)
        if (const uint32_t id = idOf(0); id && id != layout.receiverId) {
            Put32(bytes.data() + 8, id);
            changed = true;
        }
    for (size_t k = 0; k < ids.size(); ++k)
        if (const uint32_t id = idOf(first + k); id && id != ids[k]) {
            Put32(bytes.data() + layout.referenceStart + k * kFormulaAddressBytes, id);
            changed = true;
        }
    // Only ids of fixed width were overwritten, so size and offsets are unchanged. An unchanged
    // record is not replaced.
    if (changed) ReplaceAt(index, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Frees the reference parts at the objects that hold them: a full address at its own object, a
// bare part at the receiver's object. It needs the record and its items, so it has to run before
// they are released. A part of 0 names nothing to free.
void CFormulaList::FreeRecordReferences(int32_t index) {
    std::vector<TAddress> references;
    std::vector<uint32_t> parts;
    if (!RecordReferences(index, &references, &parts, nullptr)) return;
    for (const TAddress& a : references) {
        if (a.Part() == 0) continue;
        if (CCalcInterface* calc = CCalculator::CalcInterface(a.Object()))
            calc->FreeReference(a.Part());
    }
    if (parts.empty()) return;
    TAddress receiver;
    RecordReceiver(index, &receiver);
    CCalcInterface* calc = CCalculator::CalcInterface(receiver.Object());
    if (!calc) return;
    for (uint32_t part : parts)
        if (part) calc->FreeReference(part);
}

// Adds or removes what this formula depends on: its references, its bare parts at the receiver,
// and its function uses. The formula is identified by this list and its index. With create, a
// failure takes back the steps already completed and throws again, so the caller does not have to
// undo them.
void CFormulaList::RecordDependencies(int32_t index, bool create) {
    std::vector<TAddress> references;
    std::vector<uint32_t> parts;
    std::vector<int16_t> functions;
    if (index < 1 || !RecordReferences(index, &references, &parts, &functions)) return;
    const TAddress formula(this, static_cast<uint32_t>(index));
    TAddress receiver;
    RecordReceiver(index, &receiver);
    // When the list registers no dependencies the references are passed over, but the function
    // uses are still counted and the module is told of the difference.
    const bool registers = RegistersDependencies();
    // What was done, to undo when making fails part way.
    size_t referencesDone = 0, partsDone = 0, functionsDone = 0;
    CCalcInterface* receiverCalc = CCalculator::CalcInterface(receiver.Object());
    CCalcModuleDocument* module = functions.empty() ? nullptr : CCalcModule::LookupModuleDoc(this);
    // The functions' uses are counted on the run-time table: made when missing.
    if (module) module->RuntimeFuncInfo(true);
    try {
        if (registers) {
            for (; referencesDone < references.size(); ++referencesDone) {
                const TAddress& a = references[referencesDone];
                if (a.IsEmpty()) continue;
                if (CCalcInterface* calc = CCalculator::CalcInterface(a.Object()))
                    calc->CreateRemoveDependencies(a.Part(), formula, &receiver, create);
            }
            if (receiverCalc)
                for (; partsDone < parts.size(); ++partsDone)
                    receiverCalc->CreateRemoveDependencies(parts[partsDone], formula, &receiver,
                                                           create);
        }
        if (module)
            for (; functionsDone < functions.size(); ++functionsDone)
                module->HandleFunctionReference(functions[functionsDone], formula, create,
                                                registers);
    } catch (...) {
        // A failed removal is passed on as it is; nothing is added back.
        if (!create) throw;
        // The counters advance only after a step succeeds, so the loops undo exactly the completed
        // ones. If the third reference throws, referencesDone is 2 and the first two are removed.
        for (size_t k = 0; k < referencesDone; ++k) {
            const TAddress& a = references[k];
            if (CCalcInterface* calc =
                    a.IsEmpty() ? nullptr : CCalculator::CalcInterface(a.Object()))
                calc->CreateRemoveDependencies(a.Part(), formula, &receiver, false);
        }
        for (size_t k = 0; receiverCalc && k < partsDone; ++k)
            receiverCalc->CreateRemoveDependencies(parts[k], formula, &receiver, false);
        for (size_t k = 0; module && k < functionsDone; ++k)
            module->HandleFunctionReference(functions[k], formula, false, registers);
        throw;
    }
}

// Turns the text part of a record back into readable form, hidden records included. The text is
// emptied first, so a record that cannot be read leaves an empty string. References are handed
// over in the one form the record uses, with null for the other.
void CFormulaList::RecordText(int32_t index, uint16_t flags, CStr* text) {
    if (!text) return;
    *text = u"";
    std::vector<uint8_t> bytes;
    TFormulaRecord layout;
    if (!Record(index, &layout, &bytes)) return;
    std::vector<TAddress> references;
    std::vector<uint32_t> parts;
    std::vector<int16_t> functions;
    RecordReferences(index, &references, &parts, &functions);
    // The global notation setting or the caller's request is enough to switch row-column notation
    // on.
    if (CCalcModule::sRCNotation || (flags & kFormulaR1C1Asked)) flags |= kFormulaR1C1;
    CFormulaParser::DecompileCode(text, ReceiverOf(index, layout), bytes.data() + layout.textStart,
                                  layout.textLength, layout.fullAddresses ? &references : nullptr,
                                  layout.fullAddresses ? nullptr : &parts, &functions, flags);
}

// Changes only the hidden flag; held items, references and dependencies stay. A record already in
// the wanted state is neither rewritten nor reported to the service.
void CFormulaList::ShowHideRecord(int32_t index, bool show) {
    TOwnerSemaphoreHolder lock(this, 0);
    std::vector<uint8_t> bytes;
    if (!RecordBytes(index, &bytes) || bytes.size() < 2) return;
    const uint16_t w0 = Get16(bytes.data());
    const uint16_t changed = show ? (w0 & ~kFormulaHidden) : (w0 | kFormulaHidden);
    if (changed == w0) return;
    Put16(bytes.data(), changed);
    ReplaceAt(index, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (CFormulaService* service = CFormulaService::Service()) service->FormulaListChanged(this);
}

// Replaces the record at a valid index or else inserts a new one, and returns the index it ended
// up at. recordItems must follow the slot order of ItemsOf, with the receiver first in a document
// list. Dependencies are not made here.
int32_t CFormulaList::StoreRecord(int32_t index, const std::vector<uint8_t>& bytes,
                                  const std::vector<TAddress>& recordItems) {
    if (index > 0 && ElementValid(index)) {
        ReplaceAt(index, bytes.data(), static_cast<uint32_t>(bytes.size()));
    } else {
        index = InsertInOrder(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // The items must be in place before kItemsToIds runs, as that step takes the ids to store from
    // them.
    if (std::vector<TAddress>* held = ItemsOf(index)) *held = recordItems;
    RecordItems(index, kItemsToIds);
    SetDirty(index, false);
    return index;
}

// The order matters: removing dependencies and freeing references both read the record and its
// held items, so these are released and deleted last.
void CFormulaList::RemoveRecord(int32_t index) {
    if (!ElementValid(index)) return;
    RecordDependencies(index, false);
    FreeRecordReferences(index);
    RecordItems(index, kItemsRelease);
    DeleteAt(index);
}

// Format 0 clears the flag, and any other value sets it. The size test covers the first 8 bytes,
// which hold the flag word and the format field.
bool CFormulaList::SetRecordFormat(int32_t index, int16_t format) {
    std::vector<uint8_t> bytes;
    if (!RecordBytes(index, &bytes) || bytes.size() < 8) return false;
    uint16_t w0 = Get16(bytes.data());
    w0 = format ? (w0 | kFormulaFormatted) : (w0 & ~kFormulaFormatted);
    Put16(bytes.data(), w0);
    Put16(bytes.data() + 6, static_cast<uint16_t>(format));
    ReplaceAt(index, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return true;
}

// The slots are emptied, not erased, so the entries of higher formulas keep their positions.
// Clearing the mark keeps a later record at this index from inheriting it.
void CFormulaList::DeleteAt(int32_t index) {
    if (index >= 1 && static_cast<size_t>(index) <= items.size())
        items[static_cast<size_t>(index - 1)].clear();
    if (index >= 1 && static_cast<size_t>(index) <= dirty.size())
        dirty[static_cast<size_t>(index - 1)] = 0;
    CVarList::DeleteAt(index);
}

// Appends a record that has code but no text, references, functions or receiver. A size above
// INT32_MAX turns negative in the cast and is refused by BuildRecord.
int32_t CFormulaList::AddFormula(const void* code, uint32_t size) {
    const std::vector<uint8_t> record =
        BuildRecord(!belongsToObject, 0, 0, static_cast<const uint8_t*>(code),
                    static_cast<int32_t>(size), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
    return InsertBefore(Count() + 1, record.data(), static_cast<uint32_t>(record.size()), true);
}

void CFormulaList::SetDirty(int32_t formula, bool on) {
    if (!ElementValid(formula)) return;
    if (dirty.size() < static_cast<size_t>(formula)) dirty.resize(static_cast<size_t>(formula));
    dirty[static_cast<size_t>(formula - 1)] = on ? 1 : 0;
}

// Indexes beyond the vector are not dirty, and a mark left on an element that is no longer valid
// does not count.
bool CFormulaList::Dirty(int32_t formula) const {
    return formula >= 1 && static_cast<size_t>(formula) <= dirty.size() &&
           dirty[static_cast<size_t>(formula - 1)] != 0 && ElementValid(formula);
}

std::vector<int32_t> CFormulaList::DirtyFormulas() const {
    std::vector<int32_t> out;
    for (size_t i = 0; i < dirty.size(); ++i)
        if (Dirty(static_cast<int32_t>(i + 1))) out.push_back(static_cast<int32_t>(i + 1));
    return out;
}

// ---- storage ----

bool CFormulaList::ConvertStoredRecord(std::vector<uint8_t>* bytes, bool documentList) {
    const uint32_t size = static_cast<uint32_t>(bytes->size());
    const int32_t header = documentList ? kFormulaHeaderDocument : kFormulaHeaderObject;
    if (size < static_cast<uint32_t>(header)) return false;
    TempRef<TTempStream> in(new TTempStream);
    // The record is in the other order than this host's.
    in->SetSex(std::endian::native == std::endian::little);
    in->Write(static_cast<int32_t>(size), bytes->data());
    in->SetPos(0);
    std::vector<uint8_t> out(size);
    // The stream swaps the four words as it reads them, and they are put down again in the order
    // Get16 expects. After the words, the id of a document list and the part, the stream stands at
    // the start of the code.
    uint16_t w[4];
    for (uint16_t& word : w)
        *in.Get() >> word;
    for (int k = 0; k < 4; ++k)
        Put16(out.data() + 2 * k, w[k]);
    if (documentList) in->Read(4, out.data() + 8); // the item id is kept as it lies
    uint32_t part = 0;
    *in.Get() >> part;
    Put32(out.data() + header - 4, part);
    TFormulaRecord layout;
    // The layout is checked on the converted header; the rest is not converted yet.
    if (!RecordLayout(out.data(), size, documentList, &layout)) return false;
    // Code and text are made of elements of differing shape, so each part goes through its own
    // converter, from the stream into its place in the new buffer.
    TVListEleConvPB code{in.Get(), out.data() + header, layout.textStart - header};
    if (code.left > 0) CInterpreter::EleConv(&code, code.left, false);
    TVListEleConvPB text{in.Get(), out.data() + layout.textStart, layout.textLength};
    if (text.left > 0) CFormulaParser::EleConv(&text, text.left, false);
    // The position is set from the layout, so the references are read from the right place
    // wherever the converters stopped.
    in->SetPos(layout.textStart + layout.textLength);
    uint8_t* p = out.data() + layout.textStart + layout.textLength;
    for (int32_t k = 0; k < layout.referenceCount; ++k) {
        if (layout.fullAddresses) {
            in->Read(4, p);
            p += 4;
        }
        uint32_t v = 0;
        *in.Get() >> v;
        Put32(p, v);
        p += 4;
    }
    for (int32_t k = 0; k < layout.functionCount; ++k) {
        uint16_t v = 0;
        *in.Get() >> v;
        Put16(p, v);
        p += 2;
    }
    bytes->swap(out);
    return true;
}

// Ties the list to loading and saving. Phases for single elements go straight to the base class.
// Ids are refreshed before the base class writes the list, and after it has read one the held
// items and marks are rebuilt from the records.
void CFormulaList::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenElementLoaded || phase == kFlattenElementWriteBack) {
        CVarList::FlattenExtra(phase, parameterBlock);
        return;
    }
    if (phase == kFlattenWriteExtra) {
        // Every record names its items by the ids the storage gives them now.
        for (int32_t i = 1; i <= Count(); ++i)
            if (ElementValid(i)) RecordItems(i, kItemsToIds);
    }
    CVarList::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenTakenOut) {
        if (CFormulaService* service = CFormulaService::Service())
            service->FormulaListChanged(this);
        return;
    }
    if (phase != kFlattenReadExtra) return;
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    // Held items and marks describe the previous contents, so they are dropped before the records
    // just read are looked at.
    items.clear();
    dirty.clear();
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i)) continue;
        // Conversion has to come before RecordItems, which takes offsets and ids from the record
        // and needs them in this host's order.
        if (pb && pb->ReversesValues()) {
            std::vector<uint8_t> bytes;
            if (!RecordBytes(i, &bytes)) continue;
            bool converted = false;
            try {
                converted = ConvertStoredRecord(&bytes, !belongsToObject);
            } catch (CException* e) {
                e->Release();
            }
            // A record that cannot be converted stays as it came: it fails its checks and
            // counts as invalid.
            if (converted) ReplaceAt(i, bytes.data(), static_cast<uint32_t>(bytes.size()));
            pb->rewrite = true;
        }
        RecordItems(i, kItemsFromIds);
    }
    // Records that do not hold together are replaced; the replacements make their dependencies
    // and function uses now, as they were never stored with any.
    bool changed = false;
    const std::vector<int32_t> replaced = RepairRecords(&changed);
    if (changed && pb) pb->rewrite = true;
    for (int32_t i : replaced) {
        if (pb) pb->rewrite = true;
        RecordItems(i, kItemsFromIds);
        // A failure here is dropped so that one formula does not stop the loading of the rest.
        // RecordDependencies has by then taken back its completed steps.
        try {
            RecordDependencies(i, true);
        } catch (CException* e) {
            e->Release();
        }
    }
}

// ---- calculation ----

int32_t CFormulaList::ErrorCodeOf(CException* e, bool* passOn) {
    *passOn = false;
    // Sorts an exception into one to pass on or one to show as an error value. Cancellation and a
    // busy document set passOn, with a code of 0 that has no meaning of its own. The exception is
    // not released here; that stays with the caller.
    if (e->IsA(kCCancelExceptionClassTag)) {
        *passOn = true;
        return 0;
    }
    if (e->IsA(kCErrorExceptionClassTag)) {
        const int32_t code = static_cast<CErrorException*>(e)->ErrorCode();
        if (code == kStatusCalcDocumentBusy) {
            *passOn = true;
            return 0;
        }
        return code == kStatusCalcError10 ? kStatusCalcError11 : code;
    }
    if (e->IsA(kCConversionExceptionClassTag)) return kStatusCalcWrongValue;
    return kStatusCalcOther;
}

// Runs one formula and leaves its value in result. The answer is an error code or 0, but 0 also
// covers a formula that did not run, so callers look at ran. A hidden or unreadable record, or one
// whose receiver has no object, does not run. A calculation error does count as run, with the
// error as its value.
int32_t CFormulaList::Interpret(int32_t index, const TAddress* target, TVStackElement* result,
                                bool project, TAddress* receiverOut, bool* ran) {
    *ran = false;
    std::vector<uint8_t> bytes;
    TFormulaRecord layout;
    if (!Record(index, &layout, &bytes) || !layout.visible) return 0;
    const TAddress receiver = target ? *target : ReceiverOf(index, layout);
    if (receiverOut) *receiverOut = receiver;
    CObject* object = receiver.Object();
    if (!object) return 0;
    std::vector<TAddress> references;
    std::vector<uint32_t> parts;
    std::vector<int16_t> functions;
    RecordReferences(index, &references, &parts, &functions);
    // The block points into bytes, references, parts and functions, so these locals have to
    // outlive the interpreter call.
    TInterpreterPB pb;
    pb.code = bytes.data() + layout.codeStart;
    // The text follows the code directly, so one length covers both: 20 bytes of code and 12 of
    // text give 32.
    pb.length = layout.textStart - layout.codeStart + layout.textLength;
    pb.addresses = layout.fullAddresses ? references.data() : nullptr;
    pb.parts = layout.fullAddresses ? nullptr : parts.data();
    pb.referenceCount = layout.referenceCount;
    pb.functions = reinterpret_cast<const uint16_t*>(functions.data());
    pb.functionCount = layout.functionCount;
    pb.object = object;
    pb.part = receiver.Part();
    // The interpreter's level is noted before the run and restored on each way out, so that a
    // failed formula leaves nothing behind for the next one.
    const int32_t level = CInterpreter::CurrentLevel();
    int32_t code = 0;
    try {
        TVStackElement* top = CInterpreter::Interpret(&pb);
        if (top) {
            // The mask drops the top bit and the low 11 bits. Type 0x64005 becomes 0x64000 and is
            // projected, while 0x63FFF becomes 0x63800 and is left alone.
            const uint32_t kind = top->value.Type() & kValueTypeKindMask;
            if (project && kind >= kFirstProjectedType && top->value.Type() != kTypeCStr)
                CInterpreter::ProjectValue(object, receiver.Part(), top);
            // The value has to leave the interpreter's stack here, before Reset takes the stack
            // back to the earlier level.
            result->MoveFrom(top);
            *ran = true;
        }
    } catch (CException* e) {
        bool passOn = false;
        code = ErrorCodeOf(e, &passOn);
        if (passOn) {
            CInterpreter::Reset(level);
            throw;
        }
        e->Release();
    } catch (...) {
        CInterpreter::Reset(level);
        throw;
    }
    CInterpreter::Reset(level);
    // The error replaces whatever result held, so the receiver gets the error and not a partial
    // value.
    if (code) {
        result->Clear();
        result->value.Set(kTypeCalcError, static_cast<uint32_t>(code));
        *ran = true;
    }
    // A formatted record rounds its value by the document's format.
    if (*ran && layout.formatted && layout.formatIndex > 0) {
        CDocument* document = Document();
        if (document && document->IsA(kCMivoDocumentClassTag))
            if (CFormatList* formats = static_cast<CMivoDocument*>(document)->FormatList())
                formats->RoundNumber(layout.formatIndex, &result->value);
    }
    return code;
}

// Calculates without delivering: the receiver is not changed and a reference is not projected to a
// plain value. If the formula does not run, value keeps what it had.
void CFormulaList::CalculateRecord(int32_t index, const TAddress* target, TValue* value) {
    TOwnerSemaphoreHolder listLock(this, 0);
    TSemaphoreHolder interpreterLock(CInterpreter::SynchronizeSemaphore(), 0);
    TVStackElement result;
    bool ran = false;
    Interpret(index, target, &result, false, nullptr, &ran);
    if (ran && value) value->Set(&result.value, true);
}

// Calculates a formula and gives the value to its receiver, returning the receiver's answer. That
// is 0 when the formula did not run, when its receiver has no calculation interface, or when the
// receiver failed with an error that is not passed on.
int32_t CFormulaList::CalculateAndStore(int32_t index, uint16_t flags, TIterParams* iteration) {
    // The list's document is held as the recalculation thread expects, then the list.
    TOwnerSemaphoreHolder documentLock(Document(), 0);
    TOwnerSemaphoreHolder listLock(this, 0);
    TSemaphoreHolder interpreterLock(CInterpreter::SynchronizeSemaphore(), 0);
    // Declared after the locks, the result is destroyed before they are released.
    TVStackElement result;
    TAddress receiver;
    bool ran = false;
    Interpret(index, nullptr, &result, true, &receiver, &ran);
    if (!ran) return 0;
    CObject* object = receiver.Object();
    if (!object) return 0;
    CCalcInterface* calc = CCalculator::CalcInterface(object);
    if (!calc) return 0;
    // The receiver stays while its value is delivered. A failure of the receiver is its own,
    // except a cancellation or a busy document, which the recalculation thread retries.
    object->AddRef();
    int32_t answer = 0;
    try {
        // Delivery happens with the document, the list and the interpreter still locked, so code
        // reached from SetFormulaValue runs under these locks.
        answer =
            calc->SetFormulaValue(receiver.Part(), &result.value, result.formats, iteration, flags);
    } catch (CException* e) {
        bool passOn = false;
        // Only passOn matters here; the code is dropped because the failure concerns the receiver
        // and not the formula's value.
        ErrorCodeOf(e, &passOn);
        if (passOn) {
            object->Release();
            throw;
        }
        e->Release();
    } catch (...) {
        object->Release();
        throw;
    }
    object->Release();
    return answer;
}

// Gives the receiver an error value in place of a result. Hidden formulas are passed over, and
// every CException from the receiver is dropped, cancellations included.
void CFormulaList::SetErrorValue(int32_t index) {
    TAddress receiver;
    if (!RecordReceiver(index, &receiver)) return;
    CCalcInterface* calc = CCalculator::CalcInterface(receiver.Object());
    if (!calc) return;
    TValue error(kTypeCalcError, static_cast<uint32_t>(kStatusCalcError10));
    try {
        calc->SetFormulaValue(receiver.Part(), &error, nullptr, nullptr, 0);
    } catch (CException* e) {
        e->Release();
    }
}

// Unlike SetErrorValue this lets an exception from the receiver through, so the caller has to be
// ready for one.
void CFormulaList::MarkCircular(int32_t formula) {
    TAddress receiver;
    if (!RecordReceiver(formula, &receiver)) return;
    CCalcInterface* calc = CCalculator::CalcInterface(receiver.Object());
    if (!calc) return;
    TValue error(kTypeCalcError, static_cast<uint32_t>(kStatusCalcCircularMarked));
    calc->SetFormulaValue(receiver.Part(), &error, nullptr, nullptr, 0);
}

// False means unreadable, hidden or without a receiver, and receiver is then left as it was.
bool CFormulaList::GetReceiver(int32_t formula, TAddress* receiver) {
    TAddress at;
    if (!RecordReceiver(formula, &at) || at.IsEmpty()) return false;
    if (receiver) *receiver = at;
    return true;
}

// Points a formula at another receiver. In an object's list only the part is taken, as the item is
// the owner. Dependencies made for the former receiver are not touched here.
void CFormulaList::SetReceiver(int32_t formula, const TAddress& receiver) {
    std::vector<uint8_t> bytes;
    TFormulaRecord layout;
    if (!Record(formula, &layout, &bytes)) return;
    Put32(bytes.data() + layout.headerSize - 4, receiver.Part());
    // The new part must be stored before RecordItems runs, because that reads the record again and
    // may write it back with a new id.
    ReplaceAt(formula, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!belongsToObject) {
        std::vector<TAddress>* held = ItemsOf(formula);
        if (held->empty()) held->resize(1);
        (*held)[0] = TAddress(receiver.Item(), 0);
        RecordItems(formula, kItemsToIds);
    }
}
