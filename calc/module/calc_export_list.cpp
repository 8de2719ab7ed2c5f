#include "calc/module/calc_export_list.h"

#include "calc/calculator/calc_interface.h"
#include "calc/dependency/dependency_store.h"
#include "calc/formula/formula_conversion.h"
#include "calc/formula/formula_service.h"
#include "calc/module/calc_import_list.h"
#include "calc/module/calc_module_document.h"
#include "calc/module/calc_module_list.h"
#include "calc/module/calc_virtual_list.h"
#include "calc/module/global_imp_exp_list.h"
#include "calc/reference/reference_desc.h"
#include "components/kernel/mivo_component.h"
#include "core/numeric/byte_order.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/storage_item.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "storage/item_containers/task_progress.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

TClass CCalcExportList::sClass(kCCalcExportListClassTag, kCFixedListClassTag, 1,
                               &CCalcExportList::RegisterClass);
TClass CCalcExpInterface::sClass(kCCalcExpInterfaceClassTag, kCCalcInterfaceClassTag, 0,
                                 &CCalcExpInterface::RegisterClass);

namespace {

// An element: key, the target (its item's stored id and data part), name.
constexpr int16_t kExportEntryBytes = 14;
constexpr uint32_t kTypeExportEntry = 0x1563040;
constexpr int kKeyAt = 0;
constexpr int kItemAt = 4;
constexpr int kPartAt = 8;
constexpr int kNameAt = 12;
// The old descriptor's flags: the mode bits above, the kind in the low six.
constexpr uint16_t kOldDescModeMask = 0xFFC0;
constexpr uint16_t kOldDescKindMask = 0x003F;

// A changed key: {old, new}, 32 bits each.
constexpr int16_t kKeyRemapBytes = 8;
constexpr uint32_t kTypeKeyRemap = 0x1563840;
constexpr uint32_t kFieldKeyRemaps = 0x1557015;

void RegisterKeyRemap();
TStruct sKeyRemapStruct(kTypeKeyRemap, 0, 0, &RegisterKeyRemap);

void RegisterKeyRemap() {
    const int32_t c = gClassList->RegisterClass(&sKeyRemapStruct, 1 | kClassPackedFields,
                                                kKeyRemapBytes, nullptr);
    gClassList->AddField(c, 0x1563815, kTypeUInt32, 0, 0);
    gClassList->AddField(c, 0x1563825, kTypeUInt32, 0, 4);
}

CObject* MakeExportList(const RItem& item, TClassInstanceSize size) {
    return new CCalcExportList(item, size);
}

using unaligned::Get16;
using unaligned::Get32;
using unaligned::Put16;
using unaligned::Put32;

} // namespace

void CCalcExportList::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CCalcExportList), &MakeExportList);
    gClassList->AddField(c, kFieldKeyRemaps, kCFixedListClassTag | kPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CCalcExportList, keyRemaps));
}

CCalcExportList::CCalcExportList(CObject* owner, CCalcModuleDocument* module)
    : CFixedList(owner, kExportEntryBytes, 1, 0, 16, kTypeExportEntry), module(module) {}

CCalcExportList::CCalcExportList(const RItem& item, TClassInstanceSize size)
    : CFixedList(item, size) {}

CCalcExportList::~CCalcExportList() {
    // Importers keep the entries of this list's exports as closed ones.
    if (CGlobalImpExpList* exchange = CGlobalImpExpList::Existing()) exchange->DetachExports(this);
    targets.clear(); // the held items go with the list
    if (calcInterface) calcInterface->Release();
    if (keyRemaps) keyRemaps->Release();
}

CFixedList* CCalcExportList::KeyRemaps() const {
    return keyRemaps && keyRemaps->ElementSize() == kKeyRemapBytes ? keyRemaps : nullptr;
}

namespace {

// The first remap whose old key is not below the key (one past the last for none).
int32_t RemapAtOrAbove(CFixedList* remaps, uint32_t key, uint32_t* found) {
    int32_t low = 1;
    int32_t high = remaps->Count() + 1;
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        uint8_t pair[kKeyRemapBytes] = {};
        if (remaps->ElementValid(mid)) remaps->GetAt(mid, pair);
        if (Get32(pair) < key)
            low = mid + 1;
        else
            high = mid;
    }
    *found = 0;
    if (low <= remaps->Count() && remaps->ElementValid(low)) {
        uint8_t pair[kKeyRemapBytes];
        remaps->GetAt(low, pair);
        if (Get32(pair) == key) *found = Get32(pair + 4);
    }
    return low;
}

