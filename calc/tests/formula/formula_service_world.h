// A sheet for the formula service's tests, benchmarks and fuzzing: cells "A1" to "Z999" (part
// column * 1000 + row) that keep formula numbers, values, dependency indexes and owner flags as
// a component does, and log the values their formulas deliver.
#pragma once

#include "calc/calculator/calc_interface.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster_item.h"

#include <map>
#include <set>
#include <vector>

class CMemoryClusterStore;

constexpr uint32_t SheetCell(char column, uint32_t row) {
    return static_cast<uint32_t>(column - 'A' + 1) * 1000 + row;
}

class TSheetInterface final : public CCalcInterface {
public:
    using CCalcInterface::CCalcInterface;

    TReferenceDesc* AnalyzeText(TStream* text, const TAddress*, uint16_t, uint16_t refFlags,
                                int32_t* errorPosition, CObject**) override;
    bool DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) override;
    bool DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) override;
    int32_t CreateText(const TAddress* receiver, uint32_t part, uint16_t flags,
                       CStr* text) override;
    void UseFreeReference(uint32_t part, bool use) override { uses[part] += use ? 1 : -1; }
    void SetFormulaAddr(uint32_t part, int32_t formula, uint16_t flags) override;
    int32_t GetFormulaAddr(uint32_t part) override;
    void SetDepIndex(uint32_t part, int32_t depIndex) override;
    int32_t GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount, uint16_t* refFlags,
                        bool all) override;
    int32_t SetFormulaValue(uint32_t part, TValue* value, TCalcValueInfo* info,
                            TIterParams* iteration, uint16_t flags) override;
    void GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo* info, uint16_t flags) override;
    uint32_t OwnerFlags(uint32_t mask, uint32_t part) override;
    uint16_t GetReferenceFlags(uint32_t part) override;
    // Sheets number their cells alike: a cell of another sheet is the same cell here (a use
    // taken); a cell of failTransfer throws kStatusTransferRefused.
    uint32_t TransferReference(CCalcInterface* source, uint32_t part, TValue*) override;

    void SetNumber(uint32_t part, double number);
    // The number a part holds (NaN for none or a non-number).
    double Number(uint32_t part) const;

    struct TDelivery {
        uint32_t part;
        uint32_t type;
        double number; // for numbers
        uint32_t code; // for errors
    };
    std::vector<TDelivery> delivered;
    std::map<uint32_t, TValue> values;
    std::map<uint32_t, int32_t> formulas;
    std::map<uint32_t, uint16_t> resultFlags;
    std::map<uint32_t, int32_t> deps;
    std::map<uint32_t, int> uses;
    std::map<uint32_t, uint32_t> ownerFlags;
    std::set<uint32_t> selfParts; // parts whose reference flags carry the self-reference bit
    std::set<uint32_t> failTransfer;
    uint16_t lastTextFlags = 0;
    // A delivered value changes the part: its dependents are recalculated.
    bool propagate = true;
};

constexpr uint32_t kCSheetClassTag = ClassId(0xF2471);

class CSheet final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    explicit CSheet(const CObject* parent) : CObject(parent), calc(this) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    TSheetInterface calc;
    // What the sheet answers for the receiver part of a formula record index.
    std::map<int32_t, uint32_t> recordParts;
};

// The status a sheet throws for a cell it refuses to take over.
constexpr int32_t kStatusTransferRefused = static_cast<int32_t>(0x800B8828);

// A new sheet as the head of a new cluster of the container.
CSheet* MakeSheet(CMemoryClusterStore* container, RClusterItem* cluster);
