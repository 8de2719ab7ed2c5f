// The sheet contents: its model and planes, values set through the cell writer and read back,
// undone and redone, the data message, the conversions of cell values and the address data.
#include "calc/formula/formula_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "core/kernel/module_resources.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Notes the dependents a sheet would recalculate and the formulas it would delete.
class TNotingRoute final : public ISpFormulaRoute {
public:
    // Only the formula number is noted and the cell is left alone, so when a test sees
    // kCellHasFormula cleared, the sheet cleared it and not this route.
    bool DeleteFormula(CSpContents*, uint32_t formula) override {
        deleted.push_back(formula);
        return true;
    }
    // The index is the one SetSpCell returned for the written cell. The last argument is not kept.
    void TriggerRecalc(CSpContents*, int32_t index, uint32_t) override {
        triggered.push_back(index);
    }
    std::vector<uint32_t> deleted;
    std::vector<int32_t> triggered;
};

// Each test gets one sheet in one document, with the route above standing in for the formula side.
// The route is a member, so it is still alive when TearDown releases the sheet that points to it.
class SpContentsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // The tree cache outlasts a single sheet, so it is dropped here and again in TearDown.
        // Otherwise one test could meet entries left by another.
        C3DimTree::InvalidateCache();
        document = new CMivoDocument;
        // The format must be set before Initialize, which derives kSpFlagCurrentRecords from it: a
        // document at 0x3FF gives a sheet without that flag.
        document->SetCurrentDocuFormat(0x400);
        sheet = new CSpContents(document, 0);
        sheet->SetFormulaRoute(&route);
        sheet->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    }
    void TearDown() override {
        // The sheet goes before the document it was built on, and the cache is dropped only when
        // both references are gone.
        sheet->Release();
        document->Release();
        C3DimTree::InvalidateCache();
        KernelTest::TearDown();
    }
    // The cell's record.
    TExtendedDataParams Record(const T3DCoords& c) {
        // A text record carries a payload, so the caller must pass the result to FreeExtendedData.
        // For kinds without a payload the call does no harm, which lets the loops free every
        // record alike.
        TExtendedDataParams r;
        sheet->GetCellViaIndex(sheet->GetValueIndex(c), &r);
        return r;
    }
    // The flags go into a fresh style that replaces the sheet's default one. Nothing adds up
    // between calls, and SetStyle(0) gives plain cells again.
    void SetStyle(uint32_t flags) {
        TCellStyle s;
        s.flags = flags;
        sheet->CellStyleMatrixList()->SetDefault(s);
    }
    // The record comes by value and is freed here after the write, so a caller neither uses nor
    // frees what it passed. The result is the cell's index in the sheet, or 0 if no record was
    // made.
    int32_t Set(const T3DCoords& c, TExtendedDataParams record, uint16_t options = 0) {
        TUpdACellUpdParams p;
        p.record = &record;
        const int32_t index = sheet->SetSpCell(0, &c, &p, 0, 0, options, nullptr);
        FreeExtendedData(&record);
        return index;
    }

    CMivoDocument* document = nullptr;
    CSpContents* sheet = nullptr;
    TNotingRoute route;
};

// The number is stored only for kinds whose value takes 8 bytes. For others, such as
// kCellKindNone, d is ignored and the record holds just its kind.
TExtendedDataParams Kind(uint16_t kind, double d = 0) {
    TExtendedDataParams p;
    p.flags = kind;
    if (CellValueBytes(kind) == 8) p.SetDouble(d);
    return p;
}

// The size is in bytes and must fit an int16_t, so at most 16383 units can pass: 16384 * 2 = 32768
// would overflow. The test of the longest text therefore builds its value from a CStr.
TValue TextValue(const std::u16string& s) {
    return TValue(kTypeUnicodeText, s.data(), static_cast<int16_t>(s.size() * 2), false);
}

// This works for text values only: the payload is read as a pointer and the size as bytes, two to
// a unit. An empty text skips the copy, since its pointer need not lead anywhere.
std::u16string TextOfValue(const TValue& v) {
    std::u16string s(static_cast<size_t>(v.size) / 2, u'\0');
    if (!s.empty()) std::memcpy(s.data(), reinterpret_cast<const void*>(v.payload), s.size() * 2);
    return s;
}

