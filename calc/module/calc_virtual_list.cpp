/*
 * Keeps formula references whose component is known only by a name number, each as a list element
 * with a descriptor and a packed 12-byte entry beside it. The interface at the top turns a
 * reference record into an element number and an element number back into a record. Every element
 * holds one use of its name in the module document, so adding, copying and deleting must keep
 * those uses balanced. The last part rewrites elements of the old form in place, with the help of
 * a dictionary of old names that is dropped afterwards.
 */
#include "calc/module/calc_virtual_list.h"

#include "calc/module/calc_module_document.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "storage/item_containers/task_progress.h"

#include <algorithm>
#include <cstring>
#include <vector>

TClass CCalcVirtInterface::sClass(kCCalcVirtInterfaceClassTag, kCCalcInterfaceClassTag, 0,
                                  &CCalcVirtInterface::RegisterClass);
TClass CCalcVirtualList::sClass(kCCalcVirtualListClassTag, kCUseVarListClassTag, 1,
                                &CCalcVirtualList::RegisterClass);

// ---- the interface ----

bool CCalcVirtInterface::DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) {
    auto* list = static_cast<CCalcVirtualList*>(Component());
    if (!desc || !desc->desc || desc->virtualIndex == 0) return false;
    // AddElement takes a use of the name for the element; the use held by the record passed in is
    // not touched.
    const int32_t element = list->AddElement(desc->virtualIndex, desc->desc);
    if (element == 0) return false;
    *part = static_cast<uint32_t>(element);
    return true;
}

bool CCalcVirtInterface::DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) {
    // Elements count from 1, so part 0 names none and the base class answers for it.
    if (part == 0) return CCalcInterface::DataPartToDesc(part, desc);
    auto* list = static_cast<CCalcVirtualList*>(Component());
    const int32_t element = static_cast<int32_t>(part);
    const uint16_t name = list->ElementName(element);
    // The order of the tests matters: UseComponentName comes last because it takes a use of the
    // name for the record handed out, and no later test may fail and leave that use behind.
    if (!desc || name == 0 || !list->Module() || !list->Module()->UseComponentName(name))
        return false;
    desc->desc = list->CopyElementDesc(element);
    list->AddRef();
    desc->object = list;
    desc->virtualIndex = name;
    return true;
}

// ---- the list ----

namespace {

constexpr uint16_t kVirtualListFlags = 16;
// The stored entry: kind, name, flags, dependency at these offsets.
constexpr int16_t kVirtualEntryBytes = 12;
constexpr uint32_t kTypeVirtualEntry = 0x155E840;
constexpr uint32_t kFieldOldNames = 0x1561015;
constexpr uint32_t kFieldVirtualEntries = 0x1561025;

void RegisterVirtualEntry();
TStruct sVirtualEntryStruct(kTypeVirtualEntry, 0, 0, &RegisterVirtualEntry);

void RegisterVirtualEntry() {
    const int32_t c =
        gClassList->RegisterClass(&sVirtualEntryStruct, 1, kVirtualEntryBytes, nullptr);
    // The offsets 0, 4, 6 and 8 must agree with the packing in SetEntry and with the readers that
    // copy the name from byte 4.
    gClassList->AddField(c, 0x155E815, kTypeTag, 0, 0);
    gClassList->AddField(c, 0x155E825, kTypeNameNumber, 0, 4);
    gClassList->AddField(c, 0x155E835, kTypeUInt16, 0, 6);
    gClassList->AddField(c, 0x155E845, kTypeIndex, 0, 8);
}

CObject* MakeVirtualList(const RItem& item, TClassInstanceSize size) {
    return new CCalcVirtualList(item, size);
}

} // namespace

void CCalcVirtualList::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CCalcVirtualList), &MakeVirtualList);
    gClassList->AddField(c, kFieldOldNames, kCUDictClassTag | kPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CCalcVirtualList, oldNames));
    gClassList->AddField(c, kFieldVirtualEntries, kCFixedListClassTag | kPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CCalcVirtualList, entries));
}

// The base receives the address of calc before calc is constructed, so during its own construction
// it may only store the pointer.
CCalcVirtualList::CCalcVirtualList(CObject* owner, CCalcModuleDocument* module)
    : CCalcModuleList(owner, module, kVirtualListFlags, &calc, kVirtualEntryBytes,
                      kTypeVirtualEntry),
      calc(this) {}

CCalcVirtualList::CCalcVirtualList(const RItem& item, TClassInstanceSize size)
    : CCalcModuleList(item, size, &calc, kVirtualEntryBytes, kTypeVirtualEntry), calc(this) {}

CCalcVirtualList::~CCalcVirtualList() {
    if (oldNames) oldNames->Release();
}

// Packs field by field, so the stored layout does not hang on how the compiler pads the struct: 4
// + 2 + 2 + 4 bytes give the 12 of an entry.
void CCalcVirtualList::SetEntry(int32_t element, const TVirtualEntry& entry) {
    uint8_t b[kVirtualEntryBytes];
    std::memcpy(b, &entry.kind, 4);
    std::memcpy(b + 4, &entry.name, 2);
    std::memcpy(b + 6, &entry.flags, 2);
    std::memcpy(b + 8, &entry.dependency, 4);
    WriteEntry(element, b);
}

