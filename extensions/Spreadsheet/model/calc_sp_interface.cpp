#include "extensions/Spreadsheet/model/calc_sp_interface.h"

#include "calc/formula/formula_list.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/kernel/stream.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/sp_reference_desc.h"

#include <cstring>
#include <string>

TClass CCalcSpInterface::sClass(kCCalcSpInterfaceClassTag, kCCalcInterfaceClassTag, 0,
                                &CCalcSpInterface::RegisterClass);

void CCalcSpInterface::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CCalcSpInterface), nullptr);
}

namespace {

constexpr uint16_t kAbsoluteColumn = 0x1;
constexpr uint16_t kAbsoluteRow = 0x2;
constexpr int kMostColumnLetters = 3; // "WQJ" is column 16000

char16_t ReadAt(TStream* text) {
    return text->GetPos() < text->EoF() ? text->ReadUnicode() : 0;
}

char16_t Upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Reads "$" when it comes next.
bool ReadDollar(TStream* text) {
    const int32_t at = text->GetPos();
    if (ReadAt(text) == u'$') return true;
    text->SetPos(at);
    return false;
}

// A cell in A1 notation ("B2", "$B$2") at the stream's position: its column and row, the stream
// behind it; false with the stream unmoved when none is there.
bool ReadA1Cell(TStream* text, int16_t* column, int16_t* row, uint16_t* flags,
                int32_t* errorPosition) {
    const int32_t start = text->GetPos();
    *flags = 0;
    if (ReadDollar(text)) *flags |= kAbsoluteColumn;
    int32_t col = 0;
    int letters = 0;
    for (;;) {
        const int32_t at = text->GetPos();
        const char16_t c = Upper(ReadAt(text));
        if (c < u'A' || c > u'Z' || letters == kMostColumnLetters) {
            text->SetPos(at);
            break;
        }
        col = col * 26 + (c - u'A' + 1);
        ++letters;
    }
    if (letters == 0) {
        text->SetPos(start);
        return false;
    }
    if (ReadDollar(text)) *flags |= kAbsoluteRow;
    int32_t r = 0;
    int digits = 0;
    for (;;) {
        const int32_t at = text->GetPos();
        const char16_t c = ReadAt(text);
        if (c < u'0' || c > u'9' || digits == 5) {
            text->SetPos(at);
            break;
        }
        r = r * 10 + (c - u'0');
        ++digits;
    }
    if (digits == 0) {
        text->SetPos(start);
        return false;
    }
    if (col > kSpLastLine || r < kSpFirstLine || r > kSpLastLine) {
        // Looks like a cell but lies outside the sheet.
        if (errorPosition) *errorPosition = text->GetPos();
        text->SetPos(start);
        return false;
    }
    *column = static_cast<int16_t>(col);
    *row = static_cast<int16_t>(r);
    return true;
}

// The cell's name in A1 notation.
std::u16string A1Name(const T3DCoords& cell) {
    std::u16string letters;
    for (int32_t col = cell.col; col > 0; col = (col - 1) / 26)
        letters.insert(letters.begin(), static_cast<char16_t>(u'A' + (col - 1) % 26));
    for (char c : std::to_string(cell.row))
        letters.push_back(static_cast<char16_t>(c));
    return letters;
}

} // namespace

CCalcSpInterface::CCalcSpInterface(CSpContents* sheet_) : CCalcInterface(sheet_), sheet(sheet_) {}

uint32_t CCalcSpInterface::DescriptorKind() {
    return kSpReferenceComponent;
}

int32_t CCalcSpInterface::CellOf(uint32_t part, T3DCoords* cell) {
    *cell = T3DCoords();
    if ((part & kAddrRefKindMask) != kAddrCell) return 0;
    const auto index = static_cast<int32_t>(part & kAddrIndexMask);
    if (sheet->ResolveIndex(index, cell) != kRefKindCell) return 0;
    return index;
}

TReferenceDesc* CCalcSpInterface::AnalyzeText(TStream* text, const TAddress* receiver, uint16_t,
                                              uint16_t refFlags, int32_t* errorPosition,
                                              CObject**) {
    if (!text) return nullptr;
    int16_t column = 0, row = 0;
    uint16_t absolute = 0;
    if (!ReadA1Cell(text, &column, &row, &absolute, errorPosition)) return nullptr;
    // A cell without a plane lies in the plane of the formula's own cell.
    int16_t plane = 1;
    T3DCoords own;
    if (receiver && receiver->Object() == sheet && CellOf(receiver->Part(), &own))
        plane = own.plane;
    const int16_t cell[kSpCellWords] = {column, row, plane};
    return MakeSpReferenceDesc(cell, nullptr, static_cast<uint16_t>(refFlags | absolute));
}

