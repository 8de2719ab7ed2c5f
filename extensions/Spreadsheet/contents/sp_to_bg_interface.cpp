/*
 * Offers cells of a sheet to a chart as a table whose columns and rows count from 1, one range at
 * a time. The range in work is kept in current, and values, types and references are looked up by
 * mapping table positions onto it. The base class brings no ranges of its own; the selection and
 * clipboard variants load their first range when built and step on when the next interface is
 * acquired. Sheets and selections are zombie-held and tested before use, because they may go away
 * earlier. The last reference made is remembered and given back before the range changes.
 */
#include "extensions/Spreadsheet/contents/sp_to_bg_interface.h"

#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_scrap.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "storage/item_addresses/address.h"

#include <algorithm>
#include <vector>

TClass CSpToBGInterface::sClass(kCSpToBGInterfaceClassTag, kCCellDataInterfaceClassTag, 0,
                                &CSpToBGInterface::RegisterClass);
TClass CSpSelToBGInterface::sClass(kCSpSelToBGInterfaceClassTag, kCSpToBGInterfaceClassTag, 0,
                                   &CSpSelToBGInterface::RegisterClass);
TClass CSpScrapToBGInterface::sClass(kCSpScrapToBGInterfaceClassTag, kCSpToBGInterfaceClassTag, 0,
                                     &CSpScrapToBGInterface::RegisterClass);

namespace {

// The part kinds of the addresses the chart is given: one cell, a block.
constexpr uint32_t kChartPartCell = 0x01653840;
constexpr uint32_t kChartPartRange = 0x01659840;

// Null is allowed, as a clipboard sheet may have no source. Each hold is matched by one ChartDrop
// in the destructor of the same class.
void ChartHold(CObject* object) {
    if (object) object->ZombieHold();
}

void ChartDrop(CObject* object) {
    if (object) CObject::ZombieFree(object);
}

} // namespace

void CSpToBGInterface::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpToBGInterface), nullptr);
}
void CSpSelToBGInterface::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpSelToBGInterface), nullptr);
}
void CSpScrapToBGInterface::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpScrapToBGInterface), nullptr);
}

CSpToBGInterface::CSpToBGInterface(const CObject* owner, CSpContents* source)
    : CCellDataInterface(owner), sheet(source) {
    ChartHold(sheet);
}

CSpToBGInterface::~CSpToBGInterface() {
    // Given back while the sheet is still held, since the reference may lie on it.
    FreeLastReference();
    ChartDrop(sheet);
}

CSpContents* CSpToBGInterface::SourceSheet() {
    return static_cast<CSpContents*>(CObject::TestZombie(sheet));
}

// With no further range, AcquireNextCellDataInterface ends after the one set through SetRange.
bool CSpToBGInterface::NextRange() {
    FreeLastReference();
    return false;
}

void CSpToBGInterface::FreeLastReference() {
    if (!lastReference) return;
    // If the sheet that made the address is gone, there is nothing to hand it back to and only the
    // two fields are cleared.
    if (auto* referenced = static_cast<CSpContents*>(CObject::TestZombie(referenceSheet)))
        referenced->UseFreeAddressData(lastReference, false);
    lastReference = 0;
    referenceSheet = nullptr;
}

void CSpToBGInterface::SetRange(const T3DRange& range) {
    current = Trimmed(range);
}

// Cuts a range down to the part that holds values, so that a whole selected column does not become
// a table of thousands of empty rows. The result is an empty range if the sheet is gone or nothing
// proper is left.
T3DRange CSpToBGInterface::Trimmed(const T3DRange& rangeIn) {
    CSpContents* source = static_cast<CSpContents*>(CObject::TestZombie(sheet));
    T3DRange range = rangeIn;
    if (!source) return T3DRange();
    const T3DRange probe = rangeIn;
    T3DRange whole = probe;
    // 1. Whole lines end one past the used area.
    if (whole.ValidateColRow() != kSpNotWhole) {
        range = whole;
        const T3DCoords most = source->UsedContentsOrNone();
        // Ends lie one past the last line: for a whole column in a sheet used down to row 40,
        // rowEnd becomes 41.
        range.colEnd = std::min<int16_t>(range.colEnd, static_cast<int16_t>(most.col + 1));
        range.rowEnd = std::min<int16_t>(range.rowEnd, static_cast<int16_t>(most.row + 1));
        range.planeEnd = std::min<int16_t>(range.planeEnd, static_cast<int16_t>(most.plane + 1));
    }
    if (!range.MakeProperRange()) return T3DRange();
    // 2. The last cell that holds a value (kind 2 or more) bounds it further.
    if (CSpValueTree* tree = source->Tree()) {
        // The largest column, row and plane are gathered independently. For B2:D10 with its last
        // values in C7 and D5 they are column 4 and row 7, which gives B2:D7.
        T3DCoords last(0, 0, 0);
        bool any = false;
        TSPVRIterator walk(tree, &range);
        int32_t index = 0;
        T3DCoords c;
        while (walk.Next(index, &c)) {
            if (!tree->CellData() || !tree->CellData()->InUse(index)) continue;
            if ((tree->CellData()->FlagsAt(index) & kCellKindMask) < kCellKindError) continue;
            last.col = std::max(last.col, c.col);
            last.row = std::max(last.row, c.row);
            last.plane = std::max(last.plane, c.plane);
            any = true;
        }
        // A range without a single value keeps its size. The start never moves, so empty leading
        // rows and columns stay in the table.
        if (any && range.Contains(last)) {
            range.colEnd = static_cast<int16_t>(last.col + 1);
            range.rowEnd = static_cast<int16_t>(last.row + 1);
            range.planeEnd = static_cast<int16_t>(last.plane + 1);
        }
    }
    if (!range.MakeProperRange()) return T3DRange();
    return range;
}

