/*
 * Keeps the functions a module's formulas refer to by number: a stored list whose elements are a
 * head followed by tagged data, and a run-time table of group and id at the same numbers. A stored
 * or old list is only adopted at first; FunctionList checks, swaps or converts it on first use,
 * and RuntimeFuncInfo then resolves its heads to groups. Numbers never shift, so damaged or
 * unresolved functions keep an empty place. New functions go to the end of list and table
 * together. Other methods reach elements through ValidNumber, which makes sure that the list has
 * been prepared.
 */
#include "calc/functions/module_functions.h"

#include "calc/calculator/calc_interface.h"
#include "calc/functions/docu_function_list.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "calc/module/calc_module_document.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/document_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/lists/list32.h"
#include "core/lists/transfer_cache.h"
#include "core/lists/var_list.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "storage/documents/document.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The list flags of a function list, and the largest description record that is read.
constexpr uint16_t kFunctionListFlags = 16;
// The count of kinds is a single byte, so a record has at most 6 + 255 = 261 meaningful bytes and
// fits a buffer of this size.
constexpr int32_t kMaxStoredDescBytes = 262;
// One byte that is written as 0, the count, two single-byte values and one two-byte value; the
// kinds follow.
constexpr int32_t kStoredDescFixedBytes = 6;
// Argument kinds: bit 0x10 set where bit 0x80 is clear is what older versions got wrong.
constexpr uint8_t kKindRepairBit = 0x10;
constexpr uint8_t kKindReferenceBit = 0x80;
// Null until a starter is set; references to the trigger functions then start nothing.
TStartCalcTrigger sTriggerStarter = nullptr;

void Reverse(uint8_t* p, size_t n) {
    std::reverse(p, p + n);
}

// A value of the type in the other byte order, put into the program's.
void SwapTypedData(uint8_t* p, uint32_t length) {
    if (length < 4) return; // group data too short to carry a type: raw bytes
    // The type comes first and must be turned before it can be read, as it decides how the data
    // after it are converted.
    Reverse(p, 4);
    uint32_t type;
    std::memcpy(&type, p, sizeof type);
    if (length == 4 || type == 0) return;
    // The array bit is no part of the type the manager is registered for. It only chooses between
    // converting one value and converting an array of them.
    const uint32_t base = type & ~kTypeArrayBit;
    TSwapBlock block{p + 4, 0, base, static_cast<int32_t>(length - 4), 0};
    TTypeRegistrator::LookupManager(base)((type & kTypeArrayBit) ? kOpSwapArray : kOpSwapOne,
                                          &block);
}

// Whether the element is a head and tagged data in ascending tag order that end where the
// element ends, with a description record no shorter than its count says; with `swap` the element
// is put into the program's byte order on the way.
bool CheckElement(std::vector<uint8_t>* element, bool swap) {
    // With swap the bytes change as the walk goes on, so a failed element may be left half
    // converted. The caller works on a copy and throws a failed one away.
    std::vector<uint8_t>& e = *element;
    if (e.size() < static_cast<size_t>(kFunctionHeadBytes)) return false;
    if (swap) {
        // The head has three four-byte fields at 0, 4 and 8 and a two-byte one at 12; each is
        // turned by itself.
        for (size_t at : {0, 4, 8})
            Reverse(e.data() + at, 4);
        Reverse(e.data() + 12, 2);
    }
    size_t at = kFunctionHeadBytes;
    uint32_t previous = 0;
    while (at < e.size()) {
        // An entry needs at least its four-byte tag and one byte of length.
        if (e.size() - at < 5) return false;
        // The tag must be in the program's order before it is compared, or the order check would
        // reject good elements.
        if (swap) Reverse(e.data() + at, 4);
        uint32_t tag;
        std::memcpy(&tag, e.data() + at, sizeof tag);
        if (tag < previous) return false; // the entries are kept in ascending tag order
        previous = tag;
        at += 4;
        // The packed length: one byte below 0x80 (0xFF says none), two up to 0xBF, else four.
        const uint8_t first = e[at];
        const size_t lengthBytes = first < 0x80 || first == 0xFF ? 1 : (first < 0xC0 ? 2 : 4);
        // Checked before the length is read, since the reader takes its two or four bytes without
        // knowing where the element ends.
        if (e.size() - at < lengthBytes) return false;
        void* cursor = e.data() + at;
        const uint32_t length = ReadPackedUInt32(&cursor);
        at += lengthBytes;
        // Compared with the bytes that remain, not by adding to the position, so a huge length
        // cannot overflow past the check.
        if (first == 0xFF || length > e.size() - at) return false;
        // A description record is made of single bytes and a value stored high byte first, so it
        // reads the same in both byte orders and is checked but never swapped.
        if (tag == kTagFunctionDesc) {
            TStoredFunctionDesc desc;
            if (!TStoredFunctionDesc::Parse(e.data() + at, static_cast<int32_t>(length), &desc))
                return false;
        } else if (swap) {
            SwapTypedData(e.data() + at, length);
        }
        at += length;
    }
    return true;
}

