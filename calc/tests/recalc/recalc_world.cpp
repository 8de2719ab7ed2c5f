/*
 * Builds small in-memory documents whose cells log the values that formulas deliver to them. A
 * changed cell is reported to the registered formula service; each result then arrives in
 * SetFormulaValue, which logs it and reports the receiving cell as changed in turn, so a chain
 * runs on from cell to cell. The cells keep just one index per part, while the dependents behind
 * it live in the dependency store of the same book.
 */
#include "calc/tests/recalc/recalc_world.h"

#include "calc/dependency/dependency_store.h"
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_list.h"
#include "calc/module/calc_module_document.h"
#include "core/kernel/value.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

TClass CRecalcCells::sClass(kCRecalcCellsClassTag, kCObjectClassTag, 0,
                            &CRecalcCells::RegisterClass);

namespace {

constexpr uint32_t kCellsClusterType = 0x72636C63; // 'rclc'

} // namespace

int32_t TRecalcCellsInterface::GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount,
                                           uint16_t* refFlags, bool) {
    // These cells have no range dependencies, so the range results are always cleared; each out
    // pointer may be null.
    if (rangeDeps) *rangeDeps = nullptr;
    if (rangeCount) *rangeCount = 0;
    if (refFlags) *refFlags = 0;
    const auto found = deps.find(part);
    // A part without an entry answers 0, which Depend hands to AddDependent as the index to start
    // from.
    return found == deps.end() ? 0 : found->second;
}

int32_t TRecalcCellsInterface::SetFormulaValue(uint32_t part, TValue* value, TCalcValueInfo*,
                                               TIterParams* iteration, uint16_t) {
    // Runs before the log and the propagation, so a throw here also keeps the dependents from
    // being told.
    const int32_t answer = onValue ? onValue(part, iteration) : 0;
    if (keepLog) received.push_back({part, value->Type(), value->payload, iteration != nullptr});
    if (propagate)
        if (CFormulaService* service = CFormulaService::Service())
            service->RecalcDependee(TAddress(Component(), part), true);
    return answer;
}

int32_t CRecalcCells::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropCalcInterface) return CObject::GetProperty(tag, out, parameter, flag);
    // The payload points at a member of these cells and is valid only as long as they live.
    out->Set(kTypeCalcInterface, reinterpret_cast<uintptr_t>(&calc));
    return 0;
}

TRecalcServiceScope::TRecalcServiceScope() : service(new CFormulaService) {
    CMivoService::RegisterService(service, kServiceCalculator);
}

TRecalcServiceScope::~TRecalcServiceScope() {
    CMivoService::RegisterService(nullptr, kServiceCalculator);
    service->Release();
}

TRecalcBook::TRecalcBook() {
    container = new CMemoryClusterStore;
    document = new CMivoDocument;
    container->SetDocument(document);
    module = CCalcModule::ModuleDoc(document);
    module->SetStore(container);
    store = module->CreateDepStore(nullptr, kCalcListDocuments | kCalcListMake);
    // The module document keeps the store.
    if (store) store->ClusterItem()->Release();
    // The cells need a parent at construction, so the cluster first gets a placeholder head, which
    // the real cells then replace.
    CObject* placeholder = nullptr;
    cellsCluster.New(container, &placeholder, kCellsClusterType, 1);
    cells = new CRecalcCells(placeholder);
    cellsCluster.SetClusterHead(cells, &placeholder);
    cells->Release(); // the cluster holds its head
    list = module->CreateFormulaList(cells, 0, 0);
}

TRecalcBook::~TRecalcBook() {
    // The module hears of the closing while the cells and the document still exist.
    CCalcModule::DocumentClosed(document);
    cellsCluster.DisposeClusterObjects();
    // As a member, the item would otherwise outlive this body and so the release of the container.
    cellsCluster = RClusterItem();
    container->Release();
    document->Release();
}

int32_t TRecalcBook::AddFormula(uint32_t receiverPart) {
    // Every formula has the same code with the constant 7, so results are told apart by the
    // receiving part, not by their value.
    const uint8_t code[] = {kOpcodeInt8, 7, kOpcodeEnd};
    const int32_t formula = list->AddFormula(code, sizeof code);
    list->SetReceiver(formula, TAddress(cells, receiverPart));
    return formula;
}

std::vector<int32_t> TRecalcBook::Chain(int n, bool reversed) {
    // Slot 0 stays unused so that indexes match cell numbers; n must be at least 1, since f[1] is
    // used below.
    std::vector<int32_t> f(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) {
        // With n = 3, reversed adds the formulas for cells 3, 2, 1; the dependencies set below are
        // the same either way.
        const int k = reversed ? n + 1 - i : i;
        f[static_cast<size_t>(k)] = AddFormula(static_cast<uint32_t>(k));
    }
    Depend(f[1], 100);
    for (int k = 2; k <= n; ++k)
        Depend(f[static_cast<size_t>(k)], static_cast<uint32_t>(k - 1));
    return f;
}

void TRecalcBook::Depend(int32_t formula, uint32_t part, TRecalcBook* of) {
    TRecalcBook* source = of ? of : this;
    TRecalcCellsInterface& calc = source->cells->calc;
    // The index and the store must come from the same book, that of the cell depended on, even
    // when the formula belongs to another.
    const int32_t before = calc.GetDepIndex(part, nullptr, nullptr, nullptr, false);
    calc.SetDepIndex(part, source->store->AddDependent(before, TAddress(list, formula), 0));
}

void TRecalcBook::Undepend(int32_t formula, uint32_t part) {
    TRecalcCellsInterface& calc = cells->calc;
    const int32_t before = calc.GetDepIndex(part, nullptr, nullptr, nullptr, false);
    // The store answers the index to use from now on, so it is written back after a removal as
    // after an addition.
    calc.SetDepIndex(part, store->RemoveDependent(before, TAddress(list, formula), 0));
}

void TRecalcBook::Change(uint32_t part) {
    if (CFormulaService* service = CFormulaService::Service())
        service->RecalcDependee(Cell(part), true);
}

std::vector<uint32_t> TRecalcBook::ReceivedParts() const {
    std::vector<uint32_t> parts;
    for (const TReceived& r : cells->calc.received)
        parts.push_back(r.part);
    return parts;
}