// Position (1, 1) is the first cell of the range: with colStart 3, column 2 is sheet column 4. The
// cell is taken from the first plane of the range.
T3DCoords CSpToBGInterface::CellAt(int16_t column, int16_t row) const {
    return T3DCoords(static_cast<int16_t>(current.colStart + column - 1),
                     static_cast<int16_t>(current.rowStart + row - 1), current.planeStart);
}

void CSpToBGInterface::GetSourceSize(int16_t* columns, int16_t* rows, int16_t* planes) {
    if (columns) *columns = current.Width(kSpColumns);
    if (rows) *rows = current.Width(kSpRows);
    if (planes) *planes = current.Width(kSpPlanes);
}

bool CSpToBGInterface::GetCellValue(int16_t column, int16_t row, TValue* out) {
    CSpContents* source = static_cast<CSpContents*>(CObject::TestZombie(sheet));
    if (!source || !out) return false;
    source->GetCell(CellAt(column, row), out);
    // An empty cell counts as no value, so false can also come back for a position inside the
    // range.
    return !out->IsEmpty();
}

// Gives 0 for a cell with no record or with a kind outside the list below; the two callers decide
// what that means.
uint32_t CSpToBGInterface::TypeAt(const T3DCoords& cell) {
    CSpContents* source = static_cast<CSpContents*>(CObject::TestZombie(sheet));
    if (!source || !source->Tree()) return 0;
    const int32_t index = source->GetValueIndex(cell);
    CCellDataList* cells = source->Tree()->CellData();
    if (!index || !cells || !cells->InUse(index)) return 0;
    switch (cells->FlagsAt(index) & kCellKindMask) {
    case kCellKindFixed:
    case kCellKindDouble:
        return kCellDataTypeNumber;
    case kCellKindDate:
        return kCellDataTypeDate;
    case kCellKindTime:
        return kCellDataTypeTime;
    case kCellKindText:
    case kCellKindSmallText:
    case kCellKindSmallText2:
        return kCellDataTypeText;
    case kCellKindTenant:
        return kCellDataTypeComponent;
    default:
        return 0;
    }
}

uint32_t CSpToBGInterface::GetTypeOfCell(int16_t column, int16_t row) {
    const uint32_t type = TypeAt(CellAt(column, row));
    // A single cell without a type of its own is reported as mixed.
    return type ? type : kCellDataTypeMixed;
}

uint32_t CSpToBGInterface::GetTypeOfRange(int16_t firstColumn, int16_t firstRow, int16_t lastColumn,
                                          int16_t lastRow) {
    uint32_t common = 0;
    // The counters are wider than the int16_t bounds, so that a last row of 32767 still ends the
    // loop.
    for (int32_t row = firstRow; row <= lastRow; ++row)
        for (int32_t column = firstColumn; column <= lastColumn; ++column) {
            const uint32_t type =
                TypeAt(CellAt(static_cast<int16_t>(column), static_cast<int16_t>(row)));
            // Cells without a type do not spoil the result: number, empty, number is a number
            // range. Number and text together are mixed at once, and so is a range with no typed
            // cell.
            if (!type) continue;
            if (common && type != common) return kCellDataTypeMixed;
            common = type;
        }
    return common ? common : kCellDataTypeMixed;
}

bool CSpToBGInterface::CanCreateReferences() {
    return SourceSheet() != nullptr;
}

