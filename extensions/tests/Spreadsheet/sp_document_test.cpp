// A sheet kept in a document: the messages it answers itself (the data messages, section
// anchors made and freed, the repair of the cells of older documents) and the texts of its
// cells in the document's number formats.
#include "calc/format/format_list.h"
#include "calc/formula/formula_list.h"
#include "components/kernel/containers.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "storage/sections/section_list.h"
#include "core/kernel/temp_ref.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMsgGetData = 0x0007D024;
constexpr uint32_t kElemSectionIndex = 0x01486027;
constexpr uint32_t kMsgRepairValueList = 0x01454894;
constexpr uint32_t kTypeTagValue = 0x0003E800;

// The status a call throws as a system exception, or the one it answers.
int32_t StatusOf(const std::function<int32_t()>& call) {
    try {
        return call();
    } catch (CException* e) {
        const int32_t status =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
        return status;
    }
}

class SpDocumentTest : public FormulaSheetTest {
protected:
    void SetUp() override {
        FormulaSheetTest::SetUp();
        document = world->document;
    }
    TToken RangeToken(const T3DRange& range) {
        auto* part = new TValue(kTypeT3DRange, &range, sizeof range, false);
        TToken token(sheet, part);
        part->Release();
        return token;
    }
    // The make-address message as the document's section list sends it.
    int32_t MakeAnchor(TValue* token, uint32_t kind, int32_t section, TAddress* out) {
        TValue where(kTypeAddressPointer, reinterpret_cast<uintptr_t>(out));
        TMessage m(kMsgMakeAddress, nullptr, 0, 4, kElemAddressToken, kEncodeCopy, token,
                   kElemAddressPartTag, kEncode32, kTypeTagValue, kind, kElemSectionIndex,
                   kEncode32, kTypeIndex, static_cast<uint32_t>(section), kElemAddressTarget,
                   kEncodeCopy, &where);
        return sheet->Message(&m);
    }
    int32_t FreeAnchor(uint32_t address) {
        TMessage m(kMsgFreeAddress, nullptr, 0, 1, kElemAddressPart, kEncode32, kTypeAddressPart,
                   address);
        return sheet->Message(&m);
    }

    // The cell's formula word, 0 without a formula.
    uint32_t FormulaWord(const T3DCoords& cell) {
        const int32_t index = sheet->GetValueIndex(cell);
        if (!index) return 0;
        TCellDataSp r;
        sheet->Tree()->CellData()->GetCellData(index, &r);
        return (r.flags & kCellHasFormula) ? r.formula : 0;
    }
    void NameFormula(const T3DCoords& cell, uint32_t formula) {
        sheet->Tree()->CellData()->SetFormula(sheet->GetValueIndex(cell), formula, sheet, &cell);
    }

    CMivoDocument* document = nullptr;
};

TEST_F(SpDocumentTest, SectionAnchorsAreMadeOnlyForSubscribersOfFreeRanges) {
    TToken b2c3 = RangeToken(T3DRange::Of(2, 2, 1, 4, 4, 2));
    TAddress address;
    ASSERT_EQ(MakeAnchor(&b2c3, kSpSectionKindSubscriber, 7, &address), 0);
    EXPECT_EQ(address.Part() & ~kAddrIndexMask, kAddrSection);
    int32_t entry = 0;
    EXPECT_EQ(sheet->ResolveAddressData(address.Part(), &entry, false), kRefKindSection);
    TRefRange ref;
    ASSERT_TRUE(sheet->ReferenceList()->GetAt(entry, &ref));
    EXPECT_EQ(ref.tag, 7);
    EXPECT_EQ(ref.range, T3DRange::Of(2, 2, 1, 4, 4, 2));
    const int32_t used = sheet->ReferenceList()->UsedCount();

    TToken c3d4 = RangeToken(T3DRange::Of(3, 3, 1, 5, 5, 2));
    TToken e5 = RangeToken(T3DRange::Of(5, 5, 1, 6, 6, 2));
    TToken outside = RangeToken(T3DRange::Of(1, 1, 1, 16002, 2, 2));
    TValue notAToken(kTypeInt32, 5u);
    struct TCase {
        TValue* token;
        uint32_t kind;
        int32_t section;
        int32_t status;
    } cases[] = {
        {&e5, 0, 8, 0},                                                // no section: nothing
        {&notAToken, kSpSectionKindSubscriber, 8, kStatusSpBadTarget}, // thrown
        {&outside, kSpSectionKindSubscriber, 8, kStatusSpRangeOutside},
        {&e5, 0x01452047, 8, kStatusSpSectionKind},
        {&c3d4, kSpSectionKindSubscriber, 8, kStatusSpSectionsOverlap}, // thrown
        {&e5, kSpSectionKindSubscriber, 0x8000, kStatusSpNotHandled},
    };
    for (const TCase& c : cases) {
        TAddress none;
        EXPECT_EQ(StatusOf([&] { return MakeAnchor(c.token, c.kind, c.section, &none); }), c.status)
            << std::hex << c.kind << " " << c.section;
        EXPECT_TRUE(none.IsEmpty());
    }
    EXPECT_EQ(sheet->ReferenceList()->UsedCount(), used);
}

