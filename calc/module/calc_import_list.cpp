/*
 * Turns references to other documents' values into numbered, use-counted elements and binds each
 * to an entry of the global exchange list. The interface finds or makes an element for a formula,
 * then answers value, text and final-target queries by mapping element to binding to exchange
 * entry. A stored 18-byte entry per element holds file, name, kind, flags, key and dependency,
 * while the bindings live in memory only. Elements from the old format are converted first;
 * showing the document then binds them and merges duplicates, and closing it drops the bindings
 * but keeps the elements.
 */
#include "calc/module/calc_import_list.h"

#include "calc/formula/formula_parser.h"
#include "calc/module/calc_module_document.h"
#include "calc/module/global_imp_exp_list.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "runtime/hooks/mivo_module.h"
#include "storage/item_addresses/address.h"
#include "storage/item_containers/task_progress.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

TClass CCalcImpInterface::sClass(kCCalcImpInterfaceClassTag, kCCalcInterfaceClassTag, 0,
                                 &CCalcImpInterface::RegisterClass);
TClass CCalcImportList::sClass(kCCalcImportListClassTag, kCUseVarListClassTag, 1,
                               &CCalcImportList::RegisterClass);

// The class test comes before the cast because FileList exists only on the program's own document
// class; a null or foreign document gives null.
CFileList* DocFileList(CDocument* document, bool create) {
    if (!document || !document->IsA(kCMivoDocumentClassTag)) return nullptr;
    return static_cast<CMivoDocument*>(document)->FileList(create);
}

CFileList* DocFileList(const CObject* object, bool create) {
    return object ? DocFileList(object->Document(), create) : nullptr;
}

// A nonzero answer from GetProperty counts as no name. The string acquired from the value is a
// reference of its own, so it is released once its text has been copied out.
std::u16string ComponentNameOf(CObject* object) {
    TValue value;
    if (!object || object->GetProperty(kPropComponentName, &value, nullptr, false) != 0) return {};
    CStr* text = value.AcquireStr();
    if (!text) return {};
    std::u16string name = text->ToUTF16();
    text->Release();
    return name;
}

// Element entries keep the file number in 16 bits. Number 0x10000 would be cut to 0, the mark for
// no file, so an entry above 0xFFFF is deleted again and 0 is returned.
uint16_t EnterDocumentFile(CFileList* files, CDocument* document) {
    if (!files || !document || !document->IsA(kCMivoDocumentClassTag) || !document->File().Valid())
        return 0;
    TFileSpec file;
    file.SetNativePath(document->File().PathString());
    const int32_t entry = files->Create(file, kFileLinkCalcImport);
    if (entry > 0xFFFF) {
        files->DeleteAt(entry);
        return 0;
    }
    return static_cast<uint16_t>(entry);
}

// ---- the interface ----

bool CCalcImpInterface::DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) {
    *part = 0;
    // A file or name number of 0 means that the part is missing, so such a record cannot name a
    // target in another document and no element is made.
    if (!desc || !desc->desc || desc->fileIndex == 0 || desc->virtualIndex == 0) return false;
    auto* list = static_cast<CCalcImportList*>(Component());
    int32_t element = list->FindImport(*desc);
    // An equal reference shares the element and only raises its use count, so two formulas reading
    // the same target get the same part number.
    if (element) {
        list->UseAt(element);
    } else {
        // Bound at once: the value comes from the export from the start.
        TObjAndRefDesc od = *desc; // borrowed parts: never released here
        // The exchange list sees this list as the record's object, while the caller's record stays
        // unchanged. The entry and key it hands back must exist before the element is made, as
        // both go into it.
        od.object = list;
        uint32_t key = 0;
        const int32_t entry = CGlobalImpExpList::Global()->AddImport(od, &key);
        element = list->AddImport(*desc, entry, key);
    }
    *part = static_cast<uint32_t>(element);
    return element != 0;
}

// Both outputs are cleared before any lookup, so an unbound element or an absent exchange list
// leaves null and 0 behind with the false answer.
bool CCalcImpInterface::ResolveToFinal(uint32_t part, CObject** object, uint32_t* finalPart,
                                       uint16_t flags) {
    *object = nullptr;
    *finalPart = 0;
    auto* list = static_cast<CCalcImportList*>(Component());
    const int32_t entry = list ? list->Binding(static_cast<int32_t>(part)) : 0;
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    return entry && exchange && exchange->ResolveToFinal(entry, object, finalPart, flags);
}

