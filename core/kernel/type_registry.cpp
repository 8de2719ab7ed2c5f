#include "core/kernel/type_registry.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"

namespace {

constexpr int kManagerCacheSize = 64;

struct TManagerCacheEntry {
    uint32_t typeId;
    TTypeManager manager;
};
// Lookups already made; emptied whenever a registration comes or goes.
TManagerCacheEntry sManagerCache[kManagerCacheSize];

void ClearManagerCache() {
    for (auto& e : sManagerCache)
        e = {0, nullptr};
}

uint32_t RotateRight7(uint32_t x) {
    return (x >> 7) | (x << 25);
}

TTypeManager DefaultManagerFor(uint32_t typeId) {
    if (IsInlineType(typeId)) return &DefaultSmallTypeManager;
    // Its payload holds pointers: the default must not give it the byte copy's stored form.
    if (typeId == kTypeResSpec) return &ResSpecTypeManager;
    switch (typeId & 0x0F) {
    case 2:
        return &DefaultCObjectManager;
    case 3:
        return &InterfaceTypeManager;
    default:
        return &DefaultLargeTypeManager;
    }
}

} // namespace

// Zero-initialised before any constructor runs; the keep-links constructor leaves the ring
// alone when registrations linked themselves in first.
TDoubleLinked TTypeRegistrator::sTypeRegistrators(true);

TTypeRegistrator::TTypeRegistrator(uint32_t typeId_, TTypeManager manager_)
    : typeId(typeId_), manager(manager_) {
    AddBehindWithInit(&sTypeRegistrators);
    ClearManagerCache();
}

TTypeRegistrator::~TTypeRegistrator() {
    Remove();
    ClearManagerCache();
}

TTypeManager TTypeRegistrator::LookupManager(uint32_t typeId) {
    TManagerCacheEntry& cached = sManagerCache[(typeId >> 4) % kManagerCacheSize];
    if (cached.manager && cached.typeId == typeId) return cached.manager;
    TTypeManager found = nullptr;
    if (sTypeRegistrators.next) {
        for (TDoubleLinked* n = sTypeRegistrators.next; n != &sTypeRegistrators; n = n->next) {
            auto* r = static_cast<TTypeRegistrator*>(n);
            if (r->typeId == typeId) {
                found = r->manager;
                break;
            }
        }
    }
    if (!found) found = DefaultManagerFor(typeId);
    cached = {typeId, found};
    return found;
}

uint32_t TTypeRegistrator::TypeKind(uint32_t typeId) {
    uint32_t type = typeId;
    return LookupManager(typeId)(kOpKind, &type);
}

namespace {

// An object or interface reference, or a word of an indirection level: an address by its id.
bool IsAddressType(uint32_t item) {
    if (item & kTypeLevelMask) return true;
    const uint32_t what = item & 0x0F;
    return (item & kTypeStorageMask) == kTypeByReference && (what == 2 || what == 3);
}

bool ManagerTakesStoredBytes(uint32_t type) {
    uint32_t asked = type;
    return TTypeRegistrator::LookupManager(type)(kOpPlainData, &asked) == kManagerHandled;
}

// A registered record whose instance holds an address: an object pointer, a storage-item
// reference, a value (its payload) or an embedded object, at any depth of its structures.
bool RecordHoldsPointers(uint32_t type) {
    if (!gClassList) return false;
    const int32_t index = gClassList->IndexOf(type);
    const TClassRecord* record = gClassList->Record(index);
    if (!record) return false;
    if (record->descriptor->IsClass()) return true;
    constexpr uint8_t kAddressKinds = kFieldObjectPtr | kFieldItemRef | kFieldValue |
                                      kFieldDocItemRef;
    TClassFieldIterator fields(gClassList, index, static_cast<int16_t>(0xFF | kFieldEnterClass));
    TFieldRecord field;
    int16_t what = 0;
    while (fields.PlusPlus(&field, &what)) {
        if ((what & kFieldEnterClass) == kFieldEnterClass) return true;
        if (what & (kFieldEnterStruct | kFieldLeaveStruct)) continue;
        if ((field.kindFlags & kAddressKinds) || IsAddressType(field.typeId & ~kTypeArrayBit) ||
            !ManagerTakesStoredBytes(field.typeId)) return true;
    }
    return false;
}

} // namespace

bool TakesStoredBytes(uint32_t type) {
    const uint32_t item = type & ~kTypeArrayBit;
    if (IsAddressType(item) || !ManagerTakesStoredBytes(item)) return false;
    if (item != type && !ManagerTakesStoredBytes(type)) return false;
    return IsInlineType(item) || !RecordHoldsPointers(item);
}

void CheckStoredBytes(uint32_t type, int32_t formatError) {
    if (!TakesStoredBytes(type)) ThrowError(formatError);
}

TConverterRegistrator* TConverterRegistrator::sConverterRegistrators = nullptr;
TConverterRegistrator** TConverterRegistrator::sTable = nullptr;
uint32_t TConverterRegistrator::sTableSize = 0;

TConverterRegistrator::TConverterRegistrator(uint32_t from_, uint32_t to_, TConverterFn fn)
    : from(from_), to(to_), converter(fn), next(sConverterRegistrators) {
    sConverterRegistrators = this;
}

TConverterFn TConverterRegistrator::Lookup(uint32_t from, uint32_t to) {
    // Registrations made after the table was built (extensions loading later) stay in the
    // list; they are newer than everything in the table, so they are searched first.
    for (TConverterRegistrator* r = sConverterRegistrators; r; r = r->next)
        if (r->from == from && r->to == to) return r->converter;
    if (!sTable) return nullptr;
    for (TConverterRegistrator* r = sTable[(RotateRight7(from) + to) % sTableSize]; r; r = r->next)
        if (r->from == from && r->to == to) return r->converter;
    return nullptr;
}

void TConverterRegistrator::BuildHashTable() {
    if (sTable) return; // built once during start-up
    uint32_t n = 0;
    for (TConverterRegistrator* r = sConverterRegistrators; r; r = r->next)
        ++n;
    uint32_t size = (n * 10 / 7) | 1;
    for (bool composite = true; composite;) {
        composite = false;
        for (uint32_t d = 3; d < size; d += 2)
            if (size % d == 0) {
                composite = true;
                size += 2;
                break;
            }
    }
    auto** table = static_cast<TConverterRegistrator**>(
        SiClearAlloc(static_cast<uint32_t>(size * sizeof(TConverterRegistrator*))));
    // Most recent registration first, each appended to its bucket: the newest of a pair wins.
    TConverterRegistrator* r = sConverterRegistrators;
    while (r) {
        TConverterRegistrator* following = r->next;
        r->next = nullptr;
        TConverterRegistrator** link = &table[(RotateRight7(r->from) + r->to) % size];
        while (*link)
            link = &(*link)->next;
        *link = r;
        r = following;
    }
    sTable = table;
    sTableSize = size;
    sConverterRegistrators = nullptr;
}

void TConverterRegistrator::FreeHashTable() {
    if (!sTable) return;
    // Behind the registrations made since the table was built, which are the newer ones; each
    // bucket keeps its order, so the newest of a pair still comes first.
    TConverterRegistrator** tail = &sConverterRegistrators;
    while (*tail)
        tail = &(*tail)->next;
    for (uint32_t i = 0; i < sTableSize; ++i) {
        *tail = sTable[i];
        while (*tail)
            tail = &(*tail)->next;
    }
    Free(sTable);
    sTable = nullptr;
    sTableSize = 0;
}