bool RemapsInOrder(CFixedList* remaps) {
    uint32_t before = 0;
    for (int32_t i = 1; i <= remaps->Count(); ++i) {
        uint8_t pair[kKeyRemapBytes] = {};
        if (!remaps->ElementValid(i)) return false;
        remaps->GetAt(i, pair);
        if (i > 1 && Get32(pair) <= before) return false;
        before = Get32(pair);
    }
    return true;
}

} // namespace

bool CCalcExportList::MapKey(uint32_t* key) {
    CFixedList* remaps = KeyRemaps();
    if (!key || !remaps || remaps->Count() <= 0) return false;
    if (!RemapsInOrder(remaps)) {
        // A read list out of order (damage): searched one by one.
        for (int32_t i = 1; i <= remaps->Count(); ++i) {
            uint8_t pair[kKeyRemapBytes];
            if (!remaps->ElementValid(i)) continue;
            remaps->GetAt(i, pair);
            if (Get32(pair) != *key) continue;
            *key = Get32(pair + 4);
            return true;
        }
        return false;
    }
    uint32_t mapped = 0;
    RemapAtOrAbove(remaps, *key, &mapped);
    if (mapped == 0) return false;
    *key = mapped;
    return true;
}

void CCalcExportList::AddKeyRemap(uint32_t oldKey, uint32_t newKey) {
    if (oldKey == 0 || newKey == 0 || oldKey == newKey) return;
    if (keyRemaps && !KeyRemaps()) {
        // A read list of another element size holds no remaps.
        keyRemaps->Release();
        keyRemaps = nullptr;
    }
    if (!keyRemaps) keyRemaps = new CFixedList(this, kKeyRemapBytes, 1, 0, 0, kTypeKeyRemap);
    uint8_t pair[kKeyRemapBytes];
    Put32(pair, oldKey);
    Put32(pair + 4, newKey);
    uint32_t mapped = 0;
    const int32_t at = RemapAtOrAbove(keyRemaps, oldKey, &mapped);
    if (mapped != 0)
        keyRemaps->ReplaceAt(at, pair); // changed once more: the latest key counts
    else
        keyRemaps->InsertBefore(at, pair, true);
}

CCalcExpInterface* CCalcExportList::CalcInterface() {
    if (!calcInterface) calcInterface = new CCalcExpInterface(this);
    return calcInterface;
}

int32_t CCalcExportList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (tag != kPropCalcInterface || !out)
        return CFixedList::GetProperty(tag, out, parameter, flag);
    out->Set(kTypeCalcInterface,
             reinterpret_cast<uintptr_t>(static_cast<CCalcInterface*>(CalcInterface())));
    return 0;
}

// ---- the list's calculation interface ----

CCalcExpInterface::CCalcExpInterface(CCalcExportList* list) : CCalcInterface(list, list) {}

CCalcExportList* CCalcExpInterface::List() const {
    return static_cast<CCalcExportList*>(Component());
}

void CCalcExpInterface::MakeDepList(uint16_t) {
    if (DepListField() != nullptr && DepListField() != kDepListNotLookedUp) return;
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    AdoptDepList(exchange ? exchange->DepStore() : nullptr);
}

int32_t CCalcExpInterface::GetDepIndex(uint32_t part, int32_t**, int32_t*, uint16_t* refFlags,
                                       bool) {
    if (refFlags) *refFlags = 0;
    CCalcExportList* list = List();
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    const int32_t entry =
        list && exchange ? list->GlobalIndex(static_cast<int32_t>(part), nullptr) : 0;
    return entry ? exchange->DepIndex(entry, refFlags) : 0;
}

