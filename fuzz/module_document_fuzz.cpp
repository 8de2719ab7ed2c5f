// Feeds raw bytes to the readers of a calculation module document: the first byte picks the
// path (modulo 7), the rest is the data.
//   0: the bytes as the additional data of a stored module document (entries of {tag, packed
//      length, data}), read as the cluster reader does, then recalculated
//   1: the bytes as the pending block itself, recalculated
//   (0 and 1 first build the block a save before the document's showing writes, alone and
//   merged with a dirty formula, and recalculate the merged one too)
//   2: elements of an import list of the old form ({length byte, bytes} each), converted
//   3: elements of a virtual list of the old form (likewise, with three old names), converted
//   4: elements of an import (second byte even) or virtual list, old form (third byte even) or
//      with descriptor entries, stored in a cluster and read back high byte first, converted,
//      then formulas' old references converted ({part, high, low} from the data)
//   5: heads ({14 bytes}, each with a name of the next byte's length) of an old function list,
//      stored in a cluster, read back in either byte order (second byte) and turned into a
//      module document's function list
//   6: elements of an export list ({14 bytes} each, the first half of the rest) and its changed
//      keys ({old, new} pairs, the second half), stored in a cluster, read back in either byte
//      order (second byte), then opened, imported from, closed and opened again in the
//      program's exchange list
// The document has a main formula list of five formulas and two component formula lists of
// three and one; every formula recalculated must be one of its list, and the block must be gone
// afterwards.
#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "calc/functions/docu_function_list.h"
#include "calc/module/calc_export_list.h"
#include "calc/module/calc_import_list.h"
#include "calc/module/global_imp_exp_list.h"
#include "calc/module/calc_module_document.h"
#include "calc/module/calc_virtual_list.h"
#include "calc/reference/reference_desc.h"
#include "core/dictionaries/dictionary.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/var_list.h"
#include "core/tests/cluster_byte_order.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster.h"
#include "core/streams/temp_stream.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks every recalculation against the lists it names.
class TCheckingService final : public CFormulaService {
public:
    void RecalcDependee(CObject* component, uint32_t part, bool now) override {
        // An opened export list asks for the importers of its elements.
        if (component && component->IsA(kCCalcExportListClassTag)) {
            auto* exports = static_cast<CCalcExportList*>(component);
            if (part < 1 || part > static_cast<uint32_t>(exports->Count())) __builtin_trap();
            return;
        }
        if (!component || !component->IsA(kCFormulaListClassTag)) __builtin_trap();
        auto* list = static_cast<CFormulaList*>(component);
        if (part < 1 || part > static_cast<uint32_t>(list->Count())) __builtin_trap();
        CFormulaService::RecalcDependee(component, part, now);
    }
};

// Knows old descriptor kinds below 8: the new descriptor holds the old data.
class TConvertingModule final : public CMivoModule {
public:
    TConvertingModule() : CMivoModule(0) {}
    TReferenceDesc* ConvertToNewDescriptor(uint8_t oldKind, const void* data,
                                           int32_t size) override {
        if (size < 0 || size > 0xFFFF || (size && !data)) __builtin_trap();
        if (oldKind >= 8) return nullptr;
        TReferenceDesc* d = TReferenceDesc::New(static_cast<uint16_t>(size));
        d->Set(kNewKind, 0, oldKind);
        d->AddData(data, static_cast<uint16_t>(size));
        return d;
    }
    static constexpr uint32_t kNewKind = 0x12340042;
};

struct TWorld {
    CMemoryClusterStore* container = new CMemoryClusterStore;
    CMivoDocument* document = new CMivoDocument;
    CCalcModuleDocument* module = nullptr;
    TCheckingService* service = new TCheckingService;
    CApplication* application = new CApplication;
    TConvertingModule* converting = new TConvertingModule;

    TWorld() {
        application->AddModule(converting);
        container->SetDocument(document);
        // The world keeps its own reference, so that the service outlives the registry.
        CMivoService::RegisterService(service, kServiceCalculator);
        module = CCalcModule::ModuleDoc(document);
        module->SetStore(container);
        const uint8_t code[] = {0};
        CFormulaList* main =
            module->CreateFormulaList(nullptr, kCalcListDocuments | kCalcListMake, 0);
        for (int i = 0; i < 5; ++i)
            main->AddFormula(code, sizeof code);
        const int counts[2] = {3, 1};
        for (int k = 0; k < 2; ++k) {
            // Any object owns a component formula list; the two the world has will do.
            CObject* owner = k == 0 ? static_cast<CObject*>(document) : container;
            CFormulaList* list = module->CreateFormulaList(owner, 0, 0);
            for (int i = 0; i < counts[k]; ++i)
                list->AddFormula(code, sizeof code);
        }
    }
};