bool CCalcSpInterface::DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) {
    if (!desc || !desc->desc || !part) return false;
    const TReferenceDesc* d = desc->desc;
    uint16_t size = 0;
    const uint8_t* data = d->GetDataPtr(&size);
    if (d->kind != kSpReferenceComponent || d->dataType != kSpRefKindCell ||
        size < kSpCellWords * sizeof(int16_t))
        return false;
    int16_t words[kSpCellWords];
    std::memcpy(words, data, sizeof words);
    if (d->flags & kRefDescOtherByteOrder)
        for (int16_t& w : words)
            w = static_cast<int16_t>(static_cast<uint16_t>(w) >> 8 | static_cast<uint16_t>(w) << 8);
    for (const int16_t w : words)
        if (w < kSpFirstLine || w > kSpLastLine) return false;
    const T3DCoords cell(words[0], words[1], words[2]);
    *part = sheet->CreateAddressData(cell);
    return *part != 0;
}

bool CCalcSpInterface::DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) {
    T3DCoords cell;
    if (!desc || !CellOf(part, &cell)) return CCalcInterface::DataPartToDesc(part, desc);
    const int16_t words[kSpCellWords] = {cell.col, cell.row, cell.plane};
    desc->desc = MakeSpReferenceDesc(words, nullptr, 0);
    sheet->AddRef();
    desc->object = sheet;
    return true;
}

int32_t CCalcSpInterface::CreateText(const TAddress*, uint32_t part, uint16_t, CStr* text) {
    T3DCoords cell;
    if (!text || !CellOf(part, &cell)) return 0;
    text->Concat(A1Name(cell).c_str());
    return 0;
}

void CCalcSpInterface::UseFreeReference(uint32_t part, bool use) {
    // A cell index lives as long as its record; only entries of the reference list count uses.
    sheet->UseFreeAddressData(part, use);
}

void CCalcSpInterface::SetFormulaAddr(uint32_t part, int32_t formula, uint16_t) {
    T3DCoords cell;
    const int32_t index = CellOf(part, &cell);
    if (!index) return;
    sheet->ValueTree()->CellData()->SetFormula(index, static_cast<uint32_t>(formula), sheet, &cell);
}

int32_t CCalcSpInterface::GetFormulaAddr(uint32_t part) {
    T3DCoords cell;
    const int32_t index = CellOf(part, &cell);
    if (!index) return 0;
    TCellDataSp record;
    sheet->ValueTree()->CellData()->GetCellData(index, &record);
    if (!(record.flags & kCellHasFormula) || record.formula == 0xFFFFFFFFu) return 0;
    return static_cast<int32_t>(record.formula);
}

void CCalcSpInterface::SetDepIndex(uint32_t part, int32_t depIndex) {
    T3DCoords cell;
    const int32_t index = CellOf(part, &cell);
    if (index)
        sheet->ValueTree()->CellData()->SetDependency(index, static_cast<uint32_t>(depIndex));
}

int32_t CCalcSpInterface::GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount,
                                      uint16_t* refFlags, bool) {
    if (rangeDeps) *rangeDeps = nullptr;
    if (rangeCount) *rangeCount = 0;
    if (refFlags) *refFlags = GetReferenceFlags(part);
    T3DCoords cell;
    const int32_t index = CellOf(part, &cell);
    if (!index) return 0;
    return static_cast<int32_t>(sheet->ValueTree()->CellData()->GetDependency(index));
}

int32_t CCalcSpInterface::SetFormulaValue(uint32_t part, TValue* value, TCalcValueInfo*,
                                          TIterParams*, uint16_t) {
    if (!value) return 0;
    if (value->Type() == kTypeCalcError &&
        static_cast<uint32_t>(value->payload) == kCalcErrorNothingToWrite)
        return 0;
    T3DCoords cell;
    const int32_t index = CellOf(part, &cell);
    if (!index) return 0;
    TExtendedDataParams record;
    sheet->Value2Data(value, &record);
    TUpdACellUpdParams params;
    params.record = &record;
    try {
        // The formula stays: it is what gave the value.
        sheet->SetSpCell(index, &cell, &params, 0, 0, kSetCellKeepFormula, nullptr);
    } catch (...) {
        FreeExtendedData(&record);
        throw;
    }
    FreeExtendedData(&record);
    return 0;
}

void CCalcSpInterface::GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo*, uint16_t) {
    T3DCoords cell;
    const int32_t index = CellOf(part, &cell);
    if (!index || !out) return;
    TExtendedDataParams record;
    sheet->GetCellViaIndex(index, &record);
    sheet->Data2Value(&record, out, false);
    FreeExtendedData(&record);
}

uint16_t CCalcSpInterface::GetReferenceFlags(uint32_t part) {
    return (part & kAddrRefKindMask) == kAddrCell ? kSpRefFlagCell : 0;
}