std::vector<uint8_t> ElementBytes(CVarList* list, int32_t number) {
    std::vector<uint8_t> bytes(list->ElementSize(number));
    uint32_t size = 0;
    if (!bytes.empty())
        list->GetAt(number, bytes.data(), static_cast<uint32_t>(bytes.size()), &size);
    // Cut to the size the list reported, so no bytes that were not filled in are passed on.
    bytes.resize(std::min<size_t>(size, bytes.size()));
    return bytes;
}

} // namespace

// The previous starter is handed back, null if there was none.
TStartCalcTrigger SetCalcTriggerStarter(TStartCalcTrigger starter) {
    TStartCalcTrigger previous = sTriggerStarter;
    sTriggerStarter = starter;
    return previous;
}

// ---- TFunctionHead, TStoredFunctionDesc ----

TFunctionHead TFunctionHead::Read(const uint8_t* bytes) {
    // Copied field by field, so the bytes need no alignment and padding in the struct does not
    // matter. The caller must provide the full 14 bytes.
    TFunctionHead h;
    std::memcpy(&h.groupId, bytes, 4);
    std::memcpy(&h.functionId, bytes + 4, 4);
    std::memcpy(&h.dependencies, bytes + 8, 4);
    std::memcpy(&h.version, bytes + 12, 2);
    return h;
}

void TFunctionHead::Write(uint8_t* bytes) const {
    std::memcpy(bytes, &groupId, 4);
    std::memcpy(bytes + 4, &functionId, 4);
    std::memcpy(bytes + 8, &dependencies, 4);
    std::memcpy(bytes + 12, &version, 2);
}

TStoredFunctionDesc TStoredFunctionDesc::From(const TRuntimeFunctionDesc& desc) {
    TStoredFunctionDesc d;
    d.byte2 = desc.repeat;
    d.byte3 = desc.firstDeferred;
    d.value = desc.flags;
    for (int i = 0; i < desc.typeCount; ++i)
        d.kinds.push_back(desc.ParameterType(i));
    return d;
}

bool TStoredFunctionDesc::Parse(const uint8_t* bytes, int32_t size, TStoredFunctionDesc* out) {
    if (size < kStoredDescFixedBytes) return false;
    const int32_t n = bytes[1];
    // The count must fit in what is there: 3 kinds need at least 9 bytes. Extra bytes behind them
    // are accepted and ignored, and a refused record leaves the output unchanged.
    if (kStoredDescFixedBytes + n > size) return false;
    out->byte2 = bytes[2];
    out->byte3 = bytes[3];
    // High byte first whatever the machine: 0x01 and 0x02 give 0x0102. Bytes writes it the same
    // way.
    out->value = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    out->kinds.assign(bytes + kStoredDescFixedBytes, bytes + kStoredDescFixedBytes + n);
    return true;
}

// Byte 0 stays 0. The count is cut to one byte, so there must be no more than 255 kinds for Parse
// to read the record back.
std::vector<uint8_t> TStoredFunctionDesc::Bytes() const {
    std::vector<uint8_t> b(kStoredDescFixedBytes + kinds.size());
    b[1] = static_cast<uint8_t>(kinds.size());
    b[2] = byte2;
    b[3] = byte3;
    b[4] = static_cast<uint8_t>(value >> 8);
    b[5] = static_cast<uint8_t>(value & 0xFF);
    std::copy(kinds.begin(), kinds.end(), b.begin() + kStoredDescFixedBytes);
    return b;
}