// ---- model

TEST_F(SpContentsTest, ANewSheetHasItsInitialFieldsAndOwnsWhatItsDocumentAsks) {
    EXPECT_EQ(sheet->SpreadsheetFlags() & kSpFlagNewSheet, kSpFlagNewSheet);
    EXPECT_EQ(sheet->ContentsVersion(), 5);
    EXPECT_NE(sheet->ReferenceList(), nullptr);
    EXPECT_NE(sheet->CellStyleMatrixList(), nullptr);
    // The tree is made by the first cell that is really stored, so code that runs on a fresh sheet
    // must expect null here.
    EXPECT_EQ(sheet->Tree(), nullptr);
    EXPECT_EQ(sheet->ReferenceAdministration(false), nullptr);
    EXPECT_EQ(sheet->ReferenceAdministration(false), nullptr) << "asking made none";
    EXPECT_NE(sheet->ReferenceAdministration(true), nullptr);
}

TEST_F(SpContentsTest, OldFormatsClearTheRecordFlagAndConvertingAboveSetsIt) {
    auto* old = new CMivoDocument;
    old->SetCurrentDocuFormat(0x3FF);
    auto* s = new CSpContents(old, 0);
    s->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(s->SpreadsheetFlags() & kSpFlagCurrentRecords, 0u);
    uint16_t formats[2] = {0x3FF, 0x400};
    // The second entry decides: it is the format converted to. The first stays 0x3FF in both
    // calls, while the second goes from 0x400, which sets the flag, to 0x3FF, which clears it.
    s->FlattenExtra(kSpPhaseConvert, formats);
    EXPECT_EQ(s->SpreadsheetFlags() & kSpFlagCurrentRecords, kSpFlagCurrentRecords);
    formats[1] = 0x3FF;
    s->FlattenExtra(kSpPhaseConvert, formats);
    EXPECT_EQ(s->SpreadsheetFlags() & kSpFlagCurrentRecords, 0u);
    s->Release();
    old->Release();
}

TEST_F(SpContentsTest, SheetFlagsChangeOnlyWhenWhetherAnyIsSetDiffers) {
    // The call returns the flags as they were before the change, which is why the next line adds
    // 0x2 to the result.
    const uint32_t before = sheet->SetSpreadsheetFlag(0x2, true);
    EXPECT_EQ(sheet->SpreadsheetFlags(), before | 0x2);
    // A mask of which one bit is set is not completed.
    EXPECT_EQ(sheet->SetSpreadsheetFlag(0x6, true), before | 0x2);
    EXPECT_EQ(sheet->SpreadsheetFlags() & 0x6, 0x2u);
    // Clearing does act on the whole mask: 0x2 is set, so "any set" differs from the wanted false,
    // and both bits of 0x6 end up clear.
    sheet->SetSpreadsheetFlag(0x6, false);
    EXPECT_EQ(sheet->SpreadsheetFlags() & 0x6, 0u);
}

TEST_F(SpContentsTest, ContentsBeforeVersionFourTakeInvalidReferencesAsRanges) {
    struct TCase {
        int16_t stored;
        int32_t kind;
    } cases[] = {
        {2, kRefKindRange}, {3, kRefKindRange}, {4, kRefKindInvalid}, {5, kRefKindInvalid}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stored);
        TRefRange ref;
        ref.InitFrom(T3DRange::Of(1, 1, 1, 3, 3, 2));
        // All cases add to the same list and use the same range, so the tag gives each entry a
        // value of its own.
        ref.tag = static_cast<uint16_t>(c.stored);
        ref.SetRefKind(kRefKindInvalid);
        const int32_t n = sheet->ReferenceList()->AddReference(ref);
        // The argument is the version the contents were stored with. Versions 2 and 3 turn the
        // invalid entry into a range, 4 and 5 leave it invalid, and the sheet ends at the current
        // version in each case.
        sheet->UpgradeContents(c.stored);
        EXPECT_EQ(sheet->ContentsVersion(), kSpContentsVersion);
        ASSERT_TRUE(sheet->ReferenceList()->GetAt(n, &ref));
        EXPECT_EQ(ref.RefKind(), c.kind);
    }
}