void CCalcImpInterface::SetDepIndex(uint32_t part, int32_t depIndex) {
    static_cast<CCalcImportList*>(Component())
        ->SetElementDependency(static_cast<int32_t>(part), depIndex);
}

// The two range outputs are left unwritten, since an element carries a single dependency number.
// For an element that is not valid, both the flags and the answer are 0.
int32_t CCalcImpInterface::GetDepIndex(uint32_t part, int32_t**, int32_t*, uint16_t* refFlags,
                                       bool) {
    auto* list = static_cast<CCalcImportList*>(Component());
    const auto element = static_cast<int32_t>(part);
    if (refFlags) *refFlags = list->ElementFlags(element);
    return list->ElementDependency(element);
}

// The array has one slot per element number, with element n at index n - 1; elements that are not
// valid keep their slot with 0. It passes to the caller, as the list keeps no pointer to it. When
// the list is empty or the allocation fails, the pointer is null and the count 0, so the two
// agree.
void CCalcImpInterface::GetDepIndexes(CDependencyStore**, int32_t** indexes, int32_t* count) {
    if (indexes) *indexes = nullptr;
    if (count) *count = 0;
    auto* list = static_cast<CCalcImportList*>(Component());
    if (!indexes || !count || list->Count() <= 0) return;
    const int32_t n = list->Count();
    auto* numbers = static_cast<int32_t*>(std::calloc(static_cast<size_t>(n), sizeof(int32_t)));
    if (!numbers) return;
    for (int32_t element = 1; element <= n; ++element)
        numbers[element - 1] = list->ElementDependency(element);
    *indexes = numbers;
    *count = n;
}

// An element reports no references of its own: its value comes through the exchange entry, not
// through parts listed here.
int32_t CCalcImpInterface::GetDepReferences(uint32_t** parts) {
    if (parts) *parts = nullptr;
    return 0;
}

// Failure is reported by throwing, so a caller that gets back normally has a value from the
// exchange list.
void CCalcImpInterface::GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo* info,
                                     uint16_t flags) {
    auto* list = static_cast<CCalcImportList*>(Component());
    const int32_t entry = list->Binding(static_cast<int32_t>(part));
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    if (!entry || !exchange || !exchange->GetCalcValue(entry, out, info, flags))
        ThrowError(kStatusInvalidReference);
}

// Text is sought in three steps: from the bound export, then for an unbound element from its own
// descriptor, and last as the null reference. A bound element whose export gives no text goes
// straight to the last step.
int32_t CCalcImpInterface::CreateText(const TAddress* receiver, uint32_t part, uint16_t flags,
                                      CStr* text) {
    if (!text) return 0;
    auto* list = static_cast<CCalcImportList*>(Component());
    const int32_t entry = list->Binding(static_cast<int32_t>(part));
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    if (entry && exchange && exchange->CreateText(receiver, entry, flags, text)) return 0;
    if (!entry) {
        // Not bound yet (the document is being opened): the target as the element describes
        // it, so that the formula's text, edited now, keeps the reference.
        TReferenceDesc* own = list->CopyElementDesc(static_cast<int32_t>(part));
        CMivoModule* module = own ? CCalcModule::ReferenceModule(own->kind) : nullptr;
        if (module) {
            // The descriptor copy belongs to this function, so it is freed on the throwing path as
            // well as on the normal one.
            try {
                module->CreateText(receiver, own, flags, text);
            } catch (...) {
                Free(own);
                throw;
            }
            Free(own);
            return 0;
        }
        Free(own);
    }
    // The null reference's text.
    return CCalcInterface::CreateText(receiver, static_cast<TReferenceDesc*>(nullptr), flags, text);
}

// Part 0 is no element, so the base interface answers for it; other parts are described by the
// list, which takes uses on the caller's behalf.
bool CCalcImpInterface::DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) {
    if (part == 0) return CCalcInterface::DataPartToDesc(part, desc);
    return desc &&
           static_cast<CCalcImportList*>(Component())->Describe(static_cast<int32_t>(part), desc);
}

// ---- the list ----