TEST_F(SpDocumentTest, FreeingAnAnchorDeletesItsSectionAndLeavesOtherAddressesToTheComponent) {
    CSectionList* sections = document->SectionList();
    TSectionRecord record;
    record.kind = 0x01452037;
    const int32_t section = sections->AddSection(TAddress(), record);
    ASSERT_GT(section, 0);
    TToken range = RangeToken(T3DRange::Of(1, 1, 1, 3, 3, 2));
    TAddress address;
    ASSERT_EQ(MakeAnchor(&range, kSpSectionKindSubscriber, section, &address), 0);
    EXPECT_EQ(address.Object(), sheet);
    int32_t entry = 0;
    sheet->ResolveAddressData(address.Part(), &entry, false);
    TRefRange ref;
    const int32_t used = sheet->ReferenceList()->UsedCount();

    EXPECT_EQ(FreeAnchor(address.Part()), 0);
    EXPECT_EQ(sheet->ReferenceList()->UsedCount(), used - 1);
    EXPECT_FALSE(sections->ReadSection(section, &record));
    EXPECT_FALSE(sheet->ReferenceList()->GetAt(entry, &ref));
    // A cell's address is not the sheet's to free: the component answers for it.
    const uint32_t cell = sheet->CreateAddressData(T3DCoords(1, 1, 1));
    EXPECT_EQ(sheet->FreeAddress(nullptr, cell), kStatusSpNotMine);
    EXPECT_NE(FreeAnchor(cell), kStatusSpNotMine);
    EXPECT_TRUE(sheet->Tree()->CellData()->InUse(static_cast<int32_t>(cell & kAddrIndexMask)));
}

TEST_F(SpDocumentTest, TheGetDataMessageAnswersTheCellsOfEachTokenOfItsList) {
    SetNumber({1, 1, 1}, 1);
    SetNumber({2, 1, 1}, 2);
    SetNumber({1, 3, 1}, 3);
    TToken first = RangeToken(T3DRange::Of(1, 1, 1, 3, 2, 2));
    TToken second = RangeToken(T3DRange::Of(1, 3, 1, 2, 4, 2));
    TValueList tokens;
    tokens.ConvertToList(2);
    tokens.AddElement(&first, true);
    tokens.AddElement(&second, true);
    // The result element is required: a message without it is refused by the dispatcher.
    TValue none;
    TMessage m(kMsgGetData, nullptr, 0, 2, kElemContTarget, kEncodeCopy,
               static_cast<TValue*>(&tokens), kElemResult, kEncodeCopy, &none);
    ASSERT_EQ(sheet->Message(&m), 0);
    TempRef<TValue> result(m.LookupElement(kElemResult));
    ASSERT_TRUE(result);
    std::vector<double> got;
    const int32_t n = TValueList::CountOf(result.Get());
    const auto* list =
        static_cast<const TValueList*>(static_cast<const TSimpleValue*>(result.Get()));
    for (int32_t i = 1; i <= n; ++i) {
        TempRef<TValue> v(list->NthElement(i));
        got.push_back(v->GetDouble());
    }
    EXPECT_EQ(got, (std::vector<double>{1, 2, 3}));
    // A token of the whole sheet is the component's to answer: with the token itself.
    TToken whole(sheet, nullptr);
    TMessage all(kMsgGetData, nullptr, 0, 2, kElemContTarget, kEncodeCopy,
                 static_cast<TValue*>(&whole), kElemResult, kEncodeCopy, &none);
    ASSERT_EQ(sheet->Message(&all), 0);
    TempRef<TValue> answer(all.LookupElement(kElemResult));
    ASSERT_TRUE(answer);
    ASSERT_EQ(TValueList::CountOf(answer.Get()), 1);
    const auto* answers =
        static_cast<const TValueList*>(static_cast<const TSimpleValue*>(answer.Get()));
    TempRef<TValue> answered(answers->NthElement(1));
    ASSERT_TRUE(answered && TToken::IsToken(answered.Get()));
    EXPECT_EQ(**static_cast<const TToken*>(answered.Get()), sheet);
}

