// The references of a sheet: the reference administration and its hash index, the values of
// cells and ranges the calculation engine reads, the range dependencies that carry a change to
// the formulas reading a range, and the descriptors and texts by which references leave the
// sheet.
#include "calc/formula/formula_list.h"
#include "calc/interpreter/interpreter.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/kernel/value_list_iterator.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/range_dep_list.h"
#include "extensions/Spreadsheet/model/ref_admin.h"
#include "extensions/Spreadsheet/model/sheet_range_value.h"
#include "extensions/Spreadsheet/model/sp_exchange_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/parser/sp_ref_text.h"
#include "extensions/Spreadsheet/sp_reference_desc.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs f and hands back the code of the error it throws, so that a test can compare it with a
// status. 0 means that nothing was thrown. An exception that is no CException is not caught here
// and goes on to the test framework.
int32_t ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (CException* e) {
        // The cast gives null for a CException that carries no error code. Such an exception
        // answers -1, which keeps it apart from the 0 of a run without error. The code is read
        // before Release, because error points into the same object.
        const auto* error = dynamic_cast<CErrorException*>(e);
        const int32_t code = error ? error->ErrorCode() : -1;
        e->Release();
        return code;
    }
    return 0;
}

// Adds short forms for the two objects the tests work on, the sheet's reference administration and
// its calculation interface, and for the references fed to them. Both are asked from the sheet at
// each call, so a test holds no pointer across a change.
class SpReferencesTest : public FormulaSheetTest {
protected:
    CSpRefAdmin* Admin() { return sheet->ReferenceAdministration(true); }
    CCalcSpInterface* Calc() { return sheet->CalcInterface(); }
    // The end coordinates lie one past the last cell: Range(1, 1, 1, 3, 4, 2) covers columns 1 and
    // 2, rows 1 to 3 and page 1, which is A1:B3.
    static TRefRange Range(int16_t cs, int16_t rs, int16_t ps, int16_t ce, int16_t re, int16_t pe) {
        TRefRange r;
        r.range = T3DRange::Of(cs, rs, ps, ce, re, pe);
        return r;
    }
    static TRefRange Cell(int16_t c, int16_t r, int16_t p) {
        TRefRange ref;
        ref.range = T3DCoords(c, r, p);
        return ref;
    }
    // A data part carries its form in the top byte and the entry's number below it. The
    // administration's own methods take the bare number, the calculation interface takes the whole
    // part, so a part must pass through here before it goes to the administration.
    int32_t Element(uint32_t part) { return static_cast<int32_t>(part & kSpPartIndexMask); }
};

// ---- the administration ----

TEST_F(SpReferencesTest, EqualRangesShareOneEntryUntilTheirLastUseGoes) {
    const TRefRange r = Range(1, 1, 1, 3, 4, 2);
    // The marks of a range start with column, row and page of its first corner in bits 0 to 2,
    // followed by those of the second corner. 0x0009 is bits 0 and 3, the columns of both corners
    // absolute.
    const uint32_t a = Admin()->SpAdminMakeEntry(kSpRefKindRange, r, 0x0009);
    const uint32_t b = Admin()->SpAdminMakeEntry(kSpRefKindRange, r, 0x0009);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(a & 0xFF000000, kSpAdminPart);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Admin()->UseCountAt(Element(a)), 2);
    uint32_t target = 0;
    uint16_t flags = 0;
    ASSERT_TRUE(Admin()->SpAdminGetEntry(Element(a), &target, &flags));
    // The entry stores the kind beside the marks. The flags read here therefore include the range
    // bit, and the searches below pass them on unchanged, since SpAdminFind compares with what is
    // stored.
    EXPECT_EQ(flags, 0x0009 | kSpRefFlagRange);
    // One use of the reference-list entry for the one administration entry.
    EXPECT_EQ(sheet->ReferenceList()->UseCountAt(static_cast<int32_t>(target)), 1);
    Calc()->UseFreeReference(a, false);
    EXPECT_EQ(Admin()->UseCountAt(Element(a)), 1);
    // One of two uses is gone, so the entry must still be found under its old number. The next
    // free takes the last use.
    EXPECT_EQ(Admin()->SpAdminFind(target, flags), Element(a));
    Calc()->UseFreeReference(a, false);
    EXPECT_FALSE(Admin()->ElementValid(Element(a)));
    // 0 is the answer for not found; entry numbers start at 1. The last use also gives up the
    // administration's single use of the reference-list entry, which is why that one is invalid as
    // well.
    EXPECT_EQ(Admin()->SpAdminFind(target, flags), 0);
    EXPECT_FALSE(sheet->ReferenceList()->ElementValid(static_cast<int32_t>(target)));
    // Different marks make a different entry.
    const uint32_t c = Admin()->SpAdminMakeEntry(kSpRefKindRange, r, 0);
    const uint32_t d = Admin()->SpAdminMakeEntry(kSpRefKindRange, r, 0x0001);
    EXPECT_NE(c, d);
}

TEST_F(SpReferencesTest, ACellAndARangeOfTheSameTargetAreTwoEntries) {
    // The first cell index and the first reference-list entry are both 1.
    const uint32_t cell = Admin()->SpAdminMakeEntry(kSpRefKindCell, Cell(4, 4, 1), 0);
    const uint32_t range = Admin()->SpAdminMakeEntry(kSpRefKindRange, Range(1, 1, 1, 2, 3, 2), 0);
    uint32_t t1 = 0, t2 = 0;
    uint16_t f1 = 0, f2 = 0;
    ASSERT_TRUE(Admin()->SpAdminGetEntry(Element(cell), &t1, &f1));
    ASSERT_TRUE(Admin()->SpAdminGetEntry(Element(range), &t2, &f2));
    // The rest of the test means something only if both targets are the same number, one counted
    // in the cell indexes and the other in the reference list. Making another cell or range
    // beforehand would break this.
    ASSERT_EQ(t1, t2);
    EXPECT_NE(cell, range);
    // With equal targets only the class tells the two entries apart. A search by target alone
    // could return the cell's entry for the range.
    EXPECT_EQ(Admin()->SpAdminFindByClass(t1, TSpRefClass::kCell), Element(cell));
    EXPECT_EQ(Admin()->SpAdminFindByClass(t1, TSpRefClass::kRange), Element(range));
    // A count of 2 here would mean that the range had been taken for another use of the cell.
    EXPECT_EQ(Admin()->UseCountAt(Element(cell)), 1);
}