namespace {

// The stored entry: file, name, kind, flags, key, dependency at these offsets.
constexpr int16_t kImportEntryBytes = 18;
constexpr uint32_t kTypeImportEntry = 0x1562840;
constexpr uint32_t kFieldImportEntries = 0x1551015;

void RegisterImportEntry();
TStruct sImportEntryStruct(kTypeImportEntry, 0, 0, &RegisterImportEntry);

void RegisterImportEntry() {
    // Packed as the list keeps it: the flags and key lie at 10 and 14.
    const int32_t c = gClassList->RegisterClass(&sImportEntryStruct, 1 | kClassPackedFields,
                                                kImportEntryBytes, nullptr);
    // These offsets are the layout that Entry, SetEntry, PrepareCopiedEntry and EntryFlagsOffset
    // also rely on: 2 + 2 + 4 + 2 + 4 + 4 bytes, 18 in all. A change to one field must be made in
    // all of them.
    gClassList->AddField(c, 0x1562815, kTypeNameNumber, 0, 0);
    gClassList->AddField(c, 0x1562825, kTypeNameNumber, 0, 2);
    gClassList->AddField(c, 0x1562835, kTypeTag, 0, 4);
    gClassList->AddField(c, 0x1562845, kTypeUInt16, 0, 8);
    gClassList->AddField(c, 0x1562855, kTypeUInt32, 0, 10);
    gClassList->AddField(c, 0x1562865, kTypeIndex, 0, 14);
}

CObject* MakeImportList(const RItem& item, TClassInstanceSize size) {
    return new CCalcImportList(item, size);
}

// The packed layout puts 32-bit values at offsets such as 10 and 14, which are not multiples of 4.
// Copying bytes avoids an unaligned access through a cast pointer.
template <typename T>
void Put(uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

template <typename T>
T Get(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

// Only the entries pointer is registered here. The bindings are not, so a list that has been read
// starts unbound and depends on DocumentShown to bind it.
void CCalcImportList::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CCalcImportList), &MakeImportList);
    gClassList->AddField(c, kFieldImportEntries, kCFixedListClassTag | kPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CCalcImportList, entries));
}

// Bases are constructed before members, so the base constructor receives the address of calc while
// calc does not exist yet. It may keep the pointer but must not call through it.
CCalcImportList::CCalcImportList(CObject* owner, CCalcModuleDocument* module)
    : CCalcModuleList(owner, module, 0, &calc, kImportEntryBytes, kTypeImportEntry), calc(this) {}

CCalcImportList::CCalcImportList(const RItem& item, TClassInstanceSize size)
    : CCalcModuleList(item, size, &calc, kImportEntryBytes, kTypeImportEntry), calc(this) {}

// The importer address is rebuilt from the index, as element i + 1, and has to match the one Bind
// registered. After DocumentClosed the vector is empty and nothing is given back twice.
CCalcImportList::~CCalcImportList() {
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    for (size_t i = 0; exchange && i < bindings.size(); ++i) {
        if (bindings[i] == 0) continue;
        const TAddress self(this, static_cast<uint32_t>(i + 1));
        exchange->RemoveImporter(bindings[i], &self);
        bindings[i] = 0;
    }
}

// Fields are copied one by one because the in-memory struct may have padding after the flags,
// while the stored bytes have none. The output is left untouched when the element is not valid.
bool CCalcImportList::Entry(int32_t element, TImportEntry* entry) {
    uint8_t b[kImportEntryBytes];
    if (!ReadEntry(element, b)) return false;
    *entry = {Get<uint16_t>(b),     Get<uint16_t>(b + 2),  Get<uint32_t>(b + 4),
              Get<uint16_t>(b + 8), Get<uint32_t>(b + 10), Get<uint32_t>(b + 14)};
    return true;
}

void CCalcImportList::SetEntry(int32_t element, const TImportEntry& entry) {
    uint8_t b[kImportEntryBytes];
    Put(b, entry.file);
    Put(b + 2, entry.name);
    Put(b + 4, entry.kind);
    Put(b + 8, entry.flags);
    Put(b + 10, entry.key);
    Put(b + 14, entry.dependency);
    WriteEntry(element, b);
}

// The file list is looked up but never created here: without one, no number can be valid. Callers
// that take a use store 0 in place of a number that was refused, so an entry does not hold a
// number without a use.
bool CCalcImportList::UseFile(uint16_t file, bool use) {
    CFileList* files = DocFileList(module ? module->Document() : nullptr, false);
    if (!file || !files || !files->ElementValid(file)) return false;
    if (use)
        files->UseAt(file);
    else
        files->DeleteAt(file);
    return true;
}

// Taking a use can fail in the module document and its answer is passed on; giving one back
// reports true once there is a number and a module document.
bool CCalcImportList::UseName(uint16_t name, bool use) {
    if (!name || !module) return false;
    if (use) return module->UseComponentName(name);
    module->ReleaseComponentName(name);
    return true;
}