TEST_F(SpContentsTest, TheLastPlaneIsClampedAndLowersOnlyWhenAsked) {
    // The count stays within 1 and 16000: 0 becomes 1 and 20000 becomes 16000. A lower number
    // takes effect only with the second argument true, so the first call with 3 leaves 16000 and
    // the second gives 3. AddPlane then answers the new count, 4.
    sheet->SetLastPlane(0, false);
    EXPECT_EQ(sheet->PlaneCount(), 1);
    sheet->SetLastPlane(20000, false);
    EXPECT_EQ(sheet->PlaneCount(), 16000);
    sheet->SetLastPlane(3, false);
    EXPECT_EQ(sheet->PlaneCount(), 16000);
    sheet->SetLastPlane(3, true);
    EXPECT_EQ(sheet->PlaneCount(), 3);
    EXPECT_EQ(sheet->AddPlane(), 4);
}

TEST_F(SpContentsTest, ClearingTheWholeSheetKeepsOnlyTheGivenSectionsReference) {
    for (uint16_t section : {7, 9}) {
        TRefRange ref;
        ref.InitFrom(T3DRange::Of(section, 1, 1, static_cast<int16_t>(section + 1), 3, 2));
        ref.SetRefKind(kRefKindSection);
        // The tag carries the section number, and it is by this number that ClearWholeSp(9) is
        // told which entry to spare.
        ref.tag = section;
        sheet->ReferenceList()->AddReference(ref);
    }
    Set({1, 1, 1}, Kind(kCellKindDouble, 4));
    sheet->ClearWholeSp(9);
    EXPECT_EQ(sheet->GetValueIndex({1, 1, 1}), 0);
    ASSERT_NE(sheet->ReferenceList(), nullptr);
    ASSERT_EQ(sheet->ReferenceList()->UsedCount(), 1);
    TRefRange kept;
    // The entry of section 9 was added second but is read at 1 after the clearing, because the
    // entry of section 7 is gone.
    ASSERT_TRUE(sheet->ReferenceList()->GetRefAt(1, &kept));
    EXPECT_EQ(kept.tag, 9);
    EXPECT_EQ(kept.RefKind(), kRefKindSection);
}

// ---- values

TEST_F(SpContentsTest, ValuesOfEveryKindInTwoPlanesReadBackUndoneAndRedone) {
    struct TCase {
        T3DCoords cell;
        TValue value;
        uint16_t kind;
    };
    // The same eight bytes serve as a plain number and as a date. Only the type of the value
    // decides which kind the cell gets.
    const double date = 40000;
    std::vector<TCase> cases;
    cases.push_back({{1, 1, 1}, TValue(kTypeDouble, &date, 8, false), kCellKindDouble});
    cases.push_back({{2, 1, 1}, TextValue(u"ab\tc"), kCellKindText});
    cases.push_back({{3, 2, 1}, TValue(kTypeDateTime, &date, 8, false), kCellKindDate});
    cases.push_back({{1, 1, 2}, TValue(kTypeCalcError, 0x800B8848u), kCellKindError});
    // A boolean has no text form in the value layer: it is stored as the error of a value
    // that cannot be converted.
    cases.push_back({{4, 4, 2}, TValue(kTypeBoolean, 1u), kCellKindError});
    CUndoSp undo(sheet);
    {
        // The group lives in a block of its own, so it has ended before the undo record is used
        // below.
        TSafeSpUndoGroup edit(sheet, 0);
        edit.Begin(0, &undo);
        for (TCase& c : cases)
            ASSERT_GT(sheet->SetCellValue(c.cell, &c.value), 0);
    }
    // Undo must take the records away entirely, so an absent cell is expected to read as
    // kCellKindNone and not as an empty text or a zero.
    auto check = [&](bool present) {
        for (TCase& c : cases) {
            TExtendedDataParams r = Record(c.cell);
            EXPECT_EQ(r.Kind(), present ? c.kind : kCellKindNone);
            FreeExtendedData(&r);
        }
    };
    check(true);
    TValue back;
    sheet->GetCell({2, 1, 1}, &back);
    // The tab comes back as 0xE830, the form in which the sheet stores it. GetCell does not turn
    // it back into a tab.
    EXPECT_EQ(TextOfValue(back), std::u16string(u"ab") + char16_t(0xE830) + u"c");
    EXPECT_EQ(sheet->PlaneCount(), 2);
    // One method does both directions: the first call undoes, the next redoes. Plane 2 exists only
    // because of the cells written there, so the plane count goes from 2 to 1 and back to 2.
    undo.UndoRedo();
    check(false);
    EXPECT_EQ(sheet->PlaneCount(), 1);
    undo.UndoRedo();
    check(true);
    EXPECT_EQ(sheet->PlaneCount(), 2);
}