// ---- TModuleFunctions ----

TModuleFunctions::~TModuleFunctions() {
    // The table holds one use per filled place; places that were not resolved have no group.
    for (TRuntimeFunction& f : table)
        if (f.group) f.group->Release();
    if (transferCache) transferCache->Release();
    if (list) list->Release();
    if (oldList) oldList->Release();
}

bool TModuleFunctions::AdoptStoredList(CVarList* stored, bool otherByteOrder) {
    // A module has one source of functions. A second list is refused, since numbers already given
    // out would mean other functions.
    if (!stored || list || oldList) return false;
    stored->AddRef();
    list = stored;
    // Checked, and converted when it must be, on first use.
    preparePending = true;
    // Remembered until the first use, when PrepareElements gets it.
    swapPending = otherByteOrder;
    return true;
}

// The old list is kept as it is, with a use of its own, until FunctionList converts it.
bool TModuleFunctions::AdoptOldList(CDocuFunctionList* old) {
    if (!old || list || oldList) return false;
    old->AddRef();
    oldList = old;
    return true;
}

void TModuleFunctions::PrepareElements(bool swap) {
    // Both flags are cleared before the work starts. A second run with swap would turn converted
    // elements back into the wrong order.
    preparePending = false;
    swapPending = false;
    for (int32_t n = 1; n <= list->Count(); ++n) {
        std::vector<uint8_t> e = ElementBytes(list, n);
        if (e.empty()) continue;
        bool sound = false;
        try {
            sound = CheckElement(&e, swap);
        } catch (CException* x) {
            x->Release(); // a value its type cannot convert: the element is damaged
        }
        // A damaged element is emptied, not removed, so that the functions after it keep their
        // numbers. A sound one is written back only if its bytes were swapped.
        if (!sound)
            list->ReplaceAt(n, nullptr, 0);
        else if (swap)
            list->ReplaceAt(n, e.data(), static_cast<uint32_t>(e.size()));
    }
}

void TModuleFunctions::ConvertOldList() {
    CDocuFunctionList* old = oldList;
    // The use moves to the local, which is released on success as well as on an exception. The
    // member is cleared at once, so the list is not converted twice.
    oldList = nullptr;
    list = new CVarList(ListOwner(), 0, 0, kFunctionListFlags, 0);
    try {
        for (int32_t n = 1; n <= old->Count(); ++n) {
            // Elements of another size (a damaged stored list) hold no head: the function
            // keeps its number with nothing in it.
            if (old->ElementSize() != kFunctionHeadBytes) {
                list->InsertBefore(n, nullptr, 0, true);
                continue;
            }
            uint8_t head[kFunctionHeadBytes];
            old->GetAt(n, head);
            // The head is taken over byte for byte; the name, kept in a separate list before,
            // becomes tagged data behind it.
            list->InsertBefore(n, head, kFunctionHeadBytes, true);
            // A read list may lack its names, or some of them.
            CStrList* names = old->Names();
            if (!names || !names->ElementValid(n)) continue;
            TempRef<CStr> name(names->GetAt(n, nullptr));
            if (!name) continue;
            // The name is stored as UTF-16, the encoding GetFunctionName asks for.
            name->ConvertToUnicode();
            TTaggedListAccess data(list, n, kFunctionHeadBytes);
            data.SetString(kTagFunctionName, name.Get(), 0);
        }
    } catch (...) {
        old->Release();
        throw;
    }
    old->Release();
}

const CObject* TModuleFunctions::ListOwner() const {
    return module;
}

// The order matters: an adopted list is checked before anyone sees it, an old one is converted
// next, and an empty one is made only if neither was there. Code that uses the member directly
// must have come through here first.
CVarList* TModuleFunctions::FunctionList(bool create) {
    if (list && preparePending) PrepareElements(swapPending);
    if (!list && oldList) ConvertOldList();
    if (!list && create) list = new CVarList(ListOwner(), 0, 0, kFunctionListFlags, 0);
    return list;
}