// The element is inserted first because its number indexes the bindings and the entry. Element
// numbers start at 1 and the vector at 0, so element 3 needs a size of at least 3 and uses
// bindings[2]. The entry starts without a dependency.
int32_t CCalcImportList::AddImport(const TObjAndRefDesc& record, int32_t entry, uint32_t key) {
    if (!record.desc) return 0;
    const int32_t element = InsertInOrder(record.desc, static_cast<uint32_t>(record.desc->Size()));
    const bool file = UseFile(record.fileIndex, true);
    const bool name = UseName(record.virtualIndex, true);
    if (bindings.size() < static_cast<size_t>(element))
        bindings.resize(static_cast<size_t>(element));
    SetEntry(element,
             {file ? record.fileIndex : uint16_t{0}, name ? record.virtualIndex : uint16_t{0},
              record.desc->kind, record.desc->flags, key, 0});
    // Binding comes last, when the element is valid and its entry complete, since Bind ignores an
    // element that is not valid and makes it known to the exchange list.
    Bind(element, entry);
    return element;
}

// The range test comes first because the vector can be shorter than the list, for example after
// reading or after DocumentClosed; such elements count as unbound.
int32_t CCalcImportList::Binding(int32_t element) const {
    return element >= 1 && static_cast<size_t>(element) <= bindings.size() && ElementValid(element)
               ? bindings[static_cast<size_t>(element - 1)]
               : 0;
}

void CCalcImportList::Bind(int32_t element, int32_t entry) {
    if (!ElementValid(element)) return;
    if (bindings.size() < static_cast<size_t>(element))
        bindings.resize(static_cast<size_t>(element));
    int32_t& bound = bindings[static_cast<size_t>(element - 1)];
    // Binding to the same entry again does nothing, which keeps the element from being added as an
    // importer twice.
    if (bound == entry) return;
    // The slot reads 0 while the exchange list is being called, and takes the new number only
    // after AddImporter has returned. If that call throws, the element is left unbound rather than
    // naming an entry that does not list it.
    const int32_t before = bound;
    bound = 0;
    // The element is listed as a dependent of the export's value while it is bound.
    const TAddress self(this, static_cast<uint32_t>(element));
    if (before)
        if (CGlobalImpExpList* exchange = CGlobalImpExpList::Existing())
            exchange->RemoveImporter(before, &self);
    if (entry) {
        CGlobalImpExpList::Global()->AddImporter(entry, &self);
        bound = entry;
    }
}

uint16_t CCalcImportList::ElementFlags(int32_t element) {
    TImportEntry e{};
    return Entry(element, &e) ? e.flags : uint16_t{0};
}

uint32_t CCalcImportList::ElementKey(int32_t element) {
    TImportEntry e{};
    return Entry(element, &e) ? e.key : 0;
}

int32_t CCalcImportList::ElementDependency(int32_t element) {
    TImportEntry e{};
    return Entry(element, &e) ? static_cast<int32_t>(e.dependency) : 0;
}

// The entry is read, changed in one field and written whole, so the file, name and key beside it
// survive.
void CCalcImportList::SetElementDependency(int32_t element, int32_t dependency) {
    TImportEntry e{};
    if (!Entry(element, &e)) return;
    e.dependency = static_cast<uint32_t>(dependency);
    SetEntry(element, e);
}

void CCalcImportList::MergeDuplicates() {
    ClearListFlags(kImportListMergePending);
    struct TFinal {
        int32_t element;
        CObject* object;
        uint32_t part;
        uint16_t flags;
        int32_t first; // the element it duplicates, 0 for none
    };
    // Only bound elements whose target can be reached take part; the others cannot be compared and
    // keep their references.
    std::vector<TFinal> finals;
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!Binding(i)) continue;
        TFinal f{i, nullptr, 0, ElementFlags(i), 0};
        if (calc.ResolveToFinal(static_cast<uint32_t>(i), &f.object, &f.part, 0))
            finals.push_back(f);
    }
    // A marked element is skipped as a starting point, so duplicates point to the earliest element
    // and never form chains. If elements 2, 5 and 7 share a target and flags, the pass for 2 marks
    // both 5 and 7 with 2, and 5 starts no group of its own.
    for (size_t j = 0; j < finals.size(); ++j) {
        if (finals[j].first) continue;
        for (size_t k = j + 1; k < finals.size(); ++k)
            if (!finals[k].first && finals[k].object == finals[j].object &&
                finals[k].part == finals[j].part && finals[k].flags == finals[j].flags)
                finals[k].first = finals[j].element;
    }
    CCalculator* service = CCalculator::Service();
    if (!service) return;
    // References move only after all groups are known, so the comparison works on one unchanging
    // snapshot of targets.
    for (const TFinal& f : finals) {
        if (!f.first) continue;
        TAddress from(this, static_cast<uint32_t>(f.element));
        TAddress to(this, static_cast<uint32_t>(f.first));
        service->ChangeTAddress(&from, &to, false, nullptr);
    }
}