TEST_F(SpDocumentTest, RepairMendsCellsAndFormulasThatNoLongerAgree) {
    const T3DCoords a1(1, 1, 1), b1(2, 1, 1), c1(3, 1, 1), d1(4, 1, 1), e1(5, 1, 1);
    SetNumber(a1, 2);
    SetFormula(b1, u"A1+1");
    SetFormula(e1, u"A1*2");
    Run();
    const uint32_t b1Formula = FormulaWord(b1);
    const uint32_t e1Formula = FormulaWord(e1);
    ASSERT_NE(b1Formula, 0u);
    ASSERT_NE(e1Formula, 0u);
    // Damage as older code versions left it: C1 names B1's formula, D1 a formula that is gone,
    // and E1 lost the word of the formula that still writes into it.
    SetNumber(c1, 5);
    SetNumber(d1, 6);
    NameFormula(c1, b1Formula);
    NameFormula(d1, 999);
    NameFormula(e1, 0);
    CFormulaList* list = sheet->FormulaListFound();
    ASSERT_NE(list, nullptr);

    // A document that no code version stamped, and a version after the repairs, keep it all.
    TMessage unstamped(kMsgRepairValueList, nullptr);
    EXPECT_EQ(sheet->Message(&unstamped), 0);
    const uint8_t after[4] = {4, 32, 96, 4};
    EXPECT_EQ(sheet->RepairValueList(after), 0);
    EXPECT_EQ(FormulaWord(d1), 999u);
    EXPECT_TRUE(list->ElementValid(static_cast<int32_t>(e1Formula)));

    // Up to 4.32.96.3 cells are mended: the lost formula goes, the borrowed one is copied.
    const uint8_t cells[4] = {4, 32, 96, 3};
    EXPECT_EQ(sheet->RepairValueList(cells), kStatusSpRepaired);
    EXPECT_EQ(FormulaWord(d1), 0u);
    EXPECT_EQ(FormulaWord(b1), b1Formula);
    EXPECT_NE(FormulaWord(c1), 0u);
    EXPECT_NE(FormulaWord(c1), b1Formula);
    EXPECT_EQ(FormulaText(c1), u"A1+1");
    EXPECT_TRUE(list->ElementValid(static_cast<int32_t>(e1Formula)));
    Run();
    TValue v;
    sheet->GetCell(c1, &v);
    EXPECT_EQ(v.GetDouble(), 3);

    // Below 4.32.96.0 a formula whose cell does not name it goes as well.
    const uint8_t formulas[4] = {4, 32, 95, 0};
    EXPECT_EQ(sheet->RepairValueList(formulas), kStatusSpRepaired);
    EXPECT_FALSE(list->ElementValid(static_cast<int32_t>(e1Formula)));
    EXPECT_TRUE(list->ElementValid(static_cast<int32_t>(b1Formula)));
    EXPECT_EQ(sheet->RepairValueList(formulas), 0);
}