TEST_F(SpContentsTest, AnEmptyRecordOnACellWithoutOneCreatesNothing) {
    // Writing "nothing" to a cell without a record must not build the tree, so the index is 0 and
    // the sheet stays as empty as it was.
    EXPECT_EQ(Set({5, 5, 1}, Kind(kCellKindNone)), 0);
    EXPECT_EQ(sheet->Tree(), nullptr);
}

TEST_F(SpContentsTest, GetDataAnswersTheFirstPlaneOfItsRangeRowByRow) {
    // Each number spells its own place as plane, row and column: 121 is plane 1, row 2, column 1.
    // A wrong order or a wrong plane therefore shows in the result.
    for (int16_t p = 1; p <= 2; ++p)
        for (int16_t r = 1; r <= 2; ++r)
            for (int16_t c = 1; c <= 2; ++c)
                Set({c, r, p}, Kind(kCellKindDouble, p * 100 + r * 10 + c));
    // The end coordinates lie one past the last cell, so this range covers columns, rows and
    // planes 1 to 2, eight cells in all. Only the four of plane 1 are answered.
    T3DRange range = T3DRange::Of(1, 1, 1, 3, 3, 3);
    auto* part = new TValue(kTypeT3DRange, &range, sizeof range, false);
    TToken token(sheet, part);
    // The token has been built from the value by now, so the local reference is given up.
    part->Release();
    TValue out;
    ASSERT_EQ(sheet->GetData(nullptr, &token, nullptr, &out), 0);
    // The list holds the four cells of plane 1 in row order.
    const auto& list = static_cast<const TValueList&>(out);
    std::vector<double> got;
    // Elements count from 1, and NthElement hands out a reference that the caller must release.
    for (int32_t i = 1; i <= list.ElementCount(); ++i) {
        TValue* v = list.NthElement(i);
        got.push_back(v->GetDouble());
        v->Release();
    }
    EXPECT_EQ(got, (std::vector<double>{111, 112, 121, 122}));
    TValue wanted(kTypeEnumeration, 0x41424344u);
    // Asking for a type the sheet cannot deliver throws. The exception arrives as a counted
    // pointer, so it is released first and an int is thrown in its place for EXPECT_THROW to
    // match.
    EXPECT_THROW(
        {
            try {
                sheet->GetData(nullptr, &token, &wanted, &out);
            } catch (CException* e) {
                e->Release();
                throw 1;
            }
        },
        int);
}

TEST_F(SpContentsTest, AValueInAFormulaCellDeletesTheFormulaUnlessKept) {
    struct TCase {
        uint32_t styleFlags;
        uint16_t options;
        bool deleted;
    };
    const TCase cases[] = {
        {0, 0, true}, {kStyleKeepFormula, 0, false}, {0, kSetCellKeepFormula, false}};
    for (const TCase& c : cases) {
        route.deleted.clear();
        SetStyle(c.styleFlags);
        const T3DCoords cell{3, 3, 1};
        const int32_t index = Set(cell, Kind(kCellKindDouble, 1));
        // Formula 17 is just a number put into the cell's record; no such formula is created. It
        // is enough, since the route only notes which number it is asked to delete.
        sheet->Tree()->CellData()->SetFormula(index, 17, sheet, &cell);
        // This second write is the one tested. With neither the style flag nor the option, the
        // route is asked to delete and the record loses its formula flag; either one alone keeps
        // both.
        Set(cell, Kind(kCellKindDouble, 2), c.options);
        EXPECT_EQ(route.deleted.size(), c.deleted ? 1u : 0u);
        TCellDataSp r;
        sheet->Tree()->CellData()->GetCellData(index, &r);
        EXPECT_EQ((r.flags & kCellHasFormula) != 0, !c.deleted);
        // A kept formula must be taken off before the next case. Otherwise the first write of the
        // third case, which has no option and a plain style, would already ask for 17 to be
        // deleted, and the count would be 1 instead of 0.
        sheet->Tree()->CellData()->SetFormula(index, 0, sheet, &cell);
    }
}