// The numbers and the kind are compared first because they are cheap; only a match there costs a
// descriptor copy, which is freed before the result is used.
int32_t CCalcImportList::FindImport(const TObjAndRefDesc& record) {
    if (!record.desc) return 0;
    for (int32_t i = 1; i <= Count(); ++i) {
        TImportEntry e{};
        if (!Entry(i, &e) || e.file != record.fileIndex || e.name != record.virtualIndex ||
            e.kind != record.desc->kind)
            continue;
        TReferenceDesc* own = CopyElementDesc(i);
        const bool equal = CCalcModule::DescriptorsAreEqual(own, record.desc);
        Free(own);
        if (equal) return i;
    }
    return 0;
}

uint32_t CCalcImportList::ComponentName(int32_t element, std::u16string* name, int32_t* file) {
    TImportEntry e{};
    if (!Entry(element, &e)) return 0;
    // A list read with its document and printed before its module document asked for it.
    if (!module)
        if (CCalcModuleDocument* owner = CCalcModule::LookupModuleDoc(this))
            owner->ImportList(false);
    // The module document is tested again because the lookup above may not have supplied one; the
    // name is then empty, while the file number and the kind are still answered.
    if (name) *name = module ? module->ComponentName(e.name) : std::u16string();
    if (file) *file = e.file;
    return e.kind;
}

bool CCalcImportList::Describe(int32_t element, TObjAndRefDesc* record) {
    TImportEntry e{};
    if (!Entry(element, &e)) return false;
    // The copy is made before any use is taken, so a failure here leaves nothing to give back.
    TReferenceDesc* copy = CopyElementDesc(element);
    if (!copy) return false;
    record->fileIndex = UseFile(e.file, true) ? e.file : uint16_t{0};
    record->virtualIndex = UseName(e.name, true) ? e.name : uint16_t{0};
    // The record now owns a reference to the list, besides the descriptor copy and the uses of its
    // numbers; whoever receives it must release them.
    AddRef();
    record->object = this;
    record->desc = copy;
    return true;
}

// The kind and flags in the entry mirror the descriptor and must change with it: FindImport
// filters by the stored kind and MergeDuplicates compares the stored flags. The file, name, key
// and dependency stay.
void CCalcImportList::SetDescriptor(int32_t element, const TReferenceDesc* desc) {
    TImportEntry e{};
    if (!desc || !Entry(element, &e)) return;
    ReplaceByDescriptor(element, TReferenceDesc::Duplicate(desc));
    e.kind = desc->kind;
    e.flags = desc->flags;
    SetEntry(element, e);
}

void CCalcImportList::SetComponentName(int32_t element, const std::u16string& name) {
    TImportEntry e{};
    if (!module || name.empty() || !Entry(element, &e)) return;
    // The new name is entered before the old one is released. If both are the same name, its count
    // goes up and then down, and never reaches zero in between.
    const uint16_t number = module->EnterComponentName(name); // the element's use
    if (number == 0) return;
    UseName(e.name, false);
    e.name = number;
    SetEntry(element, e);
}

void CCalcImportList::DeleteAt(int32_t element) {
    if (!ElementValid(element)) return;
    // A count of 1 or less means this call removes the last use. With more uses left, the links
    // stay and only the base count drops.
    if (UseCountAt(element) <= 1) {
        TImportEntry gone{};
        if (Entry(element, &gone)) {
            // Unbinding needs a valid element, so it precedes the base deletion. The entry is
            // blanked before its numbers are given back, so it never names a released file or
            // name; the saved copy supplies them.
            Bind(element, 0);
            SetEntry(element, {});
            UseName(gone.name, false);
            UseFile(gone.file, false);
        }
    }
    CUseVarList::DeleteAt(element);
}

// ---- the old format ----

namespace {

// An old element: file number, key, 4 further bytes, then the name and the descriptor.
constexpr int32_t kOldImportHeadBytes = 10;
constexpr uint8_t kOldNameOneByte = 0x80;

} // namespace