void ReadStored(CCalcModuleDocument* module, const uint8_t* data, size_t size) {
    TempRef<TTempStream> stream(new TTempStream);
    if (size) stream->Write(static_cast<int32_t>(size), data);
    stream->SetPos(0);
    TFEFlattenPB pb;
    pb.stream = stream.Get();
    pb.inFieldWalk = true;
    pb.regionStart = 0;
    pb.regionEnd = static_cast<int32_t>(size);
    try {
        module->FlattenExtra(kFlattenReadExtra, &pb);
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace

// The old elements of the data: {length byte, that many bytes} each, the last one cut.
template <typename TList>
void InsertOldElements(TList* list, const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        list->InsertInOrder(data + at + 1, static_cast<uint32_t>(length));
        at += 1 + length;
    }
}

// Every converted element holds a whole descriptor of the converting module or none; the
// elements are then given back with their uses.
template <typename TList>
void CheckAndEmpty(TList* list) {
    for (int32_t i = 1; i <= list->Count(); ++i) {
        if (!list->ElementValid(i)) continue;
        if (TReferenceDesc* d = list->CopyElementDesc(i)) {
            if (d->kind != TConvertingModule::kNewKind) __builtin_trap();
            Free(d);
        }
        while (list->ElementValid(i))
            list->DeleteAt(i);
    }
}

void ConvertOldImports(CCalcModuleDocument* module, const uint8_t* data, size_t size) {
    TempRef<CCalcImportList> list(new CCalcImportList(nullptr, module));
    InsertOldElements(list.Get(), data, size);
    TOldDescriptorConverter converter;
    list->ConvertDocument(&converter);
    for (int32_t i = 1; i <= list->Count(); ++i) {
        std::u16string name;
        int32_t file = -1;
        const uint32_t kind = list->ComponentName(i, &name, &file);
        if (kind != 0 && kind != TConvertingModule::kNewKind) __builtin_trap();
        if (kind == 0 && !name.empty()) __builtin_trap();
    }
    CheckAndEmpty(list.Get());
}

void ConvertOldVirtuals(CCalcModuleDocument* module, const uint8_t* data, size_t size) {
    TempRef<CCalcVirtualList> list(new CCalcVirtualList(nullptr, module));
    InsertOldElements(list.Get(), data, size);
    auto* names = new CUDict(list.Get(), 0);
    bool added = false;
    for (const char16_t* name : {u"A", u"B", u"C"})
        names->Set(CStr(name), &added);
    list->AdoptOldNames(names);
    TOldDescriptorConverter converter;
    list->ConvertDocument(&converter);
    CheckAndEmpty(list.Get());
}

// A cluster with a list as its head in a container of its own (of the world's document),
// read back in either byte order.
class TStoredCluster {
public:
    explicit TStoredCluster(CDocument* document) : container(new CMemoryClusterStore) {
        container->SetDocument(document);
    }
    ~TStoredCluster() {
        cluster.DisposeClusterObjects();
        cluster = RClusterItem();
        container->Release();
    }
    TStoredCluster(const TStoredCluster&) = delete;
    TStoredCluster& operator=(const TStoredCluster&) = delete;
    template <class TList, class... Args>
    TList* Make(Args... args) {
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kClusterType, 1);
        auto* list = new TList(placeholder, args...);
        cluster.SetClusterHead(list, &placeholder);
        list->Release();
        return list;
    }
    // Writes the cluster and reads it again, the variable-size elements' use counts (when
    // `useCounts`) and entry offsets turned as the other byte order has them; the head read,
    // or null when the read failed.
    CObject* ReadBack(bool otherOrder, bool useCounts) {
        gClassList->FlattenCluster(&cluster);
        const RItem item = cluster.Item();
        cluster_byte_order::Bytes bytes(static_cast<size_t>(item.Size()));
        item.Record()->Read(0, bytes.data(), static_cast<int32_t>(bytes.size()));
        if (otherOrder)
            bytes = cluster_byte_order::ToHiLo(bytes, container->DocuClassList(),
                                               [&](uint8_t* p, size_t n) {
                                                   if (useCounts && n >= 4)
                                                       cluster_byte_order::Reverse(p, 4);
                                               });
        cluster.DisposeClusterObjects();
        item.Record()->SetSize(0, 0);
        item.Record()->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
        item.Record()->SetByteOrder(otherOrder);
        try {
            return *cluster;
        } catch (CException* e) {
            e->Release();
            return nullptr;
        }
    }

private:
    static constexpr uint32_t kClusterType = 0x66757A7A;
    CMemoryClusterStore* container;
    RClusterItem cluster;
};