TEST_F(SpReferencesTest, ACellOutsideTheSheetIsAnInvalidEntryThatCannotBeRead) {
    // Column 16000 is the sheet's last, so 16001 is the first one outside. The entry is made all
    // the same and gets a number; the invalid flag marks it, while the absolute marks 0x0003 are
    // kept.
    const uint32_t part = Admin()->SpAdminMakeEntry(kSpRefKindCell, Cell(16001, 1, 1), 0x0003);
    ASSERT_NE(part, 0u);
    EXPECT_EQ(Calc()->GetReferenceFlags(part), kSpRefFlagInvalid | 0x0003);
    TValue out;
    // Reading throws instead of returning an error value, so out is not looked at afterwards.
    EXPECT_EQ(ErrorOf([&] { Calc()->GetCalcValue(part, &out, nullptr, 0); }),
              kStatusSpInvalidReference);
    // Nothing else makes an entry, a target of 0 neither.
    EXPECT_EQ(Admin()->SpAdminMakeEntry(0x12345678, Cell(1, 1, 1), 0), 0u);
}

TEST_F(SpReferencesTest, TheIndexGrowsAtTheTwentyThirdEntryAndARebuiltTableFindsEveryEntry) {
    std::vector<uint32_t> parts;
    for (int16_t n = 1; n <= 40; ++n) {
        parts.push_back(Admin()->SpAdminMakeEntry(kSpRefKindCell, Cell(n, 1, 1), 0));
        const size_t slots = Admin()->HashSlots().size();
        // 29 x 8 / 10 = 23; 29 x 10 / 7 = 41; 41 x 10 / 7 = 58, and the next odd prime is 59.
        const size_t expected = n <= 22 ? 29u : n <= 31 ? 41u : 59u;
        // The second growth follows the same sum: 41 x 8 / 10 = 32, so the 32nd entry brings the
        // 59 slots. The next limit, 59 x 8 / 10 = 47, lies beyond the 40 entries made here.
        EXPECT_EQ(slots, expected) << n;
    }
    // Every empty slot turned into a deleted one: a search would never end; the table is made
    // again and still finds everything.
    for (int32_t& slot : Admin()->HashSlots())
        if (slot == 0) slot = CSpRefAdmin::kDeletedSlot;
    for (size_t i = 0; i < parts.size(); ++i) {
        uint32_t target = 0;
        uint16_t flags = 0;
        ASSERT_TRUE(Admin()->SpAdminGetEntry(Element(parts[i]), &target, &flags));
        // Target and flags were read by entry number, which needs no index. This search is the
        // step that goes through the hash table.
        EXPECT_EQ(Admin()->SpAdminFind(target, flags), Element(parts[i])) << i;
    }
    // And the same reference is still shared, not made twice.
    EXPECT_EQ(Admin()->SpAdminMakeEntry(kSpRefKindCell, Cell(7, 1, 1), 0), parts[6]);
    // A lost index (as after loading) is rebuilt on the next search.
    Admin()->HashSlots().clear();
    uint32_t target = 0;
    uint16_t flags = 0;
    Admin()->SpAdminGetEntry(Element(parts[3]), &target, &flags);
    // Clearing the slots leaves the entries alone, so target and flags can still be read and the
    // table can be filled again from them.
    EXPECT_EQ(Admin()->SpAdminFind(target, flags), Element(parts[3]));
}

// ---- values and dependencies ----

TEST_F(SpReferencesTest, ARangeOfOneCellReadsAsTheCellALargerOneAsARangeValue) {
    SetNumber(T3DCoords(2, 2, 1), 5);
    // With ends one past the last cell this is B2 alone, while the next range is A1:B2.
    const uint32_t one = Admin()->SpAdminMakeEntry(kSpRefKindRange, Range(2, 2, 1, 3, 3, 2), 0);
    const uint32_t more = Admin()->SpAdminMakeEntry(kSpRefKindRange, Range(1, 1, 1, 3, 3, 2), 0);
    TValue out;
    Calc()->GetCalcValue(one, &out, nullptr, 0);
    ASSERT_EQ(out.Type(), kTypeDouble);
    EXPECT_EQ(out.GetDouble(), 5);
    Calc()->GetCalcValue(more, &out, nullptr, 0);
    ASSERT_EQ(out.Type(), kTypeSheetRangeValue);
    // 2 columns x 2 rows x 1 page = 4. Empty cells count too, as only B2 was filled.
    EXPECT_EQ(TValueList::CountOf(&out), 4);
}