TEST_F(SpContentsTest, AChangedValueTriggersItsDependentsUnlessSuspended) {
    const int32_t index = Set({1, 1, 1}, Kind(kCellKindDouble, 1));
    // What the first write may have triggered is dropped, so only the change from 1 to 2 is
    // counted.
    route.triggered.clear();
    Set({1, 1, 1}, Kind(kCellKindDouble, 2));
    EXPECT_EQ(route.triggered, std::vector<int32_t>{index});
    Set({1, 1, 1}, Kind(kCellKindDouble, 2));
    EXPECT_EQ(route.triggered.size(), 1u) << "an unchanged value triggers nothing";
    // While this flag is set the value is still written, going from 2 to 3, but the route is not
    // called and the count stays at 1.
    sheet->SetSpreadsheetFlag(kSpFlagRecalcSuspended, true);
    Set({1, 1, 1}, Kind(kCellKindDouble, 3));
    EXPECT_EQ(route.triggered.size(), 1u);
}

// ---- conversions

TEST_F(SpContentsTest, ConversionsOnEntry) {
    struct TCase {
        const char* what;
        uint32_t style;
        TExtendedDataParams record;
        uint16_t options;
        uint16_t kind;
        // Zero means that no error code is expected, and the check below is then skipped.
        uint32_t error;
    };
    // The payload length is in bytes, hence two for each unit. The record is freed later by Set,
    // not by this test.
    auto text = [](const std::u16string& s) {
        TExtendedDataParams p;
        p.flags = kCellKindText;
        p.SetPayload(s.data(), static_cast<uint32_t>(s.size() * 2));
        return p;
    };
    // Length matters as well as content: "12" turns into a number, while 251 digits stay text even
    // with kSetCellApplyType. Both date limits are themselves valid, so -695055 is kept and
    // -695056 becomes an error. The number 3 turns to text by the cell's style alone, without any
    // option.
    std::vector<TCase> cases = {
        {"a number typed into Auto", 0, text(u"12"), kSetCellApplyType, kCellKindDouble, 0},
        {"a 251-character text", 0, text(std::u16string(251, u'7')), kSetCellApplyType,
         kCellKindText, 0},
        {"zero in a Text cell with flag 0x1000", kStyleValueTypeText | kStyleZeroAsEmpty,
         Kind(kCellKindDouble, 0), 0, kCellKindNone, 0},
        {"a number in a Text cell", kStyleValueTypeText, Kind(kCellKindDouble, 3), 0, kCellKindText,
         0},
        {"the first day", 0, Kind(kCellKindDate, -695055), 0, kCellKindDate, 0},
        {"the last day", 0, Kind(kCellKindDate, 10261853), 0, kCellKindDate, 0},
        {"a day before the first", 0, Kind(kCellKindDate, -695056), 0, kCellKindError,
         kCalcErrorBadDate},
    };
    int16_t row = 1;
    for (TCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetStyle(c.style);
        // Every case writes to a row of its own, so no earlier value or kind can influence the
        // conversion.
        const T3DCoords cell{1, row++, 1};
        Set(cell, c.record, c.options);
        TExtendedDataParams r = Record(cell);
        EXPECT_EQ(r.Kind(), c.kind);
        if (c.error) {
            EXPECT_EQ(r.value1, c.error);
        }
        FreeExtendedData(&r);
    }
}