// The elements written in the program's order, read back as the other byte order wrote them:
// the fixed parts turned, the rest raw; conversions and old references then run over whatever
// that gives.
void ReadListsOtherOrder(TWorld& world, const uint8_t* data, size_t size) {
    if (size < 2) return;
    const bool imports = data[0] % 2 == 0;
    const bool oldForm = data[1] % 2 == 0;
    data += 2;
    size -= 2;
    // The first half of the rest: the elements; the second: {part, high, low} per reference.
    const size_t half = size / 2;
    TStoredCluster stored(world.document);
    CCalcModuleList* list = nullptr;
    if (imports)
        list = stored.Make<CCalcImportList>(world.module);
    else
        list = stored.Make<CCalcVirtualList>(world.module);
    InsertOldElements(static_cast<CUseVarList*>(list), data, half);
    if (!oldForm) {
        // Entries beside the elements: the elements count as descriptors.
        TReferenceDesc* desc = TReferenceDesc::New(0);
        desc->Set(TConvertingModule::kNewKind, 0, 0);
        const uint16_t name = world.module->EnterComponentName(u"A");
        if (imports)
            static_cast<CCalcImportList*>(list)->AddImport({nullptr, name, 0, desc}, 0, 0);
        else
            static_cast<CCalcVirtualList*>(list)->AddElement(name, desc);
        world.module->ReleaseComponentName(name);
        Free(desc);
    }
    CObject* read = stored.ReadBack(true, true);
    if (!read) return;
    TOldDescriptorConverter converter;
    if (read->IsA(kCCalcImportListClassTag)) {
        auto* l = static_cast<CCalcImportList*>(read);
        l->SetModule(world.module);
        l->ConvertDocument(&converter);
        list = l;
    } else if (read->IsA(kCCalcVirtualListClassTag)) {
        auto* l = static_cast<CCalcVirtualList*>(read);
        l->SetModule(world.module);
        l->ConvertDocument(&converter);
        list = l;
    } else {
        __builtin_trap();
    }
    for (size_t at = half; at + 4 <= size; at += 4) {
        const uint32_t part = data[at] % 8;
        const auto high = static_cast<uint16_t>(data[at + 1] << 8 | data[at + 2]);
        const uint32_t answer = list->ConvertOldPart(part, high, data[at + 3]);
        if (answer != part && !list->ElementValid(static_cast<int32_t>(answer))) __builtin_trap();
    }
    // Every element goes with its uses (its kind is whatever the bytes said).
    for (int32_t i = 1; i <= list->Count(); ++i)
        while (list->ElementValid(i))
            list->DeleteAt(i);
}

// Heads and names of an old function list through a cluster, then into a function list.
void ReadOldFunctions(TWorld& world, const uint8_t* data, size_t size) {
    if (size < 1) return;
    const bool otherOrder = data[0] % 2 != 0;
    TStoredCluster stored(world.document);
    auto* old = stored.Make<CDocuFunctionList>();
    for (size_t at = 1; at + kFunctionHeadBytes <= size;) {
        uint8_t head[kFunctionHeadBytes];
        std::memcpy(head, data + at, sizeof head);
        at += kFunctionHeadBytes;
        const size_t length = at < size ? std::min<size_t>(data[at], size - at - 1) : 0;
        std::string name(reinterpret_cast<const char*>(data + at + (at < size)), length);
        at += length + 1;
        old->AddFunction(head, CStr(name.c_str()));
    }
    CObject* read = stored.ReadBack(otherOrder, false);
    if (!read) return;
    if (!read->IsA(kCDocuFunctionListClassTag)) __builtin_trap();
    TempRef<CCalcModuleDocument> module(new CCalcModuleDocument(world.document));
    module->Functions().AdoptOldList(static_cast<CDocuFunctionList*>(read));
    CVarList* list = module->FunctionList(false);
    if (!list || list->Count() != static_cast<CDocuFunctionList*>(read)->Count()) __builtin_trap();
    for (int32_t n = 1; n <= list->Count(); ++n)
        (void)module->FunctionData(n);
}