TEST_F(SpDocumentTest, NumbersDatesAndTimesOfACellAreShownInItsNumberFormat) {
    CFormatList* formats = document->FormatList();
    ASSERT_NE(formats, nullptr);
    CStr twoDecimals(u"0.00"), day(u"dd/mm/yyyy");
    const int16_t two = formats->AddFormat(&twoDecimals, 1, nullptr);
    const int16_t date = formats->AddFormat(&day, 1, nullptr);
    ASSERT_GT(two, 0);
    ASSERT_GT(date, 0);
    auto record = [](uint16_t kind, double d) {
        TExtendedDataParams r;
        r.flags = kind;
        if (kind == kCellKindFixed)
            r.value1 = static_cast<uint32_t>(static_cast<int32_t>(d * 65536));
        else
            r.SetDouble(d);
        return r;
    };
    const T3DCoords a1(1, 1, 1);
    struct TCase {
        uint16_t kind;
        double value;
        int16_t format;
        std::u16string text;
    } cases[] = {
        {kCellKindDouble, 2.345678, two, u"2.35"},
        {kCellKindFixed, 1.5, two, u"1.50"},
        {kCellKindDate, 7538, date, u"21/08/1924"},
    };
    TCellStyle style;
    for (const TCase& c : cases) {
        style.numberFormat = c.format;
        sheet->CellStyleMatrixList()->SetDefault(style);
        TExtendedDataParams r = record(c.kind, c.value);
        CStr text;
        sheet->Data2CStr(&r, &a1, &text);
        EXPECT_EQ(text.ToUTF16(), c.text) << c.kind;
        // Without coordinates, and in a cell without format, the value's own text.
        CStr plain, unformatted;
        sheet->Data2CStr(&r, nullptr, &plain);
        style.numberFormat = 0;
        sheet->CellStyleMatrixList()->SetDefault(style);
        sheet->Data2CStr(&r, &a1, &unformatted);
        EXPECT_EQ(unformatted.ToUTF16(), plain.ToUTF16());
        EXPECT_NE(plain.ToUTF16(), c.text);
    }
    // A number typed into a text cell is kept as the text its format shows.
    style.numberFormat = two;
    style.flags = kStyleValueTypeText;
    sheet->CellStyleMatrixList()->SetDefault(style);
    SetNumber(a1, 2.5);
    TValue v;
    sheet->GetCell(a1, &v);
    ASSERT_EQ(v.Type(), kTypeUnicodeText);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(v.payload),
                             static_cast<size_t>(v.size) / 2),
              u"2.50");
}

} // namespace