TEST_F(SpContentsTest, TransferredTextsAreBoundedAndScanned) {
    TValue out;
    // At 16384 units the text is refused with a status instead of an exception, and the output is
    // left empty.
    CStr* longText = new CStr(std::u16string(16384, u'x').c_str());
    TValue big(longText, kTypeCStr);
    longText->Release();
    EXPECT_EQ(sheet->TransferData2ValidType(&big, &out, 0, 0), kStatusSpRangeOutside);
    EXPECT_TRUE(out.IsEmpty());
    TValue number = TextValue(u"42");
    // The last argument turns scanning on: with 1 the text "42" becomes the number 42. The next
    // text is passed with 0 and stays text, with its carriage return changed to the stored form
    // 0xE832.
    ASSERT_EQ(sheet->TransferData2ValidType(&number, &out, 0, 1), 0);
    EXPECT_EQ(out.Type(), kTypeDouble);
    EXPECT_EQ(out.GetDouble(), 42);
    TValue tab = TextValue(u"a\rb");
    ASSERT_EQ(sheet->TransferData2ValidType(&tab, &out, 0, 0), 0);
    EXPECT_EQ(TextOfValue(out), std::u16string(u"a") + char16_t(0xE832) + u"b");
    const double d = 1;
    TValue one(kTypeDouble, &d, 8, false);
    // The third argument is 64 here instead of 0, and the number is refused with a status for it.
    EXPECT_EQ(sheet->TransferData2ValidType(&one, &out, 64, 0), kStatusSpBadValueType);
}

TEST_F(SpContentsTest, RecordToValueAndBackIsLosslessForEveryKind) {
    std::vector<TExtendedDataParams> records;
    records.push_back(Kind(kCellKindNone));
    TExtendedDataParams e;
    e.flags = kCellKindError;
    e.value1 = 0x800B8848;
    records.push_back(e);
    records.push_back(Kind(kCellKindDouble, -2.5));
    records.push_back(Kind(kCellKindDate, 40000.25));
    records.push_back(Kind(kCellKindTime, 0.75));
    TExtendedDataParams t;
    t.flags = kCellKindText;
    // The text already holds a stored form, 0xE831, and must pass through both conversions as it
    // is. The length of 4 given below is two units of two bytes.
    const std::u16string s = std::u16string(u"x") + char16_t(0xE831);
    t.SetPayload(s.data(), 4);
    records.push_back(t);
    for (TExtendedDataParams& r : records) {
        SCOPED_TRACE(r.Kind());
        TValue v;
        sheet->Data2Value(&r, &v, false);
        TExtendedDataParams back;
        sheet->Value2Data(&v, &back);
        EXPECT_EQ(back.Kind(), r.Kind());
        // Kinds without value bytes come back with value1 as zero. The others must return the same
        // bits, not just an equal number.
        EXPECT_EQ(back.value1, CellValueBytes(r.Kind()) ? r.value1 : 0u);
        EXPECT_EQ(back.value2, r.value2);
        ASSERT_EQ(back.payloadLength, r.payloadLength);
        // Without a payload the pointers may be null, so they are not handed to memcmp.
        if (r.payloadLength) {
            EXPECT_EQ(std::memcmp(back.payload, r.payload, r.payloadLength), 0);
        }
        FreeExtendedData(&back);
        FreeExtendedData(&r);
    }
}

// Each character maps to exactly one unit, so the text is changed in place and keeps its length.
// That is also what makes the way back exact.
TEST(SpWhiteChars, CarriageReturnVerticalTabAndTabMapBothWays) {
    std::u16string s = u"a\r\v\tb";
    CSpContents::ConvertSpecWhiteChars(true, s.data(), static_cast<int32_t>(s.size()));
    EXPECT_EQ(s,
              std::u16string(u"a") + char16_t(0xE832) + char16_t(0xE831) + char16_t(0xE830) + u"b");
    CSpContents::ConvertSpecWhiteChars(false, s.data(), static_cast<int32_t>(s.size()));
    EXPECT_EQ(s, u"a\r\v\tb");
    // A null text is skipped even though the length says 3.
    CSpContents::ConvertSpecWhiteChars(true, nullptr, 3);
}

// ---- addresses and names