void CCalcExpInterface::GetDepIndexes(CDependencyStore**, int32_t** indexes, int32_t* count) {
    if (indexes) *indexes = nullptr;
    if (count) *count = 0;
    CCalcExportList* list = List();
    if (!list || !indexes || !count || list->Count() <= 0) return;
    const int32_t n = list->Count();
    auto* numbers = static_cast<int32_t*>(std::calloc(static_cast<size_t>(n), sizeof(int32_t)));
    if (!numbers) return;
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    for (int32_t element = 1; exchange && element <= n; ++element)
        if (const int32_t entry = list->GlobalIndex(element, nullptr))
            numbers[element - 1] = exchange->DepIndex(entry, nullptr);
    *indexes = numbers;
    *count = n;
}

int32_t CCalcExpInterface::GetDepReferences(uint32_t** parts) {
    if (parts) *parts = nullptr;
    return 0;
}

void CCalcExpInterface::DescOfReferedChanged(uint32_t part) {
    CCalcExportList* list = List();
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    const auto element = static_cast<int32_t>(part);
    const int32_t entry = list && exchange ? list->GlobalIndex(element, nullptr) : 0;
    TAddress target;
    if (!entry || !list->GetTarget(element, &target)) return;
    CCalcInterface* calc = CCalculator::CalcInterface(target.Object());
    if (!calc) return;
    TObjAndRefDesc od;
    try {
        if (calc->DataPartToDesc(target.Part(), &od) && od.desc)
            exchange->ChangeDescriptor(entry, &od.desc);
    } catch (...) {
        od.Release();
        throw;
    }
    od.Release();
}

int32_t CCalcExportList::GlobalIndex(int32_t element, uint32_t* key) {
    uint8_t entry[kExportEntryBytes];
    if (!Element(element, entry)) return 0;
    if (key) *key = Get32(entry + kKeyAt);
    return static_cast<size_t>(element) <= globalIndexes.size()
               ? globalIndexes[static_cast<size_t>(element - 1)]
               : 0;
}

void CCalcExportList::SetGlobalIndex(int32_t element, int32_t entry) {
    if (element < 1 || element > Count()) return;
    if (globalIndexes.size() < static_cast<size_t>(element))
        globalIndexes.resize(static_cast<size_t>(element), 0);
    globalIndexes[static_cast<size_t>(element - 1)] = entry;
}

bool CCalcExportList::Element(int32_t element, uint8_t* bytes) {
    // A read list of another element size is damage: it has no such element.
    if (!ElementValid(element) || ElementSize() != kExportEntryBytes) return false;
    GetAt(element, bytes);
    return true;
}

TAddress* CCalcExportList::HeldTarget(int32_t element) {
    if (!ElementValid(element)) return nullptr;
    if (targets.size() < static_cast<size_t>(element)) targets.resize(static_cast<size_t>(element));
    return &targets[static_cast<size_t>(element - 1)];
}

void CCalcExportList::WriteTargetId(int32_t element) {
    uint8_t bytes[kExportEntryBytes];
    TAddress* held = HeldTarget(element);
    if (!held || !Element(element, bytes)) return;
    Sorvex::IItemRecord* listItem = ClusterItem();
    const uint32_t id =
        listItem && held->Item() ? Sorvex::ReferredItemId(listItem, held->Item()) : 0;
    if (id == Get32(bytes + kItemAt)) return;
    Put32(bytes + kItemAt, id);
    ReplaceAt(element, bytes);
}

namespace {

// A target of an export without its storage item.
constexpr int32_t kStatusNoTargetItem = static_cast<int32_t>(0x80041018);

} // namespace