// The bytes 83 41 42 43 mean three one-byte characters and take 1 + 3 = 4 bytes; 00 02 00 41 00 42
// mean two wide ones and take 2 + 2 * 2 = 6. The top bit of the first byte selects the form, so a
// wide count is at most 0x7FFF and the total cannot overflow.
uint32_t UnpackOldName(int32_t size, const uint8_t* bytes, std::u16string* name) {
    name->clear();
    if (!bytes || size < 2) return 0;
    uint32_t count;
    uint32_t width;
    uint32_t head;
    if (bytes[0] & kOldNameOneByte) {
        count = bytes[0] & 0x7F;
        width = 1;
        head = 1;
    } else {
        count = static_cast<uint32_t>(bytes[0]) << 8 | bytes[1];
        width = 2;
        head = 2;
    }
    const uint32_t total = head + count * width;
    // The whole length is checked before the first character is read, so a name cut short yields
    // nothing rather than a part of it.
    if (count == 0 || total > static_cast<uint32_t>(size)) return 0;
    name->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* c = bytes + head + i * width;
        name->push_back(width == 1 ? static_cast<char16_t>(c[0])
                                   : static_cast<char16_t>(c[0] << 8 | c[1]));
    }
    return total;
}

int32_t CCalcImportList::EntryFlagsOffset() const {
    return 8;
}

// The copied bytes carry numbers for which no use was counted, so one is taken for each, or 0
// stored if that fails. The dependency is cleared because it belongs to the formulas reading the
// original.
void CCalcImportList::PrepareCopiedEntry(uint8_t* b) {
    // The copy reads the same file and name; it gets its own key when it is bound.
    const auto file = Get<uint16_t>(b);
    const auto name = Get<uint16_t>(b + 2);
    Put(b, UseFile(file, true) ? file : uint16_t{0});
    Put(b + 2, UseName(name, true) ? name : uint16_t{0});
    Put(b + 10, CGlobalImpExpList::Global()->UniqueKey(0));
    Put(b + 14, uint32_t{0});
}

// Each field is reversed only if it is complete: with 8 bytes, the file number and key are swapped
// and the last two bytes stay. The name after the head needs no swap, as UnpackOldName reads it
// byte by byte.
void CCalcImportList::SwapOldElementHead(uint8_t* data, uint32_t size) {
    // File number (16 bits), key and the 4 further bytes (32 bits each); the rest is raw.
    if (size >= 2) std::reverse(data, data + 2);
    if (size >= 6) std::reverse(data + 2, data + 6);
    if (size >= 10) std::reverse(data + 6, data + 10);
}

void CCalcImportList::ConvertDocument(TOldDescriptorConverter* converter, ITaskProgress* progress) {
    if (!HoldsOldElements()) return;
    CFileList* files = DocFileList(module ? module->Document() : nullptr, false);
    std::vector<bool> fileSeen;
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i)) continue;
        // The old bytes are copied out because ReplaceByDescriptor later overwrites the element,
        // while the file number and key are still read from them.
        const std::vector<uint8_t> old = ElementBytes(i);
        TImportEntry entry{};
        TReferenceDesc* desc = nullptr;
        std::u16string name;
        const uint32_t nameBytes =
            old.size() > static_cast<size_t>(kOldImportHeadBytes)
                ? UnpackOldName(static_cast<int32_t>(old.size()) - kOldImportHeadBytes,
                                old.data() + kOldImportHeadBytes, &name)
                : 0;
        if (nameBytes) {
            // The descriptor starts right after the name: a name that took 4 bytes puts it at 10 +
            // 4 = 14, and the rest of the element is its length.
            const size_t at = static_cast<size_t>(kOldImportHeadBytes) + nameBytes;
            desc = converter->Convert(old.data() + at, static_cast<int32_t>(old.size() - at));
        }
        if (desc) {
            // Only an element that converts keeps its links.
            uint16_t file = Get<uint16_t>(old.data());
            // With three elements on file 2, the first changes the link's kind and the next two
            // add a use each, giving three uses in all. A number that is not valid becomes 0.
            if (file && files && files->ElementValid(file)) {
                // The first element of a file keeps the use the old element held.
                if (fileSeen.size() <= file) fileSeen.resize(static_cast<size_t>(file) + 1);
                if (fileSeen[file])
                    files->UseAt(file);
                else
                    files->SetKindAt(file, kFileLinkCalcImport); // a formula's link now
                fileSeen[file] = true;
            } else {
                file = 0;
            }
            entry = {file,
                     module ? module->EnterComponentName(name) : uint16_t{0},
                     desc->kind,
                     desc->flags,
                     Get<uint32_t>(old.data() + 2),
                     0};
        }
        // An element that did not convert gets a null descriptor and an all-zero entry, so it is
        // written like the others and loses its old bytes.
        ReplaceByDescriptor(i, desc);
        SetEntry(i, entry);
        if (progress) progress->Step(1);
    }
    // A list without any valid element still gets its entries: it is no longer old.
    if (!entries) WriteEntry(1, std::vector<uint8_t>(kImportEntryBytes).data());
    // Merging has to wait because duplicates are recognised by their final targets, which are
    // known only once the elements are bound.
    SetListFlags(kImportListMergePending);
    MakeConversionMarks();
}

