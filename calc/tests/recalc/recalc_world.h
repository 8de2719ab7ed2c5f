// Documents for the recalculation tests and benchmarks: each a document with a component of
// cells and the cells' formula list. A formula calculates a constant for one cell (its
// receiver) and depends on the cells it names; the cells note every value they receive, in
// order, and can answer that an iterated value still changes.
#pragma once

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_service.h"
#include "core/persistence/cluster_item.h"
#include "storage/item_addresses/address.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class CCalcModuleDocument;
class CDependencyStore;
class CFormulaList;
class CMemoryClusterStore;
class CMivoDocument;

// What a cell received.
struct TReceived {
    uint32_t part;
    uint32_t type;
    uintptr_t data;
    bool iterated; // with iteration parameters
};

class TRecalcCellsInterface final : public CCalcInterface {
public:
    using CCalcInterface::CCalcInterface;
    int32_t GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount, uint16_t* refFlags,
                        bool all) override;
    void SetDepIndex(uint32_t part, int32_t depIndex) override { deps[part] = depIndex; }
    // Notes the value after `onValue` (which may throw: then nothing is noted) and answers
    // what `onValue` answers (0 without it).
    int32_t SetFormulaValue(uint32_t part, TValue* value, TCalcValueInfo* info,
                            TIterParams* iteration, uint16_t flags) override;

    std::unordered_map<uint32_t, int32_t> deps;
    std::vector<TReceived> received;
    std::function<int32_t(uint32_t part, TIterParams* iteration)> onValue;
    bool keepLog = true;
    // A received value changes the cell: what depends on it is recalculated.
    bool propagate = true;
};

constexpr uint32_t kCRecalcCellsClassTag = ClassId(0xF2460);

class CRecalcCells final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    explicit CRecalcCells(const CObject* parent) : CObject(parent), calc(this) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    TRecalcCellsInterface calc;
};

// A formula service registered for the scope (the one before comes back).
class TRecalcServiceScope {
public:
    TRecalcServiceScope();
    ~TRecalcServiceScope();
    TRecalcServiceScope(const TRecalcServiceScope&) = delete;
    TRecalcServiceScope& operator=(const TRecalcServiceScope&) = delete;
    CFormulaService* service = nullptr;
};

// One document with its cells and their formula list. Made while a formula service is
// registered.
class TRecalcBook {
public:
    TRecalcBook();
    ~TRecalcBook();
    TRecalcBook(const TRecalcBook&) = delete;
    TRecalcBook& operator=(const TRecalcBook&) = delete;

    // A formula that gives the cell `receiverPart` a constant: its index.
    int32_t AddFormula(uint32_t receiverPart);
    // A chain: cell 100 -> the formula for cell 1 -> ... -> the formula for cell n; answers
    // the formulas by cell (from 1). `reversed` adds them to the list from the end, so that list
    // order and dependency order differ.
    std::vector<int32_t> Chain(int n, bool reversed);
    // The formula depends on the part of the cells (of `of`, else of this book).
    void Depend(int32_t formula, uint32_t part, TRecalcBook* of = nullptr);
    // The formula no longer depends on the part of this book's cells.
    void Undepend(int32_t formula, uint32_t part);
    // The cell changed: what depends on it is recalculated.
    void Change(uint32_t part);
    // The parts of the received values, in order.
    std::vector<uint32_t> ReceivedParts() const;
    TAddress Cell(uint32_t part) const { return TAddress(cells, part); }

    CMemoryClusterStore* container = nullptr;
    CMivoDocument* document = nullptr;
    CCalcModuleDocument* module = nullptr;
    RClusterItem cellsCluster;
    CRecalcCells* cells = nullptr;
    CFormulaList* list = nullptr;
    CDependencyStore* store = nullptr;
};