int32_t CCalcExportList::AddExport(const TReferenceDesc* desc, const std::u16string& path,
                                   uint32_t key) {
    if (!desc || !module || path.empty() || ElementSize() != kExportEntryBytes) return 0;
    // The component: the first part of the path, when its interface takes the kind.
    const size_t separator = path.find(u'!');
    const std::u16string first =
        separator == std::u16string::npos ? path : path.substr(0, separator);
    const CStr firstText(first.c_str());
    CObject* object = CFormulaService::GetNamedObject(module->Document(), &firstText);
    CCalcInterface* calc = object ? CCalculator::CalcInterface(object) : nullptr;
    if (object && (!calc || calc->DescriptorKind() != desc->kind)) {
        object->Release();
        object = nullptr;
        calc = nullptr;
    }
    const uint16_t name = module->EnterComponentName(path);
    if (name == 0) {
        if (object) object->Release();
        return 0;
    }
    if (!object) {
        // Missing for now: the virtual list holds the reference by name.
        object = module->VirtualList(true);
        if (object) object->AddRef();
        calc = object ? CCalculator::CalcInterface(object) : nullptr;
    }
    uint32_t part = 0;
    bool made = false;
    if (calc) {
        TObjAndRefDesc od; // borrowed parts: never released here
        od.object = object;
        od.virtualIndex = name;
        od.desc = const_cast<TReferenceDesc*>(desc);
        try {
            made = calc->DescToDataPart(&od, &part);
        } catch (...) {
            module->ReleaseComponentName(name);
            object->Release();
            throw;
        }
    }
    if (!made) {
        module->ReleaseComponentName(name);
        if (object) object->Release();
        return 0;
    }
    const TAddress target(object, part);
    if (!target.Item()) {
        calc->FreeReference(part);
        module->ReleaseComponentName(name);
        object->Release();
        ThrowError(kStatusNoTargetItem);
    }
    const int32_t element = AddExport(key, target, name); // the element keeps the name's use
    if (part != 0)
        calc->CreateRemoveDependencies(part, TAddress(this, static_cast<uint32_t>(element)),
                                       nullptr, true);
    object->Release();
    return element;
}

int32_t CCalcExportList::FindExport(const TReferenceDesc* desc, const std::u16string& name) {
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    if (!module || !desc || globalIndexes.empty() || !exchange || name.empty()) return 0;
    const uint16_t number = module->EnterComponentName(name);
    if (number == 0) return 0;
    int32_t found = 0;
    for (int32_t element = 1; element <= Count() && !found; ++element) {
        uint8_t bytes[kExportEntryBytes];
        if (!Element(element, bytes)) continue;
        if ((Get16(bytes + kNameAt) & static_cast<uint16_t>(~kExportOldFormat)) != number) continue;
        const int32_t entry = GlobalIndex(element, nullptr);
        if (entry && CCalcModule::DescriptorsAreEqual(exchange->Descriptor(entry), desc))
            found = element;
    }
    module->ReleaseComponentName(number);
    return found;
}

int32_t CCalcExportList::AddExport(uint32_t key, uint16_t name) {
    return AddExport(key, TAddress(), name);
}

int32_t CCalcExportList::AddExport(uint32_t key, const TAddress& target, uint16_t name) {
    uint8_t entry[kExportEntryBytes] = {};
    Put32(entry + kKeyAt, key);
    Put32(entry + kPartAt, target.Part());
    Put16(entry + kNameAt, name);
    const int32_t element = InsertBefore(Count() + 1, entry, true);
    if (TAddress* held = HeldTarget(element)) *held = target;
    WriteTargetId(element);
    return element;
}

bool CCalcExportList::ExportAt(int32_t element, uint32_t* key, uint16_t* name) {
    uint8_t entry[kExportEntryBytes];
    if (!Element(element, entry)) return false;
    *key = Get32(entry + kKeyAt);
    *name = Get16(entry + kNameAt);
    return true;
}

void CCalcExportList::DocumentOpened(CDocument* document) {
    if (ElementSize() != kExportEntryBytes) return;
    // A list without elements still takes the closed entries that imports made while the
    // document was closed.
    CGlobalImpExpList* existing = CGlobalImpExpList::Existing();
    if (Count() <= 0 && !(existing && existing->HasClosedEntries())) return;
    CGlobalImpExpList* exchange = CGlobalImpExpList::Global();
    // Imports of documents opened in the same pass find this one by its file.
    exchange->PushOpeningDocument(document);
    try {
        RegisterElements(exchange, document);
    } catch (...) {
        exchange->PopOpeningDocument(document);
        throw;
    }
    exchange->PopOpeningDocument(document);
}