const std::vector<TRuntimeFunction>* TModuleFunctions::RuntimeFuncInfo(bool create) {
    if (tableBuilt) return &table;
    CVarList* functions = FunctionList(create);
    if (!functions) return nullptr;
    // Set before the loop, so that a call that comes back here meanwhile gets the table as far as
    // it is filled and does not start a second build.
    tableBuilt = true;
    // One place per element from the start, so function n is at n - 1 even when those before it
    // could not be resolved.
    table.assign(static_cast<size_t>(functions->Count()), TRuntimeFunction{});
    CFunctionGroupList* groups = CFunctionGroupList::Existing();
    for (int32_t n = 1; n <= functions->Count(); ++n) {
        TFunctionHead head;
        if (!ReadHead(n, &head)) continue;
        uint32_t groupId = head.groupId, functionId = head.functionId;
        TRuntimeFunction entry;
        // The resolution may replace the group and function ids it is given. If it fails, the
        // place stays without a group, while the stored element keeps its data.
        if (!groups->ResolveDocuFunction(&groupId, &functionId, module, n, nullptr, &entry))
            continue;
        const bool wasNamedOnly =
            head.groupId == kNamedOnlyFunctionGroupId && groupId != head.groupId;
        // Changed ids go into the stored head, so the function is found directly under them next
        // time.
        if (groupId != head.groupId || functionId != head.functionId) {
            head.groupId = groupId;
            head.functionId = functionId;
            WriteHead(n, head);
        }
        entry.group->AddRef();
        table[static_cast<size_t>(n - 1)] = entry;
        // A placeholder only stands in for the function, so the stored data are left as they are.
        if (entry.group->IsPlaceholder()) continue;
        TempRef<Sorvex::ITaggedAccess> data(AcquireFunctionData(n));
        // The function was known by its name alone and now has a real group, so the look-up name
        // has done its work. The number is noted, because AcquireDamagedFunctionList repairs the
        // descriptions of just these functions.
        if (wasNamedOnly) {
            data->Remove(kTagFunctionLookupName);
            namedOnly.push_back(n);
        }
        int32_t size = 0;
        // Without a stored description, the group is asked to enter the function in the document
        // again.
        if (!data->Find(kTagFunctionDesc, &size, nullptr, false))
            entry.group->AddToDocu(entry.id, module, n);
    }
    return &table;
}

// An element shorter than a head counts as invalid, which covers the emptied ones. After a true
// answer the list member is set and prepared, and callers use it directly.
bool TModuleFunctions::ValidNumber(int32_t number) {
    CVarList* functions = FunctionList(false);
    return functions && number >= 1 && number <= functions->Count() &&
           functions->ElementSize(number) >= static_cast<uint32_t>(kFunctionHeadBytes);
}

bool TModuleFunctions::ReadHead(int32_t number, TFunctionHead* head) {
    if (!ValidNumber(number)) return false;
    uint8_t bytes[kFunctionHeadBytes];
    uint32_t size = 0;
    list->GetAt(number, bytes, kFunctionHeadBytes, &size);
    *head = TFunctionHead::Read(bytes);
    return true;
}

void TModuleFunctions::WriteHead(int32_t number, const TFunctionHead& head) {
    if (!ValidNumber(number)) return;
    // The whole element is read and written back, because replacing it with the head alone would
    // lose the tagged data behind it.
    std::vector<uint8_t> e = ElementBytes(list, number);
    head.Write(e.data());
    list->ReplaceAt(number, e.data(), static_cast<uint32_t>(e.size()));
}

int32_t TModuleFunctions::Count() {
    CVarList* functions = FunctionList(false);
    return functions ? functions->Count() : 0;
}

