// TSpExchangeList: what a sort of rows or columns tells the sheet's calculation interface while
// it moves them: the moved value cells with their new coordinates, and the moved formulas with
// the shift of their lines, so that references follow the cells they name.
#pragma once

#include "extensions/Spreadsheet/model/ranges.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CObject;
class CSpContents;

// Flags of the list.
constexpr uint16_t kExchangeSorted = 0x1;
constexpr uint16_t kExchangeCreatorFlagFalse = 0x2;
constexpr uint16_t kExchangeRowsMove = 0x4;

class TSpExchangeList {
public:
    // The owner is kept alive by one use while the list exists.
    TSpExchangeList(CObject* owner, bool creatorFlag);
    ~TSpExchangeList();
    TSpExchangeList(const TSpExchangeList&) = delete;
    TSpExchangeList& operator=(const TSpExchangeList&) = delete;

    uint16_t Flags() const { return flags; }
    void SetRowsMove(bool rows);
    bool RowsMove() const { return (flags & kExchangeRowsMove) != 0; }
    // A moved cell and its new coordinates: answers the entry's number.
    int32_t AddCell(int32_t index, const T3DCoords& coords);
    void AddFormula(uint32_t address, int16_t shift);
    int32_t FormulaCount() const { return static_cast<int32_t>(formulas.size()); }
    // The n-th (0-based) formula address and shift, in sorted order.
    bool NthFormula(int32_t n, uint32_t* address);
    int16_t NthShift(int32_t n);
    void Sort();
    // The cell's new coordinates; a cell not in the list answers its current ones.
    bool NewCoords(CSpContents* sheet, int32_t index, T3DCoords* out);
    bool ContainsFormula(uint32_t address);

private:
    struct TCell {
        int32_t index;
        int32_t coords; // into `coordinates`
    };
    struct TFormula {
        uint32_t address;
        int16_t shift;
    };
    static constexpr size_t kGrowth = 50;

    uint16_t flags = 0;
    std::vector<TCell> cells;
    CObject* owner;
    T3DCoordsArray coordinates;
    std::vector<TFormula> formulas;
};