void CCalcExportList::RegisterElements(CGlobalImpExpList* exchange, CDocument* document) {
    // Which closed entries are this document's: its file, or enough of its keys.
    std::vector<int32_t> tallies;
    exchange->TallyClosedKey(0, document, &tallies); // the files' numbers, for an empty list too
    for (int32_t element = 1; element <= Count(); ++element) {
        uint32_t key = 0;
        uint16_t name = 0;
        if (!GlobalIndex(element, nullptr) && ExportAt(element, &key, &name))
            exchange->TallyClosedKey(key, document, &tallies);
    }
    std::vector<int32_t> registered;
    for (int32_t element = 1; element <= Count(); ++element) {
        uint8_t bytes[kExportEntryBytes];
        if (!Element(element, bytes) || GlobalIndex(element, nullptr)) continue;
        // The importers hold the target's description as it is now.
        TObjAndRefDesc od;
        TAddress target;
        if (GetTarget(element, &target))
            if (CCalcInterface* calc = CCalculator::CalcInterface(target.Object())) {
                try {
                    calc->DataPartToDesc(target.Part(), &od);
                } catch (CException* e) {
                    // Without a description the entry still names the element.
                    e->Release();
                    od.Release();
                }
            }
        const uint32_t stored = Get32(bytes + kKeyAt);
        uint32_t key = stored;
        int32_t entry = 0;
        try {
            entry = exchange->ReattachExport(this, element, &key, &tallies, od.desc);
        } catch (...) {
            od.Release();
            throw;
        }
        od.Release();
        if (key != stored) {
            // Importers that hold the old key find the element through the remap.
            AddKeyRemap(stored, key);
            Put32(bytes + kKeyAt, key);
            ReplaceAt(element, bytes);
        }
        if (entry) registered.push_back(element);
    }
    // Imports made while the document was closed get their elements now.
    exchange->ReattachClosedExports(&tallies, this, &registered);
    // The importing formulas read the values of the document now open.
    if (CCalculator* service = CCalculator::Service())
        for (const int32_t element : registered)
            service->RecalcDependee(this, static_cast<uint32_t>(element), true);
}

void CCalcExportList::DocumentClosed(CDocument*) {
    if (globalIndexes.empty()) return;
    // Entries with importers stay, closed, for the importers; the others go.
    if (CGlobalImpExpList* exchange = CGlobalImpExpList::Existing()) exchange->DetachExports(this);
    globalIndexes.clear();
}

void CCalcExportList::RemoveEntries() {
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    if (globalIndexes.empty() || !exchange || ElementSize() != kExportEntryBytes) return;
    for (int32_t element = 1; element <= Count(); ++element) {
        const int32_t entry = GlobalIndex(element, nullptr);
        // Only exports whose formulas were deleted go: one that a closed document reads, or
        // that came with the stored document, keeps its key for readers not open now.
        if (!entry || exchange->UseCount(entry) > 0 || exchange->IsKept(entry)) continue;
        exchange->DeleteAt(entry); // clears the element's index
        SetGlobalIndex(element, 0);
        uint8_t bytes[kExportEntryBytes];
        if (!Element(element, bytes)) continue;
        const uint16_t name = Get16(bytes + kNameAt);
        TAddress target;
        if (GetTarget(element, &target))
            if (CCalcInterface* calc = CCalculator::CalcInterface(target.Object())) {
                if (name & kExportOldFormat) {
                    calc->FreeOldReference(target.Part());
                } else {
                    calc->CreateRemoveDependencies(target.Part(),
                                                   TAddress(this, static_cast<uint32_t>(element)),
                                                   nullptr, false);
                    calc->FreeReference(target.Part());
                }
            }
        if (module) module->ReleaseComponentName(name & static_cast<uint16_t>(~kExportOldFormat));
        DeleteAt(element);
    }
}

void CCalcExportList::InvalidateRef(int32_t element) {
    uint8_t bytes[kExportEntryBytes];
    TAddress target;
    if (!module || !Element(element, bytes) || !GetTarget(element, &target)) return;
    CCalcInterface* calc = CCalculator::CalcInterface(target.Object());
    CCalcVirtualList* virtuals = module->VirtualList(true);
    if (!calc || !virtuals || target.Object() == virtuals) return;
    const auto name = static_cast<uint16_t>(Get16(bytes + kNameAt) & ~kExportOldFormat);
    TObjAndRefDesc od;
    int32_t made = 0;
    try {
        if (calc->DataPartToDesc(target.Part(), &od) && od.desc)
            made = virtuals->AddElement(name, od.desc);
    } catch (...) {
        od.Release();
        throw;
    }
    od.Release();
    if (!made) return;
    SetTarget(element, TAddress(virtuals, static_cast<uint32_t>(made)));
    // The element holds the virtual element's only use now.
    virtuals->DeleteAt(made);
}