void CCalcImportList::DocumentShown(CDocument* document) {
    if (Count() <= 0) return;
    CGlobalImpExpList* exchange = CGlobalImpExpList::Global();
    // The document is announced as opening for the time of the binding, and the pop runs on the
    // throwing path too, so pushes and pops stay paired.
    exchange->PushOpeningDocument(document);
    try {
        BindUnbound(exchange);
    } catch (...) {
        exchange->PopOpeningDocument(document);
        throw;
    }
    exchange->PopOpeningDocument(document);
    CCalculator* service = CCalculator::Service();
    if (!service) return;
    // Recalculation starts after every element has been tried, so a formula reading several
    // imports does not see some of them still waiting to be bound. Elements on closed entries are
    // skipped, as they have no live value.
    for (int32_t i = 1; i <= Count(); ++i) {
        const int32_t entry = Binding(i);
        if (entry && !exchange->IsClosed(entry))
            service->RecalcDependee(this, static_cast<uint32_t>(i), true);
    }
}

// Works in passes: unbind closed entries, collect the distinct files, find a document for each,
// then resolve element by element. Finding documents per file first means one lookup serves all
// elements of that file.
void CCalcImportList::BindUnbound(CGlobalImpExpList* exchange) {
    // Elements of a closed entry look again: their document may be open now.
    if (bindings.size() < static_cast<size_t>(Count()))
        bindings.resize(static_cast<size_t>(Count()));
    for (int32_t i = 1; i <= Count(); ++i)
        if (const int32_t entry = Binding(i); entry && exchange->IsClosed(entry)) Bind(i, 0);
    CFileList* files = DocFileList(module ? module->Document() : nullptr, false);
    // One record per distinct file of the unbound elements.
    struct TLinked {
        int32_t file;
        CDocument* document;
    };
    std::vector<TLinked> linked;
    for (int32_t i = 1; i <= Count(); ++i) {
        TImportEntry e{};
        if (Binding(i) || !Entry(i, &e)) continue;
        if (std::none_of(linked.begin(), linked.end(),
                         [&](const TLinked& l) { return l.file == e.file; }))
            linked.push_back({e.file, nullptr});
    }
    for (TLinked& l : linked) {
        if (!files || !l.file || !files->ElementValid(l.file)) continue;
        try {
            TFileSpec file;
            // A document still being opened is preferred to one already open; the vote by keys is
            // the last resort, when the file itself leads to no document.
            if (files->GetFileSpec(l.file, &file)) l.document = exchange->FindOpeningDocument(file);
            if (!l.document) l.document = files->FindOpenDocument(l.file);
        } catch (CException* x) {
            // A file that cannot be looked up stays without document.
            x->Release();
            l.document = nullptr;
        }
        if (!l.document) l.document = VoteForDocument(exchange, l.file);
        // This matters mostly after a vote, which can find the document under a file other than
        // the linked one. A failed update is swallowed because the document found is still good
        // for binding.
        if (l.document && l.document->File().Valid() &&
            !files->LinkIsDocument(l.document, l.file)) {
            // The document under another file: the link follows it.
            try {
                TFileSpec now;
                now.SetNativePath(l.document->File().PathString());
                files->Update(l.file, now, nullptr, false);
            } catch (CException* x) {
                x->Release();
            }
        }
    }
    // One file without a document is enough to put off merging, since its elements cannot be
    // compared yet; the pending flag stays set for a later showing.
    bool allFound = true;
    for (const TLinked& l : linked)
        allFound = allFound && l.document != nullptr;
    for (int32_t i = 1; i <= Count(); ++i) {
        TImportEntry e{};
        if (Binding(i) || !Entry(i, &e)) continue;
        CDocument* document = nullptr;
        for (const TLinked& l : linked)
            if (l.file == e.file) document = l.document;
        TReferenceDesc* own = CopyElementDesc(i);
        if (!own) continue;
        TReferenceDesc* desc = own;
        uint32_t key = e.key;
        uint16_t name = e.name;
        int32_t entry = 0;
        // ResolveImport may replace the key, the name number and the descriptor pointer. If it
        // throws after replacing the descriptor, there are two to free; otherwise just the copy
        // made here.
        try {
            entry = exchange->ResolveImport(&key, document, this, e.file, &name, &desc);
        } catch (...) {
            if (desc != own) Free(desc);
            Free(own);
            throw;
        }
        if (desc != own) {
            // The export's descriptor now: the element holds a copy of it.
            ReplaceByDescriptor(i, desc);
            Free(own);
            own = nullptr;
        } else {
            Free(own);
        }
        // The entry is read afresh rather than reusing the earlier one, so whatever changed in its
        // other fields during resolving is kept. Kind and flags are taken from the descriptor the
        // element holds now.
        TImportEntry now{};
        Entry(i, &now);
        now.key = key;
        now.name = name;
        if (TReferenceDesc* d = CopyElementDesc(i)) {
            now.kind = d->kind;
            now.flags = d->flags;
            Free(d);
        }
        SetEntry(i, now);
        // An entry of 0 leaves the element unbound, and the next showing tries it again.
        Bind(i, entry);
    }
    if (MergePending() && allFound) MergeDuplicates();
}