int32_t TModuleFunctions::LookupFunction(CFunctionGroup* group, uint32_t id, bool add) {
    // A plain look-up passes false and so never creates a list; adding does.
    const std::vector<TRuntimeFunction>* functions = RuntimeFuncInfo(add);
    if (functions) {
        // Groups are not compared: two groups that offer one run-time id share its element.
        for (size_t k = 0; k < functions->size(); ++k)
            if ((*functions)[k].group && (*functions)[k].id == id)
                return static_cast<int32_t>(k + 1);
    }
    if (!add || !group || !functions) return 0;
    // List and table have the same length, so the next number is the same in both: with four
    // functions, the new one is 5.
    const auto k = static_cast<int32_t>(table.size() + 1);
    TFunctionHead head;
    head.groupId = group->GroupId();
    head.functionId = id;
    head.version = group->Version();
    uint8_t bytes[kFunctionHeadBytes];
    head.Write(bytes);
    // The element must exist before its name is set, since the name goes into its tagged data.
    list->InsertBefore(k, bytes, kFunctionHeadBytes, true);
    group->AddRef();
    table.push_back({group, id});
    TempRef<CStr> named(group->GetFunctionName(id, nullptr, 0));
    if (named) {
        SetFunctionName(k, *named.Get());
    } else {
        // A group that gives no name gets one made from the number, such as "unknown5".
        const std::string text = "unknown" + std::to_string(k);
        SetFunctionName(k, CStr(text.c_str()));
    }
    if (group->AddToDocu(id, module, k) != id) WriteHead(k, head);
    return k;
}

int32_t TModuleFunctions::LookupFunction(uint32_t id) {
    return LookupFunction(nullptr, id, false);
}

void TModuleFunctions::GetRuntimeFunction(int32_t number, TRuntimeFunction* entry) {
    *entry = TRuntimeFunction{};
    const std::vector<TRuntimeFunction>* functions = RuntimeFuncInfo(false);
    if (functions && number >= 1 && number <= static_cast<int32_t>(functions->size()))
        *entry = (*functions)[static_cast<size_t>(number - 1)];
}

int32_t TModuleFunctions::GetFuncDeps(int32_t number) {
    TFunctionHead head;
    return ReadHead(number, &head) ? head.dependencies : 0;
}

void TModuleFunctions::HandleFunctionReference(int32_t number, const TAddress& formula, bool create,
                                               bool withDependencies) {
    TRuntimeFunction f;
    GetRuntimeFunction(number, &f);
    TFunctionHead head;
    // A function that was not resolved has nobody to tell and keeps its stored count.
    if (!f.group || !ReadHead(number, &head)) return;
    // The triggers start when a reference is made; nothing is stopped here when one is removed.
    if (create && f.group->GroupId() == kBuiltinFunctionGroupId && sTriggerStarter) {
        if (f.id == kFunctionTriggerSeconds) sTriggerStarter(TCalcTrigger::kSeconds);
        if (f.id == kFunctionTriggerMinutes) sTriggerStarter(TCalcTrigger::kMinutes);
        if (f.id == kFunctionTriggerHours) sTriggerStarter(TCalcTrigger::kHours);
    }
    TRuntimeFunctionDesc desc;
    const bool chained =
        f.group->GetFunctionDesc(f.id, &desc) && (desc.flags & kFunctionFlagDependencies) != 0;
    if (!chained) {
        // Plain uses are counted below zero: two references take 0 to -2, and removing one gives
        // -1. This sets the count apart from the positive values used with the calculator's
        // dependencies.
        head.dependencies += create ? -1 : 1;
        WriteHead(number, head);
    } else if (withDependencies) {
        // For functions with the dependency flag the field is the calculator's value, which it may
        // change through the pointer. A negative one is a count of plain uses, so nothing is
        // created on it, and nothing is removed unless the value is above zero.
        if (CCalculator* service = CCalculator::Service()) {
            int32_t value = head.dependencies;
            CObject* document = module ? module->Document() : nullptr;
            if (create && value >= 0)
                service->CreateDependency(&value, document, formula, 0, nullptr);
            else if (!create && value > 0)
                service->RemoveDependency(&value, document, formula, 0, nullptr);
            // The head is written only if the value moved, which spares rewriting the element.
            if (value != head.dependencies) {
                head.dependencies = value;
                WriteHead(number, head);
            }
        }
    }
    // The group hears of the change whether or not a dependency was kept.
    f.group->FunctionUseChange(f.id, formula, create);
}

void TModuleFunctions::SetFunctionName(int32_t number, const CStr& name) {
    TempRef<Sorvex::ITaggedAccess> data(AcquireFunctionData(number));
    if (!data) return;
    if (name.Encoding() == kStrEncodingUTF16) {
        data->SetString(kTagFunctionName, &name, 0);
        return;
    }
    // The caller's string is constant, so a copy is converted to the encoding of the stored names.
    CStr copy(name);
    copy.ConvertToUnicode();
    data->SetString(kTagFunctionName, &copy, 0);
}

