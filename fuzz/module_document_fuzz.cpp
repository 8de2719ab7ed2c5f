// Feeds raw bytes to the reader of a calculation module document's pending formulas: the first
// byte picks the path, the rest is the data.
//   0 (even): the bytes as the additional data of a stored module document (entries of {tag,
//             packed length, data}), read as the cluster reader does, then recalculated
//   1 (odd):  the bytes as the pending block itself, recalculated
// The document has a main formula list of five formulas and two component formula lists of
// three and one; every formula recalculated must be one of its list, and the block must be gone
// afterwards.
#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "calc/module/calc_module_document.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster.h"
#include "core/streams/temp_stream.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <cstddef>
#include <cstdint>

namespace {

// Checks every recalculation against the lists it names.
class TCheckingService final : public CFormulaService {
public:
    void RecalcDependee(CObject* component, uint32_t part, bool now) override {
        if (!component || !component->IsA(kCFormulaListClassTag)) __builtin_trap();
        auto* list = static_cast<CFormulaList*>(component);
        if (part < 1 || part > static_cast<uint32_t>(list->Count())) __builtin_trap();
        CFormulaService::RecalcDependee(component, part, now);
    }
};

struct TWorld {
    CMemoryClusterStore* container = new CMemoryClusterStore;
    CMivoDocument* document = new CMivoDocument;
    CCalcModuleDocument* module = nullptr;
    TCheckingService* service = new TCheckingService;

    TWorld() {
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > 0x100000) return 0;
    // The world lives for the whole run: only the pending block changes.
    static TWorld world;
    if (data[0] % 2 == 0)
        ReadStored(world.module, data + 1, size - 1);
    else
        world.module->SetPendingBlock(data + 1, static_cast<uint32_t>(size - 1));
    world.module->RecalcMoreFormulas();
    if (world.module->PendingSize() != 0) __builtin_trap();
    return 0;
}