TEST_F(SpContentsTest, CellAddressesAreCreatedOnceAndResolved) {
    // An address holds its kind in the top byte and an index in the low bits. Asking twice for one
    // cell gives the same address, so addresses can be compared directly. Index 0 names nothing,
    // which is why plain kAddrCell is refused below.
    const uint32_t a = sheet->CreateAddressData(T3DCoords(2, 3, 1));
    EXPECT_EQ(sheet->CreateAddressData(T3DCoords(2, 3, 1)), a);
    EXPECT_EQ(a & 0xFF000000u, kAddrCell);
    EXPECT_GT(a & kAddrIndexMask, 0u);
    int32_t index = 0;
    EXPECT_EQ(sheet->ResolveAddressData(a | 0x40000000u, &index, false), kStatusSpBadAddress);
    // The invalid bit hides the cell only from callers that pass false. With true the bit is
    // overlooked and the kind beneath it, a cell, is answered.
    EXPECT_EQ(sheet->ResolveAddressData(a | kAddrInvalid, &index, false), kRefKindInvalid);
    EXPECT_EQ(sheet->ResolveAddressData(a | kAddrInvalid, &index, true), kRefKindCell);
    EXPECT_EQ(sheet->ResolveAddressData(kAddrCell, &index, false), kStatusSpBadAddress);
    TRefRange ref;
    EXPECT_EQ(sheet->ResolveAddressData(a, &ref), kRefKindCell);
    // A single cell resolves to a range whose ends lie one past it: (2, 3, 1) gives 2 to 3, 3 to 4
    // and 1 to 2.
    EXPECT_EQ(ref.range, T3DRange::Of(2, 3, 1, 3, 4, 2));
    // An index that names no record.
    EXPECT_EQ(sheet->ResolveAddressData(kAddrCell | 999, &ref), kStatusUnknownCell);
    EXPECT_EQ(sheet->ResolveAddressData(kAddrReference | 999, &index, false), kStatusSpBadAddress);
    EXPECT_EQ(sheet->FreeAddress(nullptr, a), kStatusSpNotMine);
}

TEST_F(SpContentsTest, InvalidReferencesOfCellsAndEntries) {
    const uint32_t cell = sheet->CreateAddressData(T3DCoords(1, 1, 1));
    // For a cell the invalid state is a bit of the address itself, so the result is a new address
    // and the old one still means the valid cell.
    EXPECT_EQ(sheet->CreateREFAddressData(cell), cell | kAddrInvalid);
    TRefRange r;
    r.InitFrom(T3DRange::Of(1, 1, 1, 4, 4, 2));
    const uint32_t range = sheet->CreateAddressData(r, kTypeT3DRange);
    EXPECT_EQ(range & 0xFF000000u, kAddrReference);
    int32_t index = 0;
    EXPECT_EQ(sheet->ResolveAddressData(range, &index, false), kRefKindRange);
    // For a list entry the address stays the same and the entry itself is made invalid. Everyone
    // who holds this address therefore sees kRefKindInvalid from now on, as the next line shows.
    EXPECT_EQ(sheet->CreateREFAddressData(range), range);
    EXPECT_EQ(sheet->ResolveAddressData(range, &index, false), kRefKindInvalid);
    // An address of a kind that cannot be made invalid gives 0.
    EXPECT_EQ(sheet->CreateREFAddressData(0x05000000u), 0u);
}

TEST_F(SpContentsTest, EditCellsOfSelectionsAndTheirIdentifiers) {
    // Identifier 3 is left out on purpose: the next free one must fill the gap and not follow the
    // highest, 4.
    for (int32_t n : {1, 2, 4})
        sheet->SetSelectionEditCell(n, T3DCoords(static_cast<int16_t>(n), 5, 1));
    EXPECT_EQ(sheet->MakeSelIdentifier(), 3);
    TRefRange ref;
    EXPECT_EQ(sheet->ResolveAddressData(kAddrEditCell + 4, &ref), kRefKindCell);
    EXPECT_EQ(ref.range.colStart, 4);
    // MakeSelIdentifier only proposed 3. Until an edit cell is set for it, the address does not
    // resolve.
    EXPECT_EQ(sheet->ResolveAddressData(kAddrEditCell + 3, &ref), kStatusSpBadAddress);
}

TEST_F(SpContentsTest, AnUnknownNameBecomesAnInvalidNameAtA1Once) {
    TRefRange ref;
    // The call succeeds although the name is unknown: it adds an entry for cell A1 marked invalid.
    // The second call finds that entry, so the used count does not grow.
    ASSERT_TRUE(sheet->ResolveOrCreateName(CStr(u"Sales"), &ref));
    EXPECT_EQ(ref.range, T3DRange::Of(1, 1, 1, 2, 2, 2));
    EXPECT_EQ(ref.RefKind(), kRefKindInvalid);
    const int32_t used = sheet->ReferenceList()->UsedCount();
    ASSERT_TRUE(sheet->ResolveOrCreateName(CStr(u"Sales"), &ref));
    EXPECT_EQ(sheet->ReferenceList()->UsedCount(), used);
    EXPECT_EQ(ref.RefKind(), kRefKindInvalid);
}