TEST_F(SpReferencesTest, AllCellsGoRowByRowAndValueCellsWithNumbersSkipOtherKinds) {
    // Each cell of A1:C2 holds its own element number.
    const T3DCoords order[] = {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {1, 2, 1}, {2, 2, 1}, {3, 2, 1}};
    // The numbers follow the order in which the walk should visit the cells, so any other order
    // shows up directly in the list of values seen.
    for (int i = 0; i < 6; ++i)
        SetNumber(order[i], i + 1);
    TValue range;
    SetSheetRangeValue(sheet, T3DRange::Of(1, 1, 1, 4, 3, 2), &range);
    std::vector<double> seen;
    {
        TOrderedRangeIterator walk(&range, 0);
        TVListIterData data;
        // An element without a value would be noted as -1, a number no cell holds, so a skipped or
        // empty cell cannot pass for a right one.
        while (walk.UPlusPlus(&data))
            seen.push_back(data.value ? data.value->GetDouble() : -1);
    }
    EXPECT_EQ(seen, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // The generic walk of value lists sees the same.
    seen.clear();
    {
        TVListIterator walk(&range, kVListDescendLists);
        TValue* element = nullptr;
        while (walk.PlusPlus(&element))
            seen.push_back(element->GetDouble());
    }
    EXPECT_EQ(seen, (std::vector<double>{1, 2, 3, 4, 5, 6}));

    // Value cells with numbers only: kinds 1, 5, 7, 8 and 9 are passed over.
    TValue mixed;
    SetSheetRangeValue(sheet, T3DRange::Of(1, 5, 1, 10, 6, 2), &mixed);
    CCellDataList* cells = sheet->ValueTree()->CellData();
    const uint16_t kinds[] = {kCellKindCovered, kCellKindDouble,    kCellKindDate,
                              kCellKindText,    kCellKindSmallText, kCellKindSmallText2,
                              kCellKindFixed,   kCellKindTime,      kCellKindError};
    for (int i = 0; i < 9; ++i) {
        // The cells are given their kind directly in the cell data, since a number entered in the
        // usual way would not produce all nine kinds. Each needs an index first, as
        // ReplaceCellData works by index.
        const int32_t index = sheet->CreateIndex(T3DCoords(static_cast<int16_t>(i + 1), 5, 1));
        TExtendedDataParams r;
        r.flags = kinds[i];
        // Kinds of eight bytes keep a double. The others use the value1 field, whose content
        // depends on the kind.
        if (CellValueBytes(kinds[i]) == 8)
            r.SetDouble(i + 1);
        else
            r.value1 = kinds[i] == kCellKindFixed ? 7 << 16 : 0x800B8888;
        cells->ReplaceCellData(index, &r);
    }
    std::vector<uint32_t> types;
    {
        // Four of the nine cells A5 to I5 come back: the double in B5, the fixed number in G5, the
        // time in H5 and the error in I5. The covered cell, the date and the three text kinds are
        // left out. An error therefore counts among the numbers here.
        TRandomRangeIterator walk(&mixed, kRangeIterValueCells | kRangeIterNumbers);
        TVListIterData data;
        while (walk.UPlusPlus(&data))
            types.push_back(data.value->Type());
    }
    EXPECT_EQ(types, (std::vector<uint32_t>{kTypeDouble, kTypeFixed, 0x000AF840u /* a duration */,
                                            kTypeCalcError}));
}

TEST_F(SpReferencesTest, DependencyReferencesOfASheetWithoutTreeOrListAreNone) {
    CObject* placeholder = nullptr;
    RClusterItem other(world->container, &placeholder, kCSpContentsClassTag, 1);
    // This sheet is put into its cluster but not initialized, unlike the second sheet in the
    // transfer test below. That is what leaves it without tree and list.
    auto* empty = new CSpContents(placeholder, 0);
    other.SetClusterHead(empty, &placeholder);
    empty->Release();
    // A pointer that is not null goes in, so the null found afterwards must have been written by
    // the call.
    uint32_t* parts = reinterpret_cast<uint32_t*>(uintptr_t{1});
    EXPECT_EQ(empty->CalcInterface()->GetDepReferences(&parts), 0);
    EXPECT_EQ(parts, nullptr);
    other.DisposeClusterObjects();
}

TEST_F(SpReferencesTest, ACellInsideTwoReferencedRangesListsBothDependencies) {
    SetNumber(T3DCoords(2, 2, 1), 1);
    SetNumber(T3DCoords(9, 9, 1), 1);
    const uint32_t a = Admin()->SpAdminMakeEntry(kSpRefKindRange, Range(1, 1, 1, 3, 3, 2), 0);
    // The ranges are A1:B2 and B2:I9, which share only B2. The cell I9 lies in the second one
    // alone.
    const uint32_t b = Admin()->SpAdminMakeEntry(kSpRefKindRange, Range(2, 2, 1, 10, 10, 2), 0);
    Calc()->SetDepIndex(a, 11);
    Calc()->SetDepIndex(b, 22);
    const int32_t index = sheet->GetValueIndex(T3DCoords(2, 2, 1));
    int32_t* deps = nullptr;
    int32_t count = 0;
    uint16_t flags = 0;
    // A cell can lie in several ranges, so its dependencies come back as an array with a count.
    // The array belongs to the caller and is freed with std::free.
    Calc()->GetDepIndex(kAddrCell | static_cast<uint32_t>(index), &deps, &count, &flags, false);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(deps[0], 11);
    EXPECT_EQ(deps[1], 22);
    EXPECT_EQ(flags, kSpRefFlagCell);
    std::free(deps);
    // A cell made later inside the second range takes its dependency at once.
    SetNumber(T3DCoords(5, 5, 1), 3);
    const int32_t later = sheet->GetValueIndex(T3DCoords(5, 5, 1));
    // The return value is the cell's own dependency, 0 here because none was set for it. The 22
    // comes through the array, from the range B2:I9 that contains E5.
    EXPECT_EQ(Calc()->GetDepIndex(kAddrCell | static_cast<uint32_t>(later), &deps, &count, nullptr,
                                  false),
              0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(deps[0], 22);
    std::free(deps);
    // The ranges themselves answer their dependencies, and every one is listed.
    EXPECT_EQ(Calc()->GetDepIndex(a, nullptr, nullptr, nullptr, false), 11);
    uint32_t* parts = nullptr;
    // The list is of the references that carry a dependency, the two ranges, and not of the cells
    // inside them. The caller frees this array too.
    EXPECT_EQ(Calc()->GetDepReferences(&parts), 2);
    std::free(parts);
    Calc()->ForgetAllDependencies();
    EXPECT_EQ(Calc()->GetDepIndex(a, nullptr, nullptr, nullptr, false), 0);
    EXPECT_EQ(Calc()->GetDepIndex(kAddrCell | static_cast<uint32_t>(index), &deps, &count, nullptr,
                                  false),
              0);
    EXPECT_EQ(count, 0);
    // deps still held the address freed above, so the call must set the pointer to null itself
    // when it finds nothing. A caller could otherwise free the old array twice.
    EXPECT_EQ(deps, nullptr);
}

TEST_F(SpReferencesTest, ProjectingARangeTakesTheFormulasOwnLine) {
    // Each cell's value names its place: tens in column A, hundreds in column B. A wrong row or
    // column would give a different number.
    for (int16_t row = 1; row <= 10; ++row) {
        SetNumber(T3DCoords(1, row, 1), row * 10);
        SetNumber(T3DCoords(2, row, 1), row * 100);
    }
    // The formula's cell must exist before its index is asked for, because the data part of the
    // formula is built from that index.
    SetNumber(T3DCoords(3, 5, 1), 0); // the formula's cell C5
    const uint32_t formula =
        kAddrCell | static_cast<uint32_t>(sheet->GetValueIndex(T3DCoords(3, 5, 1)));
    TVStackElement column;
    // A1:A10 is one column wide, so the formula in row 5 gets the cell of its own row, A5 with 5 x
    // 10 = 50. The element is changed in place and true says that it was.
    SetSheetRangeValue(sheet, T3DRange::Of(1, 1, 1, 2, 11, 2), &column.value);
    EXPECT_TRUE(Calc()->ProjectValue(formula, &column));
    EXPECT_EQ(column.value.GetDouble(), 50);
    // An element that carries formats takes those of the cell it now holds.
    TCellStyle style;
    style.charStyle = 2;
    style.numberFormat = 9;
    sheet->CellStyleMatrixList()->SetDefault(style);
    TVStackElement withFormats;
    SetSheetRangeValue(sheet, T3DRange::Of(2, 1, 1, 3, 11, 2), &withFormats.value);
    // The element is given an empty format record first. The first projection had none, and this
    // one shows that an existing record is filled from the chosen cell B5.
    TValueAndFormats::AddFormat(&withFormats.formats);
    EXPECT_TRUE(Calc()->ProjectValue(formula, &withFormats));
    EXPECT_EQ(withFormats.value.GetDouble(), 500);
    ASSERT_NE(withFormats.formats, nullptr);
    // The cell style's charStyle arrives as styleIndex and its numberFormat as format2, together
    // with the document they belong to.
    EXPECT_EQ(withFormats.formats->styleIndex, 2);
    EXPECT_EQ(withFormats.formats->format2, 9);
    EXPECT_EQ(withFormats.formats->document, sheet->MivoDocument());
    TVStackElement block;
    // A1:B10 is two columns wide and ten rows high, so the formula's row does not single out one
    // cell and the call throws.
    SetSheetRangeValue(sheet, T3DRange::Of(1, 1, 1, 3, 11, 2), &block.value);
    EXPECT_EQ(ErrorOf([&] { Calc()->ProjectValue(formula, &block); }), kStatusSpInvalidReference);
    // Anything but a range stays.
    TVStackElement number;
    number.SetNumber(kTypeDouble, 4);
    EXPECT_FALSE(Calc()->ProjectValue(formula, &number));
}

TEST_F(SpReferencesTest, AResultThatWritesNothingLeavesTheCell) {
    SetNumber(T3DCoords(1, 1, 1), 3);
    const uint32_t part =
        kAddrCell | static_cast<uint32_t>(sheet->GetValueIndex(T3DCoords(1, 1, 1)));
    // This is an error value by type, but its code asks for nothing to be written. The call still
    // returns 0, so only the cell's old number 3 shows the effect.
    TValue nothing(kTypeCalcError, kCalcErrorNothingToWrite);
    EXPECT_EQ(Calc()->SetFormulaValue(part, &nothing, nullptr, nullptr, 0), 0);
    EXPECT_EQ(Number(T3DCoords(1, 1, 1)), 3);
    const double four = 4;
    TValue v(kTypeDouble, &four, 8, false);
    // The same call with an ordinary number does write, which shows that the cell was kept because
    // of the value and not because of the cell.
    Calc()->SetFormulaValue(part, &v, nullptr, nullptr, 0);
    EXPECT_EQ(Number(T3DCoords(1, 1, 1)), 4);
}

TEST_F(SpReferencesTest, EqualReferenceSeesACellThroughItsAdministrationEntry) {
    // The entry is made before the index is asked for, as nothing else in this test touches C3.
    // Its row mark 0x0002 plays no part in the comparison, since the plain cell part has no marks.
    const uint32_t admin = Admin()->SpAdminMakeEntry(kSpRefKindCell, Cell(3, 3, 1), 0x0002);
    const int32_t index = sheet->GetValueIndex(T3DCoords(3, 3, 1));
    EXPECT_TRUE(Calc()->EqualReference(kAddrCell | static_cast<uint32_t>(index), admin));
    EXPECT_TRUE(Calc()->EqualReference(admin, kAddrCell | static_cast<uint32_t>(index)));
    EXPECT_FALSE(Calc()->EqualReference(kAddrCell | static_cast<uint32_t>(index + 1), admin));
    const uint32_t range = Admin()->SpAdminMakeEntry(kSpRefKindRange, Range(1, 1, 1, 2, 3, 2), 0);
    // A range's target is its number in the reference list. The same number with the cell form
    // names some cell instead, so the form has to be compared along with the number.
    uint32_t entry = 0;
    Admin()->SpAdminGetEntry(Element(range), &entry, nullptr);
    EXPECT_TRUE(Calc()->EqualReference(kAddrReference | entry, range));
    EXPECT_FALSE(Calc()->EqualReference(kAddrCell | entry, range));
}

TEST_F(SpReferencesTest, TransferToAnotherSheetMovesOnlyTheRelativeParts) {
    CObject* placeholder = nullptr;
    RClusterItem other(world->container, &placeholder, kCSpContentsClassTag, 1);
    auto* second = new CSpContents(placeholder, 0);
    other.SetClusterHead(second, &placeholder);
    second->Release();
    second->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    // $B3 moved by two columns and rows: column stays, row moves.
    const uint32_t part = Admin()->SpAdminMakeEntry(kSpRefKindCell, Cell(2, 3, 1), 0x0001);
    // The offset is three 16-bit words in the order column, row, page, and it is passed as the raw
    // bytes of a cell part.
    const int16_t by[3] = {2, 2, 0};
    TValue offset(kTypeSpPartCell, by, sizeof by, false);
    // The receiving sheet is asked and the source is the argument. The part returned belongs to
    // the receiving sheet's administration, so it must be read through that sheet's interface.
    const uint32_t moved = second->CalcInterface()->TransferReference(Calc(), part, &offset);
    ASSERT_NE(moved, 0u);
    TRefRange ref;
    uint16_t flags = 0;
    ASSERT_TRUE(second->CalcInterface()->Reference(moved, &ref, &flags, nullptr));
    EXPECT_EQ(ref.range.colStart, 2);
    // The row has no mark, so 3 + 2 = 5. The column is marked by bit 0 and stays at 2.
    EXPECT_EQ(ref.range.rowStart, 5);
    EXPECT_EQ(flags, kSpRefFlagCell | 0x0001);
    // Within the sheet and without offset it is the same entry, used once more.
    EXPECT_EQ(Calc()->TransferReference(Calc(), part, nullptr), part);
    // The returned part counts as a use of its own, so whoever transfers a reference has to free
    // it again even when it is the same entry.
    EXPECT_EQ(Admin()->UseCountAt(Element(part)), 2);
    other.DisposeClusterObjects();
}

TEST_F(SpReferencesTest, SortingRowsMovesCellReferencesWithTheirCells) {
    SetNumber(T3DCoords(1, 2, 1), 1);
    const uint32_t relative = Admin()->SpAdminMakeEntry(kSpRefKindCell, Cell(1, 2, 1), 0);
    // The range is A2:A3, and mark 0x0010 makes the row of its second corner absolute.
    const uint32_t range =
        Admin()->SpAdminMakeEntry(kSpRefKindRange, Range(1, 2, 1, 2, 4, 2), 0x0010);
    TSpExchangeList list(sheet, true);
    list.SetRowsMove(true);
    list.AddCell(sheet->GetValueIndex(T3DCoords(1, 2, 1)), T3DCoords(1, 7, 1));
    // The formulas are added with the higher address first, so that finding 100 at position 0
    // proves the list is ordered by address. Each carries its own row shift.
    list.AddFormula(900, 3);
    list.AddFormula(100, -1);
    // The sheet's interface is lent a list that lives on this test's stack, so it must be taken
    // away again before the test returns.
    Calc()->SetExchangeList(&list);
    // The reference follows the cell it names: A2 goes to A7, so the reference made here points to
    // row 7, with no formula's shift involved.
    const uint32_t kept = Calc()->NewRefKeepCoord(relative);
    TRefRange ref;
    ASSERT_TRUE(Calc()->Reference(kept, &ref, nullptr, nullptr));
    EXPECT_EQ(ref.range.rowStart, 7);
    // Formulas are found in address order; the shift moves only the relative row.
    int32_t formula = 0;
    ASSERT_TRUE(Calc()->GetNthExchangeFormula(0, &formula));
    EXPECT_EQ(formula, 100);
    EXPECT_TRUE(Calc()->ExcludeFromExchange(900));
    EXPECT_FALSE(Calc()->ExcludeFromExchange(500));
    EXPECT_FALSE(Calc()->GetNthExchangeFormula(2, &formula));
    const uint32_t shifted = Calc()->NewRefChangeCoord(range, 1); // shift 3
    ASSERT_TRUE(Calc()->Reference(shifted, &ref, nullptr, nullptr));
    // Position 1 is formula 900 with shift 3, so the first row becomes 2 + 3 = 5. Each corner is
    // moved by its own mark, and the result is not put in order even though 5 lies past the end
    // row 4.
    EXPECT_EQ(ref.range.rowStart, 5);
    EXPECT_EQ(ref.range.rowEnd, 4); // the absolute second row stays
    Calc()->SetExchangeList(nullptr);
}

// ---- descriptors and texts ----

TReferenceDesc* Swapped(const TReferenceDesc* desc) {
    // The work is done on a copy, so the descriptor passed in stays in native order. The caller
    // owns the copy and frees it.
    TReferenceDesc* copy = TReferenceDesc::Duplicate(desc);
    uint16_t size = 0;
    uint8_t* data = copy->GetDataPtr(&size);
    // The data is swapped in 16-bit words. The bound i + 1 < size leaves a single last byte alone:
    // of 3 bytes only the first two are exchanged.
    for (uint16_t i = 0; i + 1 < size; i += 2)
        std::swap(data[i], data[i + 1]);
    // The flag must go with the swap. Without it a reader would take column 300, 0x012C, as
    // 0x2C01, which is 11265.
    copy->flags |= kRefDescOtherByteOrder;
    return copy;
}

TEST_F(SpReferencesTest, DescriptorsReadTheSameInEitherByteOrderAndCompareWithoutTheirKind) {
    // Column 300 needs both bytes of its word, so a swap that is missing or done twice changes it.
    const int16_t cell[3] = {300, 2, 1};
    TReferenceDesc* native = MakeSpReferenceDesc(cell, nullptr, 0x0003);
    TReferenceDesc* other = Swapped(native);
    TRefRange a, b;
    uint16_t fa = 0, fb = 0;
    EXPECT_EQ(SpReadRefDesc(native, sheet, &a, &fa), kSpRefKindCell);
    EXPECT_EQ(SpReadRefDesc(other, sheet, &b, &fb), kSpRefKindCell);
    EXPECT_EQ(a.range, b.range);
    EXPECT_EQ(fb, 0x0003);
    // Reading brings the descriptor itself to native order and clears the flag, so it can be read
    // again without a second swap. A caller must expect its descriptor to change.
    EXPECT_FALSE(other->flags & kRefDescOtherByteOrder);
    // Only the kind bits apart: equal.
    TReferenceDesc* kinded = MakeSpReferenceDesc(cell, nullptr, 0x0003 | kSpRefFlagCell);
    EXPECT_TRUE(SpEqualRefDescs(native, kinded));
    TReferenceDesc* marked = MakeSpReferenceDesc(cell, nullptr, 0x0001);
    EXPECT_FALSE(SpEqualRefDescs(native, marked));
    // Short, odd or foreign descriptors read as nothing.
    TReferenceDesc* name = TReferenceDesc::New(3);
    name->Set(kSpReferenceComponent, kSpRefKindName, 0);
    name->SetDataSize(3);
    EXPECT_EQ(SpReadRefDesc(name, sheet, &a, &fa), 0u);
    // A cell needs three words, that is 6 bytes. With 4 the page is missing, and the answer is
    // kind 0 instead of a cell put together from part of the data.
    TReferenceDesc* shortCell = TReferenceDesc::New(4);
    shortCell->Set(kSpReferenceComponent, kSpRefKindCell, 0);
    shortCell->SetDataSize(4);
    EXPECT_EQ(SpReadRefDesc(shortCell, sheet, &a, &fa), 0u);
    TReferenceDesc* foreign = TReferenceDesc::Duplicate(native);
    foreign->kind = 0x12345678;
    EXPECT_EQ(SpReadRefDesc(foreign, sheet, &a, &fa), 0u);
    // Each descriptor was made on its own, the copies included, so each is freed once.
    for (TReferenceDesc* d : {native, other, kinded, marked, name, shortCell, foreign})
        Free(d);
}

TEST_F(SpReferencesTest, RelocatingMovesOnlyRelativeParts) {
    const int16_t cell[3] = {4, 4, 1};
    TReferenceDesc* d = MakeSpReferenceDesc(cell, nullptr, 0x0002); // row absolute
    const int16_t by[3] = {1, 1, 0};
    EXPECT_TRUE(SpRelocateRefDesc(d, by));
    int16_t w[3];
    std::memcpy(w, d->GetDataPtr(), sizeof w);
    EXPECT_EQ(w[0], 5);
    EXPECT_EQ(w[1], 4);
    // Mark 0x0002 holds the row at 4, while the unmarked column goes from 4 to 5.
    const int16_t none[3] = {0, 0, 0};
    // The result tells whether something moved, so an offset of zeros answers false.
    EXPECT_FALSE(SpRelocateRefDesc(d, none));
    Free(d);
    // A whole-row range keeps its whole columns.
    T3DRange rows = T3DRange::Of(kSpWholeStart, 3, 1, 0, 6, 2);
    TReferenceDesc* r = MakeSpReferenceDesc(nullptr, reinterpret_cast<int16_t*>(&rows), 0);
    // The same offset adds one column and one row. Rows 3 to 6 become 4 to 7, but kSpWholeStart
    // and the 0 that goes with it mean whole columns and are no positions, so adding 1 to them
    // would turn the range into a different one.
    EXPECT_TRUE(SpRelocateRefDesc(r, by));
    std::memcpy(static_cast<void*>(&rows), r->GetDataPtr(), sizeof rows);
    EXPECT_EQ(rows, T3DRange::Of(kSpWholeStart, 4, 1, 0, 7, 2));
    Free(r);
}

TEST_F(SpReferencesTest, ToggleCyclesA1MarksAndR1C1Conversions) {
    std::u16string text = u"=A1+B2", out;
    // The forms stand in the order the toggle takes from A1: both marks, row only, column only,
    // none. Four steps lead back to the start.
    const char16_t* forms[] = {u"$A$1", u"A$1", u"$A1", u"A1"};
    int32_t from = 0, to = 0;
    for (const char16_t* form : forms) {
        SpTransformReferences(text, 1, 1, false, nullptr, &out, &from, &to);
        EXPECT_EQ(out, form);
        EXPECT_EQ(from, 1);
        // to counts in the text before the change. In the first round it is 3, so "+B2" is kept
        // behind the new "$A$1", and the next round starts from the result.
        text = u"=" + out + text.substr(static_cast<size_t>(to));
    }
    EXPECT_EQ(text, u"=A1+B2");
    // R1C1: relative parts become absolute by the formula's cell, and back.
    const T3DCoords cell(3, 5, 1);
    // The formula is in C5. R[-4] is row 5 - 4 = 1, and C without a number is its own column 3.
    SpTransformReferences(u"R[-4]C", 0, 0, true, &cell, &out, &from, &to);
    EXPECT_EQ(out, u"R1C3");
    SpTransformReferences(u"R1C3", 0, 0, true, &cell, &out, &from, &to);
    EXPECT_EQ(out, u"R[-4]C");
    // A part whose result leaves the sheet stays as it is.
    SpTransformReferences(u"R[-5]C[1]", 0, 0, true, &cell, &out, &from, &to);
    // Row 5 - 5 = 0 does not exist, so that part keeps its relative form, while the column becomes
    // 3 + 1 = 4. The two parts are decided separately.
    EXPECT_EQ(out, u"R[-5]C4");
    const T3DCoords last(16000, 1, 1);
    // From the last column, C[1] would be 16001 and stays, while the row becomes R1.
    SpTransformReferences(u"RC[1]", 0, 0, true, &last, &out, &from, &to);
    EXPECT_EQ(out, u"R1C[1]");
    // Nothing that is a reference: no stretch.
    SpTransformReferences(u"=1+2", 1, 2, false, nullptr, &out, &from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 0);
}

TEST_F(SpReferencesTest, DataPartsBecomeDescriptorsAndTextsAndBack) {
    const T3DCoords own(2, 2, 1);
    SetNumber(own, 0);
    // R1C1 texts count relative parts from this cell, B2. A1 is one row up and one column left of
    // it, hence R[-1]C[-1].
    const TAddress receiver(sheet, kAddrCell | static_cast<uint32_t>(sheet->GetValueIndex(own)));
    // Marks 0x0007 are column, row and page of a cell, so even the page is written with a dollar
    // sign. 0x0018 marks column and row of a range's second corner. The last case has rows 3 to 5,
    // which from row 2 are R[1] to R[3].
    const struct {
        uint32_t kind;
        TRefRange ref;
        uint16_t flags;
        const char16_t* a1;
        const char16_t* rc;
    } cases[] = {
        {kSpRefKindCell, Cell(1, 1, 1), 0, u"A1", u"R[-1]C[-1]"},
        {kSpRefKindCell, Cell(27, 16000, 2), 0x0007, u"[$2]$AA$16000", u"P2R16000C27"},
        {kSpRefKindRange, Range(1, 1, 1, 3, 4, 2), 0x0018, u"A1:$B$3", u"R[-1]C[-1]:R3C2"},
        {kSpRefKindRange, Range(kSpWholeStart, 3, 1, 0, 6, 2), 0, u"3:5", u"R[1]:R[3]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CStr(c.a1).ToUTF8());
        const uint32_t part = Admin()->SpAdminMakeEntry(c.kind, c.ref, c.flags);
        CStr a1, rc;
        Calc()->CreateText(&receiver, part, 0, &a1);
        Calc()->CreateText(&receiver, part, 1, &rc);
        EXPECT_EQ(a1.ToUTF16(), c.a1);
        EXPECT_EQ(rc.ToUTF16(), c.rc);
        TObjAndRefDesc desc;
        ASSERT_TRUE(Calc()->DataPartToDesc(part, &desc));
        uint32_t back = 0;
        ASSERT_TRUE(Calc()->DescToDataPart(&desc, &back));
        EXPECT_EQ(back, part);
        // Coming back from the descriptor gives the same entry with one more use, which is
        // returned here. The use from making the entry stays.
        Calc()->UseFreeReference(back, false);
        desc.Release();
    }
}

} // namespace

namespace {

// ---- end to end ----

TEST_F(SpReferencesTest, RangesCellsAndNamesComputeAndFollowTheirInputs) {
    const T3DCoords a1(1, 1, 1), a2(1, 2, 1), a3(1, 3, 1);
    const T3DCoords b1(2, 1, 1), b2(2, 2, 1), b3(2, 3, 1), b4(2, 4, 1);
    SetNumber(a1, 1);
    SetNumber(a2, 2);
    SetNumber(a3, 3);
    // Sales is A1:A3, so the third formula is (1 + 2 + 3) + 2 = 8 and depends on A2 in two ways,
    // through the name and directly.
    TRefRange sales;
    sales.range = T3DRange::Of(1, 1, 1, 2, 4, 2);
    sheet->CreateMarker(sales, CStr(u"Sales"));
    SetFormula(b1, u"SUM(A1:A3)");
    SetFormula(b2, u"A1*2");
    SetFormula(b3, u"SUM(Sales)+A2");
    SetFormula(b4, u"SUM(C:C)");
    Run();
    EXPECT_EQ(Number(b1), 6);
    EXPECT_EQ(Number(b2), 2);
    EXPECT_EQ(Number(b3), 8);
    EXPECT_EQ(Number(b4), 0);
    EXPECT_EQ(FormulaText(b1), u"SUM(A1:A3)");
    EXPECT_EQ(FormulaText(b3), u"SUM(Sales)+A2");
    EXPECT_EQ(FormulaText(b4), u"SUM(C:C)");
    // Every reference a formula made is an administration entry; A2 and A1:A3 twice in use.
    const int32_t used = sheet->ReferenceAdministration(false)->Count();
    SetNumber(a2, 20);
    Run();
    // 1 + 20 + 3 = 24, and with A2 added once more 44. B2 reads only A1 and keeps its 2.
    EXPECT_EQ(Number(b1), 24);
    EXPECT_EQ(Number(b2), 2);
    EXPECT_EQ(Number(b3), 44);
    // A cell that did not exist when the formula was made reaches it as well.
    SetNumber(T3DCoords(3, 7, 1), 5);
    Run();
    EXPECT_EQ(Number(b4), 5);
    // Calculating again and filling a new cell make no further entries; the formulas go on using
    // those they were made with.
    EXPECT_EQ(sheet->ReferenceAdministration(false)->Count(), used);
    // Formulas that go give their references back.
    for (const T3DCoords& c : {b1, b2, b3, b4})
        sheet->DeleteFormulaOnly(c);
    Run();
    CSpRefAdmin* admin = sheet->ReferenceAdministration(false);
    int32_t inUse = 0;
    // Count covers freed entries as well, so it does not fall when the formulas go. What is still
    // in use has to be asked of each number, starting at 1.
    for (int32_t n = 1; n <= admin->Count(); ++n)
        inUse += admin->ElementValid(n) ? 1 : 0;
    EXPECT_EQ(inUse, 0);
}

// ---- what else the engine asks of the sheet ----

TEST_F(SpReferencesTest, CellsAnswerTheirFormatsAndTheSheetItsOwnerFlags) {
    TCellStyle style;
    style.charStyle = 3;
    style.numberFormat = 7;
    sheet->CellStyleMatrixList()->SetDefault(style);
    SetNumber(T3DCoords(1, 1, 1), 4);
    const uint32_t cell = Admin()->SpAdminMakeEntry(kSpRefKindCell, Cell(1, 1, 1), 0);
    const uint32_t range = Admin()->SpAdminMakeEntry(kSpRefKindRange, Range(1, 1, 1, 3, 3, 2), 0);
    // The number format is found both through the administration entry and through the plain cell
    // part. A range has no single format and answers 0, as does the empty part 0.
    EXPECT_EQ(Calc()->GetFormatIndex(cell), 7);
    EXPECT_EQ(Calc()->GetFormatIndex(kAddrCell | static_cast<uint32_t>(
                                         sheet->GetValueIndex(T3DCoords(1, 1, 1)))),
              7);
    EXPECT_EQ(Calc()->GetFormatIndex(range), 0);
    EXPECT_EQ(Calc()->GetFormatIndex(0), 0);
    // A value read with its formats fills a format record, and only one.
    TCalcValueInfo info{1, kTypeCalcValueInfo, 0, 0, 0, nullptr};
    TValue v;
    Calc()->GetCalcValue(cell, &v, &info, 1);
    EXPECT_EQ(v.GetDouble(), 4);
    EXPECT_EQ(info.styleIndex, 3);
    EXPECT_EQ(info.format2, 7);
    EXPECT_EQ(info.document, sheet->MivoDocument());
    TCalcValueInfo other{1, kTypeCalcValueInfo + 1, 0, 0, 0, nullptr};
    // A record of another type is left as it was, while the value is read as usual. The type field
    // decides whether the record may be filled.
    Calc()->GetCalcValue(cell, &v, &other, 1);
    EXPECT_EQ(other.styleIndex, 0);
    EXPECT_EQ(other.format2, 0);
    Calc()->GetCalcValue(cell, &v, kNoFormatsSet, 1);
    EXPECT_EQ(v.GetDouble(), 4);
    // Component flag 0x20 keeps the sheet's formulas from automatic recalculation.
    const uint16_t flags = sheet->ComponentFlags();
    EXPECT_EQ(Calc()->OwnerFlags(3, cell), 0u);
    sheet->SetComponentFlags(static_cast<uint16_t>(flags | kCompFlag20));
    // The first argument selects what is asked: only 3 reacts to the component flag, with 2, while
    // 1 and 4 stay at 0.
    EXPECT_EQ(Calc()->OwnerFlags(3, cell), 2u);
    EXPECT_EQ(Calc()->OwnerFlags(1, cell), 0u);
    EXPECT_EQ(Calc()->OwnerFlags(4, cell), 0u);
    sheet->SetComponentFlags(flags);
    // No rich-text server is made by asking for it.
    EXPECT_EQ(Calc()->RichTextServer(), nullptr);
    Calc()->UseFreeReference(cell, false);
    Calc()->UseFreeReference(range, false);
}

TEST_F(SpReferencesTest, ACoveredCellOfAMergedRangeTakesNoResult) {
    TRefRange merged;
    merged.InitFrom(T3DRange::Of(2, 2, 1, 4, 4, 2)); // B2:C3
    sheet->CreateUnionList()->AddReference(merged);
    const double number = 5;
    // Covered cells can have an index and data of their own, so the write itself has to look at
    // the merged range. Of B2:C3 only the anchor B2 takes the number; D2 is the first column
    // outside.
    for (const auto& [cell, written] : std::vector<std::pair<T3DCoords, bool>>{
             {T3DCoords(2, 2, 1), true},  // the anchor
             {T3DCoords(3, 3, 1), false}, // covered
             {T3DCoords(2, 3, 1), false},
             {T3DCoords(4, 2, 1), true}}) { // beside it
        SCOPED_TRACE(cell.col * 10 + cell.row);
        const int32_t index = sheet->CreateIndex(cell);
        ASSERT_GT(index, 0);
        TValue v(kTypeDouble, &number, 8, false);
        // The call answers 0 whether it wrote or not, so the cell has to be read to see the
        // difference.
        EXPECT_EQ(Calc()->SetFormulaValue(kAddrCell | static_cast<uint32_t>(index), &v,
                                          nullptr, nullptr, 0),
                  0);
        EXPECT_EQ(Number(cell) == 5, written);
    }
    // Only the cell form of data part is written, never a reference entry of the cell.
    const uint32_t entry = Admin()->SpAdminMakeEntry(kSpRefKindCell, Cell(5, 5, 1), 0);
    TValue v(kTypeDouble, &number, 8, false);
    EXPECT_EQ(Calc()->SetFormulaValue(entry, &v, nullptr, nullptr, 0), 0);
    EXPECT_NE(Number(T3DCoords(5, 5, 1)), 5);
    Calc()->UseFreeReference(entry, false);
    // The writes held the document, which made its semaphore for them.
    EXPECT_NE(sheet->Document()->Semaphore(), nullptr);
}

TEST_F(SpReferencesTest, ANamedRangeOfAnotherSheetTargetsTheSheetThatCarriesTheName) {
    RClusterItem nearCluster, farCluster;
    CSpContents* near = NewSheetCluster(world->container, &nearCluster);
    CSpContents* far = NewSheetCluster(world->container2, &farCluster);
    // The same name in each; in this sheet's document the name is the fixture sheet's.
    TRefRange sales;
    sales.range = T3DRange::Of(1, 1, 1, 2, 4, 2);
    near->CreateMarker(sales, CStr(u"Sales"));
    far->CreateMarker(sales, CStr(u"Sales"));
    // The document keeps its own table of which sheet carries a name. Entering the fixture sheet
    // makes it the carrier here, although near has a marker of the same name in the same document.
    world->document->UserNames(true)->Add(sheet, {u"Sales"});
    // Makes a name entry the way a formula would need it: the name is resolved to its range in the
    // given sheet, then entered there. 0x3F sets all the marks of both corners. The part is valid
    // only with that sheet's interface.
    const auto namedPart = [](CSpContents* s) {
        TRefRange ref;
        EXPECT_TRUE(s->ResolveOrCreateName(CStr(u"Sales"), &ref));
        return s->ReferenceAdministration(true)->SpAdminMakeEntry(kSpRefKindName, ref, 0x3F);
    };
    const uint32_t nearName = namedPart(near);
    const uint32_t farName = namedPart(far);
    const uint32_t nearCell = near->ReferenceAdministration(true)->SpAdminMakeEntry(
        kSpRefKindCell, Cell(1, 1, 1), 0);
    // In the same document the name stays in the sheet asking.
    EXPECT_EQ(Calc()->TransferRefTarget(near->CalcInterface(), nearName), sheet);
    EXPECT_EQ(far->CalcInterface()->TransferRefTarget(far->CalcInterface(), farName), far);
    // From another document it goes to the sheet that carries the name here.
    EXPECT_EQ(Calc()->TransferRefTarget(far->CalcInterface(), farName), sheet);
    // near has a marker Sales of its own but is not chosen: for a part from another document the
    // document's table decides, not the sheet that is asked.
    EXPECT_EQ(near->CalcInterface()->TransferRefTarget(far->CalcInterface(), farName), sheet);
    // A name nobody carries in this document has no target here.
    TRefRange other;
    other.range = T3DRange::Of(1, 1, 1, 2, 2, 2);
    far->CreateMarker(other, CStr(u"Costs"));
    TRefRange costs;
    ASSERT_TRUE(far->ResolveOrCreateName(CStr(u"Costs"), &costs));
    const uint32_t farCosts =
        far->ReferenceAdministration(true)->SpAdminMakeEntry(kSpRefKindName, costs, 0x3F);
    EXPECT_EQ(Calc()->TransferRefTarget(far->CalcInterface(), farCosts), nullptr);
    // Cells, other forms of data part and other interfaces have none.
    EXPECT_EQ(Calc()->TransferRefTarget(near->CalcInterface(), nearCell), nullptr);
    // This is the number of a real name entry under a different form, so the form is checked
    // before the number is used.
    EXPECT_EQ(Calc()->TransferRefTarget(near->CalcInterface(),
                                        kAddrReference | (nearName & kSpPartIndexMask)),
              nullptr);
    EXPECT_EQ(Calc()->TransferRefTarget(CCalculator::CalcInterface(world->sales), farName),
              nullptr);
    nearCluster.DisposeClusterObjects();
    farCluster.DisposeClusterObjects();
}

TEST_F(SpReferencesTest, ListsMadeAgainAreTheSheetsOwnAndItsFormulasStillCompute) {
    SetNumber(T3DCoords(1, 1, 1), 2);
    SetFormula(T3DCoords(2, 1, 1), u"A1*3");
    Run();
    CCalcSpInterface* calc = Calc();
    calc->MakeFormulaList(0);
    CFormulaList* list = calc->FormulaListField();
    // The field has a special value for a list that has not been looked for yet, apart from null
    // for none. Both have to be ruled out before the pointer can be used.
    ASSERT_NE(list, CCalcInterface::kFormulaListNotLookedUp);
    ASSERT_NE(list, nullptr);
    calc->MakeDepList(0);
    CDependencyStore* store = calc->DepListField();
    // Flag 4 forgets what was found; the lists are found again, not made a second time.
    calc->MakeFormulaList(4);
    EXPECT_EQ(calc->FormulaListField(), list);
    calc->MakeDepList(4);
    EXPECT_EQ(calc->DepListField(), store);
    calc->MakeFormulaList(6);
    EXPECT_EQ(calc->FormulaListField(), list);
    EXPECT_TRUE(sheet->FormulaItem().Item().IsEmpty());
    SetNumber(T3DCoords(1, 1, 1), 5);
    Run();
    // 5 x 3 = 15 shows that the formula is still reached through the lists after they were
    // forgotten and found again.
    EXPECT_EQ(Number(T3DCoords(2, 1, 1)), 15);
}

} // namespace
