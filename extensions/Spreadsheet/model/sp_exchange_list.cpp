/*
 * Collects moved cells and formulas in two lists, then answers lookups by binary search or by
 * rank. Adding only appends and clears the sorted flag, which both lists share. Each lookup calls
 * Sort first, which works only if something was added since the last sort. Additions and lookups
 * may therefore be mixed, but an addition can change which formula a given n names.
 */
#include "extensions/Spreadsheet/model/sp_exchange_list.h"

#include "core/kernel/object.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include <algorithm>

TSpExchangeList::TSpExchangeList(CObject* owner_, bool creatorFlag) : owner(owner_) {
    if (!creatorFlag) flags |= kExchangeCreatorFlagFalse;
    if (owner) owner->AddRef();
}

TSpExchangeList::~TSpExchangeList() {
    if (owner) owner->Release();
}

void TSpExchangeList::SetRowsMove(bool rows) {
    flags = rows ? (flags | kExchangeRowsMove) : (flags & ~kExchangeRowsMove);
}

int32_t TSpExchangeList::AddCell(int32_t index, const T3DCoords& coords) {
    if (cells.size() == cells.capacity()) cells.reserve(cells.size() + kGrowth);
    const int32_t at = coordinates.Append(coords);
    // The entry keeps the position of its coordinates, so sorting the cells leaves the coordinate
    // array untouched.
    cells.push_back({index, at});
    flags &= ~kExchangeSorted;
    // The count after appending, so the first cell answers 1.
    return static_cast<int32_t>(cells.size());
}

void TSpExchangeList::AddFormula(uint32_t address, int16_t shift) {
    if (formulas.size() == formulas.capacity()) formulas.reserve(formulas.size() + kGrowth);
    formulas.push_back({address, shift});
    flags &= ~kExchangeSorted;
}

void TSpExchangeList::Sort() {
    if (flags & kExchangeSorted) return;
    // Sorting stays within a bounded depth, so a long list of moved cells is no risk.
    std::sort(cells.begin(), cells.end(),
              [](const TCell& a, const TCell& b) { return a.index < b.index; });
    std::sort(formulas.begin(), formulas.end(),
              [](const TFormula& a, const TFormula& b) { return a.address < b.address; });
    flags |= kExchangeSorted;
}

bool TSpExchangeList::NthFormula(int32_t n, uint32_t* address) {
    Sort();
    if (n < 0 || n >= FormulaCount()) return false;
    if (address) *address = formulas[static_cast<size_t>(n)].address;
    return true;
}

int16_t TSpExchangeList::NthShift(int32_t n) {
    Sort();
    // 0 is also a valid shift; NthFormula's false tells a bad n apart.
    if (n < 0 || n >= FormulaCount()) return 0;
    return formulas[static_cast<size_t>(n)].shift;
}

bool TSpExchangeList::NewCoords(CSpContents* sheet, int32_t index, T3DCoords* out) {
    Sort();
    const auto found = std::lower_bound(cells.begin(), cells.end(), index,
                                        [](const TCell& c, int32_t i) { return c.index < i; });
    // lower_bound gives the first index not below the wanted one: with 3, 7 and 9 listed, 5 lands
    // on 7, so equality must be checked.
    if (found != cells.end() && found->index == index) {
        *out = coordinates.At(found->coords);
        return true;
    }
    return sheet && sheet->ResolveIndex(index, out) == kRefKindCell;
}

bool TSpExchangeList::ContainsFormula(uint32_t address) {
    Sort();
    // The comparison reads only addresses, so the probe's shift of 0 has no effect.
    return std::binary_search(
        formulas.begin(), formulas.end(), TFormula{address, 0},
        [](const TFormula& a, const TFormula& b) { return a.address < b.address; });
}
