// CCalcSpInterface: what a sheet shows the calculation engine. The engine names the sheet's cells
// by data parts (the sheet's address data): it reads references in A1 notation, stores a
// formula's number and dependency index in the cell's record, reads cell values for formulas and
// writes their results back through the sheet's one road into cells, so that what depends on a
// result is recalculated in turn.
//
// This form knows single cells named by their cell index (data parts 0x01000000 + index); the
// ranges of the reference list and the entries of the reference administration come with those.
#pragma once

#include "calc/calculator/calc_interface.h"
#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>

class CSpContents;

constexpr uint32_t kCCalcSpInterfaceClassTag = 0x01662040;
// Reference flags: the kind of a reference to one cell.
constexpr uint16_t kSpRefFlagCell = 0x0040;
// A formula result that writes nothing.
constexpr uint32_t kCalcErrorNothingToWrite = 0x800B8FF8;

class CCalcSpInterface : public CCalcInterface {
public:
    static TClass sClass;
    // Registered without a stored form: a sheet makes its interface when it is first needed.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CCalcSpInterface(CSpContents* sheet);

    uint32_t DescriptorKind() override;
    TReferenceDesc* AnalyzeText(TStream* text, const TAddress* receiver, uint16_t flags,
                                uint16_t refFlags, int32_t* errorPosition,
                                CObject** object) override;
    bool DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) override;
    bool DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) override;
    int32_t CreateText(const TAddress* receiver, uint32_t part, uint16_t flags,
                       CStr* text) override;
    using CCalcInterface::CreateText;
    void UseFreeReference(uint32_t part, bool use) override;

    void SetFormulaAddr(uint32_t part, int32_t formula, uint16_t flags) override;
    int32_t GetFormulaAddr(uint32_t part) override;
    void SetDepIndex(uint32_t part, int32_t depIndex) override;
    int32_t GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount, uint16_t* refFlags,
                        bool all) override;
    int32_t SetFormulaValue(uint32_t part, TValue* value, TCalcValueInfo* info,
                            TIterParams* iteration, uint16_t flags) override;
    void GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo* info, uint16_t flags) override;
    uint16_t GetReferenceFlags(uint32_t part) override;

    // The cell of a data part; 0 when the part names no cell of the sheet.
    int32_t CellOf(uint32_t part, T3DCoords* cell);

private:
    CSpContents* sheet; // not counted: the sheet owns its interface
};