TEST_F(SpContentsTest, NiceNamesComeFromTheLabelCellBeforeTheRange) {
    TValue b1 = TextValue(u"Above");
    TValue a2 = TextValue(u"Left");
    sheet->SetCellValue({2, 1, 1}, &b1);
    sheet->SetCellValue({1, 2, 1}, &a2);
    CStr name;
    // The shape of the range picks the label. This one is a single column, rows 2 to 9, so the
    // cell above it is read; the next is a single row, columns 2 to 8, and takes the cell on its
    // left.
    sheet->GetNiceNameStr(T3DRange::Of(2, 2, 1, 3, 10, 2), &name);
    EXPECT_EQ(name.ToUTF16(), u"Above");
    sheet->GetNiceNameStr(T3DRange::Of(2, 2, 1, 9, 3, 2), &name);
    EXPECT_EQ(name.ToUTF16(), u"Left");
}

// The module's own strings name what the sheet makes: new sheets numbered by their document's
// counter, and a range with no label beside it.
class SpContentsNamesTest : public KernelTest {};

// The expected names are English strings from the module's resources, so the language is pinned
// first and let go again at the end.
TEST_F(SpContentsNamesTest, NewSheetsAndUnlabelledRangesAreNamedFromTheModulesStrings) {
    PinUILanguage("EN");
    {
        TTestDomainList domains(TestBuildPath("program/Resources"));
        // The earlier domain is put back by the destructor, so this also happens when an assertion
        // leaves the block early. It is declared after the domain list and thus runs while the
        // list still exists.
        struct TDomainScope {
            CDomain* const before = SpModuleDomain();
            ~TDomainScope() { __QuibExtInit(before); }
        } domainScope;
        __QuibExtInit(domains.Add("Spreadsheet"));
        TempRef<CMemoryClusterStore> store(new CMemoryClusterStore);
        TempRef<CMivoDocument> document(new CMivoDocument);
        store->SetDocument(document.Get());
        RClusterItem cluster;
        CSpContents* sheet = NewSheetCluster(store.Get(), &cluster);
        for (const char* expected : {"Spreadsheet 1", "Spreadsheet 2"}) {
            // Each call advances the counter, even though the first name is never given to a
            // sheet. The returned string is a reference of the caller's own, which TempRef
            // releases.
            TempRef<CStr> name(sheet->CreateDefaultName());
            ASSERT_NE(name.Get(), nullptr);
            EXPECT_EQ(name->ToUTF8(), expected);
        }
        CStr range;
        sheet->GetNiceNameStr(T3DRange::Of(3, 3, 1, 5, 5, 2), &range);
        EXPECT_EQ(range.ToUTF8(), "Range");
        // The sheet belongs to the cluster and is not released by hand. The cluster's objects go
        // while the store and the document are still there.
        cluster.DisposeClusterObjects();
    }
    PinUILanguage("");
}

TEST_F(SpContentsTest, IndexRequestsCautionOverTheirCellCount) {
    TRangeList one(T3DRange::Of(1, 1, 1, 2, 301, 2));
    EXPECT_EQ(sheet->CreateIndexFromMsg(&one, nullptr), 0);
    // The caution carries the number of cells: one column of rows 1 to 300, as the end 301 is not
    // included.
    EXPECT_EQ(sheet->Cautions(), std::vector<int32_t>{300});
    TRangeList two;
    two.Add(T3DRange::Of(1, 1, 1, 2, 201, 2));
    two.Add(T3DRange::Of(3, 1, 1, 4, 201, 2));
    EXPECT_EQ(sheet->CreateIndexFromMsg(&two, nullptr), 0);
    // Several ranges give one caution with their sum, 200 + 200 = 400, and not one for each range.
    // The 300 before it is left from the first request.
    EXPECT_EQ(sheet->Cautions(), (std::vector<int32_t>{300, 400}));
    TRangeList none;
    // A list without ranges is refused with an error status.
    EXPECT_EQ(sheet->CreateIndexFromMsg(&none, nullptr), static_cast<int32_t>(0x80087818));
}

} // namespace
