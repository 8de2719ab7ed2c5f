// CCalcSpInterface: what a sheet shows the calculation engine. The engine names the sheet's
// references by data parts: a cell index (0x01000000 + index), an entry of the reference list
// (0x02000000 + entry) or an entry of the reference administration (0x03000000 + element, the
// form of every reference a formula makes). It reads references in A1 or R1C1 notation,
// stores a formula's number and dependency index with the cell or range, reads cell and range
// values for formulas and writes their results back through the sheet's one road into cells.
#pragma once

#include "calc/calculator/calc_interface.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/model/ref_admin.h"

#include <cstdint>

class CSpContents;
class TSpExchangeList;
struct TRefRange;

constexpr uint32_t kCCalcSpInterfaceClassTag = 0x01662040;
// A formula result that writes nothing.
constexpr uint32_t kCalcErrorNothingToWrite = 0x800B8FF8;
// An invalid reference, a cell that cannot be read, or a range that cannot be projected.
constexpr int32_t kStatusSpInvalidReference = static_cast<int32_t>(0x800B8848);
// The forms of data parts (the bits of the mask): a cell index, a reference-list entry, an
// entry of the reference administration.
constexpr uint32_t kPartFormMask = 0x0B000000;
constexpr uint32_t kPartCellForm = 0x01000000;
constexpr uint32_t kPartListForm = 0x02000000;
constexpr uint32_t kPartAdminForm = 0x03000000;
// Part codes of references: a cell's corner, a range.
constexpr uint32_t kTypeSpPartCell = 0x01658840;
constexpr uint32_t kTypeSpPartRange = 0x01659840;

// While a function evaluates a condition for one row (a record) of a range, the cell references
// that formulas read inside that range are moved to that row: the condition is written for the
// range's first row and is read for the current one. Scopes nest; the innermost one counts.
// Each thread has its own scopes: a calculation that yields in the middle of a condition leaves
// the other threads' reads alone.
class TSpCurrentRowScope {
public:
    TSpCurrentRowScope(CSpContents* sheet, const T3DRange& range, int16_t row);
    ~TSpCurrentRowScope();
    TSpCurrentRowScope(const TSpCurrentRowScope&) = delete;
    TSpCurrentRowScope& operator=(const TSpCurrentRowScope&) = delete;

    // The cell a read of `cell` in the sheet stands for (the cell itself outside every scope).
    static T3DCoords Moved(const CSpContents* sheet, const T3DCoords& cell);
    // A range of more than one cell that is not whole rows or columns stands for the one cell
    // in its start column and plane and the current row, when that cell lies in the scope's
    // range: true with the cell.
    static bool RangeCell(const CSpContents* sheet, const T3DRange& range, T3DCoords* cell);

private:
    CSpContents* sheet;
    T3DRange range;
    int16_t row;
    TSpCurrentRowScope* previous;
    static thread_local TSpCurrentRowScope* sInnermost;
};

class CCalcSpInterface : public CCalcInterface {
public:
    static TClass sClass;
    // Registered without a stored form: a sheet makes its interface when it is first needed.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CCalcSpInterface(CSpContents* sheet);