// An export list read from the bytes through the exchange list: every element opened gets an
// entry of its own that its key looks up, and an import bound to each keeps it through the
// close. (The remaps read with the list are the input's own: they may name any key.)
void ReadExports(TWorld& world, const uint8_t* data, size_t size) {
    if (size < 1) return;
    const bool otherOrder = data[0] % 2 != 0;
    ++data;
    --size;
    const size_t half = size / 2;
    TStoredCluster stored(world.document);
    auto* exports = stored.Make<CCalcExportList>(static_cast<CCalcModuleDocument*>(nullptr));
    constexpr size_t kElementBytes = 14;
    for (size_t at = 0; at + kElementBytes <= half; at += kElementBytes)
        exports->InsertBefore(exports->Count() + 1, data + at, true);
    for (size_t at = half; at + 8 <= size; at += 8) {
        uint32_t pair[2];
        std::memcpy(pair, data + at, sizeof pair);
        exports->AddKeyRemap(pair[0], pair[1]);
    }
    CObject* read = stored.ReadBack(otherOrder, false);
    if (!read) return;
    if (!read->IsA(kCCalcExportListClassTag)) __builtin_trap();
    auto* list = static_cast<CCalcExportList*>(read);
    list->SetModule(world.module);
    CGlobalImpExpList* exchange = CGlobalImpExpList::Global();
    try {
        list->DocumentOpened(world.document);
    } catch (CException* e) {
        e->Release();
    }
    CCalcImportList* imports = world.module->ImportList(true);
    std::vector<int32_t> bound;
    for (int32_t element = 1; element <= list->Count(); ++element) {
        uint32_t key = 0;
        const int32_t entry = list->GlobalIndex(element, &key);
        if (!entry) continue;
        if (exchange->Lookup(key) != entry) __builtin_trap();
        TReferenceDesc* desc = TReferenceDesc::New(0);
        desc->Set(TConvertingModule::kNewKind, 0, 0);
        const int32_t imported = imports->AddImport({nullptr, 0, 0, desc}, entry, key);
        Free(desc);
        if (imported) bound.push_back(imported);
    }
    list->DocumentClosed(world.document);
    try {
        list->DocumentOpened(world.document);
    } catch (CException* e) {
        e->Release();
    }
    for (const int32_t element : bound)
        while (imports->ElementValid(element))
            imports->DeleteAt(element);
    list->DocumentClosed(world.document);
    for (int32_t i = 1; i <= exchange->Count(); ++i)
        if (exchange->ElementValid(i) && exchange->IsClosed(i)) __builtin_trap();
}

namespace {

// A save before the document is shown keeps the block read: the same bytes while no formula of
// the lists is dirty, and merged with one made dirty meanwhile, a block whose recalculation,
// like any block's, names only formulas of the lists (the service checks).
// `read`: the block as it was given, when known.
void SaveBeforeShowing(TWorld& world, const std::vector<uint8_t>* given) {
    const auto clean = [&world] {
        for (int32_t l = 1; l <= 3; ++l)
            if (CFormulaList* list = world.module->FormulaList(l))
                for (int32_t f = 1; f <= list->Count(); ++f)
                    list->SetDirty(f, false);
    };
    clean();
    const uint32_t read = world.module->PendingSize();
    const std::vector<uint8_t> same = world.module->PendingFormulasBlock(false);
    if (same.size() != read || (given && same != *given)) __builtin_trap();
    CFormulaList* main = world.module->FormulaList(1);
    if (!main) __builtin_trap();
    main->SetDirty(2, true);
    const std::vector<uint8_t> merged = world.module->PendingFormulasBlock(false);
    main->SetDirty(2, false);
    if (merged.empty() || world.module->PendingSize() != read) __builtin_trap();
    world.module->RecalcMoreFormulas(); // the block read
    world.module->SetPendingBlock(merged.data(), static_cast<uint32_t>(merged.size()));
    world.module->RecalcMoreFormulas();
    if (world.module->PendingSize() != 0) __builtin_trap();
    clean();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > 0x100000) return 0;
    // The world lives for the whole run: only the pending block changes.
    static TWorld world;
    switch (data[0] % 7) {
    case 6:
        ReadExports(world, data + 1, size - 1);
        return 0;
    case 4:
        ReadListsOtherOrder(world, data + 1, size - 1);
        return 0;
    case 5:
        ReadOldFunctions(world, data + 1, size - 1);
        return 0;
    case 2:
        ConvertOldImports(world.module, data + 1, size - 1);
        return 0;
    case 3:
        ConvertOldVirtuals(world.module, data + 1, size - 1);
        return 0;
    case 0:
        ReadStored(world.module, data + 1, size - 1);
        SaveBeforeShowing(world, nullptr);
        break;
    default: {
        world.module->SetPendingBlock(data + 1, static_cast<uint32_t>(size - 1));
        const std::vector<uint8_t> given(data + 1, data + size);
        SaveBeforeShowing(world, &given);
        break;
    }
    }
    world.module->RecalcMoreFormulas();
    if (world.module->PendingSize() != 0) __builtin_trap();
    return 0;
}