CDocument* CCalcImportList::VoteForDocument(CGlobalImpExpList* exchange, int32_t file) {
    // Each unbound element of the file votes with its key: for the document that owns the
    // key's entry; a key no entry has is a miss; a closed entry, one whose owner's close has
    // begun (its exports are going with its container), or two documents, end the vote
    // without one.
    CDocument* voted = nullptr;
    int32_t votes = 0;
    int32_t misses = 0;
    for (int32_t i = 1; i <= Count(); ++i) {
        TImportEntry e{};
        if (Binding(i) || !Entry(i, &e) || e.file != file) continue;
        // An element without a key counts as a miss, just like one whose key is unknown to the
        // exchange list.
        const int32_t entry = e.key ? exchange->Lookup(e.key) : 0;
        if (!entry) {
            ++misses;
            continue;
        }
        bool closed = false;
        CDocument* owner = exchange->OwnerDocument(entry, &closed);
        if (closed || !owner || owner->AboutToBeClosed()) return nullptr;
        if (voted && owner != voted) return nullptr;
        voted = owner;
        ++votes;
    }
    // Integer division makes the test strict: without misses a single vote is enough, one miss
    // needs 10 votes, and 19 votes still allow only one. With no votes at all the result is null.
    return voted && votes / 10 >= misses ? voted : nullptr;
}

// The exchange list is called directly rather than through Bind, because its extra argument marks
// the removal as part of a closing document. Each slot is zeroed before the call, so the element
// already reads as unbound during it.
void CCalcImportList::DocumentClosed(CDocument*) {
    if (bindings.empty()) return;
    // The stored formulas still read the exports: the uses go back as a closing document's.
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    for (int32_t i = 1; i <= static_cast<int32_t>(bindings.size()); ++i) {
        const int32_t bound = bindings[static_cast<size_t>(i - 1)];
        if (!bound) continue;
        bindings[static_cast<size_t>(i - 1)] = 0;
        const TAddress self(this, static_cast<uint32_t>(i));
        if (exchange) exchange->RemoveImporter(bound, &self, true);
    }
    bindings.clear();
}

// The file list is reached through this object's own document, so no module document is needed.
// Links are gathered before any is updated: elements with files 3, 3 and 5 lead to one update of 3
// and one of 5.
void CCalcImportList::UpdateFileLinks(const int32_t* elements, int32_t count,
                                      const TFileSpec& file) {
    CFileList* files = DocFileList(this, false);
    if (!files || !elements || count <= 0) return;
    std::vector<uint16_t> links;
    for (int32_t k = 0; k < count; ++k) {
        TImportEntry e{};
        if (!Entry(elements[k], &e) || e.file == 0) continue;
        if (std::find(links.begin(), links.end(), e.file) == links.end()) links.push_back(e.file);
    }
    for (const uint16_t link : links) {
        if (!files->ElementValid(link)) continue;
        try {
            files->Update(link, file, nullptr, false);
        } catch (CException* e) {
            // A link that cannot take the file keeps its old one.
            e->Release();
        }
    }
}