// Makes an address on the source sheet for a block of table cells, both corners included. If the
// source is gone or the range is not valid, out is left as it was.
void CSpToBGInterface::CreateReference(TAddress* out, int16_t firstColumn, int16_t firstRow,
                                       int16_t lastColumn, int16_t lastRow) {
    CSpContents* source = SourceSheet();
    if (!source || !out) return;
    const T3DCoords first = CellAt(firstColumn, firstRow);
    const T3DCoords last = CellAt(lastColumn, lastRow);
    TRefRange ref;
    // The corners are inclusive while range ends are not, hence the added 1: table columns 1 to 3
    // of a range from column B give start 2 and end 5.
    ref.InitFrom(T3DRange::Of(first.col, first.row, first.plane, static_cast<int16_t>(last.col + 1),
                              static_cast<int16_t>(last.row + 1),
                              static_cast<int16_t>(first.plane + 1)));
    ref.range.ValidateRange();
    if (!ref.range.IsValidRange()) return;
    // A block of one cell gets the cell part kind, like the address of a single cell, not that of
    // a range.
    const bool one = ref.range.Width(kSpColumns) == 1 && ref.range.Width(kSpRows) == 1;
    const uint32_t address = source->CreateAddressData(ref, one ? kChartPartCell : kChartPartRange);
    if (!address) return;
    // The address and its sheet are remembered together; FreeReference and FreeLastReference need
    // both.
    lastReference = address;
    referenceSheet = source;
    *out = TAddress(source, address);
}

void CSpToBGInterface::CreateReference(TAddress* out, int16_t column, int16_t row) {
    CSpContents* source = SourceSheet();
    if (!source || !out) return;
    const uint32_t address = source->CreateAddressData(CellAt(column, row));
    if (!address) return;
    lastReference = address;
    referenceSheet = source;
    *out = TAddress(source, address);
}

void CSpToBGInterface::FreeReference(TAddress* address) {
    auto* source = static_cast<CSpContents*>(CObject::TestZombie(referenceSheet));
    // Only the reference made last can be given back here. For another address the call does
    // nothing and leaves the caller's address unchanged.
    if (!address || !source || !lastReference || address->Part() != lastReference) return;
    if (!(*address == TAddress(source, address->Part()))) return;
    *address = TAddress();
    source->UseFreeAddressData(lastReference, false);
    lastReference = 0;
    referenceSheet = nullptr;
}

CCellDataInterface* CSpToBGInterface::AcquireNextCellDataInterface() {
    if (NextRange()) {
        // The same object serves the next range, so the returned pointer gets a use count of its
        // own. What the caller read from the earlier range does not describe this one.
        AddUseCount(1);
        return this;
    }
    current = T3DRange();
    return nullptr;
}

// ---- a selection's ranges

CSpSelToBGInterface::CSpSelToBGInterface(const CObject* owner, CSpContents* source,
                                         CSpSelection* selectionIn)
    : CSpToBGInterface(owner, source), selection(selectionIn) {
    // Held before NextRange tests and reads it. The call loads the first range, so the table is
    // ready as soon as the object is built.
    ChartHold(selection);
    NextRange();
}

CSpSelToBGInterface::~CSpSelToBGInterface() {
    ChartDrop(selection);
}

bool CSpSelToBGInterface::NextRange() {
    FreeLastReference();
    // Ranges are counted from 0, and next is the one to load. After the last range, or if the
    // selection is gone, it returns to 0 and a further call starts over.
    if (CObject::TestZombie(selection) && next < selection->Ranges().Count()) {
        SetRange(selection->Ranges().At(next));
        ++next;
        return true;
    }
    current = T3DRange();
    next = 0;
    return false;
}

// ---- a clipboard sheet's copied ranges

CSpScrapToBGInterface::CSpScrapToBGInterface(const CObject* owner, CSpScrap* scrap)
    : CSpToBGInterface(owner, scrap), scrapSource(scrap ? scrap->Source() : nullptr) {
    ChartHold(scrapSource);
    NextRange();
}

CSpScrapToBGInterface::~CSpScrapToBGInterface() {
    // The last reference lies on the source, which is held only here.
    FreeLastReference();
    ChartDrop(scrapSource);
}

// References point to the sheet the cells were copied from, while values and types are read from
// the clipboard sheet, which the base class holds as its sheet. Without a living source sheet no
// references can be made.
CSpContents* CSpScrapToBGInterface::SourceSheet() {
    CObject* source = CObject::TestZombie(scrapSource);
    return CObject::IsA(source, kCSpContentsClassTag) ? static_cast<CSpContents*>(source) : nullptr;
}

bool CSpScrapToBGInterface::NextRange() {
    FreeLastReference();
    auto* scrap = static_cast<CSpScrap*>(CObject::TestZombie(sheet));
    std::vector<T3DRange> ranges;
    // The ranges are fetched anew on each call and next alone carries the position. When they are
    // used up, current is emptied and next goes back to 0.
    if (scrap && scrap->Ranges(&ranges) && next < static_cast<int32_t>(ranges.size())) {
        SetRange(ranges[static_cast<size_t>(next)]);
        ++next;
        return true;
    }
    current = T3DRange();
    next = 0;
    return false;
}