CStr* TModuleFunctions::GetFunctionName(int32_t number, CStr* text, uint16_t flags) {
    TRuntimeFunction f;
    GetRuntimeFunction(number, &f);
    // The group's own name comes first; the stored one serves when the group is missing or does
    // not know the function.
    if (f.group && f.id != 0)
        if (CStr* named = f.group->GetFunctionName(f.id, text, flags)) return named;
    TempRef<Sorvex::ITaggedAccess> data(AcquireFunctionData(number));
    if (!data) {
        // A failed look-up empties the caller's string, so an earlier name cannot be taken for the
        // answer.
        if (text) text->Set(nullptr, 0, 0);
        return nullptr;
    }
    return data->GetString(kTagFunctionName, text, kStrEncodingUTF16, 0);
}

Sorvex::ITaggedAccess* TModuleFunctions::AcquireFunctionData(int32_t number) {
    if (!ValidNumber(number)) return nullptr;
    // The access works on the data behind the head, so it cannot reach the head's fields. The
    // caller owns it.
    return new TTaggedListAccess(list, number, kFunctionHeadBytes);
}

int32_t TModuleFunctions::TransferFunction(CCalcModuleDocument* from, int32_t number) {
    // Within one module a function keeps its number.
    if (!from || from == module) return number;
    TModuleFunctions& source = from->Functions();
    CVarList* fromList = source.FunctionList(true);
    CVarList* functions = FunctionList(true);
    if (!transferCache) transferCache = new CTransferCache(nullptr, functions);
    // A function transferred before keeps its new number, so repeated copying adds no second
    // element.
    if (const int32_t known = transferCache->Lookup(fromList, number); known > 0) return known;
    TRuntimeFunction entry;
    source.GetRuntimeFunction(number, &entry);
    if (!entry.group || !source.ValidNumber(number)) return 0;
    // The table must be built before the search and before the new number is taken from its
    // length.
    RuntimeFuncInfo(true);
    int32_t answer = 0;
    // Group and id must both match here, whereas LookupFunction goes by the id alone.
    for (size_t k = 0; k < table.size() && !answer; ++k)
        if (table[k].group == entry.group && table[k].id == entry.id)
            answer = static_cast<int32_t>(k + 1);
    if (!answer) {
        std::vector<uint8_t> e = ElementBytes(fromList, number);
        TFunctionHead head = TFunctionHead::Read(e.data());
        // The stored uses belong to the formulas of the other module, so here the count starts at
        // 0. Name and description travel with the rest of the element.
        head.dependencies = 0;
        head.Write(e.data());
        answer = static_cast<int32_t>(table.size() + 1);
        functions->InsertBefore(answer, e.data(), static_cast<uint32_t>(e.size()), true);
        entry.group->AddRef();
        table.push_back(entry);
    }
    // Functions found in the table are remembered like new ones; a failed transfer, answered with
    // 0, is not.
    transferCache->Add(fromList, number, answer);
    return answer;
}

bool TModuleFunctions::CloneCompleteFunctionList(CCalcModuleDocument* from) {
    // Only a module without functions can take a whole list, as the numbers must come out the same
    // on both sides.
    if (list || oldList || tableBuilt) return false;
    CVarList* fromList = from ? from->Functions().FunctionList(false) : nullptr;
    // Nothing to copy counts as success, and no list is made for it.
    if (!fromList || fromList->Count() == 0) return true;
    list = new CVarList(ListOwner(), fromList->Count(), 0, kFunctionListFlags, 0);
    bool inPlace = true;
    for (int32_t n = 1; n <= fromList->Count(); ++n) {
        const std::vector<uint8_t> e = ElementBytes(fromList, n);
        // A single element that lands on another number makes the whole answer false, but copying
        // goes on.
        inPlace =
            list->InsertBefore(n, e.data(), static_cast<uint32_t>(e.size()), true) == n && inPlace;
    }
    // Building the table resolves the copied heads against the groups for this module.
    RuntimeFuncInfo(true);
    return inPlace && list->Count() == fromList->Count();
}