    // Flag 4 gives up the sheet's list (or store) and forgets it; the rest as the base does.
    void MakeFormulaList(uint16_t flags) override;
    void MakeDepList(uint16_t flags) override;
    // The sheet's rich-text server, null while it has none.
    IRichTextServer* RichTextServer() override;
    uint32_t DescriptorKind() override;
    TReferenceDesc* AnalyzeText(TStream* text, const TAddress* receiver, uint16_t flags,
                                uint16_t refFlags, int32_t* errorPosition,
                                CObject** object) override;
    using CCalcInterface::DescToDataPart;
    bool DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) override;
    bool DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) override;
    int32_t CreateText(const TAddress* receiver, uint32_t part, uint16_t flags,
                       CStr* text) override;
    int32_t CreateText(const TAddress* receiver, TReferenceDesc* desc, uint16_t flags,
                       CStr* text) override;
    int32_t CreateTextForReceiver(const TAddress& receiver, uint16_t flags, CStr* text) override;
    void UseFreeReference(uint32_t part, bool use) override;

    void SetFormulaAddr(uint32_t part, int32_t formula, uint16_t flags) override;
    int32_t GetFormulaAddr(uint32_t part) override;
    void SetDepIndex(uint32_t part, int32_t depIndex) override;
    int32_t GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount, uint16_t* refFlags,
                        bool all) override;
    int32_t GetDepReferences(uint32_t** parts) override;
    int32_t SetFormulaValue(uint32_t part, TValue* value, TCalcValueInfo* info,
                            TIterParams* iteration, uint16_t flags) override;
    void GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo* info, uint16_t flags) override;
    bool DataPartToPartCode(uint32_t part, TValue* code) override;
    // The sheet that a named range of another sheet designates here: this one in the same
    // document, else the sheet of the document's user names that carries the name; null for
    // other references.
    CObject* TransferRefTarget(CCalcInterface* source, uint32_t part) override;
    uint32_t TransferReference(CCalcInterface* source, uint32_t part, TValue* relocation) override;
    void RelocateDesc(TObjAndRefDesc* desc, TValue* relocation) override;
    bool TransformReferences(uint32_t formula, CStr* text, int32_t a, int32_t b, CStr* result,
                             int32_t* c, int32_t* d) override;
    uint32_t NewRefKeepCoord(uint32_t ref) override;
    uint32_t NewRefChangeCoord(uint32_t ref, int32_t n) override;
    bool ExcludeFromExchange(int32_t formula) override;
    bool GetNthExchangeFormula(int32_t n, int32_t* formula) override;
    bool EqualReference(uint32_t a, uint32_t b) override;
    // 2 (no automatic recalculation) for mask bit 2 while the sheet carries component flag 0x20.
    uint32_t OwnerFlags(uint32_t mask, uint32_t part) override;
    bool ProjectValue(uint32_t part, void* value) override;
    // The number format of the cell's style; 0 for other references.
    int16_t GetFormatIndex(uint32_t part) override;
    uint16_t GetReferenceFlags(uint32_t part) override;
    uint32_t ConvertOldDataPart(uint32_t part, uint16_t oldFlags, int oldKind) override;
    void FreeOldReference(uint32_t part) override;
    void ForgetAllDependencies() override;

    // The cell of a cell data part (the 0x01000000 form or a cell entry of the
    // administration); 0 when the part names no cell of the sheet.
    int32_t CellOf(uint32_t part, T3DCoords* cell);
    // The reference of any data part: its range (a cell as its one-cell range), its reference
    // flags and its target (cell index or reference-list entry); false when it does not resolve.
    bool Reference(uint32_t part, TRefRange* ref, uint16_t* flags, uint32_t* target);
    // Installed by a sort while it moves rows or columns (not owned; null when none).
    void SetExchangeList(TSpExchangeList* list) { exchange = list; }
    // Whether the program shows formulas in R1C1 notation.
    static bool RCNotation();
    // The calculation module's text of operator `op` (a bracket, a separator) appended.
    static void AppendOperatorText(int op, CStr* text);
    // The name of function `id` of the program's function group `groupId` appended; false,
    // with nothing appended, when no group of the program names it.
    static bool AppendFunctionName(uint32_t groupId, uint32_t id, CStr* text);

private:
    // Makes an administration entry of the reference at its new place, freeing a duplicate use.
    uint32_t Remake(uint32_t part, const TRefRange& ref, uint16_t flags, uint32_t kind);
    // A formula's result arrived in the cell: the selections whose edit cell it is show its
    // formula anew (the references it reads may have been bound since, as when the document
    // was shown and its imports found where their cells are now).
    void ShowFormulaAnew(const T3DCoords& cell);

    CSpContents* sheet;                  // not counted: the sheet owns its interface
    TSpExchangeList* exchange = nullptr; // not owned
};