void CCalcExportList::CompNameChanged(CObject* component, uint16_t oldName) {
    if (!module || oldName == 0 || ElementSize() != kExportEntryBytes) return;
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    std::u16string name;
    uint16_t number = 0;
    for (int32_t element = 1; element <= Count(); ++element) {
        uint8_t bytes[kExportEntryBytes];
        if (!Element(element, bytes)) continue;
        const uint16_t stored = Get16(bytes + kNameAt);
        if ((stored & static_cast<uint16_t>(~kExportOldFormat)) != oldName) continue;
        if (number == 0) {
            name = ComponentNameOf(component);
            number = name.empty() ? 0 : module->EnterComponentName(name);
            if (number == 0) return;
        }
        module->UseComponentName(number);
        module->ReleaseComponentName(oldName);
        Put16(bytes + kNameAt, static_cast<uint16_t>((stored & kExportOldFormat) | number));
        ReplaceAt(element, bytes);
        if (const int32_t entry = exchange ? GlobalIndex(element, nullptr) : 0)
            exchange->RenameExport(entry, name);
    }
    // The use taken by entering the name: each element holds its own.
    if (number) module->ReleaseComponentName(number);
}

void CCalcExportList::DocumentFileChanged(CDocument*, const TFileSpec& file) {
    if (CGlobalImpExpList* exchange = CGlobalImpExpList::Existing())
        exchange->ExportFileChanged(this, file);
}
bool CCalcExportList::GetTarget(int32_t element, TAddress* target) {
    *target = TAddress();
    uint8_t entry[kExportEntryBytes];
    TAddress* held = HeldTarget(element);
    if (!held || !Element(element, entry) || !held->Item()) return false;
    *target = TAddress(held->Item(), Get32(entry + kPartAt));
    return true;
}

void CCalcExportList::SetTarget(int32_t element, const TAddress& target) {
    uint8_t entry[kExportEntryBytes];
    TAddress* held = HeldTarget(element);
    if (!held || !Element(element, entry)) return;
    const TAddress self(this, static_cast<uint32_t>(element));
    uint32_t part = 0;
    if (CCalcInterface* calc = CCalculator::CalcInterface(target.Object())) {
        part = calc->CloneReference(target.Part());
        calc->CreateRemoveDependencies(part, self, nullptr, true);
    }
    TAddress old;
    GetTarget(element, &old);
    Put32(entry + kPartAt, part);
    ReplaceAt(element, entry);
    *HeldTarget(element) = TAddress(target.Item(), part);
    WriteTargetId(element);
    if (CCalcInterface* calc = CCalculator::CalcInterface(old.Object())) {
        calc->CreateRemoveDependencies(old.Part(), self, nullptr, false);
        calc->FreeReference(old.Part());
    }
}

bool CCalcExportList::ComponentName(int32_t element, std::u16string* name, bool* oldFormat) {
    name->clear();
    uint8_t entry[kExportEntryBytes];
    if (!Element(element, entry)) return false;
    const uint16_t number = Get16(entry + kNameAt);
    if (oldFormat) *oldFormat = (number & kExportOldFormat) != 0;
    if (module) *name = module->ComponentName(number & static_cast<uint16_t>(~kExportOldFormat));
    return true;
}

void CCalcExportList::ConvertDocument(TFormulaConversion* conversion, ITaskProgress* progress) {
    if (ElementSize() != kExportEntryBytes) {
        // Elements of another size are no export elements: none survives.
        if (progress && Count() > 0) progress->Step(Count());
        SetArrayCount(0, 0);
        targets.clear();
        return;
    }
    SetNewElementSize(kExportEntryBytes, kTypeExportEntry);
    for (int32_t element = 1; element <= Count(); ++element) {
        TAddress target;
        uint8_t entry[kExportEntryBytes];
        if (GetTarget(element, &target) && Element(element, entry)) {
            CObject* object = target.Object();
            if (conversion) conversion->MeetComponent(object);
            std::u16string name;
            if (object && object->IsA(kCMivoComponentClassTag)) {
                name = ComponentNameOf(object);
            } else if (object && object->IsA(kCCalcVirtualListClassTag) && module) {
                name = module->ComponentName(static_cast<CCalcVirtualList*>(object)->ElementName(
                    static_cast<int32_t>(target.Part())));
            }
            const uint16_t number = module && !name.empty() ? module->EnterComponentName(name) : 0;
            if (number != 0) {
                Put16(entry + kNameAt, static_cast<uint16_t>(number | kExportOldFormat));
                ReplaceAt(element, entry);
            }
        }
        if (progress) progress->Step(1);
    }
}