CList32* TModuleFunctions::AcquireDamagedFunctionList() {
    // Building the table is also what fills the list of functions known by name only.
    const std::vector<TRuntimeFunction>* functions = RuntimeFuncInfo(true);
    if (!functions || functions->empty()) return nullptr;
    CList32* inUse = nullptr;
    for (const int32_t k : namedOnly) {
        TempRef<Sorvex::ITaggedAccess> data(AcquireFunctionData(k));
        if (!data) continue;
        uint8_t bytes[kMaxStoredDescBytes];
        const int32_t size = data->GetData(kTagFunctionDesc, bytes, kMaxStoredDescBytes);
        TStoredFunctionDesc desc;
        // A missing or unreadable description is passed over and stays as it is.
        if (size < 0 || !TStoredFunctionDesc::Parse(bytes, size, &desc)) continue;
        bool changed = false;
        for (uint8_t& kind : desc.kinds) {
            // A kind of 0x12 becomes 0x02, while 0x92 keeps its bit because 0x80 is set too. Once
            // repaired, a record no longer matches, so a second call changes nothing.
            if ((kind & kKindRepairBit) && !(kind & kKindReferenceBit)) {
                kind = static_cast<uint8_t>(kind & ~kKindRepairBit);
                changed = true;
            }
        }
        if (!changed) continue;
        const std::vector<uint8_t> record = desc.Bytes();
        data->SetData(kTagFunctionDesc, record.data(), static_cast<uint32_t>(record.size()));
        if (module) DocumentSetNitDirty(module->Document());
        // Only repaired functions that formulas use are reported. The list is made at the first of
        // them, so null means that none is affected; otherwise the caller releases it.
        if (GetFuncDeps(k) != 0) {
            if (!inUse) inUse = new CList32(nullptr, 0, 0, 0, 0);
            inUse->InsertInOrder(k);
        }
    }
    return inUse;
}

std::vector<uint32_t> TModuleFunctions::ClearDependencies() {
    std::vector<uint32_t> used;
    for (int32_t n = 1; n <= Count(); ++n) {
        TFunctionHead head;
        if (!ReadHead(n, &head) || head.dependencies == 0) continue;
        // The ids of the built-in functions that were in use are collected before the field is
        // cleared, since nothing records them afterwards.
        if (head.groupId == kBuiltinFunctionGroupId) used.push_back(head.functionId);
        head.dependencies = 0;
        WriteHead(n, head);
    }
    return used;
}

std::vector<uint8_t> TModuleFunctions::FunctionData(int32_t number) {
    if (!ValidNumber(number)) return {};
    std::vector<uint8_t> e = ElementBytes(list, number);
    // A valid number guarantees at least a full head, so the start never lies beyond the end. A
    // function without data gives an empty vector, as an unknown number does.
    return std::vector<uint8_t>(e.begin() + kFunctionHeadBytes, e.end());
}

bool TModuleFunctions::SetFunctionData(int32_t number, const uint8_t* block, uint32_t size) {
    TempRef<Sorvex::ITaggedAccess> data(AcquireFunctionData(number));
    if (!data || !block || size == 0) return false;
    uint32_t tag = 0;
    int32_t length = 0;
    // Name, description and look-up name are the module's own entries and do not count. Whatever
    // else is found belongs to the group and is not overwritten.
    for (void* e = data->First(&tag, &length, nullptr); e; e = data->Next(&tag, &length, nullptr))
        if (tag != kTagFunctionName && tag != kTagFunctionDesc && tag != kTagFunctionLookupName)
            return false; // the group's data are there already
    TTaggedMallocAccess incoming(0);
    incoming.ReadBytes(block, static_cast<int32_t>(size));
    // The block is checked as a whole before the first entry is written, so a malformed one leaves
    // the element unchanged.
    if (!incoming.IsWellFormed()) return false;
    // Entries are set one at a time by tag, so those already in the element stay unless the block
    // has the same tag.
    for (void* e = incoming.First(&tag, &length, nullptr); e;
         e = incoming.Next(&tag, &length, nullptr))
        data->SetData(tag, e, static_cast<uint32_t>(length));
    return true;
}