namespace {

// A number format set on a range reaches every cell style of the range; numbers of cells whose
// style rounds them are rounded to it; a format the document does not hold is refused.
TEST_F(SpDocumentTest, ANumberFormatOnARangeReachesItsCellsAndRoundsTheirNumbers) {
    constexpr uint32_t kPropFormulaFormat = 0x016450AA; // the style's formats-for-formulas flag
    CFormatList* formats = document->FormatList();
    ASSERT_NE(formats, nullptr);
    CStr twoDecimals(u"0.00");
    const int16_t two = formats->AddFormat(&twoDecimals, 1, nullptr);
    ASSERT_GT(two, 0);
    const T3DCoords a1(1, 1, 1), b2(2, 2, 1), c3(3, 3, 1);
    for (const T3DCoords& c : {a1, b2, c3}) {
        const double d = 2.345678;
        const TValue v(kTypeDouble, &d, 8, false);
        ASSERT_GT(sheet->SetCellValue(c, &v), 0);
    }
    const T3DRange ab = T3DRange::Of(1, 1, 1, 3, 3, 2); // A1:B2
    const TValue range(kTypeT3DRange, &ab, sizeof ab, false);
    const TValue rounds(kTypeBoolean, static_cast<uintptr_t>(1));
    ASSERT_EQ(sheet->SetProperty(kPropFormulaFormat, &rounds, &range), kStatusSpRepaired);
    const auto number = [&](const T3DCoords& c) {
        TValue v;
        sheet->GetCell(c, &v);
        return v.GetDouble();
    };

    const TValue format(kTypeFormatReference, static_cast<uintptr_t>(two));
    EXPECT_EQ(sheet->SetProperty(kPropValueFormat, &format, &range), kStatusSpRepaired);
    EXPECT_EQ(sheet->CellStyleOf(a1).numberFormat, two);
    EXPECT_EQ(sheet->CellStyleOf(b2).numberFormat, two);
    EXPECT_EQ(sheet->CellStyleOf(c3).numberFormat, 0);
    EXPECT_DOUBLE_EQ(number(a1), 2.35);
    EXPECT_DOUBLE_EQ(number(b2), 2.35);
    EXPECT_DOUBLE_EQ(number(c3), 2.345678);
    // The same format again changes nothing, and the styles of the range stay one patch.
    EXPECT_EQ(sheet->SetRangesFormat(TRangeList(ab), &format), 0);
    EXPECT_EQ(sheet->CellStyleMatrixList()->Patches().size(), 1u);

    // A format the document's list does not hold, or one of another document's list, is
    // refused and the styles stay.
    const TValue missing(kTypeFormatReference, static_cast<uintptr_t>(999));
    const TValue foreign(kTypeFormatReference,
                         static_cast<uintptr_t>((1u << kFormatDepthShift) | uint32_t(two)));
    for (const TValue* v : {&missing, &foreign})
        EXPECT_EQ(sheet->SetRangesFormat(TRangeList(ab), v), kStatusPropertyRefused);
    EXPECT_EQ(sheet->CellStyleOf(a1).numberFormat, two);
    // Format 0 gives the cells back their plain form.
    const TValue none(kTypeFormatReference, uintptr_t{0});
    EXPECT_EQ(sheet->SetProperty(kPropValueFormat, &none, &range), kStatusSpRepaired);
    EXPECT_EQ(sheet->CellStyleOf(a1).numberFormat, 0);
}

// Switching on formats for formulas after the format: the numbers of the cells that now take
// their format are rounded to it, the others keep theirs.
TEST_F(SpDocumentTest, FormatsForFormulasSwitchedOnRoundTheNumbersToTheirFormat) {
    constexpr uint32_t kPropFormulaFormat = 0x016450AA;
    CFormatList* formats = document->FormatList();
    ASSERT_NE(formats, nullptr);
    CStr oneDecimal(u"0.0");
    const int16_t one = formats->AddFormat(&oneDecimal, 1, nullptr);
    ASSERT_GT(one, 0);
    const T3DCoords a1(1, 1, 1), b1(2, 1, 1);
    for (const T3DCoords& c : {a1, b1}) {
        const double d = 7.26;
        const TValue v(kTypeDouble, &d, 8, false);
        ASSERT_GT(sheet->SetCellValue(c, &v), 0);
    }
    const T3DRange both = T3DRange::Of(1, 1, 1, 3, 2, 2);  // A1:B1
    const T3DRange first = T3DRange::Of(1, 1, 1, 2, 2, 2); // A1
    const TValue bothRange(kTypeT3DRange, &both, sizeof both, false);
    const TValue firstRange(kTypeT3DRange, &first, sizeof first, false);
    const TValue format(kTypeFormatReference, static_cast<uintptr_t>(one));
    const auto number = [&](const T3DCoords& c) {
        TValue v;
        sheet->GetCell(c, &v);
        return v.GetDouble();
    };
    ASSERT_EQ(sheet->SetProperty(kPropValueFormat, &format, &bothRange), kStatusSpRepaired);
    EXPECT_DOUBLE_EQ(number(a1), 7.26); // not yet rounded
    const TValue rounds(kTypeBoolean, static_cast<uintptr_t>(1));
    EXPECT_EQ(sheet->SetProperty(kPropFormulaFormat, &rounds, &firstRange), kStatusSpRepaired);
    EXPECT_DOUBLE_EQ(number(a1), 7.3);
    EXPECT_DOUBLE_EQ(number(b1), 7.26);
}

} // namespace