// The name's use is taken before the insertion, so an element never exists without it; if the
// insertion throws, the use is given back and the exception goes on.
int32_t CCalcVirtualList::AddElement(uint16_t name, const TReferenceDesc* desc) {
    if (!desc || name == 0 || !module || !module->UseComponentName(name)) return 0;
    int32_t element = 0;
    try {
        element = InsertInOrder(desc, static_cast<uint32_t>(desc->Size()));
    } catch (...) {
        module->ReleaseComponentName(name);
        throw;
    }
    SetEntry(element, {desc->kind, name, desc->flags, 0});
    return element;
}

uint16_t CCalcVirtualList::ElementName(int32_t element) {
    uint8_t b[kVirtualEntryBytes];
    if (!ReadEntry(element, b)) return 0;
    uint16_t name;
    std::memcpy(&name, b + 4, 2);
    return name;
}

void CCalcVirtualList::DeleteAt(int32_t element) {
    if (!ElementValid(element)) return;
    // Only the last use gives up the name. It must be read and released before the base deletes
    // the element, and the entry is zeroed so that the freed place no longer carries a name
    // number. With three uses left, only the base call runs.
    if (UseCountAt(element) <= 1) {
        const uint16_t name = ElementName(element);
        if (module && name) module->ReleaseComponentName(name);
        if (name) SetEntry(element, {});
    }
    CUseVarList::DeleteAt(element);
}

// ---- the old format ----

namespace {

// An old element: 4 bytes, the name's number in the old names, then the descriptor.
constexpr size_t kOldVirtualHeadBytes = 6;

} // namespace

int32_t CCalcVirtualList::EntryFlagsOffset() const {
    return 6;
}

// When the module is absent or refuses the name, the copy gets name 0, and DeleteAt later releases
// nothing for it.
void CCalcVirtualList::PrepareCopiedEntry(uint8_t* b) {
    // The copy names the same component; it has no dependency of its own yet.
    uint16_t name = 0;
    std::memcpy(&name, b + 4, 2);
    if (!module || !module->UseComponentName(name)) name = 0;
    std::memcpy(b + 4, &name, 2);
    std::memset(b + 8, 0, 4);
}

void CCalcVirtualList::SwapOldElementHead(uint8_t* data, uint32_t size) {
    // 4 bytes (32 bits), then the name's number (16 bits); the rest is raw.
    if (size >= 4) std::reverse(data, data + 4);
    if (size >= 6) std::reverse(data + 4, data + 6);
}

void CCalcVirtualList::ConvertDocument(TOldDescriptorConverter* converter,
                                       ITaskProgress* progress) {
    // A second call does nothing, because converted elements are no longer in the old form.
    if (!HoldsOldElements()) return;
    CUDict* names =
        CObject::IsA(oldNames, kCUDictClassTag) ? static_cast<CUDict*>(oldNames) : nullptr;
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i)) continue;
        // The bytes are copied out because ReplaceByDescriptor overwrites the element they come
        // from.
        const std::vector<uint8_t> old = ElementBytes(i);
        TReferenceDesc* desc = nullptr;
        std::u16string name;
        // At least one descriptor byte must follow the 6-byte head: an element of 6 bytes is not
        // converted, one of 7 is tried.
        if (old.size() > kOldVirtualHeadBytes && names) {
            uint16_t number = 0;
            std::memcpy(&number, old.data() + 4, 2);
            CStr key;
            if (number && names->ElementValid(number) && names->Key(number, nullptr, &key))
                name = key.ToUTF16();
        }
        if (!name.empty())
            desc = converter->Convert(old.data() + kOldVirtualHeadBytes,
                                      static_cast<int32_t>(old.size() - kOldVirtualHeadBytes));
        // Stays all zero when the conversion gives no descriptor, so the element ends with neither
        // kind nor name.
        TVirtualEntry entry{};
        if (desc) {
            const uint16_t number = module ? module->EnterComponentName(name) : uint16_t{0};
            entry = {desc->kind, number, desc->flags, 0};
        }
        ReplaceByDescriptor(i, desc);
        SetEntry(i, entry);
        if (progress) progress->Step(1);
    }
    // If the loop wrote no entry, as in a list without valid elements, an empty one is written so
    // that the list still gets its entries.
    if (!entries) SetEntry(1, {});
    if (oldNames) oldNames->Release();
    oldNames = nullptr;
    MakeConversionMarks();
}

void CCalcVirtualList::AdoptOldNames(CObject* names) {
    // The caller hands over one reference. For the dictionary already held, that extra reference
    // is dropped; otherwise the former dictionary is released.
    if (names == oldNames) {
        if (names) names->Release();
        return;
    }
    if (oldNames) oldNames->Release();
    oldNames = names;
}