TReferenceDesc* CCalcExportList::ConvertOldEntry(int32_t element, const TReferenceDesc* oldDesc) {
    uint8_t entry[kExportEntryBytes];
    TAddress target;
    if (!oldDesc || !Element(element, entry) || !GetTarget(element, &target)) return nullptr;
    CCalcInterface* calc = CCalculator::CalcInterface(target.Object());
    if (!calc) return nullptr;
    Put16(entry + kNameAt, static_cast<uint16_t>(Get16(entry + kNameAt) & ~kExportOldFormat));
    const uint32_t part = calc->ConvertOldDataPart(target.Part(), oldDesc->flags & kOldDescModeMask,
                                                   oldDesc->flags & kOldDescKindMask);
    Put32(entry + kPartAt, part);
    ReplaceAt(element, entry);
    *HeldTarget(element) = TAddress(target.Item(), part);
    TObjAndRefDesc od;
    TReferenceDesc* desc = nullptr;
    try {
        if (calc->DataPartToDesc(part, &od)) {
            desc = od.desc;
            od.desc = nullptr;
        }
        od.Release();
        calc->CreateRemoveDependencies(part, TAddress(this, static_cast<uint32_t>(element)),
                                       nullptr, true);
    } catch (...) {
        od.Release();
        Free(desc);
        throw;
    }
    return desc;
}

void CCalcExportList::DeleteAt(int32_t element) {
    if (!ElementValid(element)) return;
    // A freed slot keeps its place; otherwise the later elements move up.
    const bool inPlace = (ListFlags() & kListReuseSlots) != 0;
    auto drop = [&](auto& side, auto empty) {
        if (static_cast<size_t>(element) > side.size()) return;
        if (inPlace)
            side[static_cast<size_t>(element - 1)] = empty;
        else
            side.erase(side.begin() + (element - 1));
    };
    drop(targets, TAddress());
    drop(globalIndexes, 0);
    CFixedList::DeleteAt(element);
}

void CCalcExportList::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenWriteExtra)
        for (int32_t element = 1; element <= Count(); ++element)
            WriteTargetId(element);
    // The elements are in their item's byte order, which the base list marks as the program's
    // once it has read them.
    const bool otherOrder = phase == kFlattenReadExtra && !DataItem().IsEmpty() &&
                            !DataItem().Record()->IsNativeOrder();
    CFixedList::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra) return;
    // The exchange list's entries name elements by number: a deleted one must leave its slot
    // whatever flags the file holds, or the later elements would move under them.
    SetListFlags(kListReuseSlots);
    targets.clear();
    if (ElementSize() != kExportEntryBytes) return;
    Sorvex::IItemRecord* listItem = ClusterItem();
    for (int32_t element = 1; element <= Count(); ++element) {
        uint8_t entry[kExportEntryBytes];
        if (!Element(element, entry)) continue;
        if (otherOrder) {
            // Key, part and name turned; the item id lies as stored.
            std::reverse(entry + kKeyAt, entry + kKeyAt + 4);
            std::reverse(entry + kPartAt, entry + kPartAt + 4);
            std::reverse(entry + kNameAt, entry + kNameAt + 2);
            ReplaceAt(element, entry);
        }
        const uint32_t id = Get32(entry + kItemAt);
        Sorvex::IItemRecord* item =
            listItem && id ? Sorvex::ItemOfReferredId(listItem, id) : nullptr;
        *HeldTarget(element) = TAddress(item, Get32(entry + kPartAt));
        if (item) item->Release();
    }
}
